#pragma once
// Project-wide physics settings from assets/physics.json: layer names, the
// layer collision matrix, gravity and whether queries hit triggers.
#include <string>

#include "engine/core/Math.h"

namespace bt::physics_detail {

struct PhysicsConfig {
  std::string layerNames[32];
  uint32_t matrix[32];  // bit b of row a: layers a and b collide
  Vector3 gravity{0, -9.81f, 0};
  bool queriesHitTriggers = true;
  static const PhysicsConfig& Get();
  // Reads the file again (tests that change it).
  static void Reload();
};

}  // namespace bt::physics_detail
