#pragma once
// A trigger volume in front of a climbable wall. Its forward axis points into
// the wall: a bear that touches it without rising fast sticks to the wall
// facing that way. After each exit the volume rests for half a second so the
// bear is not caught again at once.
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class Collider;

class Climbable : public Behaviour {
  BT_COMPONENT(Climbable)
 public:
  bool playerIn = false;

  // The bear only sticks while rising slower than this.
  static constexpr float kMaxRiseSpeed = 1.0f;
  static constexpr float kRestSeconds = 0.5f;

  void OnTriggerStay(Collider* other) override;
  void OnTriggerExit(Collider* other) override;

  // Called back by the bear when it lets go: the volume rests, then re-arms.
  void ExitClimb();
  void EnableCollider();
};

}  // namespace bt
