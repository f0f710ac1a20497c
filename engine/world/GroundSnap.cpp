/*
 * Reads the terrain's height under each object and adds the y it was placed with, after making
 * sure the terrain is generated.
 */
#include "engine/world/GroundSnap.h"

#include "engine/core/Fields.h"
#include "engine/world/Terrain.h"

namespace bt {

BT_REGISTER(GroundSnap, ContentGenerator) {
  t.Field("terrain", &GroundSnap::terrain);
  t.Field("children", &GroundSnap::children);
}

void GroundSnap::Generate() {
  if (!terrain) {
    Report("no terrain to stand on");
    return;
  }
  terrain->EnsureGenerated();
  auto snap = [&](Transform* t) {
    // The written y is kept as the height above the ground.
    Vector3 p = t->position();
    // For a child the height is its local y: 0.5 over ground at 3 ends at world y 3.5.
    float above = t->parent() ? t->localPosition().y : p.y;
    t->SetPosition({p.x, terrain->HeightAt(p.x, p.z) + above, p.z});
  };
  if (!children) {
    snap(transform());
    return;
  }
  for (Transform* c : transform()->children()) snap(c);
}

}  // namespace bt
