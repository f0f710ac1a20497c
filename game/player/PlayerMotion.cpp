#include "game/player/PlayerMotion.h"

#include <cmath>

namespace bt::PlayerMotion {

bool RowFor(int state, StateRow& out) {
  static constexpr StateRow kRows[4] = {
      {9, 10, 25},  // Normal
      {5, 12, 0},   // Swimming
      {5, 5, 5},    // Underwater
      {4, 10, 0},   // Climbing
  };
  if (state < 0 || state > 3) return false;
  out = kRows[state];
  return true;
}

float ApplyGravity(float yVelocity, float gravity, float dt) {
  return std::max(yVelocity - gravity * dt, kMaxFallSpeed);
}

Vector3 CameraRelative(float cameraYaw, Vector2 stick, float speed, float yVelocity) {
  return Quaternion::Euler(0, cameraYaw, 0) * Vector3(stick.x * speed, yVelocity, stick.y * speed);
}

Vector3 FollowSlope(const Vector3& dir, const Vector3& n) {
  if (n == Vector3::zero() || n == Vector3::up()) return dir;
  return Vector3::ProjectOnPlane(dir, n);
}

Vector3 DecayDash(const Vector3& dash, float speed, float dt, bool grounded, bool onIce, bool attacking) {
  Vector3 d = Vector3::MoveTowards(dash, Vector3::zero(), speed * dt);
  if ((grounded && !onIce && !attacking) || d.sqrMagnitude() < 0.05f) d = Vector3::zero();
  return d;
}

Quaternion TurnTowards(const Quaternion& rotation, const Vector3& dir, float dt) {
  return Quaternion::RotateTowards(rotation, Quaternion::Euler(0, Yaw(dir), 0), kTurnSpeed * dt);
}

Vector3 IceBlend(const Vector3& lastDir, const Vector3& dir) {
  // Only the ground speed carries over. Blending the vertical too would fold
  // each step's downward press into the next (lastDir holds it), building up
  // to 50 units per second into the ice: the bear sinks and its jumps die.
  Vector3 slide = Vector3::Lerp(lastDir, dir, kIceGrip);
  return Vector3(slide.x, dir.y - 1, slide.z);
}

Vector2 SafeStick(Vector2 v) {
  if (!std::isfinite(v.x) || !std::isfinite(v.y)) return {};
  v = {Mathf::Clamp(v.x, -1.0f, 1.0f), Mathf::Clamp(v.y, -1.0f, 1.0f)};
  return Vector2::ClampMagnitude(v, 1.0f);
}

}  // namespace bt::PlayerMotion
