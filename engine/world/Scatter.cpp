/*
 * Places props by drawing random candidates in a rectangle and keeping those that pass every test,
 * from the cheap ones (avoid circles, spacing) to the terrain lookups. Accepted positions go into
 * a hash grid that later candidates are checked against, so the outcome depends on the order of
 * the draws. The loop ends when enough props stand or the attempts run out, so a crowded area can
 * end up with fewer than asked for.
 */
#include "engine/world/Scatter.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/world/Terrain.h"
#include "engine/world/WorldMath.h"

namespace bt {

namespace {
constexpr int kMaxCount = 10000;
constexpr float kMaxArea = 1e5f;
}  // namespace

void ScatterItem::Describe(StructBuilder<ScatterItem>& s) {
  s.Field("prefab", &ScatterItem::prefab)
      .Field("weight", &ScatterItem::weight)
      .Field("minScale", &ScatterItem::minScale)
      .Field("maxScale", &ScatterItem::maxScale);
}
void ScatterCircle::Describe(StructBuilder<ScatterCircle>& s) {
  s.Field("center", &ScatterCircle::center).Field("radius", &ScatterCircle::radius);
}

BT_REGISTER(PropScatter, ContentGenerator) {
  t.Field("terrain", &PropScatter::terrain);
  t.Field("seed", &PropScatter::seed);
  t.Field("count", &PropScatter::count);
  t.Field("areaCenter", &PropScatter::areaCenter);
  t.Field("areaSize", &PropScatter::areaSize);
  t.Field("minSpacing", &PropScatter::minSpacing);
  t.Field("maxSlope", &PropScatter::maxSlope);
  t.Field("minHeight", &PropScatter::minHeight);
  t.Field("maxHeight", &PropScatter::maxHeight);
  t.Field("sink", &PropScatter::sink);
  t.Field("items", &PropScatter::items);
  t.Field("avoidPaint", &PropScatter::avoidPaint);
  t.Field("avoid", &PropScatter::avoid);
  t.Field("tag", &PropScatter::tag);
}

void PropScatter::Generate() {
  placed_ = 0;
  if (items.empty() || count <= 0) return;
  int wanted = count;
  if (wanted > kMaxCount) {
    Report(Cat("count ", count, " is more than ", kMaxCount, "; placing ", kMaxCount));
    wanted = kMaxCount;
  }
  // The comparisons are negated as a whole so that a NaN in the area is refused too.
  if (!(std::fabs(areaSize.x) <= kMaxArea && std::fabs(areaSize.y) <= kMaxArea && std::fabs(areaCenter.x) <= kMaxArea &&
        std::fabs(areaCenter.y) <= kMaxArea)) {
    Report("the area is too large");
    return;
  }
  if (terrain) terrain->EnsureGenerated();
  float total = 0;
  // A negative weight counts as 0 here and in the pick below; the two must agree or the shares
  // would not add up to total.
  for (auto& it : items) total += std::max(it.weight, 0.0f);
  if (total <= 0) {
    Report("every item has weight 0");
    return;
  }
  std::vector<Terrain::Paint> avoided;
  for (auto& name : avoidPaint) {
    Terrain::Paint p;
    if (Terrain::PaintFromName(name, p)) avoided.push_back(p);
    else Report("avoidPaint '" + name + "' is not grass, path, sand, rock, snow or soil");
  }
  world::Rng rng((uint32_t)seed);
  // A grid of cells one spacing wide keeps the spacing test local.
  const float cell = std::clamp(minSpacing, 0.1f, kMaxArea);
  std::unordered_map<int64_t, std::vector<Vector2>> grid;
  // The cast to unsigned stops a negative gz from spreading its sign bits over the half that holds
  // gx.
  auto key = [&](int gx, int gz) { return ((int64_t)gx << 32) ^ (uint32_t)gz; };
  auto farEnough = [&](Vector2 p) {
    int gx = (int)std::floor(p.x / cell), gz = (int)std::floor(p.y / cell);
    for (int dz = -1; dz <= 1; ++dz)
      for (int dx = -1; dx <= 1; ++dx) {
        auto it = grid.find(key(gx + dx, gz + dz));
        if (it == grid.end()) continue;
        for (const Vector2& q : it->second)
          if ((q - p).sqrMagnitude() < minSpacing * minSpacing) return false;
      }
    return true;
  };
  Transform* self = transform();
  const int attempts = wanted * 30;
  for (int a = 0; a < attempts && placed_ < wanted; ++a) {
    // All five numbers are drawn before any test, so a rejected candidate uses as many as an
    // accepted one and a new avoid circle does not shift the later draws.
    Vector2 p{areaCenter.x + rng.Range(-0.5f, 0.5f) * areaSize.x, areaCenter.y + rng.Range(-0.5f, 0.5f) * areaSize.y};
    float pick = rng.Range(0, total);
    float yaw = rng.Range(0, 360), scale01 = rng.Range(0, 1);
    bool blocked = false;
    for (auto& c : avoid)
      if ((p - c.center).sqrMagnitude() < c.radius * c.radius) blocked = true;
    if (blocked || !farEnough(p)) continue;
    float y = self->position().y;
    if (terrain) {
      if (!terrain->Contains(p.x, p.y)) continue;
      if (terrain->SlopeAt(p.x, p.y) > maxSlope) continue;
      Terrain::Paint paint = terrain->PaintAt(p.x, p.y);
      if (std::find(avoided.begin(), avoided.end(), paint) != avoided.end()) continue;
      y = terrain->HeightAt(p.x, p.y);
    }
    if (y < minHeight || y > maxHeight) continue;
    // Stands in when rounding leaves pick just short of finding an item. With weights 2 and 1, a
    // pick of 2.4 passes the first, becomes 0.4 and takes the second.
    const ScatterItem* item = &items.back();
    for (auto& it : items) {
      if (pick < std::max(it.weight, 0.0f)) {
        item = &it;
        break;
      }
      pick -= std::max(it.weight, 0.0f);
    }
    float s = item->minScale + (item->maxScale - item->minScale) * scale01;
    Vector3 local = self->InverseTransformPoint({p.x, y - sink, p.y});
    GameObject* go = SpawnPrefab(item->prefab, self, local, Quaternion::Euler(0, yaw, 0), {s, s, s});
    if (!go) return;  // reported; the same prefab would fail again
    go->SetName(Cat(go->name(), " ", placed_ + 1));
    if (!tag.empty()) go->SetTag(tag);
    go->isStatic = true;
    // Only props that were really placed claim space; rejected candidates never block others.
    grid[key((int)std::floor(p.x / cell), (int)std::floor(p.y / cell))].push_back(p);
    ++placed_;
  }
}

}  // namespace bt
