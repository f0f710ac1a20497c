#pragma once
// The cosmetic shop's open flag, read by the hub's other behaviours and the
// pause key. The shop sets it while its screen is open.
namespace bt {

class StudioManager {
 public:
  static inline bool isRunning = false;
};

}  // namespace bt
