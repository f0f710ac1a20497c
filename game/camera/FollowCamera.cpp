/*
 * Keeps the camera on an orbit around a smoothed focus point above the target, or above
 * PlayerController::t when target is unset. Drag and the camera button turn the orbit at once;
 * only the focus point eases. Snap skips that easing, at start and on a position reset.
 */
#include "game/camera/FollowCamera.h"

#include <cmath>

#include "engine/core/Fields.h"
#include "engine/core/Time.h"
#include "game/core/TouchButton.h"
#include "game/player/PlayerController.h"

namespace bt {

BT_REGISTER(FollowCamera, Behaviour) {
  t.Field("target", &FollowCamera::target);
  t.Field("distance", &FollowCamera::distance);
  t.Field("height", &FollowCamera::height);
  t.Field("pitch", &FollowCamera::pitch);
  t.Field("yaw", &FollowCamera::yaw);
  t.Field("minPitch", &FollowCamera::minPitch);
  t.Field("maxPitch", &FollowCamera::maxPitch);
  t.Field("followSharpness", &FollowCamera::followSharpness);
}

void FollowCamera::Start() {
  Snap();
  PlayerController::onResetPos = [this] { Snap(); };
}

// With distance 7.5 and pitch 20 the camera sits about 7.0 behind the focus and 2.6 above it.
Vector3 FollowCamera::Desired(const Vector3& focus) const {
  return focus + Quaternion::Euler(pitch, yaw, 0) * Vector3(0, 0, -distance);
}

void FollowCamera::Snap() {
  Transform* tgt = target ? target : PlayerController::t;
  if (!tgt) return;
  focus_ = tgt->position() + Vector3(0, height, 0);
  transform()->SetPosition(Desired(focus_));
  transform()->LookAt(focus_);
}

void FollowCamera::LateUpdate() {
  Transform* tgt = target ? target : PlayerController::t;
  if (!tgt) return;
  float dt = Time::unscaledDeltaTime;
  yaw += TouchButton::cameraDrag.x;
  pitch = Mathf::Clamp(pitch - TouchButton::cameraDrag.y, minPitch, maxPitch);
  if (TouchButton::_camera) yaw = tgt->eulerAngles().y;
  if (!std::isfinite(yaw)) yaw = 0;
  yaw = Mathf::Repeat(yaw, 360.0f);
  // Exponential easing closes the same share of the gap per second at any frame rate: sharpness 10
  // at 1/60 s gives k of about 0.15.
  float k = 1 - std::exp(-followSharpness * dt);
  focus_ = Vector3::Lerp(focus_, tgt->position() + Vector3(0, height, 0), k);
  transform()->SetPosition(Desired(focus_));
  transform()->LookAt(focus_);
}

}  // namespace bt
