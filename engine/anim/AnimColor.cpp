// Where colour curves meet the object: the first component whose type record
// takes named colours (a renderer, which keeps the colour in its own material
// copy) gets them, so animating one prop leaves every other one alone.
#include <string>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

namespace {
template <class F> bool FirstWithColors(GameObject* go, F&& use) {
  if (!go) return false;
  for (auto& c : go->components()) {
    if (c->IsDestroyed()) continue;
    for (const TypeInfo* t = &c->Type(); t; t = t->base)
      if (t->writeColor && t->readColor) return use(c.get(), *t);
  }
  return false;
}
}  // namespace

void DefaultAnimatedColorWrite(GameObject* go, const std::string& property, const Color& c) {
  FirstWithColors(go, [&](Component* comp, const TypeInfo& t) {
    t.writeColor(comp, property, c);
    return true;
  });
}

bool DefaultAnimatedColorRead(GameObject* go, const std::string& property, Color* out) {
  return FirstWithColors(go, [&](Component* comp, const TypeInfo& t) { return t.readColor(comp, property, out); });
}

}  // namespace bt
