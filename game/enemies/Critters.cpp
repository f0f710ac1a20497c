/*
 * Drives four kinds of small creature from frame updates, timed routines and triggers. Birds hop
 * on random timers until a collider tagged Player enters, then fly off and are destroyed; fish
 * swim in Update while a slower routine steers them. Burrowing creatures share one ground test
 * through static flags: the first Update of a frame makes it, the others read it, and LateUpdate
 * clears it for the next frame. The dummy answers an attack with a colour, a push and a delayed
 * reset.
 */
#include "game/enemies/Critters.h"

#include <cmath>

#include "engine/anim/Animation.h"
#include "engine/core/Fields.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/StaticReset.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "game/player/PlayerController.h"

namespace bt {

BT_REGISTER(BirdsAI, Behaviour) {
  t.Field("colors", &BirdsAI::colors);
  t.Field("nextJumps", &BirdsAI::nextJumps);
  t.Field("flying", &BirdsAI::flying);
}

BT_REGISTER(FishAI, Behaviour) {
  t.Field("waterHeight", &FishAI::waterHeight);
  t.Field("waterRenderer", &FishAI::waterRenderer);
}

BT_REGISTER(UndergroundEnemy, Behaviour) {
  t.Field("speed", &UndergroundEnemy::speed);
  t.Field("areaCollider", &UndergroundEnemy::areaCollider);
  t.Field("playerCheckLayer", &UndergroundEnemy::playerCheckLayer);
  t.Field("isAttacking", &UndergroundEnemy::isAttacking);
  t.Field("nextAttack", &UndergroundEnemy::nextAttack);
}

BT_REGISTER(Dummy, Behaviour) { t.Action("ResetColor", &Dummy::ResetColor); }

namespace {

[[maybe_unused]] const bool kReset = [] {
  StaticReset::Add([] { UndergroundEnemy::ResetStatics(); });
  return true;
}();

Animation* BirdAnimation(Transform* bird) { return bird->gameObject()->GetComponent<Animation>(); }

void PlayClip(Transform* bird, const char* clip) {
  if (Animation* a = BirdAnimation(bird)) a->Play(clip);
}
}  // namespace

// ---- birds ----

float BirdsAI::NextHopDelay() { return (float)Random::Range(10, 50) / 10.0f; }

// Random hop times and headings keep the birds out of step. Colours go round from a random start:
// with three colours and a first index of 2, the birds get 2, 0, 1, 2. Without colours the
// materials stay as they are.
void BirdsAI::Start() {
  Transform* tr = transform();
  const int n = tr->childCount();
  nextJumps.assign(n, 0);
  int color = colors.empty() ? 0 : Random::Range(0, (int)colors.size());
  firstColor_ = color;
  for (int i = 0; i < n; ++i) {
    Transform* bird = tr->GetChild(i);
    nextJumps[i] = Time::time + NextHopDelay();
    bird->SetLocalEulerAngles(Vector3(0, (float)Random::Range(0, 360), 0));
    if (colors.empty()) continue;
    for (int k = 0; k < 3 && k < bird->childCount(); ++k)
      if (auto* r = bird->GetChild(k)->gameObject()->GetComponent<Renderer>())
        if (Material* m = r->material()) m->SetColor(colors[color]);
    color = (color + 1) % (int)colors.size();
  }
}

void BirdsAI::Update() {
  Transform* tr = transform();
  // Children added after Start have no entry in nextJumps, so the smaller count keeps the index in
  // range.
  const int n = std::min(tr->childCount(), (int)nextJumps.size());
  for (int i = 0; i < n; ++i) {
    Transform* bird = tr->GetChild(i);
    if (flying) {
      bird->Translate(Vector3::right() * (nextJumps[i] * Time::deltaTime), Space::Self);
      continue;
    }
    if (Time::time < nextJumps[i]) continue;
    nextJumps[i] = Time::time + NextHopDelay();
    bird->SetLocalEulerAngles(Vector3(0, (float)Random::Range(0, 360), 0));
    StartRoutine(Hop(bird));
  }
}

Routine BirdsAI::Hop(Ref<Transform> bird) {
  if (Transform* b = bird.get()) PlayClip(b, "bird_jump");
  co_await Wait(0.5f);
  if (Transform* b = bird.get()) PlayClip(b, "bird_idle");
}

void BirdsAI::OnTriggerEnter(Collider* other) {
  if (flying || !other || !other->CompareTag("Player")) return;
  // A hop still waiting would otherwise play bird_idle over bird_fly up to half a second later.
  StopAllRoutines();
  Transform* tr = transform();
  const int n = std::min(tr->childCount(), (int)nextJumps.size());
  for (int i = 0; i < n; ++i) {
    Transform* bird = tr->GetChild(i);
    // The roll tips each bird's x axis upward, so the flock climbs away.
    bird->SetEulerAngles(Vector3(0, (float)Random::Range(0, 360), (float)Random::Range(50, 85)));
    PlayClip(bird, "bird_fly");
    nextJumps[i] = (float)Random::Range(70, 90) / 10.0f;
  }
  flying = true;
  Destroy(gameObject(), 3);
}

// ---- fish ----

void FishAI::OnEnable() { direction_ = StartRoutine(Direction()); }

// Clears the handle too, so the next OnEnable starts one fresh loop instead of running a second
// beside the old one.
void FishAI::OnDisable() {
  StopRoutine(direction_);
  direction_ = {};
}

bool FishAI::WaterVisible() const {
  Renderer* r = waterRenderer.get();
  return r && r->isVisible();
}

void FishAI::Update() {
  if (!WaterVisible()) return;
  for (Transform* fish : transform()->children()) fish->Translate(Vector3::forward() * (4 * Time::deltaTime), Space::Self);
}

// Steers four times a second while Update swims at 4 units per second: a fish covers about 1 unit
// between checks, so the 3 unit ray finds an obstacle before the fish reaches it.
Routine FishAI::Direction() {
  for (;;) {
    co_await Wait(0.25f);
    if (!WaterVisible()) continue;
    for (Transform* fish : transform()->children()) {
      if (Physics::Raycast(fish->position(), fish->forward(), nullptr, 3, Physics::AllLayers)) {
        fish->Rotate(Vector3(0, 180, 0), Space::Self);
      } else {
        fish->Rotate(Vector3((float)Random::Range(-10, 10), (float)Random::Range(-20, 20), 0), Space::Self);
        // Pitch and yaw about the fish's own axes add up to some roll, which is taken out here to
        // keep it upright.
        Vector3 e = fish->eulerAngles();
        fish->SetEulerAngles(Vector3(e.x, e.y, 0));
      }
      Vector3 p = fish->position();
      if (p.y > waterHeight) {
        fish->SetPosition(Vector3(p.x, waterHeight, p.z));
        fish->SetEulerAngles(Vector3(10, fish->eulerAngles().y, 0));
      }
    }
  }
}

// ---- the burrowing creature ----

void UndergroundEnemy::ResetStatics() {
  playerChecked = false;
  playerInArea = false;
  lastPlayerInArea = false;
}

void UndergroundEnemy::Start() {
  Transform* tr = transform();
  if (tr->childCount() > 0) anim_ = tr->GetChild(0)->gameObject()->GetComponent<Animation>();
  if (tr->childCount() > 1) clodSpawner_ = tr->GetChild(1)->gameObject()->GetComponent<ParticleSystem>();
  // The bear is "Player" in some scenes; the player's own transform otherwise.
  GameObject* p = gameObject()->scene() ? gameObject()->scene()->Find("Player") : nullptr;
  if (Transform* bear = p ? nullptr : BearView::TransformOf(this)) p = bear->gameObject();
  if (p) {
    player_ = p->transform();
    playerBody_ = p->GetComponent<Rigidbody>();
  }
  startPos_ = tr->position();
}

void UndergroundEnemy::AreaTest() {
  lastPlayerInArea = playerInArea;
  playerInArea = false;
  if (Transform* p = player_.get()) {
    RaycastHit hit;
    // Entering needs the ground within 1 unit below the bear; once inside, 10 units will do, so a
    // jump does not count as leaving.
    const float length = lastPlayerInArea ? 10.0f : 1.0f;
    if (Physics::Raycast(p->position(), Vector3::down(), hit, length, playerCheckLayer, QueryTriggerInteraction::Ignore))
      playerInArea = areaCollider && hit.collider == areaCollider.get();
  }
  playerChecked = true;
}

// Runs on entering as well as on leaving, so a chase begins from startPos_ and a leap cut short
// leaves no animation running.
void UndergroundEnemy::BackToStart() {
  transform()->SetPosition(startPos_);
  isAttacking = false;
  if (Animation* a = anim_.get()) a->Stop();
  if (ParticleSystem* c = clodSpawner_.get()) c->Play();
}

void UndergroundEnemy::Update() {
  if (!playerChecked) AreaTest();
  if (playerInArea != lastPlayerInArea) BackToStart();
  Transform* p = player_.get();
  if (!playerInArea || !p) return;

  Transform* tr = transform();
  const float dt = Time::deltaTime;
  // A leap runs straight ahead without turning until its animation stops, then the next one waits
  // 1 second. Without an animation it ends on the following frame.
  if (isAttacking) {
    Animation* a = anim_.get();
    if (!a || !a->isPlaying()) {
      isAttacking = false;
      nextAttack = Time::time + 1;
      if (ParticleSystem* c = clodSpawner_.get()) c->Play();
    }
    tr->Translate(Vector3::forward() * (speed * dt), Space::Self);
    return;
  }
  const Vector3 to = p->position() - tr->position();
  // Compares squared distance: at speed 5 the limit is 30, so a leap starts within about 5.5
  // units.
  if (to.sqrMagnitude() < 6 * speed && Time::time > nextAttack) {
    isAttacking = true;
    if (Animation* a = anim_.get()) a->Play();
    if (ParticleSystem* c = clodSpawner_.get()) c->Stop();
  }
  // Aim where the bear will be in half a second.
  Vector3 aim = p->position();
  if (Rigidbody* b = playerBody_.get()) aim += b->velocity() * 0.5f;
  const Vector3 d = aim - tr->position();
  // Yaw 0 looks along z, hence x before z: an offset of (1, 0, 1) gives 45 degrees. Height is left
  // out, so the creature stays level.
  const Quaternion wanted = Quaternion::Euler(0, std::atan2(d.x, d.z) * kRad2Deg, 0);
  const Quaternion turned = Quaternion::RotateTowards(tr->rotation(), wanted, 5);
  tr->SetPosition(tr->position() + turned * Vector3(0, 0, speed * dt));
  tr->SetRotation(turned);
}

// The first creature to get here rearms the test and levels the two area flags; the others find
// playerChecked false and return.
void UndergroundEnemy::LateUpdate() {
  if (!playerChecked) return;
  playerChecked = false;
  lastPlayerInArea = playerInArea;
}

// ---- the training dummy ----

void Dummy::OnTriggerEnter(Collider* other) {
  if (!other || !other->CompareTag("PlayerAttack")) return;
  if (auto* r = GetComponent<Renderer>())
    if (Material* m = r->material()) m->SetColor(Color::red());
  red_ = true;
  if (auto* body = GetComponent<Rigidbody>()) {
    Transform* attacker = other->transform()->root();
    // The offset is not normalised, so the push grows with distance: 2 units away gives a force of
    // 1600.
    body->AddForce((transform()->position() - attacker->position()) * 800, ForceMode::Force);
  }
  // A second hit restarts the full second: after hits at 0 and 0.6 the dummy turns white at 1.6,
  // not at 1.
  CancelInvoke("ResetColor");
  Invoke("ResetColor", 1);
}

void Dummy::ResetColor() {
  if (auto* r = GetComponent<Renderer>())
    if (Material* m = r->material()) m->SetColor(Color::white());
  red_ = false;
}

}  // namespace bt
