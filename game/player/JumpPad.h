#pragma once
// A springy pad: the bear, a vehicle or a ball entering its trigger volume
// is thrown straight up.
#include <cstdint>
#include <memory>

#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class AudioClip;

class JumpPad : public Behaviour {
  BT_COMPONENT(JumpPad)
 public:
  uint8_t jumpForce = 15;
  std::shared_ptr<AudioClip> sound;

  void OnTriggerEnter(Collider* other) override;
};

}  // namespace bt
