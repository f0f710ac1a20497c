#pragma once
// Lives on the bear model; its walking, running and swimming clips call these
// to leave footprints and make the step and stroke sounds.
#include <memory>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class AudioClip;

class BearAnimationEvents : public Behaviour {
  BT_COMPONENT(BearAnimationEvents)
 public:
  std::shared_ptr<AudioClip> footstepSound;
  std::shared_ptr<AudioClip> swimSound;
  Ref<GameObject> footstepPrefab;
  int groundLayers = 1;
  Vector3 lastFootstepPos;
  float footprintLifetime = 6;  // seconds a print stays

  void PlayFootstep(float xOffset);
  void PlaySwimSound();
  // Animation event entry points: read the clip event's float.
  void PlayFootstepEvent();
};

}  // namespace bt
