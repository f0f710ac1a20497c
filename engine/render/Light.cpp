/*
 * Keeps a registry of enabled lights, filled by OnEnable and emptied by OnDisable or destruction,
 * and exposes it through All().
 */
#include "engine/render/Light.h"

#include "engine/core/Fields.h"

namespace bt {

namespace {
std::vector<Light*>& Lights() {
  static std::vector<Light*> l;
  return l;
}
}  // namespace

BT_ENUM_NAMES(Light::LightType, Spot, Directional, Point);
BT_ENUM_NAMES(Light::Shadows, None, Hard, Soft);

BT_REGISTER(Light, Component) {
  // The data name differs from the member name, so scene data must say "lightType".
  t.Field("lightType", &Light::type);
  t.Field("color", &Light::color);
  t.Field("intensity", &Light::intensity).Range(0, 1000);
  t.Field("range", &Light::range).Range(0, 1e5f);
  t.Field("shadows", &Light::shadows);
  t.Field("shadowStrength", &Light::shadowStrength);
}

void Light::OnEnable() {
  for (auto* l : Lights())
    if (l == this) return;
  Lights().push_back(this);
}
Light::~Light() { std::erase(Lights(), this); }
void Light::OnDisable() { std::erase(Lights(), this); }
// Returns the live list, not a copy: enabling or disabling lights while iterating it invalidates
// the iteration.
const std::vector<Light*>& Light::All() { return Lights(); }

}  // namespace bt
