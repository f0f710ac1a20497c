#pragma once
// The hive finale's checkpoint, kept across scene reloads: 0 none, 1 the
// queen's room, 2 the companion fight. The finale sets it; leaving the hive
// for the hub clears it.
// Stand-in until the hive finale's issue brings the real class.
#include <cstdint>

#include "engine/core/StaticReset.h"

namespace bt {

class HiveBossCinematic {
 public:
  static inline uint8_t respawnPoint = 0;
  // Each test and each fresh run starts from the values above.
  static inline const bool kReset = (StaticReset::Add([] { respawnPoint = 0; }), true);
};

}  // namespace bt
