#pragma once
// A barrier of the hub that stays until enough bears are freed. Child 0's 3D
// text shows the freed count, child 1's "/" and the amount; once the save has
// that many freed bears the barrier is gone at load.
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class LevelBlocker : public Behaviour {
  BT_COMPONENT(LevelBlocker)
 public:
  int requiredAmount = 1;  // scene-set
  void Start() override;
};

}  // namespace bt
