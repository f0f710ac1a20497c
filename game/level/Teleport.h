#pragma once
// The full-screen wipe that teleporters and launch platforms play. The
// scene's game manager hands it over at start ("GameManager/Canvas/Transition").
#include "engine/core/Object.h"

namespace bt {

class Teleport {
 public:
  static inline Ref<GameObject> transitionUI;
};

}  // namespace bt
