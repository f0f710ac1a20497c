#include "game/enemies/PlayableVorire.h"

#include <cmath>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Fields.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Widgets.h"
#include "game/camera/CameraController.h"
#include "game/core/GameManager.h"
#include "game/enemies/Enemy.h"
#include "game/enemies/EnemySound.h"
#include "game/enemies/EvilBearFight.h"
#include "game/meta/BearCosmetics.h"
#include "game/player/PlayerController.h"

namespace bt {

BT_REGISTER(PlayableVorire, Behaviour) {
  t.Field("activated", &PlayableVorire::activated);
  t.Field("speed", &PlayableVorire::speed);
  t.Field("attackTrigger", &PlayableVorire::attackTrigger);
  t.Field("beeEnemy", &PlayableVorire::beeEnemy);
  t.Field("arena", &PlayableVorire::arena);
  t.Field("destroyPlatform", &PlayableVorire::destroyPlatform);
  t.Field("destroySpikesFX", &PlayableVorire::destroySpikesFX);
  t.Field("enemyHolder", &PlayableVorire::enemyHolder);
  t.Field("healthDisplay", &PlayableVorire::healthDisplay);
  t.Field("evilBear", &PlayableVorire::evilBear);
  t.Field("winShot", &PlayableVorire::winShot);
  t.Field("groundCheckLayers", &PlayableVorire::groundCheckLayers);
  t.Field("maxHealth", &PlayableVorire::maxHealth);
  t.Field("attackSound", &PlayableVorire::attackSound);
  t.Field("dashSound", &PlayableVorire::dashSound);
  t.Field("damageSound", &PlayableVorire::damageSound);
  t.Field("crumbleSound", &PlayableVorire::crumbleSound);
  t.Needs("GameManager/Canvas/Player UI/Health");
  t.Action("Activate", &PlayableVorire::Activate);
  t.Action("Stop", &PlayableVorire::Stop);
  t.Action("DestroyVorire", &PlayableVorire::DestroyVorire);
  t.Action("Damage", &PlayableVorire::Damage);
}

namespace {
constexpr float kTurnRate = 600;          // degrees per second
constexpr float kSteerBelow = 80;         // squared push speed under which steering returns
constexpr float kPushFade = 0.95f;        // per physics step
constexpr float kDashSpeed = 50;
constexpr float kDashMinSpeed = 50;       // squared: a dash needs a run
constexpr float kHurtWindow = 0.6f;
constexpr const char* kBearHearts = "GameManager/Canvas/Player UI/Health";
constexpr const char* kReviveButton = "GameManager/Canvas/Game Over/Revive";
// The tint of the next cell to go: the wax's colours times this read as danger red.
constexpr Color kWarnColour{1, 0.18f, 0.12f, 1};

// The bee's model sits turned on its first child, its body low on the capsule.
const Quaternion kBeeModelTurn = Quaternion::Euler(180, 90, 0);
constexpr Vector3 kBeeCapsuleCentre{0, -2, 0};
}  // namespace

void PlayableVorire::Start() {
  Setup();
  // Placed already in play (a test arena): take control now, as Activate does.
  if (activated && !controlGiven_) Activate();
}

// Runs once, at start or at an activation that comes first (the finale may
// switch the area on and hand over control in the same call).
void PlayableVorire::Setup() {
  if (setUp_) return;
  setUp_ = true;
  body_ = GetComponent<Rigidbody>();
  if (Transform* model = transform()->childCount() > 0 ? transform()->GetChild(0) : nullptr) {
    anim_ = model->gameObject()->GetComponent<Animator>();
    if (Transform* part = model->childCount() > 0 ? model->GetChild(0) : nullptr) TakeFlashMaterial(part);
  }
  health = maxHealth;
  if (Slider* s = healthDisplay.get()) s->SetValue(1);
  ShowHealthBar(false);
  if (attackTrigger) attackTrigger->SetActive(false);
}

// The hurt flash tints the model's first part. Its material may be shared with
// other objects of that colour: the companion gets a copy, in the look the
// player chose for the companion on the bear's back.
void PlayableVorire::TakeFlashMaterial(Transform* part) {
  auto* r = part->gameObject()->GetComponent<MeshRenderer>();
  if (!r || !r->sharedMaterial()) return;
  const std::shared_ptr<Material> shared = r->sharedMaterial();
  std::shared_ptr<Material> look = shared;
  if (PlayerController* p = PlayerController::Of(this))
    if (auto* dress = p->GetComponent<BearCosmetics>())
      if (const int id = dress->shown(Cosmetic::CosmeticType::Vorire); id != 0)
        if (const Cosmetic* item = CosmeticsManager::FindByUnlockId(id); item && item->material) look = item->material;
  flash_ = std::make_shared<Material>(*look);
  flashNormal_ = flash_->color();
  ReplaceSharedMaterial(gameObject(), shared, flash_);
}

void PlayableVorire::OnEnable() { SetFlash(false); }
void PlayableVorire::OnDisable() { SetFlash(false); }

void PlayableVorire::OnDestroy() {
  // Leaving the hive mid-fight (a scene change) must not leave the next
  // scene with the fight's upward gravity.
  RestoreGravity();
}

// ---- control ----

void PlayableVorire::Activate() {
  Setup();
  if (controlGiven_ || gameOver_) return;
  controlGiven_ = true;
  activated = true;
  if (Rigidbody* b = body_.get()) b->isKinematic = false;
  if (CameraController* cam = CameraController::main()) {
    cam->player = transform();
    // The fight is filmed from a fixed offset (LateUpdate places it).
    cam->mode = CameraController::CameraMode::Fixed;
  }
  ShowBear(false);
  ShowHealthBar(true);
  if (Scene* s = gameObject()->scene())
    if (GameObject* hearts = s->Find(kBearHearts)) hearts->SetActive(false);
  StartRoutine(SpawnEnemies());
  StartRoutine(DestroyPlatforms());
  if (!gravityTurned_) {
    gravityBefore_ = Physics::gravity();
    gravityTurned_ = true;
  }
  Physics::SetGravity(kFightGravity);
}

void PlayableVorire::Stop() {
  activated = false;
  won_ = true;
  SetAnimBool("attack", false);
  SetAnimBool("dash", false);
  if (Rigidbody* b = body_.get()) {
    b->SetVelocity(Vector3::zero());
    b->isKinematic = true;
  }
  ShowBear(true);
  // The bear shows up beside the place of the win's set piece, on the floor,
  // not high over the switched-off queen's room (it would fall away).
  if (PlayerController* bear = PlayerController::Of(this)) {
    bear->PutAt(kBearAtWin);
    bear->transform()->SetRotation(Quaternion::Euler(0, 180, 0));  // facing the camera with the companion
  }
  ShowHealthBar(false);
  if (Transform* shot = winShot.get())
    if (Camera* cam = Camera::main()) cam->transform()->SetPositionAndRotation(shot->position(), shot->rotation());
}

void PlayableVorire::DestroyVorire() {
  activated = false;
  PlayerController* bear = PlayerController::Of(this);
  // The bear comes back where the companion was, not where it was left
  // before the fight (high over the queen's room, which is switched off now:
  // it would fall behind the game-over panel and jump the camera to its start).
  if (bear) bear->PutAt(transform()->position() + Vector3(0, 1, 0));
  if (CameraController* cam = CameraController::main())
    cam->player = bear ? bear->transform() : (bear_ ? bear_->transform() : nullptr);
  ShowBear(true);
  ShowHealthBar(false);
  // The bear is the player's again: its hearts come back with it.
  if (Scene* s = gameObject()->scene())
    if (GameObject* hearts = s->Find(kBearHearts)) hearts->SetActive(true);
  RestoreGravity();
  Destroy(gameObject());
}

void PlayableVorire::RestoreGravity() {
  if (!gravityTurned_) return;
  gravityTurned_ = false;
  Physics::SetGravity(gravityBefore_);
}

void PlayableVorire::ShowHealthBar(bool shown) {
  if (Slider* s = healthDisplay.get()) s->gameObject()->SetActive(shown);
}

void PlayableVorire::ShowBear(bool shown) {
  if (!bear_)
    if (PlayerController* p = PlayerController::Of(this)) bear_ = p->gameObject();
  if (GameObject* b = bear_.get()) b->SetActive(shown);
}

// ---- every step ----

void PlayableVorire::GroundCheck() {
  isGrounded = Physics::Raycast(transform()->position() + Vector3(0, 1, 0), Vector3::down(), nullptr, 1.1f,
                                groundCheckLayers, QueryTriggerInteraction::Ignore);
}

void PlayableVorire::FixedUpdate() {
  if (!activated) return;
  Rigidbody* body = body_.get();
  if (!body) return;
  const BearCommands cmd = controller().Commands(BearDrives::OnFoot);
  stick_ = cmd.move;

  GroundCheck();
  yVelocity = isGrounded ? -1 : yVelocity - 0.5f;

  Vector3 v;
  if (knockbackDir.sqrMagnitude() > kSteerBelow) {
    v = knockbackDir;
    knockbackDir = knockbackDir * kPushFade;
  } else {
    v = Vector3(stick_.x * speed, yVelocity, stick_.y * speed);
  }

  // The model looks along the companion's back: it faces where it runs.
  if (stick_ != Vector2(0, 0) && (v.x != 0 || v.z != 0)) {
    const Quaternion wanted = Quaternion::Euler(0, std::atan2(-v.x, -v.z) * kRad2Deg, 0);
    body->SetRotation(Quaternion::RotateTowards(body->rotation(), wanted, kTurnRate * Time::fixedDeltaTime));
  }
  body->SetVelocity(v);

  if (cmd.attack && canAttack) StartRoutine(AttackCooldown());
  if (cmd.jump && canAttack && isGrounded && v.sqrMagnitude() > kDashMinSpeed) StartRoutine(Dash());
  controller().Consumed();
}

void PlayableVorire::LateUpdate() {
  if (!activated) return;
  const Vector3 pos = transform()->position();
  if (Camera* cam = Camera::main()) cam->transform()->SetPosition(pos + kCameraOffset);
  if (Animator* a = anim_.get(); a && a->HasParameter("speed")) a->SetFloat("speed", stick_.sqrMagnitude());

  // Falls: back on the field while it still stands; once it is nearly gone,
  // the floor below is the ground and falling off it puts the companion back there.
  Rigidbody* body = body_.get();
  const int left = PlatformCount();
  Vector3 to;
  bool fell = false;
  if (left > 2 && pos.y < -10) {
    to = kTopRespawn;
    fell = true;
  } else if (left <= 4 && pos.y < -30) {
    to = kBottomRespawn;
    fell = true;
  }
  if (!fell) return;
  if (body) {
    body->SetPosition(to);
    body->SetVelocity(Vector3::zero());
  } else {
    transform()->SetPosition(to);
  }
  knockbackDir = Vector3::zero();
  yVelocity = 0;
  Damage();
}

// Running, the model looks along the companion's back (it faces where it
// runs). Once the fight is won the finale turns the companion round to face
// the camera: the model then looks the other way, along its front.
void PlayableVorire::OnBeforeRender() {
  if (!won_ || transform()->childCount() == 0) return;
  transform()->GetChild(0)->SetLocalRotation(Quaternion::identity());
}

int PlayableVorire::PlatformCount(bool withLeaving) const {
  Transform* a = arena.get();
  if (!a) return 0;
  int n = 0;
  for (int i = 0; i < a->childCount(); ++i) n += withLeaving || a->GetChild(i)->gameObject()->activeSelf();
  return n;
}

// ---- attack, dash, harm ----

Routine PlayableVorire::AttackCooldown() {
  canAttack = false;
  SetAnimBool("attack", true);
  Sound(attackSound, 0.8f);
  co_await Wait(0.1f);
  isAttacking = true;
  if (attackTrigger) attackTrigger->SetActive(true);
  co_await Wait(0.4f);
  SetAnimBool("attack", false);
  if (attackTrigger) attackTrigger->SetActive(false);
  isAttacking = false;
  co_await Wait(0.1f);
  canAttack = true;
}

Routine PlayableVorire::Dash() {
  canAttack = false;
  SetAnimBool("dash", true);
  Sound(dashSound, 0.8f);
  KnockBack(Vector3(stick_.x, 0, stick_.y).normalized() * kDashSpeed);
  co_await Wait(0.55f);
  SetAnimBool("dash", false);
  canAttack = true;
}

void PlayableVorire::KnockBack(Vector3 dir) {
  if (isAttacking) return;
  knockbackDir = Vector3(dir.x, 0, dir.z);
}

void PlayableVorire::Damage() {
  if (gameOver_) return;  // a second blow in the same frame changes nothing
  nextDamage = Time::time + kHurtWindow;
  if (!isAttacking) {
    --health;
    if (Slider* s = healthDisplay.get()) s->SetValue(maxHealth > 0 ? (float)health / (float)maxHealth : 0);
    Sound(damageSound, 0.9f);
    if (colorRoutine_) StopRoutine(colorRoutine_);
    colorRoutine_ = StartRoutine(DamageColor());
  }
  if (health <= 0) {
    gameOver_ = true;
    GameManager* gm = GameManager::Of(this);
    // A revive brings the bear back where it fell, but this fight was the
    // companion's and it is gone: only a restart (straight back to this
    // fight) or the hub are offered.
    if (Scene* s = gameObject()->scene())
      if (GameObject* revive = s->Find(kReviveButton)) revive->SetActive(false);
    DestroyVorire();
    if (gm) gm->GameOver();
  }
}

Routine PlayableVorire::DamageColor() {
  SetFlash(true);
  co_await Wait(kHurtWindow);
  SetFlash(false);
}

void PlayableVorire::SetFlash(bool hurt) {
  if (Material* m = flash_.get()) m->SetColor(hurt ? Color::red() : flashNormal_);
}

void PlayableVorire::OnTriggerEnter(Collider* other) {
  if (!other || !isAttacking) return;
  GameObject* go = other->gameObject();
  if (other->CompareTag("Enemy")) {
    go->SendMessage("HitByPlayer");
    return;
  }
  if (go->name() == "Evil Bear") {
    if (auto* bear = go->GetComponent<EvilBearFight>())
      bear->KnockBack((go->transform()->position() - transform()->position()).normalized() * 30);
    return;
  }
  if (other->CompareTag("Destructible")) {
    if (destroySpikesFX) Instantiate(destroySpikesFX.get(), go->transform()->position(), Quaternion::identity());
    Destroy(go);
  }
}

void PlayableVorire::OnTriggerStay(Collider* other) {
  if (!other || isAttacking || !activated || Time::time < nextDamage) return;
  if (other->gameObject()->name() != "Attack Trigger") return;
  Damage();
  KnockBack((transform()->position() - other->transform()->position()).normalized() * 60);
}

// ---- the field: bees and crumbling platforms ----

Routine PlayableVorire::SpawnEnemies() {
  while (activated && PlatformCount() > 10) {
    const int a = Random::Range(0, 628);
    const Vector3 at = transform()->position() + Vector3(50 * std::cos(a / 100.0f), 10, 50 * std::sin(a / 100.0f));
    Ref<GameObject> bee;
    if (beeEnemy) bee = Instantiate(beeEnemy.get(), at, Quaternion::identity(), enemyHolder.get());
    co_await EndOfFrame();  // its own start has run
    if (GameObject* b = bee.get(); b && !b->IsDestroyed()) {
      if (auto* e = b->GetComponent<Enemy>()) {
        e->SetTarget(transform()->childCount() > 2 ? transform()->GetChild(2) : transform());
        e->SetRange(200);
        e->attackVolume = 0.2f;
        e->speed = (uint8_t)Random::Range(5, 9);
      }
      if (b->transform()->childCount() > 0) b->transform()->GetChild(0)->SetLocalRotation(kBeeModelTurn);
      if (auto* capsule = b->GetComponent<CapsuleCollider>()) capsule->center = kBeeCapsuleCentre;
    }
    co_await Wait(1);
  }
  co_await Wait(7);
  if (Transform* holder = enemyHolder.get()) Destroy(holder->gameObject());
  EvilBearFight* bear = evilBear.get();
  if (!bear)
    if (Scene* s = gameObject()->scene()) bear = s->Find<EvilBearFight>();
  if (bear) bear->Activate();
}

Routine PlayableVorire::DestroyPlatforms() {
  Transform* a = arena.get();
  if (!a) co_return;
  std::vector<Ref<Transform>> platforms;
  for (int i = 0; i < a->childCount(); ++i) platforms.emplace_back(a->GetChild(i));
  // The warning: a platform turns red before it goes (the first one too).
  auto warn = [](Transform* p) {
    if (!p) return;
    for (MeshRenderer* r : p->gameObject()->GetComponentsInChildren<MeshRenderer>())
      if (Material* m = r->material()) m->SetColor(kWarnColour);
  };
  auto previousAlive = [&](int from) -> Transform* {
    for (int j = from; j >= 0; --j)
      if (Transform* p = platforms[j].get(); p && p->gameObject()->activeSelf()) return p;
    return nullptr;
  };
  if (!platforms.empty()) warn(previousAlive((int)platforms.size() - 1));
  for (int i = (int)platforms.size() - 1; i >= 0; --i) {
    if (!activated) co_return;
    co_await Wait(PlatformCount(true) >= 9 ? 2.0f : 0.5f);
    if (!activated) co_return;
    Transform* p = platforms[i].get();
    if (!p || !p->gameObject()->activeSelf()) continue;
    if (destroyPlatform) Instantiate(destroyPlatform.get(), p->position(), Quaternion::identity());
    EnemySound(*this, crumbleSound, p->position(), 85, 115, 0.7f, 60);
    // Switched off at once (out of the count and the world), gone at the end of the frame.
    p->gameObject()->SetActive(false);
    Destroy(p->gameObject());
    warn(previousAlive(i - 1));
  }
}

void PlayableVorire::SetAnimBool(const char* name, bool v) {
  if (Animator* a = anim_.get(); a && a->HasParameter(name)) a->SetBool(name, v);
}

void PlayableVorire::Sound(const std::shared_ptr<AudioClip>& clip, float volume) {
  EnemySound(*this, clip, transform()->position(), 90, 110, volume, 60);
}

}  // namespace bt
