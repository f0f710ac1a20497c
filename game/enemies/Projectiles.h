#pragma once
// What enemies and bosses throw or drop: the thrown snowball (also the stone
// and the honey blob, which fly the same way) and the boss's falling rocks.
// Their harm is the tag "Damage" on their trigger volume.
#include <cstdint>
#include <memory>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class AudioClip;

// Flies along the direction it was thrown in, dropping under its own small
// gravity and tumbling, and melts away after 3 s.
class Snowball : public Behaviour {
  BT_COMPONENT(Snowball)
 public:
  float yVelocity = 2;
  float speed = 15;
  Vector3 dir;
  std::shared_ptr<AudioClip> throwSound;

  static constexpr float kLifetime = 3;

  void Start() override;
  void Update() override;
};

// Drops 14 units a second, tumbling its first child, and breaks into dust
// after 1.35 s. The turtle boss rains these around the bear.
class FallingRock : public Behaviour {
  BT_COMPONENT(FallingRock)
 public:
  Vector3 dir;                  // tumble, degrees per second about each axis
  uint8_t rotateSpeed = 200;
  Ref<GameObject> particles;    // the dust it leaves

  static constexpr float kFallSpeed = 14;
  static constexpr float kLifetime = 1.35f;

  void Start() override;
  void Update() override;
  void DestroyRock();
};

}  // namespace bt
