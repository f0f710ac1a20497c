#pragma once
// The hive finale's checkpoint, kept across scene reloads: 0 none, 1 the
// queen's room, 2 the companion fight. The finale sets it; leaving the hive
// for the hub clears it.
#include <cstdint>

namespace bt {

class HiveBossCinematic {
 public:
  static inline uint8_t respawnPoint = 0;
};

}  // namespace bt
