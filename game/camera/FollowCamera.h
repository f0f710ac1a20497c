#pragma once
// A small third-person follow camera: orbits the bear by the camera-drag
// values, re-centres behind it on the camera button and eases after it. A
// stand-in until the full camera takes over; nothing else depends on it.
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class FollowCamera : public Behaviour {
  BT_COMPONENT(FollowCamera)
 public:
  Transform* target = nullptr;  // the bear when empty
  float distance = 7.5f;
  float height = 1.2f;          // look-at point above the target
  float pitch = 20;             // degrees down
  float yaw = 0;
  float minPitch = -5, maxPitch = 60;
  float followSharpness = 10;   // per second; higher follows tighter

  void Start() override;
  void LateUpdate() override;
  // Jumps straight to the resting pose behind the target.
  void Snap();

 private:
  Vector3 Desired(const Vector3& focus) const;
  Vector3 focus_;
};

}  // namespace bt
