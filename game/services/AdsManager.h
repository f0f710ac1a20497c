#pragma once
// The rewarded-ad service's flags that the rest of the game reads. The ad
// service owns them: it raises `adRunning` while a video plays and sets
// `coinsDoubled` when the double-coins reward is granted. Until that service
// is in the build they keep their start values.
namespace bt {

class AdsManager {
 public:
  static inline bool adRunning = false;     // a video was asked for and has not reported back
  static inline bool coinsDoubled = false;  // this visit's coins count double; cleared at each level start
};

}  // namespace bt
