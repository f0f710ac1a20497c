#pragma once
// Props strewn over a terrain from a seed: trees, bushes, rocks, flowers.
// Copies of the same prefab share meshes, so the renderer draws each kind in
// a few instanced calls however many there are.
//   {"type": "PropScatter", "terrain": "Terrain", "seed": 3, "count": 120,
//    "areaCenter": [60, 40], "areaSize": [80, 60], "minSpacing": 3, "maxSlope": 28,
//    "items": [{"prefab": "tree_round", "weight": 2, "minScale": 0.8, "maxScale": 1.3}],
//    "avoidPaint": ["path", "sand"], "avoid": [{"center": [10, 10], "radius": 8}], "tag": "Flowers"}
#include <string>
#include <vector>

#include "engine/core/Generator.h"
#include "engine/core/Math.h"

namespace bt {

class Terrain;
template <class S> class StructBuilder;

struct ScatterItem {
  std::string prefab;
  float weight = 1;
  float minScale = 1, maxScale = 1;
  static void Describe(StructBuilder<ScatterItem>& s);
};

struct ScatterCircle {
  Vector2 center;
  float radius = 5;
  static void Describe(StructBuilder<ScatterCircle>& s);
};

class PropScatter : public ContentGenerator {
  BT_COMPONENT(PropScatter)
 public:
  Ref<Terrain> terrain;
  int seed = 1;
  int count = 50;
  Vector2 areaCenter;
  Vector2 areaSize{50, 50};
  float minSpacing = 2;
  float maxSlope = 30;
  float minHeight = -1e9f, maxHeight = 1e9f;
  float sink = 0.05f;  // pushed this far into the ground so slopes show no gap
  std::vector<ScatterItem> items;
  std::vector<std::string> avoidPaint{"path", "sand", "rock"};
  std::vector<ScatterCircle> avoid;
  std::string tag;  // given to every copy ("Flowers" for the option that hides them)

  int placed() const { return placed_; }

 protected:
  void Generate() override;

 private:
  int placed_ = 0;
};

}  // namespace bt
