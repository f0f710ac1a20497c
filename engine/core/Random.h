#pragma once
// The game's one seeded random source (deterministic for a given seed).
#include <cstdint>

#include "engine/core/Math.h"

namespace bt {

struct Random {
  static void InitState(uint64_t seed);
  static uint64_t seed();
  // Integer in [minInclusive, maxExclusive); returns min when the range is empty.
  static int Range(int minInclusive, int maxExclusive);
  // Float in [min, max].
  static float Range(float minInclusive, float maxInclusive);
  static float value();  // [0, 1]
  static Vector3 insideUnitSphere();
  static Vector3 onUnitSphere();
  static Vector2 insideUnitCircle();
  static Quaternion rotation();
  static uint64_t NextU64();
};

}  // namespace bt
