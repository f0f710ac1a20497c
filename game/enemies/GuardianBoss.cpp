#include "game/enemies/GuardianBoss.h"

#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Fields.h"
#include "engine/core/Report.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "game/camera/CameraController.h"
#include "game/core/GameManager.h"
#include "game/enemies/Enemy.h"
#include "game/enemies/ShockWave.h"
#include "game/player/BearView.h"
#include "game/player/PlayerController.h"

namespace bt {

BT_REGISTER(GuardianBoss, Boss) {
  t.Field("speed", &GuardianBoss::speed);
  t.Field("rotSpeed", &GuardianBoss::rotSpeed);
  t.Field("groundAttackPrefab", &GuardianBoss::groundAttackPrefab);
  t.Field("nextGroundAttack", &GuardianBoss::nextGroundAttack);
  t.Field("hammerSound", &GuardianBoss::hammerSound);
  t.Field("footstepSound", &GuardianBoss::footstepSound);
  t.Field("hurtSound", &GuardianBoss::hurtSound);
  t.Field("nextNearAttack", &GuardianBoss::nextNearAttack);
  t.Field("hitAnim", &GuardianBoss::hitAnim);
  t.Field("currentAttack", &GuardianBoss::currentAttack);
  t.Field("minionPrefab", &GuardianBoss::minionPrefab);
  t.Field("bridge", &GuardianBoss::bridge);
  t.Field("startPos", &GuardianBoss::startPos);
  t.Field("attackSequence", &GuardianBoss::attackSequence);
  t.Field("sequenceIndex", &GuardianBoss::sequenceIndex);
  t.Action("WakeUpAnim", &GuardianBoss::WakeUpAnim);
}

// The death shot follows the last hit by a second.
GuardianBoss::GuardianBoss() { deathDelay = 1; }

void GuardianBoss::SetAnimInt(const char* name, int v) {
  if (Animator* a = anim(); a && a->HasParameter(name)) a->SetInteger(name, v);
}

void GuardianBoss::SetCapsule(bool on) {
  if (CapsuleCollider* c = capsule_.get()) c->SetEnabled(on);
}

void GuardianBoss::SetSwing(bool on) {
  if (Collider* c = swing_.get()) c->SetEnabled(on && !paused && !hitAnim);
}

void GuardianBoss::ShowParts(bool on) {
  for (int i = 0; i < 2 && i < transform()->childCount(); ++i) transform()->GetChild(i)->gameObject()->SetActive(on);
}

float GuardianBoss::NextWait() const {
  if (attackSequence.empty()) return 5;
  return (float)attackSequence[sequenceIndex % attackSequence.size()];
}

void GuardianBoss::Start() {
  Boss::Start();
  body_ = GetComponent<Rigidbody>();
  capsule_ = GetComponent<CapsuleCollider>();
  SetCapsule(false);
  target_ = BearView::TransformOf(this);
  TakeModel();
  if (Animator* a = anim()) a->SetEnabled(false);
  SetFlashColor(Color::white());
  ShowParts(false);
  startPos = transform()->position();
  focusPoint_ = transform()->Find("Focus Point");
  if (Transform* swing = transform()->Find("Swing Trigger")) swing_ = swing->gameObject()->GetComponent<Collider>();
  SetSwing(false);
}

// ---- introduction ----

void GuardianBoss::OnTriggerEnter(Collider* other) {
  if (!other) return;
  if (!activated) {
    if (other->CompareTag("Player") && !isInCinmeratic) Introduction();
    return;
  }
  // Stone against stone: only the arena's blocks hurt it.
  if (other->CompareTag("GuardianBlock") && !hitAnim) Hit();
}

void GuardianBoss::Introduction() {
  ShowParts(true);
  BeginIntroduction(transform()->position() + Vector3(0, 25, 35));
  if (CinematicManager* cm = CinematicManager::Of(this)) cm->StartCinematicQueue(startCinematics);
  if (Animator* a = anim()) a->SetEnabled(true);
  Scene* s = gameObject()->scene();
  if (GameObject* tomb = s ? s->Find("Tomb") : nullptr) Destroy(tomb);
  if (GameObject* fx = s ? s->Find("Boss Spawn Particles") : nullptr)
    if (auto* ps = fx->GetComponent<ParticleSystem>()) ps->Play();
  if (CameraController* cam = MainCamera()) cam->ShakeScreen(1, 2);
  if (GameManager* gm = GameManager::Of(this)) gm->ShowBossName("The Guardian", 0.5f);
  Invoke("WakeUpAnim", 2);
}

void GuardianBoss::WakeUpAnim() {
  if (Animator* a = anim(); a && a->HasParameter("activated")) a->SetBool("activated", true);
}

void GuardianBoss::OnFightStart() {
  SetCapsule(true);
  nextGroundAttack = Time::time + NextWait();
  if (CameraController* cam = MainCamera()) {
    cam->focusTarget = focusPoint_ ? focusPoint_.get() : transform();
    cam->mode = CameraController::CameraMode::Focus;
    cam->focusMultiplier = 1.5f;
  }
  StartRoutine(FootstepSound());
}

// ---- every frame ----

void GuardianBoss::Update() {
  Boss::Update();
  Report::SetInt("boss_health", health);
  Report::SetBool("boss_activated", activated);
  Report::SetInt("boss_attack", currentAttack);
  Report::SetBool("boss_stunned", hitAnim);
  Report::SetVector("boss_position", transform()->position());
  if (!Fighting()) return;
  Transform* player = target_.get();
  if (!player) return;
  const Vector3 pos = transform()->position();
  const Vector3 to = player->position() - pos;
  const Quaternion wanted = Quaternion::Euler(0, std::atan2(to.x, to.z) * kRad2Deg, 0);
  const Quaternion turned = Quaternion::RotateTowards(transform()->rotation(), wanted, rotSpeed);
  const Vector3 walk = turned * Vector3(0, -2, speed);
  const float sqr = to.sqrMagnitude();
  Rigidbody* b = body_.get();
  if (currentAttack != 0 || hitAnim) {
    if (b) b->SetVelocity(Vector3::zero());
  } else {
    if (b) b->SetVelocity(walk);
    if (sqr < kNearAttackSqr && Time::time > nextNearAttack) StartRoutine(NearAttack());
    if (Time::time > nextGroundAttack) StartRoutine(GroundAttack());
  }
  // It stands square through the slam's wind-up and the stun, but keeps
  // facing the bear through a swing.
  if (currentAttack != 1 && !hitAnim) transform()->SetRotation(turned);
  // A bear on its head or shoulders is out of the round reach but still on
  // top of it: thrown off too, or the fight would stall under it.
  const bool onTop = to.y > 0 && to.x * to.x + to.z * to.z < kKnockbackSqr;
  if (sqr < kKnockbackSqr || onTop) KnockbackPlayer();
}

// ---- attacks ----

Routine GuardianBoss::NearAttack() {
  if (currentAttack != 0) co_return;
  currentAttack = 2;
  SetAnimInt("attack", 2);
  // The hammer's sweep hurts only as it passes, at the swing's blow.
  co_await Wait(kSwingBlowAt);
  SetSwing(true);
  co_await Wait(kSwingBlowSeconds);
  SetSwing(false);
  co_await Wait(kNearAttackSeconds - kSwingBlowAt - kSwingBlowSeconds);
  // A swing restarts the wait for the slam with the same entry.
  nextGroundAttack = Time::time + NextWait();
  SetAnimInt("attack", 0);
  nextNearAttack = Time::time + kNearAttackRest;
  currentAttack = 0;
  StartRoutine(FootstepSound());
}

Routine GuardianBoss::GroundAttack() {
  if (currentAttack != 0) co_return;
  currentAttack = 1;
  SetAnimInt("attack", 1);
  co_await Wait(kSlamWindUp);
  // A slam that falls inside a stun sends nothing.
  if (!hitAnim) {
    if (CameraController* cam = MainCamera()) cam->ShakeScreen(1, 1.5f);
    GroundAttackCollider();
    Sound2D(hammerSound, 90, 110, 1);
  }
  co_await Wait(kSlamRecover);
  if (!attackSequence.empty()) sequenceIndex = (uint8_t)((sequenceIndex + 1) % attackSequence.size());
  nextGroundAttack = Time::time + NextWait();
  SetAnimInt("attack", 0);
  currentAttack = 0;
  StartRoutine(FootstepSound());
}

void GuardianBoss::EndWave() {
  if (GameObject* w = groundAttack.get()) Destroy(w);
  groundAttack = nullptr;
}

// The wave (a ShockWave) spreads, hurts at its rim and goes by itself.
void GuardianBoss::GroundAttackCollider() {
  if (!groundAttackPrefab) return;
  EndWave();  // one wave at a time
  const Vector3 at = transform()->position() + transform()->forward() * kWaveAhead;
  groundAttack = Instantiate(groundAttackPrefab.get(), at, Quaternion::Euler(90, 0, 0));
  if (ShockWave* w = groundAttack ? groundAttack->GetComponent<ShockWave>() : nullptr) w->lifetime = kWaveSeconds;
}

float GuardianBoss::waveRadius() const {
  const ShockWave* w = groundAttack ? groundAttack->GetComponent<ShockWave>() : nullptr;
  return w ? w->radius() : 0;
}

Routine GuardianBoss::FootstepSound() {
  for (;;) {
    if (currentAttack != 0 || hitAnim || paused) co_return;
    Sound2D(footstepSound, 90, 110, 1);
    if (CameraController* cam = MainCamera()) cam->ShakeScreen(0.2f, 0.4f);
    co_await Wait(1.5f);
  }
}

// ---- hits ----

void GuardianBoss::OnHit() {
  speed = health == 1 ? 4.5f : 4;
  Sound2D(hurtSound, 90, 110, 1);
  if (health != 0) StartRoutine(DamageIndicator());
  StartRoutine(HitAnim());
}

Routine GuardianBoss::HitAnim() {
  currentAttack = 0;
  hitAnim = true;
  SetSwing(false);
  SetCapsule(false);
  SetAnimInt("attack", 0);
  if (Animator* a = anim(); a && a->HasParameter("hit")) a->SetTrigger("hit");
  co_await Wait(kHitSeconds);
  nextGroundAttack = Time::time + NextWait();
  SetCapsule(true);
  hitAnim = false;
  for (const Vector3& offset : kMinionOffsets) SpawnMinion(offset);
  StartRoutine(FootstepSound());
}

GameObject* GuardianBoss::SpawnMinion(const Vector3& offset) {
  if (!minionPrefab) return nullptr;
  GameObject* m = Instantiate(minionPrefab.get(), transform()->position() + offset, Quaternion::identity());
  if (m) minions_.push_back(m);
  if (Enemy* e = m ? m->GetComponent<Enemy>() : nullptr) {
    e->SetRange((float)kMinionRange);
    e->speed = kMinionSpeed;
  }
  return m;
}

// ---- the bear's death and revival ----

void GuardianBoss::OnPause() {
  SetAnimInt("attack", 0);
  SetSwing(false);
  EndWave();
  if (Rigidbody* b = body_.get()) b->SetVelocity(Vector3::zero());
}

void GuardianBoss::OnResume() {
  currentAttack = 0;
  nextGroundAttack = Time::time + NextWait();
  // A slam whose wind-up ran on through the pause may have sent a wave the
  // bear never saw: it goes, so the revived bear starts clean.
  EndWave();
  if (Rigidbody* b = body_.get()) {
    b->SetPosition(startPos);
    b->SetRotation(Quaternion::identity());
    b->SetVelocity(Vector3::zero());
  }
  transform()->SetPositionAndRotation(startPos, Quaternion::identity());
  PlacePlayer(startPos + Vector3(0, 1, 20));
  SetFlashColor(Color::white());
  // The fight goes on to the level's own track.
  Music("level");
}

// ---- death ----

void GuardianBoss::OnDeath() {
  StopAllRoutines();  // a stun in progress ends here: no minions
  SetSwing(false);
  CancelInvoke();
  EndWave();
  // Its minions fall with it: none is left to hurt a bear that the death
  // shot holds still.
  for (Ref<GameObject>& m : minions_)
    if (Enemy* e = m ? m->GetComponent<Enemy>() : nullptr) e->HitByPlayer();
  minions_.clear();
  if (Camera* cam = Camera::main()) cam->transform()->LookAt(transform()->position());
  if (GameObject* b = bridge.get()) b->SetActive(true);
  Scene* s = gameObject()->scene();
  if (GameObject* fx = s ? s->Find("Boss Spawn Particles") : nullptr) {
    fx->transform()->SetPosition(transform()->position());
    if (auto* ps = fx->GetComponent<ParticleSystem>()) ps->Play();
    Destroy(fx, 2);
  }
}

}  // namespace bt
