#include "game/player/PlayerController.h"

#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Report.h"
#include "engine/core/Scene.h"
#include "engine/core/StaticReset.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/Widgets.h"
#include "engine/audio/AudioClip.h"
#include "game/core/Joystick.h"
#include "game/core/TouchButton.h"
#include "game/player/PlayerMotion.h"

namespace bt {

BT_REGISTER(PlayerController, Behaviour) {
  t.Field("playerState", &PlayerController::playerState);
  t.Field("speed", &PlayerController::speed);
  t.Field("jumpForce", &PlayerController::jumpForce);
  t.Field("gravity", &PlayerController::gravity);
  t.Field("inVehicle", &PlayerController::inVehicle);
  t.Field("attackTrigger", &PlayerController::attackTrigger);
  t.Field("isInvulnerable", &PlayerController::isInvulnerable);
  t.Field("waterSplashFX", &PlayerController::waterSplashFX);
  t.Field("oxygen", &PlayerController::oxygen);
  t.Field("health", &PlayerController::health);
  t.Field("doubleLifeSprite", &PlayerController::doubleLifeSprite);
  t.Field("groundCheckRadius", &PlayerController::groundCheckRadius);
  t.Field("groundCheckDistance", &PlayerController::groundCheckDistance);
  t.Field("stickDistance", &PlayerController::stickDistance);
  t.Field("groundCheckLayers", &PlayerController::groundCheckLayers);
  t.Field("playerMaterial", &PlayerController::playerMaterial);
  t.Field("jumpParticles", &PlayerController::jumpParticles);
  t.Field("jumpSound", &PlayerController::jumpSound);
  t.Field("attackSound", &PlayerController::attackSound);
  t.Field("damageSound", &PlayerController::damageSound);
  t.Field("footstepSound", &PlayerController::footstepSound);
  t.Field("swimSound", &PlayerController::swimSound);
  t.Field("currentKey", &PlayerController::currentKey);
  t.Field("isInArcade", &PlayerController::isInArcade);
  t.Field("runParticles", &PlayerController::runParticles);
  t.Action("StopVelocity", &PlayerController::StopVelocity);
  t.Action("ArcadeAnimation", &PlayerController::ArcadeAnimation);
  t.Action("ResetPos", &PlayerController::ResetPos);
}

namespace {
[[maybe_unused]] const bool kPlayerReset = [] {
  StaticReset::Add(&PlayerController::ResetStatics);
  return true;
}();

constexpr int kPlayerLayer = 8;
constexpr int kEnemyLayer = 14;
constexpr int kPlatformLayer = 9;

bool IsZero(const Vector3& v) { return v.x == 0 && v.y == 0 && v.z == 0; }
bool IsZero(Vector2 v) { return v.x == 0 && v.y == 0; }
}  // namespace

void PlayerController::ResetStatics() {
  t = nullptr;
  instance = nullptr;
  isMoving = false;
  waterBounds = Bounds();
  doubleLife = false;
  soundSink = nullptr;
  onResetPos = nullptr;
}

void PlayerController::Awake() {
  t = transform();
  instance = this;
  body = GetComponent<Rigidbody>();
  Transform* model = transform()->childCount() > 0 ? transform()->GetChild(0) : nullptr;
  anim = model ? model->gameObject()->GetComponent<Animator>() : nullptr;
  // A bear without its body or model cannot move; say what is missing and
  // leave it standing rather than failing later in the physics step.
  ready_ = true;
  if (!body) {
    Log::Error(Cat(gameObject()->Path(), ": PlayerController needs a Rigidbody on the same object; the bear stays still"));
    ready_ = false;
  }
  if (!model) {
    Log::Error(Cat(gameObject()->Path(), ": PlayerController needs the bear model as child 0; the bear stays still"));
    ready_ = false;
  }
  if (playerMaterial) normalColor_ = playerMaterial->color();
}

void PlayerController::OnDestroy() {
  if (instance == this) instance = nullptr;
  if (t == transform()) t = nullptr;
}

void PlayerController::Start() {
  if (Scene* s = gameObject()->scene()) {
    if (GameObject* h = s->Find("GameManager/Canvas/Player UI/Health")) healthIndicator = h->transform();
    if (GameObject* o = s->Find("GameManager/Canvas/Player UI/Oxygen")) {
      oxygenIndicatior = o->GetComponent<Slider>();
      if (oxygenIndicatior) {
        oxygenIndicatior->SetMaxValue(oxygen);
        oxygenIndicatior->SetValue(oxygen);
      }
      o->SetActive(false);
    }
  }
  ChangePlayerState(PlayerState::Normal);
  Physics::IgnoreLayerCollision(kPlayerLayer, kPlayerLayer, false);
  startPos = transform()->position();
  waterBounds = Bounds(Vector3::zero(), Vector3::zero());
  isInvulnerable = false;
  const std::string& sceneName = gameObject()->scene() ? gameObject()->scene()->name() : std::string();
  isInArcade = sceneName == "arcade";
  if (sceneName == "hub") isInvulnerable = true;
  if (playerMaterial) playerMaterial->SetColor(normalColor_);
  Physics::IgnoreLayerCollision(kEnemyLayer, kPlayerLayer, false);
}

void PlayerController::ChangePlayerState(PlayerState newState) {
  playerState = newState;
  PlayerMotion::StateRow row;
  if (PlayerMotion::RowFor((int)newState, row)) {
    speed = row.speed;
    jumpForce = row.jumpForce;
    gravity = row.gravity;
  }
}

void PlayerController::Update() {
  Vector2 stick = PlayerMotion::SafeStick(Joystick::input);
  isMoving = !IsZero(stick) || playerState != PlayerState::Normal || !isGrounded;
  Report::SetVector("player_position", transform()->position());
  Report::SetInt("player_state", (int)playerState);
  if (!ready_) return;
  SetAnimFloat("speed", grabLedge ? 0.0f : stick.magnitude() * (isInHoney ? 0.4f : 1.0f));
  if (runParticles) {
    bool running = isGrounded && !isInHoney && stick.sqrMagnitude() > 0.6f;
    runParticles->rateOverTime = running ? 15.0f : 0.0f;
  }
}

void PlayerController::LateUpdate() {
  if (!ready_) return;
  if (anim && (anim->IsInState(0, "double_jump") || anim->IsInState(0, "player_jump_pad"))) return;
  if ((playerState != PlayerState::Normal && playerState != PlayerState::Climbing) || grabLedge) return;
  Vector2 stick = PlayerMotion::SafeStick(Joystick::input);
  // Lean into turns.
  transform()->GetChild(0)->SetLocalRotation(Quaternion::Euler(0, 0, stick.x * -15.0f));
}

void PlayerController::FixedUpdate() {
  if (!ready_) return;
  const float dt = Time::fixedDeltaTime;
  const Vector2 stick = PlayerMotion::SafeStick(Joystick::input);

  // 1. A vehicle drives the bear.
  if (inVehicle) return;
  // 2-3. Ground handling.
  if (isGrounded && playerState == PlayerState::Normal && IsZero(dashDirection)) StickToGround();
  if (!grabLedge) GroundCheck();
  // 4. The state's own step.
  switch (playerState) {
    case PlayerState::Normal: NormalStep(stick); break;
    case PlayerState::Swimming: SwimmingStep(); break;
    case PlayerState::Underwater: UnderwaterStep(); break;
    case PlayerState::Climbing: ClimbingStep(); break;
  }
  // 5. Bounce off a stomped enemy; the air jump comes back.
  if (jumpedOnEnemy) {
    jumpedOnEnemy = false;
    yVelocity = jumpForce;
    SetAnimInt("jump", 1);
    doubleJumped = false;
  }
  // 6. Camera-relative direction, along the slope when standing on ground.
  if (playerState != PlayerState::Climbing && !grabLedge) {
    Camera* cam = Camera::main();
    float yaw = cam ? cam->transform()->eulerAngles().y : 0.0f;
    dir = PlayerMotion::CameraRelative(yaw, stick, speed, yVelocity);
    if (playerState == PlayerState::Normal && isGrounded) dir = PlayerMotion::FollowSlope(dir, GetGroundAngle());
  }
  // 7. Dash.
  if (!IsZero(dashDirection)) {
    dir += dashDirection;
    dashDirection = PlayerMotion::DecayDash(dashDirection, speed, dt, isGrounded, isOnIce, isAttacking);
  }
  // 8. Facing.
  if (!IsZero(stick) && playerState != PlayerState::Climbing && !grabLedge && (dir.x != 0 || dir.z != 0))
    SetRot(PlayerMotion::TurnTowards(Rot(), dir, dt));
  // 9. Ice keeps the slide going, into the jump too.
  if (isOnIce) {
    dir = PlayerMotion::IceBlend(lastDir, dir);
    if (TouchButton::jump) dashDirection = Vector3(dir.x, 0, dir.z);
  }
  // 10. Honey.
  if (isInHoney) dir *= PlayerMotion::kHoneyFactor;
  // 11. Apply: free, or riding a platform without pushing into walls.
  if (!transform()->parent()) {
    body->SetVelocity(dir);
  } else {
    Vector3 from = Pos();
    Vector3 target = from + Vector3(dir.x, 0, dir.z) * dt;
    if (!Physics::Linecast(from, target, nullptr, groundCheckLayers, QueryTriggerInteraction::Ignore)) body->MovePosition(target);
  }
  // 12. Water current.
  if (playerState == PlayerState::Swimming || playerState == PlayerState::Underwater)
    body->SetVelocity(body->velocity() + Vector3(waterMovement.x, 0, waterMovement.y));
  // 13. Falling out of the world.
  float floor = isInArcade ? -20.0f : -100.0f;
  if (Pos().y < floor && health > 0) ResetPos();
  // 14. Requests are consumed by this step.
  TouchButton::attack = TouchButton::jump = false;
  lastDir = dir;
}

void PlayerController::NormalStep(Vector2 stick) {
  if (isGrounded) {
    if (!lastGrounded) {
      SpawnJumpDust();
      yVelocity = -10;
      doubleJumped = false;
      Sound(footstepSound, 90, 120);
    }
    if (GetAnimInt("jump") != 0) SetAnimInt("jump", 0);
    canAttack = true;
    if (TouchButton::jump) {
      if (!isAttacking) {
        yVelocity = jumpForce;
        SetAnimInt("jump", 1);
        Sound(jumpSound, 90, 110);
      } else if (stick.sqrMagnitude() > 0.5f) {
        // Long jump out of an attack: far and flat, no air jump after it.
        dashDirection = Rot() * Vector3(0, 0.1f, 2.0f * speed);
        canAttack = false;
        yVelocity = jumpForce;
        doubleJumped = true;
        SetAnimInt("jump", 3);
        if (attackTrigger) attackTrigger->SetActive(false);
        Sound(jumpSound, 80, 90);
      }
      SpawnJumpDust();
    } else if (lastGrounded) {
      yVelocity = 0;
    }
  } else {
    if (GetAnimInt("jump") == 0) SetAnimInt("jump", -1);
    if (TouchButton::jump && !doubleJumped && !isAttacking && !grabLedge) {
      doubleJumped = true;
      yVelocity = jumpForce;
      StartRoutine(DoubleJumpAnimation());
      SpawnJumpDust();
      Sound(jumpSound, 110, 140);
    }
    if (grabLedge) LedgeHoldCheck();
    else if (yVelocity < kEpsilon) LedgeDetection();
    if (!grabLedge) yVelocity = PlayerMotion::ApplyGravity(yVelocity, gravity, Time::fixedDeltaTime);
  }
  AttackRequest();
  LedgeActions();
}

Routine PlayerController::DoubleJumpAnimation() {
  SetAnimBool("jumpPad", false);
  SetAnimInt("jump", 2);
  co_await Wait(0.6f);
  SetAnimInt("jump", -1);
}

Routine PlayerController::JumpPadAnimation() {
  co_await Wait(0.025f);
  SetAnimBool("jumpPad", true);
  co_await Wait(1.5f);
  SetAnimBool("jumpPad", false);
}

void PlayerController::GroundCheck() {
  lastGrounded = isGrounded;
  if (yVelocity < kEpsilon) {
    RaycastHit hit;
    if (Physics::SphereCast(Pos(), groundCheckRadius, Vector3::down(), &hit, groundCheckDistance,
                            groundCheckLayers, QueryTriggerInteraction::Ignore) &&
        PlayerMotion::IsWalkable(hit.normal)) {
      isGrounded = true;
      GameObject* ground = hit.collider ? hit.collider->gameObject() : nullptr;
      if (ground && ground->layer() == kPlatformLayer) {
        if (transform()->parent() != ground->transform()) transform()->SetParent(ground->transform(), true);
        body->SetVelocity(Vector3::zero());
      } else if (transform()->parent()) {
        Detach();
      }
      isOnIce = ground && ground->CompareTag("Ice");
      return;
    }
  }
  isOnIce = false;
  isGrounded = false;
  Detach();
  SetRot(Quaternion::Euler(0, Rot().eulerAngles().y, 0));
}

void PlayerController::Detach() {
  if (transform()->parent()) transform()->SetParent(nullptr, true);
}

void PlayerController::StickToGround() {
  RaycastHit hit;
  if (Physics::SphereCast(Pos(), groundCheckRadius, Vector3::down(), &hit, stickDistance,
                          groundCheckLayers, QueryTriggerInteraction::Ignore)) {
    Vector3 p = Pos();
    p.y += PlayerMotion::kStickHeight - hit.distance;
    SetPos(p);
  }
}

Vector3 PlayerController::GetGroundAngle() {
  RaycastHit hit;
  if (Physics::Raycast(Pos(), Vector3::down(), hit, groundCheckDistance, groundCheckLayers,
                     QueryTriggerInteraction::Ignore) &&
      hit.collider && hit.collider->gameObject()->layer() == 0)
    return hit.normal;
  return Vector3::zero();
}

// The physics step works on the body's own pose: with interpolation on, the
// transform shows a pose between steps, and writing that back would teleport
// the body to where it was.
// Riding a platform, the transform is the truth: it moved with its parent
// since the last step, which the body has not seen yet.
Vector3 PlayerController::Pos() const {
  return body && !transform()->parent() ? body->position() : transform()->position();
}
Quaternion PlayerController::Rot() const { return body ? body->rotation() : transform()->rotation(); }
void PlayerController::SetPos(const Vector3& p) {
  if (body) body->SetPosition(p);
  else transform()->SetPosition(p);
}
void PlayerController::SetRot(const Quaternion& q) {
  if (body) body->SetRotation(q);
  else transform()->SetRotation(q);
}

void PlayerController::StopVelocity() {
  yVelocity = 0;
  dashDirection = Vector3::zero();
}

void PlayerController::SetDash(Vector3 d) {
  if (!d.isFinite()) return;
  dashDirection = d;
  if (d.x == 0 && d.z == 0) yVelocity = d.y;
}

void PlayerController::JumpPad(uint8_t jumpDir) {
  SetDash(Vector3(0, jumpDir, 0));
  doubleJumped = false;
  canAttack = true;
  if (jumpPadRoutine_) StopRoutine(jumpPadRoutine_);
  jumpPadRoutine_ = StartRoutine(JumpPadAnimation());
}

void PlayerController::SetVehicle(Transform* vehicle) {
  inVehicle = vehicle != nullptr;
  if (auto* capsule = GetComponent<CapsuleCollider>()) capsule->SetEnabled(!inVehicle);
  if (body) body->isKinematic = inVehicle;
  transform()->SetParent(vehicle, true);
  SetAnimInt("driving", inVehicle ? 1 : 0);
  SetAnimInt("jump", 0);
  TouchButton::attack = false;
  if (Scene* s = gameObject()->scene()) {
    // The walking controls outside, the vehicle's inside.
    if (GameObject* walk = s->Find("GameManager/Canvas/Player UI/Inputs")) walk->SetActive(!inVehicle);
    if (GameObject* v = s->Find("GameManager/Canvas/Player UI/Vehicle Inputs")) v->SetActive(inVehicle);
  }
  if (inVehicle) {
    if (body) body->interpolation = RigidbodyInterpolation::None;
    transform()->SetLocalPosition(Vector3(0, 1, 0));
    transform()->SetLocalRotation(Quaternion::identity());
  } else {
    if (body) body->interpolation = RigidbodyInterpolation::Interpolate;
    transform()->SetPosition(transform()->position() + Vector3(0, 0.5f, 0));
    transform()->SetRotation(Quaternion::Euler(0, transform()->eulerAngles().y, 0));
    Vector3 carried;
    if (lastVehicle) {
      if (auto* vb = lastVehicle->gameObject()->GetComponentInParent<Rigidbody>()) carried = vb->velocity();
    }
    // Thrown up and backwards out of the seat.
    SetDash(carried + transform()->rotation() * Vector3(0, 8, -6));
  }
  lastVehicle = vehicle;
}

void PlayerController::ArcadeAnimation() { SetAnimBool("arcade", true); }

void PlayerController::ResetPos() {
  SetPos(startPos);
  if (body) body->SetVelocity(Vector3::zero());
  if (onResetPos) onResetPos();
}

void PlayerController::OnTriggerEnter(Collider* other) {
  if (!other || inVehicle) return;
  if (other->CompareTag("Honey")) isInHoney = true;
}

void PlayerController::OnTriggerExit(Collider* other) {
  if (!other || inVehicle) return;
  if (other->CompareTag("Honey")) isInHoney = false;
}

void PlayerController::PlaySound(const std::shared_ptr<AudioClip>& clip, Vector3 at, float pitchMin, float pitchMax,
                                 float volume, float range) {
  if (soundSink) soundSink(clip, at, pitchMin, pitchMax, volume, range);
}

void PlayerController::Sound(const std::shared_ptr<AudioClip>& clip, float pitchMin, float pitchMax, float volume, float range) {
  PlaySound(clip, transform()->position(), pitchMin, pitchMax, volume, range);
}

void PlayerController::SpawnJumpDust() {
  if (!jumpParticles) return;
  GameObject* dust = Instantiate(jumpParticles, Pos() + Vector3(0, -0.8f, 0), Quaternion::Euler(90, 0, 0));
  if (dust) Destroy(dust, 2.0f);  // a puff lives well under two seconds
}

void PlayerController::SetAnimInt(const char* name, int v) { if (anim) anim->SetInteger(name, v); }
int PlayerController::GetAnimInt(const char* name) const { return anim ? anim->GetInteger(name) : 0; }
void PlayerController::SetAnimBool(const char* name, bool v) { if (anim) anim->SetBool(name, v); }
void PlayerController::SetAnimFloat(const char* name, float v) { if (anim) anim->SetFloat(name, v); }

// The attack, health and water code fill these in; walking, jumping and
// riding work without them.
void PlayerController::AttackRequest() {}
void PlayerController::LedgeHoldCheck() {}
void PlayerController::LedgeDetection() {}
void PlayerController::LedgeActions() {}
void PlayerController::SwimmingStep() {}
void PlayerController::UnderwaterStep() {}
void PlayerController::ClimbingStep() {}

}  // namespace bt
