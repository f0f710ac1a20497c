#pragma once
// The bear's movement arithmetic, free of the scene so each rule can be
// checked on its own. PlayerController strings these together every physics
// step.
#include <cstdint>

#include "engine/core/Math.h"

namespace bt::PlayerMotion {

// Speed, jump strength and gravity of a movement state.
struct StateRow {
  uint8_t speed;
  uint8_t jumpForce;
  uint8_t gravity;
};
// Rows for Normal, Swimming, Underwater, Climbing; false for any other value.
bool RowFor(int state, StateRow& out);

constexpr float kMaxFallSpeed = -40.0f;
constexpr float kTurnSpeed = 600.0f;       // degrees per second
constexpr float kIceGrip = 0.02f;          // share of the new direction taken per step on ice
constexpr float kHoneyFactor = 0.2f;
// How long a jump press waits for a step that can use it (landing a moment
// later, the end of a swipe), and how long after walking off an edge a press
// still jumps from the ground.
constexpr float kJumpBuffer = 0.15f;
constexpr float kCoyoteTime = 0.15f;
constexpr float kGroundMinDot = 0.5f;      // ground up to 60 degrees
constexpr float kStickHeight = 0.53f;      // sphere-cast distance kept to the ground
constexpr float kCastLift = 0.4f;          // how far above its centre a sunk body looks for its ground

// Vertical speed after one step of gravity, never below the fall cap.
float ApplyGravity(float yVelocity, float gravity, float dt);

// Stick and vertical speed turned by the camera's yaw into a world velocity.
Vector3 CameraRelative(float cameraYaw, Vector2 stick, float speed, float yVelocity);

// Velocity along a slope with normal `n`; a zero or straight-up normal leaves it.
Vector3 FollowSlope(const Vector3& dir, const Vector3& n);

// One step of dash fading: shrinks by speed x dt along its own direction, then
// drops to zero on ordinary ground (not ice, not attacking) or when tiny.
Vector3 DecayDash(const Vector3& dash, float speed, float dt, bool grounded, bool onIce, bool attacking);

// Turns `rotation` towards the yaw of `dir` by at most 600 degrees per second.
Quaternion TurnTowards(const Quaternion& rotation, const Vector3& dir, float dt);

// Ice keeps most of the last step's ground velocity and presses down by one
// unit per second below the bear's own vertical speed.
Vector3 IceBlend(const Vector3& lastDir, const Vector3& dir);

// Whether a ground hit's normal is flat enough to stand on.
inline bool IsWalkable(const Vector3& normal) { return Vector3::Dot(normal, Vector3::up()) > kGroundMinDot; }

// Clamps a stick value read from outside: NaN to zero, length at most one.
Vector2 SafeStick(Vector2 v);

// Yaw in degrees of a direction (atan2 of x over z).
inline float Yaw(const Vector3& v) { return std::atan2(v.x, v.z) * kRad2Deg; }

}  // namespace bt::PlayerMotion
