#pragma once
// Removes its object after `time` seconds; an audio source on the object is
// scaled by the effects volume at start (particles, one-shot sound copies).
#include <cstdint>

#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class AutoDestroy : public Behaviour {
  BT_COMPONENT(AutoDestroy)
 public:
  float time = 0;  // lifetime in seconds

  void Start() override;
  // Pitch = a whole number drawn from min (inclusive) to max (exclusive), / 100.
  void SoundFX(uint8_t min, uint8_t max);
};

}  // namespace bt
