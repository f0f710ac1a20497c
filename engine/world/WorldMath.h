#pragma once
// Small deterministic helpers of the world builders: seeded noise that does
// not touch the game's random source, and distances to polylines.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"

namespace bt::world {

inline float SmoothStep(float t) {
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  return t * t * (3 - 2 * t);
}

// A hash of a lattice point and a seed, in [0, 1).
inline float Hash01(int x, int z, uint32_t seed) {
  uint32_t h = (uint32_t)x * 374761393u + (uint32_t)z * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xffffff) / 16777216.0f;
}

// Value noise in [0, 1), smooth between lattice points.
inline float ValueNoise(float x, float z, uint32_t seed) {
  // Lattice coordinates become ints: far or broken inputs are held where they fit.
  auto fit = [](float v) { return std::isfinite(v) ? std::clamp(v, -1e9f, 1e9f) : 0.0f; };
  x = fit(x);
  z = fit(z);
  float fx = std::floor(x), fz = std::floor(z);
  int ix = (int)fx, iz = (int)fz;
  float tx = SmoothStep(x - fx), tz = SmoothStep(z - fz);
  float a = Hash01(ix, iz, seed), b = Hash01(ix + 1, iz, seed), c = Hash01(ix, iz + 1, seed), d = Hash01(ix + 1, iz + 1, seed);
  return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * tz;
}

// Three octaves, in [0, 1).
inline float FractalNoise(float x, float z, uint32_t seed) {
  return (ValueNoise(x, z, seed) * 0.57f + ValueNoise(x * 2.03f, z * 2.03f, seed + 17) * 0.29f +
          ValueNoise(x * 4.01f, z * 4.01f, seed + 31) * 0.14f);
}

inline float DistanceToSegment(Vector2 p, Vector2 a, Vector2 b) {
  Vector2 ab = b - a;
  float len2 = Vector2::Dot(ab, ab);
  float t = len2 > 0 ? Vector2::Dot(p - a, ab) / len2 : 0;
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  return (p - (a + ab * t)).magnitude();
}

inline float DistanceToPolyline(Vector2 p, const std::vector<Vector2>& pts) {
  float best = 1e30f;
  for (size_t i = 0; i + 1 < pts.size(); ++i) best = std::min(best, DistanceToSegment(p, pts[i], pts[i + 1]));
  return best;
}

// A small seeded generator for placement (xorshift), independent of Random.
struct Rng {
  uint32_t s;
  explicit Rng(uint32_t seed) : s(seed * 2654435761u + 0x9e3779b9u) { if (!s) s = 1; }
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  float Range(float lo, float hi) { return lo + (hi - lo) * ((Next() & 0xffffff) / 16777216.0f); }
};

}  // namespace bt::world
