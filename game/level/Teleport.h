#pragma once
// The full-screen wipe that teleporters and launch platforms play. The
// scene's game manager hands it over at start ("GameManager/Canvas/Transition").
// Stand-in until the teleporters' issue brings the real class.
#include "engine/core/Object.h"
#include "engine/core/StaticReset.h"

namespace bt {

class Teleport {
 public:
  static inline Ref<GameObject> transitionUI;
  // Each test and each fresh run starts from the values above.
  static inline const bool kReset = (StaticReset::Add([] { transitionUI = nullptr; }), true);
};

}  // namespace bt
