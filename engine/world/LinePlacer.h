#pragma once
// Copies of a prefab set out along a polyline (or a smooth curve through its
// points): fence posts with rails between them, a line of coins, stepping
// stones, a river's surface.
//   {"type": "LinePlacer", "points": [[0, 0.8, 0], [10, 0.8, 4], [16, 2, 12]], "smooth": true,
//    "prefab": "coin", "spacing": 2, "terrain": "Terrain", "parent": "Coins", "namePrefix": "Coin Mill"}
// Points are in the object's space; with a terrain, a point's y is its height
// above the ground there. `spanPrefab` is stretched along z between
// neighbouring copies (its model one unit long, centred).
#include <string>
#include <vector>

#include "engine/core/Generator.h"
#include "engine/core/Math.h"

namespace bt {

class Terrain;

class LinePlacer : public ContentGenerator {
  BT_COMPONENT(LinePlacer)
 public:
  std::vector<Vector3> points;
  bool smooth = false;
  bool closed = false;
  std::string prefab;
  std::string spanPrefab;
  float spacing = 2;
  float startOffset = 0;  // distance along the line before the first copy
  bool align = true;      // copies face along the line
  bool includeEnd = true; // a copy on the last point too
  Ref<Terrain> terrain;
  Ref<Transform> parent;  // where the copies go; this object when unset
  std::string namePrefix;

  // The line in world space, as placed (curve samples when smooth).
  std::vector<Vector3> WorldLine() const;
  // World positions where copies stand.
  std::vector<Vector3> Stations() const;
  int placed() const { return placed_; }

 protected:
  void Generate() override;

 private:
  std::vector<Vector3> RawLine() const;  // world x, z; y still the height above ground with a terrain
  void OnGround(std::vector<Vector3>& pts) const;
  int placed_ = 0;
};

}  // namespace bt
