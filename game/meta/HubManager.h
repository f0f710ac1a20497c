#pragma once
// The hub's return point, kept across scene loads: 0 is a plain arrival, N
// (1..9) an arrival back from level N. The game manager writes it when the
// bear leaves a level or restarts the hub; the hub reads it to place the bear.
#include <cstdint>

namespace bt {

class HubManager {
 public:
  static inline uint8_t respawnPoint = 0;
};

}  // namespace bt
