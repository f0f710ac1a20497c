#include "game/player/PlayerController.h"

#include <cmath>

#include "engine/anim/Animation.h"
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
#include "engine/render/MeshRenderer.h"
#include "engine/render/Texture.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIEvents.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/Widgets.h"
#include "engine/audio/AudioClip.h"
#include "game/controls/TouchButton.h"
#include "game/core/GameManager.h"
#include "game/core/LevelObjects.h"
#include "game/core/SceneMode.h"
#include "game/level/Climbable.h"
#include "game/level/Coins.h"
#include "game/level/Collectible.h"
#include "game/level/Heart.h"
#include "game/level/VehicleController.h"
#include "game/meta/CinematicManager.h"
#include "game/player/PlayerMotion.h"
#include "game/save/SaveManager.h"

namespace bt {

PlayerController* PlayerController::In(const Scene* scene) { return scene ? scene->Find<PlayerController>() : nullptr; }
PlayerController* PlayerController::Of(const Component* c) {
  GameObject* go = c ? c->gameObject() : nullptr;
  return go ? In(go->scene()) : nullptr;
}

BT_ENUM_NAMES(PlayerController::PlayerState, Normal, Swimming, Underwater, Climbing);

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
  t.Action("UpdateHealth", &PlayerController::UpdateHealth);
  t.Action("DisplayDoubleLife", &PlayerController::DisplayDoubleLife);
  t.Action("Death", &PlayerController::Death);
  t.Action("Revive", &PlayerController::Revive);
  t.Action("EndLevel", &PlayerController::EndLevel);
  t.Action("ResumeLevel", &PlayerController::ResumeLevel);
  t.Field("onDied", static_cast<Event<> PlayerController::*>(&BearView::onDied));
  t.Field("onRevived", static_cast<Event<> PlayerController::*>(&BearView::onRevived));
}

BearView* BearView::In(const Scene* scene) { return scene ? scene->Find<PlayerController>() : nullptr; }
Transform* BearView::TransformOf(const Component* c) {
  PlayerController* p = PlayerController::Of(c);
  return p ? p->transform() : nullptr;
}

namespace {
[[maybe_unused]] const bool kPlayerReset = [] {
  StaticReset::Add(&PlayerController::ResetStatics);
  return true;
}();

// Layers by their configured names (assets/physics.json); -1 where a name is
// missing, which matches no object and switches no pair.
int PlayerLayer() { return LayerMask::NameToLayer("Player"); }
int EnemyLayer() { return LayerMask::NameToLayer("Enemy"); }
int PlatformLayer() { return LayerMask::NameToLayer("MovingPlatform"); }
int DefaultLayer() { return LayerMask::NameToLayer("Default"); }

bool IsZero(const Vector3& v) { return v.x == 0 && v.y == 0 && v.z == 0; }
bool IsZero(Vector2 v) { return v.x == 0 && v.y == 0; }
}  // namespace

void PlayerController::ResetStatics() {
  t = nullptr;
  instance = nullptr;
  isMoving = false;
  waterBounds = Bounds();
  doubleLife = false;
  onSound.RemoveAllListeners();
  onResetPos.RemoveAllListeners();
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
  UseOwnMaterial();
}

// The fur material is shared with anything else of that colour; the hurt tint
// must only touch this bear, so its renderers get one copy of their own.
void PlayerController::UseOwnMaterial() {
  if (!playerMaterial) return;
  std::shared_ptr<Material> shared = playerMaterial;
  auto own = std::make_shared<Material>(*shared);
  ReplaceSharedMaterial(gameObject(), shared, own);
  playerMaterial = own;
}

void PlayerController::SetPlayerMaterial(std::shared_ptr<Material> m) {
  if (!m || m == playerMaterial) return;
  playerMaterial = std::move(m);
  normalColor_ = playerMaterial->color();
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
  Physics::IgnoreLayerCollision(PlayerLayer(), PlayerLayer(), false);
  startPos = transform()->position();
  waterBounds = Bounds(Vector3::zero(), Vector3::zero());
  isInvulnerable = false;
  const SceneMode& rules = SceneMode::RulesOf(gameObject()->scene());
  isInArcade = rules.kind() == SceneKind::Arcade;
  if (rules.bearInvulnerable()) isInvulnerable = true;
  dead_ = false;
  // A started slot plays the hub tutorial one heart short. A slot that was
  // never started has no tutorial to play, even once coins were banked in it.
  if (const SaveGame& game = SaveManager::GetCurrentSave(); !game.emptySave && game.tutorial) {
    health -= 1;
    UpdateHealth();
  }
  RememberPlainHearts();
  if (doubleLife) DisplayDoubleLife();
  if (playerMaterial) playerMaterial->SetColor(normalColor_);
  Physics::IgnoreLayerCollision(EnemyLayer(), PlayerLayer(), false);
  ShowHealth(false);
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

Transform* PlayerController::BearTransform() const { return const_cast<PlayerController*>(this)->transform(); }
Vector3 PlayerController::Position() const { return BearTransform()->position(); }
Vector3 PlayerController::Velocity() const { return body ? body->velocity() : Vector3::zero(); }

void PlayerController::Update() {
  Vector2 stick = controller().Commands(BearDrives::OnFoot).move;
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
  Vector2 stick = controller().Commands(BearDrives::OnFoot).move;
  // Lean into turns.
  transform()->GetChild(0)->SetLocalRotation(Quaternion::Euler(0, 0, stick.x * -15.0f));
}

void PlayerController::FixedUpdate() {
  if (!ready_) return;
  const float dt = Time::fixedDeltaTime;
  // 1. A vehicle drives the bear.
  if (inVehicle) return;
  cmd_ = controller().Commands(BearDrives::OnFoot);
  const Vector2 stick = cmd_.move;
  // A press the bear cannot use in this step (still in the swipe, a moment
  // before landing) is kept for the steps just after, so it is not lost.
  if (cmd_.jump) jumpBuffer_ = PlayerMotion::kJumpBuffer;
  // The water or the wall the state belongs to is gone (removed, switched
  // off): the state ends with it instead of floating on.
  const bool inWater = playerState == PlayerState::Swimming || playerState == PlayerState::Underwater;
  if (inWater && (!waterObject_ || !waterObject_->gameObject()->activeInHierarchy())) SetWaterObject(nullptr);
  if (playerState == PlayerState::Climbing && (!climbSurface || !climbSurface->isActiveAndEnabled())) ExitClimb();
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
    if (!std::isfinite(yaw)) yaw = 0;  // a broken camera must not poison the body
    dir = PlayerMotion::CameraRelative(yaw, stick, speed, yVelocity);
    if (playerState == PlayerState::Normal && isGrounded) dir = PlayerMotion::FollowSlope(dir, GetGroundAngle());
  }
  // 7. Dash. One written from outside as NaN is dropped, or it would never fade.
  if (!dashDirection.isFinite()) dashDirection = Vector3::zero();
  if (!IsZero(dashDirection)) {
    dir += dashDirection;
    dashDirection = PlayerMotion::DecayDash(dashDirection, speed, dt, isGrounded, isOnIce, isAttacking || hurtStun_);
  }
  // 8. Facing.
  if (!IsZero(stick) && playerState != PlayerState::Climbing && !grabLedge && (dir.x != 0 || dir.z != 0))
    SetRot(PlayerMotion::TurnTowards(Rot(), dir, dt));
  // 9. Ice keeps the slide going, into the jump too.
  if (isOnIce) {
    dir = PlayerMotion::IceBlend(lastDir, dir);
    if (cmd_.jump) dashDirection = Vector3(dir.x, 0, dir.z);
  }
  // 10. Honey.
  if (isInHoney) dir *= PlayerMotion::kHoneyFactor;
  // A velocity gone bad (a broken dash or water current from outside) would
  // corrupt the physics world; stand still for this step instead.
  if (!dir.isFinite()) dir = Vector3::zero();
  // 11. Apply: free, or riding a platform without pushing into walls.
  if (!transform()->parent()) {
    body->SetVelocity(dir);
  } else {
    Vector3 from = Pos();
    Vector3 target = from + Vector3(dir.x, 0, dir.z) * dt;
    if (!Physics::Linecast(from, target, nullptr, groundCheckLayers, QueryTriggerInteraction::Ignore)) body->MovePosition(target);
  }
  // 12. Water current.
  if ((playerState == PlayerState::Swimming || playerState == PlayerState::Underwater) &&
      std::isfinite(waterMovement.x) && std::isfinite(waterMovement.y))
    body->SetVelocity(body->velocity() + Vector3(waterMovement.x, 0, waterMovement.y));
  // 13. Falling out of the world.
  if (Pos().y < SceneMode::RulesOf(gameObject()->scene()).fallHeight() && health > 0) ResetPos();
  // 14. Requests are consumed by this step; a kept jump press runs out.
  jumpBuffer_ = std::max(0.0f, jumpBuffer_ - dt);
  if (isGrounded && yVelocity <= 0) coyote_ = PlayerMotion::kCoyoteTime;
  else coyote_ = std::max(0.0f, coyote_ - dt);
  controller().Consumed();
  cmd_ = {};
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
    const bool jump = jumpBuffer_ > 0;
    if (jump && !hurtStun_ && isAttacking && stick.sqrMagnitude() <= 0.5f) {
      // Mid-swipe without the stick there is no jump yet: the press waits
      // for the swipe's end (at most its length) instead of vanishing.
      jumpBuffer_ = std::max(jumpBuffer_, PlayerMotion::kJumpBuffer);
    } else if (jump && !hurtStun_) {
      jumpBuffer_ = 0;
      coyote_ = 0;
      if (!isAttacking) {
        yVelocity = jumpForce;
        SetAnimInt("jump", 1);
        Sound(jumpSound, 90, 110);
      } else {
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
    const bool jump = jumpBuffer_ > 0 && !isAttacking && !hurtStun_ && !grabLedge;
    if (jump && coyote_ > 0 && yVelocity <= 0) {
      // Just walked off an edge: still a jump from the ground, and the air
      // jump stays for later.
      jumpBuffer_ = coyote_ = 0;
      yVelocity = jumpForce;
      SetAnimInt("jump", 1);
      SpawnJumpDust();
      Sound(jumpSound, 90, 110);
    } else if (jump && !doubleJumped) {
      jumpBuffer_ = coyote_ = 0;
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
    if (GroundCast(groundCheckDistance, hit) && PlayerMotion::IsWalkable(hit.normal)) {
      isGrounded = true;
      GameObject* ground = hit.collider ? hit.collider->gameObject() : nullptr;
      if (ground && ground->layer() == PlatformLayer()) {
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

// A hard landing can sink the body into the ground by more than the cast's
// reach, and a cast that starts inside the ground finds nothing: the bear
// would fall on through it. Then a second cast from higher up finds the ground
// the body sank into (its distance told from the body's centre, below zero).
bool PlayerController::GroundCast(float reach, RaycastHit& hit) const {
  if (Physics::SphereCast(Pos(), groundCheckRadius, Vector3::down(), &hit, reach, groundCheckLayers,
                          QueryTriggerInteraction::Ignore))
    return true;
  const float lift = PlayerMotion::kCastLift;
  if (!Physics::SphereCast(Pos() + Vector3(0, lift, 0), groundCheckRadius, Vector3::down(), &hit, lift,
                           groundCheckLayers, QueryTriggerInteraction::Ignore))
    return false;
  hit.distance -= lift;
  return true;
}

void PlayerController::StickToGround() {
  RaycastHit hit;
  if (GroundCast(stickDistance, hit)) {
    Vector3 p = Pos();
    p.y += PlayerMotion::kStickHeight - hit.distance;
    SetPos(p);
  }
}

Vector3 PlayerController::GetGroundAngle() {
  RaycastHit hit;
  if (Physics::Raycast(Pos(), Vector3::down(), hit, groundCheckDistance, groundCheckLayers,
                     QueryTriggerInteraction::Ignore) &&
      hit.collider && hit.collider->gameObject()->layer() == DefaultLayer())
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

void PlayerController::PutAt(const Vector3& p) {
  SetPos(p);
  transform()->SetPosition(p);
  StopVelocity();
  if (body) body->SetVelocity(Vector3::zero());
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
    // The walking controls outside; inside, the tilt set when tilt steering
    // is on, else the pedal set. Both vehicle sets go away on leaving.
    if (GameObject* walk = s->Find("GameManager/Canvas/Player UI/Inputs")) walk->SetActive(!inVehicle);
    GameObject* pedals = s->Find("GameManager/Canvas/Player UI/Vehicle Inputs");
    GameObject* tilt = s->Find("GameManager/Canvas/Player UI/Vehicle Inputs Gyro");
    if (pedals) pedals->SetActive(inVehicle && !(VehicleController::gyroControls && tilt));
    if (tilt) tilt->SetActive(inVehicle && VehicleController::gyroControls);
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

// A bear put back at its start, dying or revived is no longer in water, on
// a wall or on a ledge: nothing would ever end those states otherwise (the
// arcade's reset removes its water blocks under a swimming bear).
void PlayerController::LeaveSurroundings() {
  if (playerState == PlayerState::Swimming || playerState == PlayerState::Underwater || waterObject_) {
    waterObject_ = nullptr;
    waterBounds = Bounds(Vector3::zero(), Vector3::zero());
    waterMovement = Vector2();
    ChangePlayerState(PlayerState::Normal);
    canAttack = true;
    doubleJumped = false;
    oxygen = MaxOxygen();
    ShowOxygen();
    SetAnimBool("swimming", false);
    if (oxygenIndicatior) oxygenIndicatior->gameObject()->SetActive(false);
    ShowWaterEffects();
  }
  if (playerState == PlayerState::Climbing) ExitClimb();
  climbSurface = nullptr;
  if (grabLedge) GrabLedge(false);
  yVelocity = 0;
}

void PlayerController::ResetPos() {
  LeaveSurroundings();
  SetPos(startPos);
  dashDirection = Vector3::zero();  // a respawned bear stands where it starts
  if (body) body->SetVelocity(Vector3::zero());
  onResetPos.Invoke();
  // What starts over with the bear (the arcade's run and race) listens to the mode.
  if (SceneMode* mode = SceneMode::Of(gameObject()->scene())) mode->Respawn();
}

void PlayerController::OnTriggerEnter(Collider* other) {
  if (!other || inVehicle) return;
  GameObject* go = other->gameObject();
  if (other->CompareTag("Coin")) CollectCoin(other->transform());
  if (other->CompareTag("Heart")) {
    CollectHeart(other->transform());
    return;
  }
  // Enemies, levers and bosses answer by operation name, so the bear needs
  // no knowledge of their classes.
  if (other->CompareTag("Enemy") && isAttacking) {
    go->SendMessage("HitByPlayer");
    return;
  }
  if (go->name() == "Death Trigger") {
    if (Transform* p = other->transform()->parent()) p->gameObject()->SendMessage("HitByPlayer");
    jumpedOnEnemy = true;
    return;
  }
  if (go->name() == "Attack Trigger") {
    // An attacking bear wins the exchange.
    if (!isAttacking) DamagePlayer(other->transform());
    return;
  }
  if (other->CompareTag("Lever")) {
    go->SendMessage("Trigger");
    return;
  }
  if (other->CompareTag("Key")) {
    if (auto* key = go->GetComponent<Collectible>()) key->Collect(transform());
    return;
  }
  if (other->CompareTag("Honey")) isInHoney = true;
}

void PlayerController::OnTriggerStay(Collider* other) {
  if (!other || inVehicle) return;
  // Every step of contact; the hurt window keeps it to one heart per window.
  if (other->CompareTag("Damage") && !isInvulnerable) DamagePlayer(other->transform());
}

void PlayerController::OnTriggerExit(Collider* other) {
  if (!other || inVehicle) return;
  if (other->CompareTag("Honey")) isInHoney = false;
}

void PlayerController::PlaySound(const std::shared_ptr<AudioClip>& clip, Vector3 at, float pitchMin, float pitchMax,
                                 float volume, float range) {
  onSound.Invoke(clip, at, pitchMin, pitchMax, volume, range);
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

// ---- attack ----

void PlayerController::AttackRequest() {
  if (!cmd_.attack || !canAttack || isAttacking || hurtStun_) return;
  StartRoutine(AttackCooldown());
  Sound(attackSound, 90, 110);
}

Routine PlayerController::AttackCooldown() {
  isAttacking = true;
  canAttack = false;
  SetAnimBool("attack", true);
  SetAnimBool("jumpPad", false);
  // In the air the swipe carries the bear forward.
  if (!isGrounded) dashDirection = Rot() * Vector3(0, 0, 0.6f * speed);
  co_await Wait(0.2f);
  if (attackTrigger) attackTrigger->SetActive(true);
  co_await Wait(0.25f);
  int jump = GetAnimInt("jump");
  if (jump != 0 && jump != 3) SetAnimInt("jump", -1);
  SetAnimBool("attack", false);
  if (attackTrigger) attackTrigger->SetActive(false);
  isAttacking = false;
}

// ---- damage and health ----

void PlayerController::DamagePlayer(Transform* damageOrigin) {
  // A fatal hit sets no cool-down: a second hurt in the same step (a wave and
  // a foe at once) must not kill the bear again from where it was put away.
  if (isInvulnerable || dead_) return;
  lastEnemy = damageOrigin;
  health -= 1;
  const bool fatal = health <= 0;
  UpdateHealth();
  // A fatal hit has already reset the bear (arcade) or taken it out of play:
  // no knock-back away from where it was hit.
  if (fatal) return;
  if (damageRoutine_) StopRoutine(damageRoutine_);
  damageRoutine_ = StartRoutine(DamageCoolDown());
}

Routine PlayerController::DamageCoolDown() {
  // The first 0.3 s block attacks and jumps, without counting as an attack:
  // an attacking bear may long-jump and hits enemies it touches.
  hurtStun_ = true;
  isInvulnerable = true;
  SetLayerHurt(true);
  if (GameManager* gm = GameManager::Of(this)) gm->StartRoutine(gm->DamageSFX());
  Sound(damageSound, 90, 110);
  if (grabLedge) {
    GrabLedge(false);
    SetPos(Pos() + Vector3(0, -0.55f, 0));
  }
  if (Transform* from = lastEnemy.get()) {
    Vector3 d = from->position() - Pos();
    float a = std::atan2(d.x, d.z) * kRad2Deg;
    Quaternion face = Quaternion::Euler(0, a, 0);
    // Pushed straight away from what hurt it, facing it.
    SetDash(face * Vector3(0, 0, -(float)speed));
    SetRot(face);
  }
  TintModel(true);
  co_await Wait(0.3f);
  TintModel(false);
  hurtStun_ = false;
  for (int i = 0; i < 5; ++i) {
    co_await Wait(0.2f);
    SetModelVisible(false);
    co_await Wait(0.2f);
    SetModelVisible(true);
  }
  isInvulnerable = false;
  SetLayerHurt(false);
}

void PlayerController::UpdateHealth() {
  if (health <= 0) Death();
  health = std::min(health, MaxHealth());
  ShowHealth(true);
}

void PlayerController::ShowHealth(bool animate) {
  Report::SetInt("health", health);
  if (!Alive(healthIndicator)) return;
  const float max = (float)MaxHealth();
  if (healthIndicator->childCount() > 0)
    if (auto* img = healthIndicator->GetChild(0)->gameObject()->GetComponent<Image>())
      img->fillAmount = Mathf::Clamp01(health / max);
  if (healthIndicator->childCount() > 1)
    if (auto* text = healthIndicator->GetChild(1)->gameObject()->GetComponent<Text>()) text->text = Cat(health);
  if (animate)
    if (auto* a = healthIndicator->gameObject()->GetComponent<Animation>()) {
      a->Rewind();
      a->Play();
    }
}

void PlayerController::DisplayDoubleLife() {
  health = 6;
  if (Alive(healthIndicator) && healthIndicator->childCount() > 0 && doubleLifeSprite) {
    GameObject* fill = healthIndicator->GetChild(0)->gameObject();
    if (auto* img = fill->GetComponent<Image>()) img->sprite = doubleLifeSprite;
    // Six hearts take twice the room: the image keeps the sprite's shape.
    if (auto* rt = fill->GetComponent<RectTransform>(); rt && doubleLifeSprite->height() > 0) {
      Vector2 size = rt->sizeDelta();
      size.x = size.y * doubleLifeSprite->width() / (float)doubleLifeSprite->height();
      rt->SetSizeDelta(size);
    }
  }
  UpdateHealth();
}

void PlayerController::RememberPlainHearts() {
  if (!Alive(healthIndicator) || healthIndicator->childCount() == 0) return;
  GameObject* fill = healthIndicator->GetChild(0)->gameObject();
  if (auto* img = fill->GetComponent<Image>()) plainHeartSprite_ = img->sprite;
  if (auto* rt = fill->GetComponent<RectTransform>()) plainHeartSize_ = rt->sizeDelta();
  plainHeartsKnown_ = true;
}

void PlayerController::ShowPlainHearts() {
  if (!plainHeartsKnown_ || !Alive(healthIndicator) || healthIndicator->childCount() == 0) return;
  GameObject* fill = healthIndicator->GetChild(0)->gameObject();
  if (auto* img = fill->GetComponent<Image>()) img->sprite = plainHeartSprite_;
  if (auto* rt = fill->GetComponent<RectTransform>()) rt->SetSizeDelta(plainHeartSize_);
}

void PlayerController::CollectHeart(Transform* heart) {
  if (Alive(healthIndicator))
    if (auto* a = healthIndicator->gameObject()->GetComponent<Animation>()) {
      a->Rewind();
      a->Play();
    }
  if (health >= MaxHealth()) return;  // full: the heart stays for later
  if (heart)
    if (auto* h = heart->gameObject()->GetComponent<Heart>()) h->Collect();
  health += 1;
  UpdateHealth();
}

void PlayerController::CollectCoin(Transform* coin) {
  if (coin)
    if (auto* c = coin->gameObject()->GetComponent<Collectible>()) c->Collect(transform());
  if (playerState == PlayerState::Underwater) {
    float cap = oxygenIndicatior ? oxygenIndicatior->maxValue() : 20.0f;
    oxygen = std::min(oxygen + 3, cap);
    if (oxygenIndicatior) oxygenIndicatior->SetValue(oxygen);
  }
}

namespace {
GameObject* KeyHelperObject(const GameObject* player) {
  Scene* s = player->scene();
  return FindLevelObject(s, "Key Helper");
}
GameObject* CarriedKeyModel(const Transform* player) {
  Transform* k = player->Find("bear/body/key");
  return k ? k->gameObject() : nullptr;
}
}  // namespace

void PlayerController::CollectKey(uint8_t keyId) {
  if (GameObject* k = CarriedKeyModel(transform())) k->transform()->SetLocalScale(Vector3::one());
  currentKey = keyId;
  // The key helper's line points at the matching cage.
  if (GameObject* helper = KeyHelperObject(gameObject())) helper->SendMessage("SetCage", Cat((int)keyId));
}

void PlayerController::EndLevel() {
  isInvulnerable = true;
  SetModelVisible(true);
  TintModel(false);
}

void PlayerController::ResumeLevel() {
  isInvulnerable = false;
  if (GameObject* k = CarriedKeyModel(transform())) k->transform()->SetLocalScale(Vector3::zero());
  if (GameObject* helper = KeyHelperObject(gameObject())) helper->SendMessage("RemoveCage");
}

void PlayerController::Death() {
  if (dead_) return;  // already out of play: keep where it fell for the revive
  if (SceneMode::RulesOf(gameObject()->scene()).deathRestarts()) {
    // The run starts over; there is no game over in the arcade.
    health = 3;
    UpdateHealth();
    ResetPos();
    return;
  }
  StopAllRoutines();
  hurtStun_ = false;
  damageRoutine_ = {};
  jumpPadRoutine_ = {};
  LeaveSurroundings();
  deathPos = Pos();
  SetPos(Vector3(0, -90, 0));  // out of sight until a revive or a scene exit
  if (body) body->SetVelocity(Vector3::zero());
  doubleLife = false;
  dead_ = true;
  if (GameManager* gm = GameManager::Of(this)) gm->GameOver();
  onDied.Invoke();
}

void PlayerController::Revive() {
  Scene* s = gameObject()->scene();
  if (!s || s->Find("Hub UI")) return;  // no revive in the hub
  LeaveSurroundings();
  SetPos(deathPos);
  if (body) body->SetVelocity(Vector3::zero());
  yVelocity = 0;
  health = 3;
  // The six-heart bonus ended with the death: three plain hearts again.
  ShowPlainHearts();
  UpdateHealth();
  if (auto* cinematics = s->Find<CinematicManager>()) cinematics->EndCinematic();
  isAttacking = false;
  canAttack = true;
  isInvulnerable = false;
  SetModelVisible(true);
  TintModel(false);
  if (damageRoutine_) StopRoutine(damageRoutine_);
  damageRoutine_ = StartRoutine(DamageCoolDown());
  if (GameObject* panel = s->Find("GameManager/Canvas/Game Over")) panel->SetActive(false);
  dead_ = false;
  // A boss fight picks up again and the music follows (the game manager listens).
  onRevived.Invoke();
}

void PlayerController::GrabLedge(bool grab) {
  yVelocity = 0;
  grabLedge = grab;
  dir = Vector3::zero();
  SetDash(Vector3::zero());
  SetAnimBool("grabLedge", grab);
  // No air jump and no attack straight after letting go; landing gives both back.
  doubleJumped = true;
  canAttack = false;
}

void PlayerController::SetModelVisible(bool visible) {
  if (transform()->childCount() > 0) transform()->GetChild(0)->SetLocalScale(visible ? Vector3::one() : Vector3::zero());
}

void PlayerController::TintModel(bool hurt) {
  if (playerMaterial) playerMaterial->SetColor(hurt ? Color::red() : normalColor_);
}

void PlayerController::SetLayerHurt(bool hurt) { Physics::IgnoreLayerCollision(EnemyLayer(), PlayerLayer(), hurt); }

}  // namespace bt
