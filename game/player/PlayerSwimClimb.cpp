// The bear's swimming, diving, climbing and ledge hanging: the parts of the
// physics step that run in the water and wall states and on ledges.
#include <algorithm>
#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/ui/Widgets.h"
#include "game/camera/CameraController.h"
#include "game/level/Climbable.h"
#include "game/level/WaterController.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerMotion.h"

namespace bt {

namespace {
constexpr float kFullOxygen = 20;      // seconds of air without a gauge to say otherwise
constexpr float kOxygenRefill = 8;     // seconds of air regained per second at the surface
constexpr float kDrownGrace = 5;       // seconds of air given back with each lost heart
constexpr float kSinkCap = -5;         // under water the bear sinks no faster than this
constexpr float kSplashSpeed = -2;     // falling faster than this into water splashes
constexpr float kJumpOutRay = 1;       // how near a shore must be to jump out towards it
constexpr float kLedgeDrop = 0.55f;    // letting go of a ledge moves the bear this far down
constexpr float kHangBelowTop = 0.3f;

// Layers by name, with the usual numbers should the table lack them.
int Layer(const char* name, int fallback) {
  int l = LayerMask::NameToLayer(name);
  return l >= 0 ? l : fallback;
}
int WaterLayer() { return Layer("Water", 4); }
int PlatformLayer() { return Layer("MovingPlatform", 9); }

// The object shown while diving (bubbles) is the bear's fourth child.
constexpr int kDiveChild = 3;
}  // namespace

float PlayerController::MaxOxygen() const { return oxygenIndicatior ? oxygenIndicatior->maxValue() : kFullOxygen; }

void PlayerController::ShowOxygen() {
  if (oxygenIndicatior) oxygenIndicatior->SetValue(oxygen);
}

// Bubbles while diving, rings on the surface while swimming.
void PlayerController::ShowWaterEffects() {
  if (transform()->childCount() > kDiveChild)
    transform()->GetChild(kDiveChild)->gameObject()->SetActive(playerState == PlayerState::Underwater);
  if (Transform* ripples = transform()->Find("Swim Ripples"))
    ripples->gameObject()->SetActive(playerState == PlayerState::Swimming);
}

// ---- water ----

void PlayerController::SetWaterObject(Transform* water) {
  const bool inWater = water != nullptr;
  waterObject_ = water;
  if (inWater) {
    Collider* volume = water->gameObject()->GetComponent<Collider>();
    waterBounds = volume ? volume->bounds() : Bounds(water->position(), Vector3::zero());
    auto* wc = water->gameObject()->GetComponent<WaterController>();
    waterMovement = wc ? wc->swimMovement : Vector2();
    waterLevel = waterBounds.max().y;
    dashDirection.y = 0;
    Vector3 p = Pos();
    p.y = waterLevel;
    SetPos(p);
    SetAnimInt("jump", 0);
    ChangePlayerState(PlayerState::Swimming);
    oxygen = MaxOxygen();
    ShowOxygen();
    if (yVelocity < kSplashSpeed && Alive(waterSplashFX)) {
      GameObject* splash = Instantiate(waterSplashFX, Vector3(p.x, waterLevel + 0.01f, p.z), Quaternion::identity());
      if (splash) Destroy(splash, 3.0f);  // the splash and its sound are over well before
    }
    yVelocity = 0;
  } else {
    ChangePlayerState(PlayerState::Normal);
    // The current carries the bear on for a moment after it climbs out.
    dashDirection = Vector3(waterMovement.x, 0, waterMovement.y) * 2.0f;
  }
  canAttack = !inWater;
  doubleJumped = inWater;
  SetAnimBool("swimming", inWater);
  if (oxygenIndicatior) oxygenIndicatior->gameObject()->SetActive(inWater);
  ShowWaterEffects();
}

void PlayerController::SwimmingStep() {
  const float dt = Time::fixedDeltaTime;
  if (cmd_.attack) {
    ChangePlayerState(PlayerState::Underwater);
    ShowWaterEffects();
  }
  if (cmd_.jump && playerState == PlayerState::Swimming) {
    Vector2 stick = cmd_.move;
    bool facingShore = Physics::Raycast(Pos(), Rot() * Vector3::forward(), nullptr, kJumpOutRay, groundCheckLayers,
                                        QueryTriggerInteraction::Ignore);
    // Pushing out into open water, the jump does nothing.
    if ((stick.x == 0 && stick.y == 0) || facingShore) {
      yVelocity = jumpForce;
      SetAnimInt("jump", 1);
      doubleJumped = false;
      StartRoutine(DisableWater());
    }
  }
  if (oxygen < MaxOxygen()) {
    oxygen = std::min(oxygen + kOxygenRefill * dt, MaxOxygen());
    ShowOxygen();
  }
}

Routine PlayerController::DisableWater() {
  const int water = WaterLayer(), platforms = PlatformLayer();
  Physics::IgnoreLayerCollision(water, platforms, true);
  co_await Wait(0.2f);
  Physics::IgnoreLayerCollision(water, platforms, false);
}

void PlayerController::UnderwaterStep() {
  const float dt = Time::fixedDeltaTime;
  yVelocity -= gravity * dt;
  oxygen -= dt;
  yVelocity = std::max(yVelocity, kSinkCap);
  if (cmd_.jump) {
    // A stroke upwards.
    yVelocity = jumpForce;
    if (swimRoutine_) StopRoutine(swimRoutine_);
    swimRoutine_ = StartRoutine(SwimAnimation());
    Sound(swimSound, 90, 110, 0.4f);
  }
  if (Pos().y > waterLevel) {
    ChangePlayerState(PlayerState::Swimming);
    yVelocity = 0;
    Vector3 p = Pos();
    p.y = waterLevel;
    SetPos(p);
    ShowWaterEffects();
  }
  if (oxygen < kEpsilon && !isInvulnerable) {
    health -= 1;
    UpdateHealth();
    oxygen = kDrownGrace;
    Sound(damageSound, 120, 140);
  }
  ShowOxygen();
}

Routine PlayerController::SwimAnimation() {
  SetAnimBool("swimPress", true);
  if (anim) anim->SetTrigger("swimPressTrigger");
  co_await Wait(0.3f);
  SetAnimBool("swimPress", false);
}

// ---- climbing ----

void PlayerController::EnterClimb(Climbable* surface) {
  if (!surface) return;
  climbSurface = surface;
  ChangePlayerState(PlayerState::Climbing);
  SetRot(Quaternion::Euler(0, surface->transform()->eulerAngles().y, 0));
  SetDash(Vector3::zero());
  if (body) body->SetVelocity(Vector3::zero());
  SetAnimBool("climbing", true);
  if (climbCooldownRoutine_) StopRoutine(climbCooldownRoutine_);
  climbCooldownRoutine_ = StartRoutine(JumpClimbCooldown());
  if (Camera* cam = Camera::main())
    if (auto* cc = cam->gameObject()->GetComponent<CameraController>()) cc->CenterCamera();
}

Routine PlayerController::JumpClimbCooldown() {
  canJumpClimb = false;
  co_await Wait(0.2f);
  canJumpClimb = true;
}

void PlayerController::ClimbingStep() {
  Vector2 stick = cmd_.move;
  const Quaternion r = Rot();
  // Sideways and up or down on the wall, pressed against it.
  dir = r * Vector3(stick.x * speed, stick.y * speed, 1);
  if (!canJumpClimb) return;
  if (cmd_.jump) {
    ExitClimb();
    dashDirection = r * Vector3(0, 0, -4);  // pushed away from the wall
    canAttack = false;
    yVelocity = jumpForce;
  } else if (cmd_.attack) {
    ExitClimb();
    dashDirection = r * Vector3(0, 0, -2);  // just let go
    canAttack = false;
  }
}

void PlayerController::ExitClimb() {
  // A wall the bear already left (it jumped off, then the volume rested) has
  // nothing more to end.
  if (playerState != PlayerState::Climbing) return;
  ChangePlayerState(PlayerState::Normal);
  SetAnimBool("climbing", false);
  doubleJumped = false;
  yVelocity = 0;
  Ref<Climbable> surface = climbSurface;
  climbSurface = nullptr;
  if (surface) surface->ExitClimb();
}

// ---- ledges ----

void PlayerController::LedgeDetection() {
  const Vector3 p = Pos();
  const Vector3 fwd = Rot() * Vector3::forward();
  const auto ignore = QueryTriggerInteraction::Ignore;
  // Ray 1: a walkable top just ahead and a little above, not on a moving platform.
  RaycastHit top;
  if (!Physics::Raycast(p + fwd * 0.5f + Vector3(0, 0.8f, 0), Vector3::down(), top, 0.6f, groundCheckLayers, ignore))
    return;
  if (!PlayerMotion::IsWalkable(top.normal)) return;
  if (top.collider && top.collider->gameObject()->layer() == PlatformLayer()) return;
  // Ray 2: free space above the ledge.
  if (Physics::Raycast(p + Vector3(0, 1, 0), fwd, nullptr, 0.6f, groundCheckLayers, ignore)) return;
  // Ray 3: the wall below the top, to hang against.
  Vector3 hang(p.x, top.point.y - kHangBelowTop, p.z);
  RaycastHit wall;
  if (!Physics::Raycast(hang, fwd, wall, 1.0f, groundCheckLayers, ignore)) return;
  GrabLedge(true);
  SetPos(hang);
  Vector3 face = -wall.normal;
  SetRot(Quaternion::Euler(0, PlayerMotion::Yaw(face), 0));
}

void PlayerController::LedgeHoldCheck() {
  if (!Physics::Raycast(Pos(), Rot() * Vector3::forward(), nullptr, 1.0f, groundCheckLayers,
                        QueryTriggerInteraction::Ignore))
    GrabLedge(false);  // the wall went away
}

void PlayerController::LedgeActions() {
  if (!grabLedge) return;
  if (cmd_.jump) {
    GrabLedge(false);
    yVelocity = jumpForce;
    SetAnimInt("jump", 1);
    Sound(jumpSound, 90, 110);
  } else if (cmd_.attack) {
    GrabLedge(false);
    yVelocity = 0;
    SetPos(Pos() + Vector3(0, -kLedgeDrop, 0));
    SetAnimInt("jump", -1);
  }
}

}  // namespace bt
