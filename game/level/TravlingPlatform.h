#pragma once
// A platform that makes its journey (the clip of its Animation) once when
// the bear steps on it at its start, and can be sent back to the start (the
// teleport action "ResetTravel" on "Travel Platform", or a cage ending); with
// a return delay it also comes back by itself once the bear has left it.
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class TravlingPlatform : public Behaviour {
  BT_COMPONENT(TravlingPlatform)
 public:
  Vector3 startPos;  // where it stood at start
  // Seconds the platform waits at the far end once the bear has left it
  // before it glides back to its start (0: it stays there). A bear that falls
  // off on the way can then take it again.
  float returnDelay = 0;

  void Start() override;
  void Update() override;
  void OnTriggerEnter(Collider* other) override;
  void OnTriggerExit(Collider* other) override;
  // Sends the platform back to the first pose of its journey.
  void ResetTravling();
  Routine RestartAnim();

  bool atStart() const;
  bool returning() const { return returning_; }

 private:
  bool bearOn_ = false;  // the bear stands in the deck's trigger
  float idle_ = 0;
  bool returning_ = false;
  float returnSpeed_ = 0;
};

}  // namespace bt
