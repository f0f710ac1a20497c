/*
 * Keeps one generator state for the program and derives integers, floats, vectors and rotations
 * from its 64-bit draws. Each draw advances that state, so a result depends on the seed and on how
 * many draws came before it. Static initialisation seeds it with 12345.
 */
#include "engine/core/Random.h"

#include "engine/core/StaticReset.h"

namespace bt {

namespace {
// xoshiro256** seeded through splitmix64: fast, good quality, same sequence on every machine.
struct State {
  uint64_t s[4];
  uint64_t seed = 0;
};
State g;
uint64_t SplitMix(uint64_t& x) {
  uint64_t z = (x += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}
inline uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
struct Init {
  Init() {
    Random::InitState(12345);
    StaticReset::Add([] { Random::InitState(12345); });
  }
} gInit;
}  // namespace

void Random::InitState(uint64_t seed) {
  g.seed = seed;
  uint64_t x = seed;
  // SplitMix advances x on each pass, so even seed 0 cannot leave all four words zero, a state
  // NextU64 would never escape.
  for (auto& v : g.s) v = SplitMix(x);
}
uint64_t Random::seed() { return g.seed; }

uint64_t Random::NextU64() {
  uint64_t* s = g.s;
  uint64_t result = Rotl(s[1] * 5, 7) * 9;
  uint64_t t = s[1] << 17;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = Rotl(s[3], 45);
  return result;
}

int Random::Range(int lo, int hi) {
  // An empty range returns without drawing, so the sequence does not advance.
  if (hi <= lo) return lo;
  // Widened first because hi - lo can overflow int.
  uint64_t span = (uint64_t)((int64_t)hi - (int64_t)lo);
  return (int)((int64_t)lo + (int64_t)(NextU64() % span));
}
// The shift leaves 24 bits, so the largest draw, 16777215, gives exactly 1.
float Random::value() { return (float)((NextU64() >> 40) * (1.0 / 16777215.0)); }
float Random::Range(float lo, float hi) { return lo + (hi - lo) * value(); }

Vector3 Random::insideUnitSphere() {
  for (;;) {
    Vector3 v{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
    // Points outside the sphere are redrawn, so the number of draws per call varies.
    if (v.sqrMagnitude() <= 1.0f) return v;
  }
}
Vector3 Random::onUnitSphere() {
  for (;;) {
    Vector3 v = insideUnitSphere();
    float m = v.magnitude();
    if (m > 1e-3f) return v / m;
  }
}
Vector2 Random::insideUnitCircle() {
  for (;;) {
    Vector2 v{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
    if (v.sqrMagnitude() <= 1.0f) return v;
  }
}
Quaternion Random::rotation() {
  return Quaternion::Euler(Range(0.0f, 360.0f), Range(0.0f, 360.0f), Range(0.0f, 360.0f));
}

}  // namespace bt
