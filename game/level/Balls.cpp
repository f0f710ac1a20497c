/*
 * Drives loose balls through physics callbacks and provides two triggers that create them.
 * BallPhysics turns attack hits, water and collisions into forces, velocity changes and sounds on
 * one body. BallSpawner copies a prefab for a player who enters until its count runs out, while
 * SpawnPuzzleBall replaces its single ball on each entry. The puzzle's FixedUpdate then weighs
 * that ball down, removes it if it falls too low, and starts BringKey once it gets near the key.
 */
#include "game/level/Balls.h"

#include <algorithm>

#include "engine/audio/AudioClip.h"
#include "engine/core/Fields.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "game/core/GameManager.h"
#include "game/core/LevelObjects.h"
#include "game/level/WaterController.h"

namespace bt {

BT_REGISTER(BallPhysics, Behaviour) {
  t.Field("force", &BallPhysics::force);
  t.Field("body", &BallPhysics::body);
  t.Field("hitSound", &BallPhysics::hitSound);
}
BT_REGISTER(BallSpawner, Behaviour) {
  t.Field("ballPrefab", &BallSpawner::ballPrefab);
  t.Field("ballCount", &BallSpawner::ballCount);
}
BT_REGISTER(SpawnPuzzleBall, Behaviour) {
  t.Field("ball", &SpawnPuzzleBall::ball);
  t.Field("lastBall", &SpawnPuzzleBall::lastBall);
  t.Field("key", &SpawnPuzzleBall::key);
  t.Field("keyCollected", &SpawnPuzzleBall::keyCollected);
}

namespace {
// Copies a template (scene templates are usually kept switched off).
GameObject* Spawn(GameObject* templ, Vector3 at, Quaternion rot) {
  GameObject* go = Instantiate(templ, at, rot);
  if (go) go->SetActive(true);
  return go;
}
}  // namespace

void BallPhysics::Start() {
  // A body assigned in the scene wins; otherwise the ball's own Rigidbody is used.
  if (!body) body = GetComponent<Rigidbody>();
}

void BallPhysics::OnTriggerEnter(Collider* other) {
  if (!other || !body) return;
  if (other->CompareTag("PlayerAttack")) {
    // The attack volume sits on the bear; the push points away from the bear.
    const Vector3 attacker = other->transform()->root()->position();
    // The offset is not normalized, so distance scales the push: with force 100, a bear 2 units
    // away gives an acceleration of 200. Acceleration mode makes it independent of the ball's
    // mass.
    body->AddForce((transform()->position() - attacker) * (float)force, ForceMode::Acceleration);
  } else if (other->CompareTag("Swim")) {
    Vector3 v = body->velocity();
    // Only vertical speed is cut, once per entry: a fall at -10 goes on at -4, while sideways
    // motion is kept.
    v.y *= kWaterDamping;
    body->SetVelocity(v);
  }
}

void BallPhysics::OnTriggerStay(Collider* other) {
  if (!other || !body || !other->CompareTag("Swim")) return;
  // Lift and drift stop once the ball's centre reaches the top of the water volume, which lets it
  // settle around the surface.
  if (transform()->position().y >= other->bounds().max().y) return;
  Vector2 current;
  if (auto* water = other->gameObject()->GetComponent<WaterController>()) current = water->swimMovement;
  // The current's y component acts along world z: a current of (3, -2) gives a force of (0.3, 1.5,
  // -0.2).
  body->AddForce(Vector3(0, kBuoyancy, 0) + Vector3(current.x, 0, current.y) * kCurrent);
}

void BallPhysics::OnCollisionEnter(const Collision& c) {
  if (!hitSound) return;
  // Loudness follows the squared impact speed: 5 gives 0.25, and 10 or more gives full volume.
  const float volume = std::clamp(c.relativeVelocity.sqrMagnitude() * 0.01f, 0.0f, 1.0f);
  if (GameManager* gm = GameManager::Of(this)) gm->CreateSound(hitSound, transform()->position(), 80, 100, volume, 20);
}

void BallSpawner::OnTriggerEnter(Collider* other) {
  if (!other || !other->CompareTag("Player") || ballCount >= kMaxBalls || !ballPrefab) return;
  Transform* t = transform();
  // The second child, if there is one, marks where balls appear.
  const Vector3 at = t->childCount() > 1 ? t->GetChild(1)->position() : t->position();
  GameObject* ball = Spawn(ballPrefab.get(), at, Quaternion::identity());
  if (!ball) return;
  if (auto* rb = ball->GetComponent<Rigidbody>()) rb->AddForce(Vector3(-10, 30, (float)Random::Range(-10, 10)));
  // Counts balls handed out, not balls still existing, and a failed copy uses up none.
  ++ballCount;
}

void SpawnPuzzleBall::OnTriggerEnter(Collider* other) {
  if (!other || !other->CompareTag("Player") || !ball) return;
  // The previous ball goes first, so that only one is in play.
  if (lastBall) Destroy(lastBall.get());
  const Transform* t = ball->transform();
  lastBall = Spawn(ball.get(), t->position(), t->rotation());
}

void SpawnPuzzleBall::FixedUpdate() {
  if (!Alive(lastBall)) return;
  Transform* bt = lastBall->transform();
  if (auto* rb = lastBall->GetComponent<Rigidbody>()) rb->AddForce(Vector3(0, -kWeight, 0));
  // A ball below world height 0 has left the run; returning here keeps the destroyed ball out of
  // the key check.
  if (bt->position().y < 0) {
    Destroy(lastBall.get());
    lastBall = nullptr;
    return;
  }
  // The limit is a squared distance, so 2 means about 1.41 units.
  if (!keyCollected && key && (bt->position() - key->position()).sqrMagnitude() < kReachSqr) StartRoutine(BringKey());
}

Routine SpawnPuzzleBall::BringKey() {
  // From here on the check in FixedUpdate fails, so a later ball cannot start a second pull.
  keyCollected = true;
  Ref<Transform> bear = FindBear(gameObject()->scene());
  while (key && bear) {
    co_await EndOfFrame();
    // Either object may have been destroyed during the wait, so both are tested again before use.
    if (!key || !bear) break;
    // Each frame closes a share of the remaining gap: at 0.02 s that is 8%, so 10 units become
    // 9.2. The pull slows as the key nears and ends only when the key or the bear is gone.
    key->SetPosition(Vector3::Lerp(key->position(), bear->position(), Time::deltaTime * kKeyPull));
  }
}

}  // namespace bt
