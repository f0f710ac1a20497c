#pragma once
// The one behaviour behind every common foe and every boss minion. It sleeps
// until the bear comes within range, then turns towards it and walks, hops,
// flies, throws or swims at it. It never hurts the bear itself: the bear's
// contact handling reads the enemy's child volumes "Attack Trigger" (hurts
// the bear) and "Death Trigger" (a stomp kills the enemy), and calls
// HitByPlayer by name.
#include <cstdint>
#include <memory>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class Animator;
class AudioClip;
class CapsuleCollider;
class Rigidbody;

class Enemy : public Behaviour {
  BT_COMPONENT(Enemy)
 public:
  enum class MovementType : int { Walk = 0, Jump = 1, Fly = 2, Throw = 3, Swim = 4 };

  // Scene-set.
  MovementType movementType = MovementType::Walk;
  uint8_t speed = 8;     // units per second
  uint8_t jump = 10;     // Jump: hop speed; Throw: seconds between throws; also widens the height window
  uint8_t gravity = 25;  // 0 also holds a sleeping enemy still
  Ref<GameObject> projectile;  // what a Throw enemy throws
  float groundCheckDistance = 0.5f;
  int groundCheckLayers = 0;
  float range = 20;  // wake-up distance; held squared once started
  std::shared_ptr<AudioClip> attackSound;
  float attackVolume = 0.6f;
  std::shared_ptr<AudioClip> deathSound;
  float deathVolume = 0.6f;
  Ref<GameObject> deathFX;
  std::shared_ptr<AudioClip> explosionSound;
  float deathAnimationTime = 1;

  void Start() override;
  void Update() override;
  void OnTriggerEnter(Collider* other) override;

  // Kills the enemy; a second call does nothing.
  void HitByPlayer();
  // Wake-up distance `newRange`, stay-awake distance `newRange` + 5.
  void SetRange(float newRange);
  void SetTarget(Transform* newTarget);
  // Back to the start position; the state follows on the next frame.
  void ResetPos();
  // true: the capsule grips (static friction 1, maximum); false: it slides.
  void SetFricition(bool friction);
  void GroundCheck();
  // Removes the dead enemy with its effect and sound.
  void Dispawn();
  Routine AttackSound();
  Routine ThrowProjectile();

  // Run-time state, for tests and tools.
  bool dead() const { return dead_; }
  bool lastActive() const { return lastActive_; }
  bool isGrounded() const { return isGrounded_; }
  float yVelocity() const { return yVelocity_; }
  float activeRange() const { return activeRange_; }
  Transform* target() const { return target_.get(); }
  Vector3 startPos() const { return startPos_; }
  const Bounds& waterBounds() const { return waterBounds_; }
  bool hasWater() const { return hasWater_; }
  // Whether every piece the enemy needs was found; an incomplete enemy sleeps.
  bool ready() const { return ready_; }

 private:
  void Sleep();
  void SetAnimBool(const char* name, bool v);

  Ref<Transform> target_;
  Vector3 startPos_;
  Ref<Rigidbody> body_;
  Ref<Animator> anim_;
  Ref<CapsuleCollider> capsule_;
  std::shared_ptr<class PhysicMaterial> grip_, slide_;
  float yVelocity_ = 0;
  float activeRange_ = 625;
  bool isGrounded_ = false;
  bool lastActive_ = false;
  bool dead_ = false;
  bool ready_ = false;
  bool rangeSquared_ = false;  // SetRange already stored the squares
  Bounds waterBounds_;
  bool hasWater_ = false;
  RoutineHandle attackSoundRoutine_;
};

}  // namespace bt
