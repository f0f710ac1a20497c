/*
 * Runs the queen's phase as one looping coroutine beside a per-frame update. The bear's arrival
 * starts the introduction, the base class starts the fight when the cinematics end, and NextAttack
 * then awaits one attack at a time, choosing it from attackCount. Update meanwhile turns her,
 * raises the lava, pushes the bear away and frames the camera; the attacks steer it through
 * cameraOnBoss and the capsule's enabled state. Pausing only stops the loop between attacks, with
 * cycleRunning_ telling whether a resume must start a new one. DeathCinematic ends the phase,
 * after the last attack or after enough block hits.
 */
#include "game/enemies/BeeBoss.h"

#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/core/Fields.h"
#include "engine/core/Random.h"
#include "engine/core/Report.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "game/camera/CameraController.h"
#include "game/enemies/HiveBossCinematic.h"
#include "game/enemies/ShockWave.h"
#include "game/player/BearView.h"

namespace bt {

BT_REGISTER(BeeBoss, Boss) {
  t.Field("rotSpeed", &BeeBoss::rotSpeed);
  t.Field("arena", &BeeBoss::arena);
  t.Field("lava", &BeeBoss::lava);
  t.Field("destroyPlatform", &BeeBoss::destroyPlatform);
  t.Field("groundAttackPrefab", &BeeBoss::groundAttackPrefab);
  t.Field("targetAnimation", &BeeBoss::targetAnimation);
  t.Field("focusPoint", &BeeBoss::focusPoint);
  t.Field("chargeLine", &BeeBoss::chargeLine);
  t.Field("spawnParticles", &BeeBoss::spawnParticles);
  t.Field("attackCount", &BeeBoss::attackCount);
  t.Field("cameraOnBoss", &BeeBoss::cameraOnBoss);
  t.Action("DeathCinematic", &BeeBoss::DeathCinematic);
  t.Needs("Level/Boss 1/Begining");
}

// The count is zero-based: 0 and 1 are dives, 2 is a charge, and so on. Of the counts 0 to 24, the
// charges are 2, 5, 8 and 11 singly, then 14, 17, 20 and 23 in pairs, which leaves 17 dives.
int BeeBoss::AttackKind(int count) {
  if (count % 3 != 2) return 0;
  return count >= 13 ? 2 : 1;
}

// Writes the transform and the rigid body together, so that physics does not keep an older
// position than the one shown.
void BeeBoss::SetPos(const Vector3& p) {
  transform()->SetPosition(p);
  if (Rigidbody* b = body.get()) b->SetPosition(p);
}

void BeeBoss::SetAnimBool(const char* name, bool v) {
  if (Animator* a = anim(); a && a->HasParameter(name)) a->SetBool(name, v);
}

void BeeBoss::SetChild(int index, bool shown) {
  if (transform()->childCount() > index) transform()->GetChild(index)->gameObject()->SetActive(shown);
}

void BeeBoss::SetBodyEnabled(bool on) {
  if (CapsuleCollider* c = capsule_.get()) c->SetEnabled(on);
}

// False without a capsule too, in which case Update never knocks the bear back.
bool BeeBoss::bodyEnabled() const {
  CapsuleCollider* c = capsule_.get();
  return c && c->enabled();
}

// Leaves her hidden and harmless until OnFightStart: model off, animator off, capsule off. The
// base Start must run as well, since it subscribes to the bear's death and revival and registers
// the fight.
void BeeBoss::Start() {
  Boss::Start();
  body = GetComponent<Rigidbody>();
  target = BearView::TransformOf(this);
  TakeModel();
  if (Animator* a = anim()) a->SetEnabled(false);
  if (Transform* line = chargeLine.get()) line->gameObject()->SetActive(false);
  capsule_ = GetComponent<CapsuleCollider>();
  SetBodyEnabled(false);
  SetChild(0, false);
  SetChild(1, false);
}

// ---- introduction ----

void BeeBoss::OnTriggerEnter(Collider* other) {
  if (!other) return;
  if (!activated) {
    // The cinematic flag keeps a second contact during the introduction from starting it again.
    if (other->CompareTag("Player") && !isInCinmeratic) Introduction();
    return;
  }
  // Only a block thrown at her hurts; three end the phase a second later.
  if (other->CompareTag("GuardianBlock") && health > 0) {
    --health;
    if (health == 0) Invoke("DeathCinematic", 1);
  }
}

// BeginIntroduction raises the cinematic flag and the queue starts in the same call, so the next
// base Update finds it running. With no queue running, that Update starts the fight straight away.
void BeeBoss::Introduction() {
  BeginIntroduction(kCenter);
  if (CinematicManager* cm = CinematicManager::Of(this)) cm->StartCinematicQueue(startCinematics);
  if (Animator* a = anim()) a->SetEnabled(true);
}

void BeeBoss::OnFightStart() {
  if (CameraController* cam = MainCamera()) {
    cam->focusTarget = focusPoint;
    cam->mode = CameraController::CameraMode::FixedFocus;
  }
  SetBodyEnabled(true);
  SetChild(0, true);
  SetChild(1, true);
  if (Transform* c = transform()->Find("Cinematic")) Destroy(c->gameObject());
  if (Scene* s = gameObject()->scene())
    if (GameObject* door = s->Find("Level/Boss 1/Begining")) Destroy(door);
  if (GameObject* fx = spawnParticles.get()) {
    fx->SetActive(true);
    Destroy(fx, 3);
  }
  // Set before the routine starts, so that a resume cannot launch a second cycle beside this one.
  cycleRunning_ = true;
  StartRoutine(NextAttack());
}

// ---- every frame ----

void BeeBoss::Update() {
  // The base update may start the fight, in which case the code below already runs in this same
  // frame.
  Boss::Update();
  Report::SetBool("boss_activated", activated);
  Report::SetInt("boss_attack_count", attackCount);
  if (!Fighting()) return;
  Transform* bear = target.get();
  if (!bear) bear = target = BearView::TransformOf(this);
  if (!bear) return;
  const float dt = Time::deltaTime;
  // Turn towards the bear, a little each frame, about the vertical only.
  const Vector3 to = bear->position() - transform()->position();
  // Directly above or below her there is no direction to turn to, and atan2(0, 0) would swing her
  // towards +z. Otherwise the yaw is measured from +z: a bear due +x gives 90 degrees.
  if (to.x * to.x + to.z * to.z > 1e-6f) {
    const Quaternion facing = Quaternion::Euler(0, std::atan2(to.x, to.z) * kRad2Deg, 0);
    transform()->SetRotation(Quaternion::RotateTowards(transform()->rotation(), facing, rotSpeed));
  }
  if (Transform* l = lava.get()) l->SetPosition(l->position() + Vector3(0, kLavaSpeed * dt, 0));
  // The distance is three-dimensional, 5 units squared. This repeats each frame while the bear is
  // in reach, except when the capsule is off.
  if (to.sqrMagnitude() < kKnockReach2 && bodyEnabled()) KnockbackPlayer();
  FrameCamera();
}

void BeeBoss::FrameCamera() {
  Transform* bear = target.get();
  Camera* cam = Camera::main();
  if (!bear || !cam) return;
  const Vector3 b = bear->position(), q = transform()->position();
  Vector3 camGoal, focusGoal;
  // Both are framed unless the queen is 20 or more units nearer the camera's side (-z) than the
  // bear. With the bear at (250, 0, 0) and her at (250, 0, 30), m is capped at 20, the camera aims
  // for (250, 21, -30) and the focus for (250, 0, 15).
  if (cameraOnBoss && q.z - b.z > -20) {
    const float m = std::min(20.0f, (q - b).magnitude());
    camGoal = Vector3((b.x - kCenter.x) * 0.5f + kCenter.x, m * 0.3f + 15, b.z - 20 - m * 0.5f);
    focusGoal = (b + q) * 0.5f;
  } else {
    camGoal = b + Vector3(0, 20, -20);
    focusGoal = b;
  }
  const float k = 2 * Time::deltaTime;
  Transform* c = cam->transform();
  c->SetPosition(Vector3::Lerp(c->position(), camGoal, k));
  if (Transform* f = focusPoint.get()) f->SetPosition(Vector3::Lerp(f->position(), focusGoal, k));
}

// ---- platforms ----

Transform* BeeBoss::FindNearestPlatform() const {
  Transform* field = arena.get();
  if (!field || field->childCount() == 0) return nullptr;
  Transform* bear = target.get() ? target.get() : BearView::TransformOf(this);
  Transform* best = nullptr;
  float bestD = kCutOff;
  Transform* first = nullptr;
  for (Transform* p : field->children()) {
    if (p->gameObject()->IsDestroyed()) continue;  // broken this frame, gone at its end
    if (!first) first = p;
    // Without a bear there is nothing to measure, so the first live platform will do.
    if (!bear) break;
    const float d = (p->position() - bear->position()).sqrMagnitude();
    if (d < bestD) {
      bestD = d;
      best = p;
    }
  }
  return best ? best : first;
}

// ---- the attack cycle ----

Routine BeeBoss::Move(Vector3 to, float duration, bool pow) {
  // With `pow` she starts slowly and speeds up: halfway through the time she has covered a quarter
  // of the way. The last step has t below 1, so she ends slightly short of `to`; a duration of 0
  // does not move her at all.
  const Vector3 from = transform()->position();
  const float end = Time::time + duration;
  while (Time::time < end) {
    const float t = 1 - (end - Time::time) / duration;
    SetPos(Vector3::Lerp(from, to, pow ? t * t : t));
    co_await EndOfFrame();
  }
}

Routine BeeBoss::NextAttack() {
  cycleRunning_ = true;
  co_await Wait(0.5f);
  for (;;) {
    // The only place a pause is noticed. An attack under way runs to its end and is counted, and a
    // resume that comes before this test simply lets the same loop go on.
    if (paused) break;
    co_await Wait(1);
    const int kind = AttackKind(attackCount);
    if (kind == 0) {
      co_await DestroyPlatformAttack();
    } else {
      co_await ChargeAttack();
      if (kind == 2) co_await ChargeAttack();
    }
    // Counted after the attack, so the attacks themselves see the zero-based number. A dive that
    // found no platform counts too.
    ++attackCount;
    if (attackCount >= kAttacks) {
      cycleRunning_ = false;
      DeathCinematic();
      co_return;
    }
  }
  cycleRunning_ = false;
}

Routine BeeBoss::DestroyPlatformAttack() {
  co_await Move(transform()->position() + Vector3(0, 5, 0), 1, false);
  // Chosen after the rise, from where the bear is then. The target is fixed from here on, which
  // gives the bear the second of the dive to leave.
  Ref<Transform> platform = FindNearestPlatform();
  if (!platform) co_return;
  const Vector3 at = platform->position();
  if (GameObject* marker = targetAnimation.get()) Instantiate(marker, at + Vector3(0, 0.1f, 0), Quaternion::identity());
  SetAnimBool("active", true);
  co_await Move(at, 1, true);
  SetAnimBool("active", false);
  if (GameObject* fx = destroyPlatform.get()) Instantiate(fx, at, Quaternion::identity());
  // Checked again because the platform may have gone during the dive; its position was copied for
  // that reason.
  if (platform) Destroy(platform->gameObject());
  if (CameraController* cam = MainCamera()) cam->ShakeScreen(2, 1.5f);
  // Count 9 is the tenth attack, the first dive to send a wave.
  if (attackCount > 8) GroundAttackCollider();
}

Routine BeeBoss::ChargeAttack() {
  cameraOnBoss = false;
  // The capsule is off while she flies out, so crossing the bear on the way does not knock it
  // back.
  SetBodyEnabled(false);
  // Hundredths of a radian, about one full turn. For example, 157 puts the start near (250, 0,
  // 55).
  const int a = Random::Range(0, 628);
  const Vector3 start(kCenter.x + kCircle * std::cos(a / 100.0f), 0, kCircle * std::sin(a / 100.0f));
  co_await Move(start, 1, false);
  SetBodyEnabled(true);
  Transform* bear = target.get();
  // Read back rather than taken from `start`, since Move stops a little short. From (250, 0, 55)
  // with the bear at the centre, len is 55 + 25 = 80 and the charge ends at z = -25. The aim is
  // not updated afterwards, so the bear can step out of the marked line.
  const Vector3 q = transform()->position();
  const Vector3 b = bear ? bear->position() : kCenter;
  const Vector3 v = (b - q).normalized();
  const float len = (b - q).magnitude() + kChargePast;
  if (Transform* line = chargeLine.get()) {
    const Vector3 mid = (b + q) * 0.5f;
    line->SetPosition(Vector3(mid.x + 20 * v.x, 0.1f, mid.z + 20 * v.z));
    line->SetRotation(Quaternion::Euler(90, std::atan2(v.x, v.z) * kRad2Deg - 90, 0));
    line->SetLocalScale(Vector3(len, 5, 1));
    line->gameObject()->SetActive(true);
  }
  SetAnimBool("active", true);
  co_await Move(Vector3(q.x + len * v.x, 0, q.z + len * v.z), 1.5f, false);
  SetAnimBool("active", false);
  if (Transform* line = chargeLine.get()) line->gameObject()->SetActive(false);
  cameraOnBoss = true;
}

void BeeBoss::GroundAttackCollider() {
  GameObject* prefab = groundAttackPrefab.get();
  if (!prefab) return;
  // One wave at a time: a new dive replaces the wave of the last.
  if (GameObject* old = groundAttack.get()) Destroy(old);
  groundAttack = Instantiate(prefab, transform()->position(), Quaternion::Euler(90, 0, 0));
  if (ShockWave* w = groundAttack ? groundAttack->GetComponent<ShockWave>() : nullptr) w->lifetime = kWaveLife;
}

// ---- pause, the end ----

void BeeBoss::OnPause() {
  if (Animator* a = anim(); a && a->HasParameter("attack")) a->SetInteger("attack", 0);
}

// The cycle ends when it finds her paused; a revived bear gets a fresh one
// from where it stopped.
void BeeBoss::OnResume() {
  if (!cycleRunning_) {
    cycleRunning_ = true;
    StartRoutine(NextAttack());
  }
}

// Replaces the base ending rather than extending it: no key, gate change or level music here, as
// the finale takes over. The routines stop first so that no attack goes on while she is being
// removed.
void BeeBoss::DeathCinematic() {
  StopAllRoutines();
  cycleRunning_ = false;
  activated = false;
  Report::SetBool("boss_activated", false);
  if (HiveBossCinematic* finale = HiveBossCinematic::Of(this)) finale->Phase1End();
  if (GameObject* w = groundAttack.get()) Destroy(w);
  if (Transform* line = chargeLine.get()) line->gameObject()->SetActive(false);
  Destroy(gameObject());
}

}  // namespace bt
