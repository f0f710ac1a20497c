#pragma once
// Stands objects on a terrain: each child (or the object itself) is moved so
// that its y, as written in the scene, is its height above the ground below
// it. Houses, cages and pick-ups can then be placed by x and z alone.
//   {"name": "Houses", "components": [{"type": "GroundSnap", "terrain": "Terrain"}],
//    "children": [{"prefab": "turtle_house", "position": [12, 0, -40]}]}
#include "engine/core/Generator.h"

namespace bt {

class Terrain;

class GroundSnap : public ContentGenerator {
  BT_COMPONENT(GroundSnap)
 public:
  Ref<Terrain> terrain;
  bool children = true;  // false: the object itself

 protected:
  void Generate() override;
};

}  // namespace bt
