#pragma once
// Balls the bear plays with: any ball (BallPhysics) flies off when the bear's
// paw hits it, floats and drifts in water and knocks audibly against things;
// jump pads throw it up. A BallSpawner hands out balls to a bear that walks
// in (31 at most); a SpawnPuzzleBall trigger puts a fresh heavy ball at the
// top of a ball run, and the first ball that reaches the run's key brings the
// key to the bear.
#include <memory>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class AudioClip;
class Rigidbody;

class BallPhysics : public Behaviour {
  BT_COMPONENT(BallPhysics)
 public:
  int force = 100;
  Ref<Rigidbody> body;
  std::shared_ptr<AudioClip> hitSound;

  static constexpr float kWaterDamping = 0.4f;
  static constexpr float kBuoyancy = 1.5f;
  static constexpr float kCurrent = 0.1f;

  void Start() override;
  void OnTriggerEnter(Collider* other) override;
  void OnTriggerStay(Collider* other) override;
  void OnCollisionEnter(const Collision& c) override;
};

class BallSpawner : public Behaviour {
  BT_COMPONENT(BallSpawner)
 public:
  Ref<GameObject> ballPrefab;
  int ballCount = 0;  // balls given so far

  static constexpr int kMaxBalls = 31;
  void OnTriggerEnter(Collider* other) override;
};

class SpawnPuzzleBall : public Behaviour {
  BT_COMPONENT(SpawnPuzzleBall)
 public:
  Ref<GameObject> ball;      // template (usually inactive) at the run's start
  Ref<GameObject> lastBall;  // the ball in play
  Ref<Transform> key;        // the key to be won
  bool keyCollected = false;

  static constexpr float kWeight = 100;
  static constexpr float kReachSqr = 2;
  static constexpr float kKeyPull = 4;

  void OnTriggerEnter(Collider* other) override;
  void FixedUpdate() override;

 private:
  Routine BringKey();
};

}  // namespace bt
