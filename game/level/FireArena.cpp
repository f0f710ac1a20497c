/*
 * Runs a round of fireballs and coins while the bear is inside the trigger. Begin resets the
 * clocks and camera, Update moves the balls and spawns on time, and End clears the round.
 * directions runs parallel to the arena's children, so entry i is the speed of child i, and child
 * 0 is both the template for copies and the first ball in play. A ball found outside the square is
 * sent back in by Reenter, which is also how parked balls enter.
 */
#include "game/level/FireArena.h"

#include <cmath>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "game/camera/CameraController.h"
#include "game/core/LevelObjects.h"
#include "game/level/Coins.h"

namespace bt {

BT_REGISTER(FireArena, Behaviour) {
  t.Field("isRunning", &FireArena::isRunning);
  t.Field("directions", &FireArena::directions);
  t.Field("arenaSize", &FireArena::arenaSize).Range(1, 500);
  t.Field("nextFireball", &FireArena::nextFireball);
  t.Field("nextCoin", &FireArena::nextCoin);
  t.Field("fireballRate", &FireArena::fireballRate);
  t.Field("coinRate", &FireArena::coinRate);
  t.Field("cameraPos", &FireArena::cameraPos);
  t.Field("cameraRot", &FireArena::cameraRot);
  t.Field("coinsHolder", &FireArena::coinsHolder);
}

void FireArena::Start() {
  if (!coinsHolder)
    if (GameObject* coins = FindLevelObject(gameObject()->scene(), "Coins")) coinsHolder = coins->transform();
  // Begin, End and Update all rely on child 0, so ready_ gates the triggers and Update when there
  // is none.
  ready_ = transform()->childCount() > 0;
  if (!ready_)
    Log::Once(LogLevel::Warning, "fire-arena-" + gameObject()->Path(),
              Cat(DebugName(), ": no fireball template (child 0); the arena does nothing"));
  else if (!coinsHolder || coinsHolder->childCount() == 0)
    Log::Once(LogLevel::Warning, "fire-arena-coins-" + gameObject()->Path(),
              Cat(DebugName(), ": no coin holder with a coin template (child 0); no coins appear"));
  if (ready_) transform()->GetChild(0)->SetLocalPosition(ParkedPosition());
}

void FireArena::OnTriggerEnter(Collider* other) {
  if (ready_ && other && other->CompareTag("Player") && !isRunning) Begin();
}

void FireArena::OnTriggerExit(Collider* other) {
  if (ready_ && other && other->CompareTag("Player") && isRunning) End();
}

void FireArena::Begin() {
  isRunning = true;
  fireballRate = kFireballRate;
  coinRate = kFirstCoinRate;
  // One zero speed for child 0. It is parked at z = arenaSize + 1, so the first Update finds it
  // outside and Reenter gives it a real speed.
  directions.assign(1, Vector2());
  nextFireball = Time::time + fireballRate;
  nextCoin = Time::time + coinRate;
  if (CameraController* controller = CameraController::main()) controller->mode = CameraController::CameraMode::Wait;
  if (Camera* cam = Camera::main())
    cam->transform()->SetPositionAndRotation(transform()->position() + cameraPos, Quaternion::Euler(cameraRot));
  // A fresh round: the coins of the last one go, the template stays.
  if (coinsHolder) {
    DestroyChildren(coinsHolder, 1);  // out of the holder at once: its count is read straight after
    // The spin angles are kept per child, so they are rebuilt once the old coins are gone.
    if (auto* anim = coinsHolder->gameObject()->GetComponent<CoinsAnimation>()) anim->UpdateCoins();
  }
}

void FireArena::End() {
  isRunning = false;
  if (CameraController* controller = CameraController::main()) controller->mode = CameraController::CameraMode::Free;
  Transform* t = transform();
  DestroyChildren(t, 1);
  t->GetChild(0)->SetLocalPosition(ParkedPosition());
  directions.clear();
}

// Puts child i on a random edge with a speed that leads inward; dir.y holds the z speed. With
// arenaSize 16, case 0 starts at x = -16 and moves toward positive x at 5 or more. Exactly on the
// edge still counts as inside, so the ball is not sent back again before it moves.
void FireArena::Reenter(int i) {
  const int s = arenaSize;
  const float r = (float)Random::Range(-s, s);
  Vector3 at;
  Vector2 dir;
  // The near edge (negative z) comes up twice as often as each other edge.
  switch (Random::Range(0, 5)) {
    case 0: at = {(float)-s, 2, r}; dir = {(float)Random::Range(5, 15), (float)Random::Range(-5, 5)}; break;
    case 1: at = {r, 2, (float)s}; dir = {(float)Random::Range(-5, 5), (float)Random::Range(-15, -5)}; break;
    case 2: at = {(float)s, 2, r}; dir = {(float)Random::Range(-15, -5), (float)Random::Range(-5, 5)}; break;
    default: at = {r, 2, (float)-s}; dir = {(float)Random::Range(-5, 5), (float)Random::Range(5, 15)}; break;
  }
  transform()->GetChild(i)->SetLocalPosition(at);
  directions[i] = dir;
}

void FireArena::SpawnCoin() {
  // The wait shrinks before it is used: the first coin comes after 3 seconds, the next 2.9 later,
  // down to 1. The small margin treats a rate that rounding left just above 1 as already there.
  if (coinRate > kFastestCoinRate + 1e-4f) coinRate = std::max(kFastestCoinRate, coinRate - kCoinRateStep);
  // Set before the early return, so without a coin template this runs once per interval and not on
  // every frame.
  nextCoin = Time::time + coinRate;
  if (!coinsHolder || coinsHolder->childCount() == 0) return;
  const int a = Random::Range(0, 17);
  // The remainder by 4 picks the column and the quotient the row, 6 units apart: a = 5 gives x =
  // -3 and z = -3 from the arena's centre.
  const Vector3 at = transform()->position() + Vector3((a % 4) * 6.0f - 9, 2, (a / 4) * 6.0f - 9);
  GameObject* coin = Instantiate(coinsHolder->GetChild(0)->gameObject(), at, Quaternion::identity(), coinsHolder.get());
  if (coin) coin->SetActive(true);
  if (auto* anim = coinsHolder->gameObject()->GetComponent<CoinsAnimation>()) anim->UpdateCoins();
}

void FireArena::Update() {
  if (!isRunning || !ready_) return;
  Transform* t = transform();
  const float dt = Time::deltaTime;
  const float s = (float)arenaSize;
  // Bounded by both lists, so a child without a speed entry is left alone.
  for (int i = 0; i < t->childCount() && i < (int)directions.size(); ++i) {
    Transform* ball = t->GetChild(i);
    ball->SetPosition(ball->position() + Vector3(directions[i].x, 0, directions[i].y) * dt);
    const Vector3 p = ball->localPosition();
    // Off the square (or lost to a nonsense speed): back in from an edge.
    if (!(std::fabs(p.x) <= s && std::fabs(p.z) <= s)) Reenter(i);
  }
  if (Time::time >= nextFireball) {
    // The new entry and the new last child are added together, which keeps their indices matched.
    directions.push_back(Vector2());
    nextFireball = Time::time + fireballRate;
    // Parked outside the square, it comes in from an edge on the next frame.
    GameObject* copy = Instantiate(t->GetChild(0)->gameObject(), t);
    if (copy) copy->transform()->SetLocalPosition(ParkedPosition());
  }
  // The limit counts the template too. At the limit nextCoin stays in the past, so a coin appears
  // as soon as one is picked up.
  if (Time::time >= nextCoin && (!coinsHolder || coinsHolder->childCount() < kMaxCoins)) SpawnCoin();
}

}  // namespace bt
