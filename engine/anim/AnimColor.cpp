// Where colour curves meet the renderer: the object's renderer gets the colour
// in its own material copy, so animating one prop leaves the shared material
// (and every other prop using it) alone.
#include <string>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"

namespace bt {

void DefaultAnimatedColorWrite(GameObject* go, const std::string& property, const Color& c) {
  auto* r = go ? go->GetComponent<Renderer>() : nullptr;
  if (!r) return;
  // Skip unchanged colours so a held pose does not make a copy or bump versions.
  if (r->hasInstanceMaterial())
    if (auto m = r->sharedMaterial(); m && m->GetColor(property) == c) return;
  r->SetAnimatedColor(property, c);
}

bool DefaultAnimatedColorRead(GameObject* go, const std::string& property, Color* out) {
  auto* r = go ? go->GetComponent<Renderer>() : nullptr;
  if (!r) return false;
  auto m = r->sharedMaterial();
  if (!m) return false;
  *out = m->GetColor(property);
  return true;
}

}  // namespace bt
