#pragma once
// A platform that makes its journey (the clip of its Animation) once when
// the bear steps on it at its start, and can be sent back to the start (the
// teleport action "ResetTravel" on "Travel Platform", or a cage ending).
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class TravlingPlatform : public Behaviour {
  BT_COMPONENT(TravlingPlatform)
 public:
  Vector3 startPos;  // where it stood at start

  void Start() override;
  void OnTriggerEnter(Collider* other) override;
  // Sends the platform back to the first pose of its journey.
  void ResetTravling();
  Routine RestartAnim();

  bool atStart() const;
};

}  // namespace bt
