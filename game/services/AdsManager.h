#pragma once
// The rewarded-ad service's flags that the rest of the game reads. The ad
// service owns them: it raises `adRunning` while a video plays and sets
// `coinsDoubled` when the double-coins reward is granted. Until that service
// is in the build they keep their start values.
// Stand-in until the ad service's issue brings the real class.
#include "engine/core/StaticReset.h"

namespace bt {

class AdsManager {
 public:
  static inline bool adRunning = false;     // a video was asked for and has not reported back
  static inline bool coinsDoubled = false;  // this visit's coins count double; cleared at each level start
  // Each test and each fresh run starts from the values above.
  static inline const bool kReset = (StaticReset::Add([] { adRunning = false; coinsDoubled = false; }), true);
};

}  // namespace bt
