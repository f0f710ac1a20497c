/*
 * Runs a boss that keeps its place and works through a list of attacks until a counter runs out,
 * then tires and drops its invincibility. NextAttack is the clock of the fight: it sets
 * currentAttack, waits out the wind-up and launches the attack as a routine of its own, while
 * Update reads currentAttack each frame to place the snowball and the barrier. lastRoutine must
 * hold the one running cycle, because OnHit stops it before starting the next. A pause drops the
 * routines and the waves, and OnResume begins the cycle afresh.
 */
#include "game/enemies/YetiBoss.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Fields.h"
#include "engine/core/Report.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "game/camera/CameraController.h"
#include "game/core/GameManager.h"
#include "game/player/PlayerController.h"

namespace bt {

BT_REGISTER(YetiBoss, Boss) {
  t.Field("currentAttack", &YetiBoss::currentAttack);
  t.Field("invincible", &YetiBoss::invincible);
  t.Field("groundAttackPrefab", &YetiBoss::groundAttackPrefab);
  t.Field("snowBallTarget", &YetiBoss::snowBallTarget);
  t.Field("attackSequence", &YetiBoss::attackSequence);
  t.Field("sequenceIndex", &YetiBoss::sequenceIndex);
  t.Field("nextStun", &YetiBoss::nextStun);
  t.Field("yetiProtection", &YetiBoss::yetiProtection);
  t.Field("beeCinematic", &YetiBoss::beeCinematic);
  t.Field("roarSound", &YetiBoss::roarSound);
  t.Field("throwSound", &YetiBoss::throwSound);
  t.Field("waveSound", &YetiBoss::waveSound);
  t.Field("hurtSound", &YetiBoss::hurtSound);
  t.Field("deathSound", &YetiBoss::deathSound);
  // Introduction passes this name to Invoke, so the two strings must stay the same.
  t.Action("ShakeScreen", &YetiBoss::ShakeScreen);
}

namespace {
// Searches depth first, looking through each child's whole subtree before its next sibling; the
// first match wins and `t` itself is not tested. Null gives null, so Start can pass Model()
// unchecked.
Transform* FindBelow(Transform* t, std::string_view name) {
  if (!t) return nullptr;
  for (Transform* c : t->children()) {
    if (c->gameObject()->name() == name) return c;
    if (Transform* deeper = FindBelow(c, name)) return deeper;
  }
  return nullptr;
}

// The yaw that faces `to` from `from`, pitch and roll none.
Quaternion Facing(const Vector3& from, const Vector3& to) {
  // x comes first in atan2 because yaw 0 looks along +z: a target straight along +x gives atan2(1,
  // 0), a yaw of 90 degrees.
  const Vector3 d = to - from;
  return Quaternion::Euler(0, std::atan2(d.x, d.z) * kRad2Deg, 0);
}
}  // namespace

// The pattern's death shot comes 2 s after the last hit.
YetiBoss::YetiBoss() { deathDelay = 2; }

Transform* YetiBoss::Model() const { return transform()->childCount() > 0 ? transform()->GetChild(0) : nullptr; }

void YetiBoss::SetAnimInt(const char* name, int v) {
  if (Animator* a = anim(); a && a->HasParameter(name)) a->SetInteger(name, v);
}

void YetiBoss::AnimTrigger(const char* name) {
  if (Animator* a = anim(); a && a->HasParameter(name)) a->SetTrigger(name);
}

void YetiBoss::Start() {
  Boss::Start();
  TakeModel();
  if (Animator* a = anim()) a->SetEnabled(false);
  SetFlashColor(Color::white());
  // Hidden until the bear arrives: the model at no size (and what it holds
  // out of the physics, which has no use for a shape of no size).
  if (Transform* model = Model()) {
    // The scale must be saved before it is zeroed, as Introduction restores the model from it.
    modelScale_ = model->localScale();
    model->SetLocalScale(Vector3::zero());
    for (Collider* c : model->gameObject()->GetComponentsInChildren<Collider>())
      if (c->enabled()) {
        // Only colliders that were on are remembered, so Introduction does not switch on one that
        // the scene keeps off.
        c->SetEnabled(false);
        heldColliders_.push_back(c);
      }
  }
  hand_ = FindBelow(Model(), "hand_r");
  focusPoint_ = transform()->Find("Focus Point");
  Scene* s = gameObject()->scene();
  // A reference set in the scene wins; the search by name only fills an empty one.
  if (!beeCinematic && s) beeCinematic = s->Find("Bee Queen Cinematic");
  if (GameObject* bee = beeCinematic.get()) bee->SetActive(false);
  if (!yetiProtection && s)
    if (GameObject* guard = s->Find("Yeti Protection")) yetiProtection = guard->GetComponent<CapsuleCollider>();
  // Fits the barrier's look to its radius now, since Update does not reach that step until the
  // fight runs.
  if (CapsuleCollider* guard = yetiProtection.get()) ShapeBarrier(guard->radius);
}

// ---- introduction ----

void YetiBoss::OnTriggerEnter(Collider* other) {
  if (!other) return;
  // Until the fight runs, only the bear's arrival counts.
  if (!activated) {
    if (other->CompareTag("Player") && !isInCinmeratic) Introduction();
    return;
  }
  if (other->CompareTag("PlayerAttack")) Hit();
}

// Undoes what Start hid: the model gets its size back before its colliders are switched on, so
// they do not enter the physics with no size. The list is emptied because it has served its
// purpose.
void YetiBoss::Introduction() {
  if (Transform* model = Model()) model->SetLocalScale(modelScale_);
  for (Ref<Collider>& c : heldColliders_)
    if (c) c->SetEnabled(true);
  heldColliders_.clear();
  BeginIntroduction(transform()->position() + Vector3(0, 10, 15));
  if (CinematicManager* cm = CinematicManager::Of(this)) cm->StartCinematicQueue(startCinematics);
  Invoke("ShakeScreen", 1.66f);
  if (Animator* a = anim()) a->SetEnabled(true);
  if (GameManager* gm = GameManager::Of(this)) gm->ShowBossName("雪怪", 1);
}

void YetiBoss::ShakeScreen() {
  if (CameraController* cam = MainCamera()) cam->ShakeScreen(1, 1);
  Sound2D(roarSound, 90, 100, 1);
}

// Places the camera at the focus point once, then leaves it to FixedFocus mode. A focus target
// that is already set is kept. The first attack cycle starts here, and the entrance closes behind
// the bear.
void YetiBoss::OnFightStart() {
  if (CameraController* cam = MainCamera()) {
    cam->mode = CameraController::CameraMode::FixedFocus;
    if (Transform* point = focusPoint_.get()) {
      cam->transform()->SetPosition(point->position());
      if (!cam->focusTarget) cam->focusTarget = point;
    }
  }
  if (transform()->childCount() > 1)
    if (auto* box = transform()->GetChild(1)->gameObject()->GetComponent<BoxCollider>()) box->SetEnabled(true);
  lastRoutine = StartRoutine(NextAttack());
  if (Animator* a = anim(); a && a->HasParameter("activated")) a->SetBool("activated", true);
  SetEntrance(true);
}

// Switches only the gate's box collider, leaving the object itself active; OnFightStart closes it
// and OnDeath opens it. A scene without the gate is left alone.
void YetiBoss::SetEntrance(bool closed) {
  Scene* s = gameObject()->scene();
  GameObject* gate = s ? s->Find("Boss Entrance Collider") : nullptr;
  if (auto* box = gate ? gate->GetComponent<BoxCollider>() : nullptr) box->SetEnabled(closed);
}

// ---- every frame ----

void YetiBoss::Update() {
  Boss::Update();
  Report::SetInt("boss_health", health);
  Report::SetBool("boss_activated", activated);
  Report::SetInt("boss_attack", currentAttack);
  Report::SetBool("boss_tired", activated && !invincible);
  if (!Fighting()) return;
  Transform* bear = BearView::TransformOf(this);
  Transform* ball = snowBallTarget.get();
  // The snowball rides in its hand through the wind-up, the yeti facing the bear.
  if (currentAttack == 1 && ball && ball->parent()) {
    // Having a parent is the sign that the ball is not in flight: Attack1 detaches it at the
    // throw, which ends this step, and gives it back to the model afterwards.
    if (Transform* hand = hand_.get()) ball->SetPosition(hand->position());
    if (bear) transform()->SetRotation(Facing(transform()->position(), bear->position()));
  }
  // An attacking yeti stands behind a high, wide barrier; a tired one behind a low, narrow one.
  if (CapsuleCollider* guard = yetiProtection.get()) {
    Transform* g = guard->transform();
    // Each frame closes a share of the gap to the target: at 60 frames a second k is about 0.067,
    // so height and radius ease in. The cap of 1 keeps a frame longer than 0.25 s from
    // overshooting.
    const float k = std::min(1.0f, 4 * Time::deltaTime);
    const bool attacking = currentAttack != 0;
    const float h = g->position().y + ((attacking ? kGuardHeight : kTiredHeight) - g->position().y) * k;
    guard->radius += ((attacking ? kGuardRadius : kTiredRadius) - guard->radius) * k;
    g->SetPosition(Vector3(kArenaX, h, kArenaZ));
    ShapeBarrier(guard->radius);
  }
  // Set last, in world space, so that turning the yeti above does not carry the point off the
  // middle between the two.
  if (Transform* point = focusPoint_.get(); point && bear) point->SetPosition((bear->position() + transform()->position()) * 0.5f);
}

// Scale is a width, hence twice the radius: a radius of 3 gives 6 on x and z. Only the children
// are scaled; the capsule's own radius is set by Update.
void YetiBoss::ShapeBarrier(float radius) {
  CapsuleCollider* guard = yetiProtection.get();
  if (!guard) return;
  // The look (the capsule's children) keeps its height and takes the radius.
  for (Transform* part : guard->transform()->children()) {
    Vector3 s = part->localScale();
    part->SetLocalScale(Vector3(2 * radius, s.y, 2 * radius));
  }
}

// ---- the attack cycle ----

Routine YetiBoss::NextAttack() {
  // A cycle begun from rest, as after a hit or a pause, gives the bear a second before the first
  // wind-up.
  if (currentAttack == 0) co_await Wait(1);
  for (;;) {
    if (nextStun != 0 && !attackSequence.empty()) {
      // The index is wrapped before use as well as after, as it may come from the scene and lie
      // past the end of the list. With three attacks, 4 becomes 1. The emptiness check above keeps
      // the division from being by zero.
      sequenceIndex = (uint8_t)(sequenceIndex % attackSequence.size());
      currentAttack = attackSequence[sequenceIndex];
      sequenceIndex = (uint8_t)((sequenceIndex + 1) % attackSequence.size());
      --nextStun;
    } else {
      currentAttack = 0;
    }
    // Takes back the turn towards the bear that Update gives the yeti during a snowball attack.
    transform()->SetRotation(Quaternion::identity());
    SetAnimInt("attack", currentAttack);
    if (currentAttack != 0) {
      co_await Wait(kWindUp);
      // Attacks run beside this loop, so their length does not change its timing. A value other
      // than 1 or 2 falls to Attack3.
      if (currentAttack == 1) StartRoutine(Attack1());
      else if (currentAttack == 2) StartRoutine(Attack2());
      else StartRoutine(Attack3());
      SetAnimInt("attack", 0);
      co_await Wait(kAfterAttack);
    } else {
      // nextStun stays 0 until OnHit or OnResume raises it, so an unhurt yeti repeats this tired
      // spell instead of attacking again. A bear still close when the wait ends is knocked back.
      invincible = false;
      co_await Wait(kTiredSeconds);
      if (Transform* bear = BearView::TransformOf(this))
        if ((bear->position() - transform()->position()).magnitude() < kKnockbackReach) KnockbackPlayer();
      co_await Wait(1);
    }
  }
}

// Aims once, at the moment of release, so the ball flies straight to where the bear stood and can
// be dodged. The Ref is tested after each wait because the ball may be gone by then.
Routine YetiBoss::Attack1() {
  Ref<Transform> ball = snowBallTarget;
  if (!ball) co_return;
  ball->SetParent(nullptr, true);
  if (Transform* bear = BearView::TransformOf(this)) ball->LookAt(bear->position());
  Sound2D(throwSound, 90, 110, 1);
  const float end = Time::time + kSnowballSeconds;
  while (Time::time < end) {
    co_await EndOfFrame();
    if (!ball) co_return;
    ball->SetPosition(ball->position() + ball->forward() * (kSnowballSpeed * Time::deltaTime));
  }
  if (ball && Model()) ball->SetParent(Model(), true);
}

// The arguments are taken by value because the coroutine outlives the call that starts it;
// references to a caller's locals could dangle after the first wait.
Routine YetiBoss::MoveWave(Ref<GameObject> wave, Vector3 velocity, float seconds) {
  const float end = Time::time + seconds;
  while (Time::time < end) {
    co_await EndOfFrame();
    if (!wave) co_return;
    Transform* t = wave->transform();
    t->SetPosition(t->position() + velocity * Time::deltaTime);
  }
  if (wave) Destroy(wave.get());
}

Routine YetiBoss::Attack2() {
  if (!groundAttackPrefab) co_return;
  Ref<GameObject> wave = Instantiate(groundAttackPrefab.get(), Vector3(kArenaX, -3, kArenaZ - 5), Quaternion::Euler(-90, 0, 0));
  waves_.push_back(wave);
  Sound2D(waveSound, 90, 110, 0.9f);
  co_await MoveWave(wave, Vector3::forward() * kWaveSpeed, kSingleWaveSeconds);
}

// Two waves start 30 units apart and close in on each other. One runs as its own routine while the
// other is awaited; awaiting both in turn would move them one after the other.
Routine YetiBoss::Attack3() {
  if (!groundAttackPrefab) co_return;
  Ref<GameObject> east = Instantiate(groundAttackPrefab.get(), Vector3(kArenaX + 15, -3, kArenaZ + 10), Quaternion::Euler(-90, -90, 0));
  Ref<GameObject> west = Instantiate(groundAttackPrefab.get(), Vector3(kArenaX - 15, -3, kArenaZ + 10), Quaternion::Euler(-90, 90, 0));
  waves_.push_back(east);
  waves_.push_back(west);
  Sound2D(waveSound, 80, 95, 1);
  StartRoutine(MoveWave(west, Vector3::right() * kWaveSpeed, kDoubleWaveSeconds));
  co_await MoveWave(east, Vector3::left() * kWaveSpeed, kDoubleWaveSeconds);
}

// ---- hits, pause, death ----

void YetiBoss::OnHit() {
  KnockbackPlayer();
  invincible = true;
  Sound2D(hurtSound, 90, 110, 1);
  if (health == 0) return;
  // 8 attacks after the first hit, 11 after the second.
  nextStun = (uint8_t)(14 - 3 * health);
  StartRoutine(DamageIndicator());
  // The old cycle is still in its tired wait and must end here. Two cycles running together would
  // both count nextStun down and start attacks over each other.
  StopRoutine(lastRoutine);
  lastRoutine = StartRoutine(NextAttack());
}

void YetiBoss::OnDefeat() {
  StopAllRoutines();
  lastRoutine = {};
  AnimTrigger("dead");
  Sound2D(deathSound, 90, 100, 1);
}

void YetiBoss::OnPause() {
  StopAllRoutines();
  lastRoutine = {};
  // Waves stopped mid-way would stand in the arena for good: they go.
  for (Ref<GameObject>& w : waves_)
    if (w) Destroy(w.get());
  waves_.clear();
}

void YetiBoss::OnResume() {
  SetFlashColor(Color::white());
  // A snowball caught in flight goes back to the model, out of sight below
  // the yeti; the next throw's wind-up brings it to the hand.
  if (Transform* ball = snowBallTarget.get()) {
    if (!ball->parent() && Model()) ball->SetParent(Model(), true);
    ball->SetPosition(transform()->position() + Vector3(0, -10, 0));
  }
  // A yeti paused while tired has 0 left and gets two attacks before tiring again; one with 5 left
  // keeps its 5.
  nextStun = std::max<uint8_t>(nextStun, 2);
  currentAttack = 0;
  SetAnimInt("attack", 0);
  lastRoutine = StartRoutine(NextAttack());
}

void YetiBoss::OnDeath() {
  SetEntrance(false);
  // The barrier goes with its yeti: sunk and narrow, it would still wall in
  // the key that drops where the yeti stood.
  if (CapsuleCollider* guard = yetiProtection.get()) guard->gameObject()->SetActive(false);
  // The bee is hidden from Start until now, shown for 3 s and then destroyed.
  if (GameObject* bee = beeCinematic.get()) {
    bee->SetActive(true);
    Destroy(bee, 3);
  }
}

}  // namespace bt
