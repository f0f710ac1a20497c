/*
 * Sets out prefab copies at a regular spacing along a polyline or curve, and stretches a second
 * prefab between neighbouring copies. RawLine gives the line in world space, Stations walks it to
 * find where copies stand, and Generate spawns there. OnGround runs after the walk, so each
 * station takes the terrain height at its own x and z rather than one blended between the line's
 * points.
 */
#include "engine/world/LinePlacer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/world/Terrain.h"

namespace bt {

namespace {
// More copies than this along one line is a typo in the spacing.
constexpr size_t kMaxCopies = 2000;
}  // namespace

BT_REGISTER(LinePlacer, ContentGenerator) {
  t.Field("points", &LinePlacer::points);
  t.Field("smooth", &LinePlacer::smooth);
  t.Field("closed", &LinePlacer::closed);
  t.Field("prefab", &LinePlacer::prefab);
  t.Field("spanPrefab", &LinePlacer::spanPrefab);
  t.Field("spacing", &LinePlacer::spacing);
  t.Field("startOffset", &LinePlacer::startOffset);
  t.Field("align", &LinePlacer::align);
  t.Field("includeEnd", &LinePlacer::includeEnd);
  t.Field("terrain", &LinePlacer::terrain);
  t.Field("parent", &LinePlacer::parent);
  t.Field("namePrefix", &LinePlacer::namePrefix);
}

std::vector<Vector3> LinePlacer::RawLine() const {
  std::vector<Vector3> pts;
  for (const Vector3& p : points) pts.push_back(transform()->TransformPoint(p));
  // Repeating the first point turns the closing side into an ordinary segment; two points enclose
  // nothing and stay an open line.
  if (closed && pts.size() > 2) pts.push_back(pts.front());
  if (smooth && pts.size() > 2) {
    // Catmull-Rom through the points, eight samples a segment.
    std::vector<Vector3> out;
    // Clamping repeats the end points, so the first segment has p0 equal to p1 and the last has p3
    // equal to p2.
    auto at = [&](int i) { return pts[(size_t)std::clamp(i, 0, (int)pts.size() - 1)]; };
    for (int i = 0; i + 1 < (int)pts.size(); ++i) {
      Vector3 p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
      for (int k = 0; k < 8; ++k) {
        float t = k / 8.0f, t2 = t * t, t3 = t2 * t;
        out.push_back((p1 * 2 + (p2 - p0) * t + (p0 * 2 - p1 * 5 + p2 * 4 - p3) * t2 + (p1 * 3 - p0 - p2 * 3 + p3) * t3) * 0.5f);
      }
    }
    // Samples stop at t = 0.875 in each segment, so the last point is added here: 3 points give 2
    // * 8 + 1 = 17.
    out.push_back(pts.back());
    pts.swap(out);
  }
  return pts;
}

void LinePlacer::OnGround(std::vector<Vector3>& pts) const {
  if (!terrain) return;
  float base = transform()->position().y;
  // With the object at y 5, a point at y 5.8 over ground at 3 ends up at 3.8.
  for (Vector3& p : pts) p.y = terrain->HeightAt(p.x, p.z) + (p.y - base);
}

std::vector<Vector3> LinePlacer::WorldLine() const {
  std::vector<Vector3> pts = RawLine();
  OnGround(pts);
  return pts;
}

std::vector<Vector3> LinePlacer::Stations() const {
  std::vector<Vector3> line = RawLine(), out;
  if (line.size() < 2) {
    OnGround(line);
    return line;
  }
  // The lower bound keeps the walk moving forward when spacing is zero or negative.
  const float step = std::clamp(spacing, 0.05f, 1e6f);
  float next = std::max(startOffset, 0.0f), walked = 0;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    Vector3 a = line[i], b = line[i + 1];
    // Spacing is measured on the ground plan, so a line up a slope keeps its rhythm.
    float len = std::hypot(b.x - a.x, b.z - a.z);
    if (!std::isfinite(len)) break;
    // next carries over from one segment to the next: with sides of 3 and 4 and a step of 2, the
    // station at 4 lies at t = (4 - 3) / 4 = 0.25 of the second. The small tolerance keeps a
    // station that rounding puts just past the end, and len > 0 guards the division.
    while (next <= walked + len + 1e-4f && len > 0 && out.size() < kMaxCopies) {
      float t = (next - walked) / len;
      out.push_back(a + (b - a) * t);
      next += step;
    }
    walked += len;
  }
  if (includeEnd && !closed && (out.empty() || (out.back() - line.back()).magnitude() > step * 0.5f)) out.push_back(line.back());
  // On a closed line a last station this near the first would crowd it, so it is dropped.
  if (closed && !out.empty() && (out.back() - out.front()).magnitude() < step * 0.5f) out.pop_back();
  OnGround(out);
  return out;
}

void LinePlacer::Generate() {
  placed_ = 0;
  // Stations reads ground heights, so the terrain must be built first.
  if (terrain) terrain->EnsureGenerated();
  if (points.size() < 2) {
    Report("a line needs at least two points");
    return;
  }
  if (prefab.empty() && spanPrefab.empty()) {
    Report("nothing to place: set prefab or spanPrefab");
    return;
  }
  std::vector<Vector3> st = Stations();
  if (st.size() >= kMaxCopies) Report(Cat("more than ", kMaxCopies, " copies along the line; the rest are left out"));
  Transform* into = parent ? parent.get() : transform();
  const std::string prefix = namePrefix.empty() ? gameObject()->name() : namePrefix;
  auto yawAt = [&](size_t i) {
    // The last station has no successor and keeps the direction of the segment before it.
    Vector3 d = i + 1 < st.size() ? st[i + 1] - st[i] : (i > 0 ? st[i] - st[i - 1] : Vector3::forward());
    return std::atan2(d.x, d.z) * kRad2Deg;
  };
  for (size_t i = 0; i < st.size(); ++i) {
    if (prefab.empty()) break;
    Quaternion wr = align ? Quaternion::Euler(0, yawAt(i), 0) : Quaternion::identity();
    Vector3 lp = into->InverseTransformPoint(st[i]);
    GameObject* go = SpawnPrefab(prefab, into, lp, into->rotation().inverse() * wr);
    // A failed spawn ends the whole run, spans included.
    if (!go) return;
    char num[16];
    std::snprintf(num, sizeof num, " %02d", placed_ + 1);
    go->SetName(prefix + num);
    ++placed_;
  }
  // A closed line's last span runs back to its first station.
  const size_t spans = st.size() < 2 ? 0 : (closed && st.size() > 2 ? st.size() : st.size() - 1);
  for (size_t i = 0; i < spans && !spanPrefab.empty(); ++i) {
    Vector3 a = st[i], b = st[(i + 1) % st.size()], d = b - a;
    float len = d.magnitude();
    // Stations that coincide give no direction and would divide by zero below.
    if (len < 1e-3f) continue;
    float yaw = std::atan2(d.x, d.z) * kRad2Deg;
    // Positive pitch tips +z downward, hence the minus: a rise of 3 over a length of 5 gives about
    // -37 degrees.
    float pitch = -std::asin(std::clamp(d.y / len, -1.0f, 1.0f)) * kRad2Deg;
    Quaternion wr = Quaternion::Euler(pitch, yaw, 0);
    GameObject* go = SpawnPrefab(spanPrefab, into, into->InverseTransformPoint((a + b) * 0.5f), into->rotation().inverse() * wr,
                                 {1, 1, len});
    if (!go) return;
    go->SetName(Cat(prefix, " span ", i + 1));
  }
}

}  // namespace bt
