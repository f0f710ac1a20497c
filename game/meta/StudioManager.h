#pragma once
// The cosmetic shop's open flag, read by the hub's other behaviours and the
// pause key. The shop sets it while its screen is open.
// Stand-in until the shop's issue brings the real class.
#include "engine/core/StaticReset.h"

namespace bt {

class StudioManager {
 public:
  static inline bool isRunning = false;
  // Each test and each fresh run starts from the values above.
  static inline const bool kReset = (StaticReset::Add([] { isRunning = false; }), true);
};

}  // namespace bt
