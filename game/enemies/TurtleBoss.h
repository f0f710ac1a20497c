#pragma once
// The Turtle Golem, level 1's boss: a giant stone turtle that spins in its
// shell and charges across its walled arena. A wall hit turns it towards the
// bear (or the arena centre when a wall is close); after enough wall hits it
// is stunned, rocks rain around the bear, and for a few seconds the bear's
// attack can hurt it. Three hits beat it.
//
// Scene content: the object "Turtle Boss" with a rigid body, a solid
// collider, a child trigger "Enable Trigger" where the bear's arrival starts
// the introduction; first child the model (animator: "stun", "wakeUp",
// "dead"; its first child carries the shared material of the hit flash);
// second child the volume that hurts the bear while the turtle rolls. The
// scene object "Boss Anim" carries the camera flight of the introduction.
// Arena walls lie on the "Default" layer; the turtle never touches its floor.
#include <cstdint>
#include <memory>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "game/enemies/Boss.h"

namespace bt {

class AudioClip;
class Rigidbody;

class TurtleBoss : public Boss {
  BT_COMPONENT(TurtleBoss)
 public:
  bool invulnerable = true;  // false only while stunned
  float speed = 15;          // charging speed; +5 after each hit
  Vector2 direction{-1, 0};  // charging heading (x, z), unit length
  uint8_t bounces = 0;       // wall hits since the last stun
  Ref<Transform> fallingRocksHolder;  // scene-set: the arena centre, parent of the rocks
  uint8_t fallingRockRadius = 15;
  Ref<GameObject> fallingRock;        // scene-set: one falling rock
  bool stun = true;          // stunned, or not rolling yet
  uint8_t stunTime = 10;     // seconds a stun lasts; -2 after each hit
  Ref<GameObject> deadBody;  // scene-set: the remains shown at death
  std::shared_ptr<AudioClip> hitSound;    // scene-set: the wall hit
  std::shared_ptr<AudioClip> chargeSound; // scene-set: a charge begins
  std::shared_ptr<AudioClip> stunSound;   // scene-set: the stunned daze
  std::shared_ptr<AudioClip> hurtSound;   // scene-set: the bear's hit landing
  std::shared_ptr<AudioClip> deathSound;  // scene-set: its last groan

  // The shell spins in place of the whole object: a spinning solid body would
  // scrape along a wall as a string of new contacts, each counted as a hit.
  static constexpr float kSpinDegreesPerSecond = 600;

  void Start() override;
  void Update() override;
  void FixedUpdate() override;
  void OnTriggerEnter(Collider* other) override;
  void OnCollisionEnter(const Collision& c) override;

  void BounceOnBoss();
  void SelectDirection();

  Routine StartCinematicRoutine();
  Routine StartStun();
  Routine EndStun();
  Routine FallingRocks();

  // The number of wall hits that stuns the turtle at its present health.
  int StunThreshold() const { return health >= 3 ? 1 : health == 2 ? 3 : 5; }
  Vector3 ArenaCentre() const;
  Rigidbody* body() const { return body_.get(); }
  bool introPlaying() const { return introPlaying_; }

 protected:
  void OnFightStart() override;
  void OnStun() override;
  // Only while stunned.
  bool Vulnerable() const override { return !invulnerable; }
  void OnHit() override;
  void OnDefeat() override;
  void OnPause() override;
  void OnResume() override;
  void OnDeath() override;
  Vector3 KeyPosition() const override { return ArenaCentre() + Vector3(0, 1, 0); }

 private:
  void SetRollingVolume(bool on);
  void SetAnimBool(const char* name, bool v);
  void AnimTrigger(const char* name);

  Ref<Rigidbody> body_;
  Ref<Transform> player_;
  RoutineHandle startStun_, endStun_, fallingRocks_;
  bool introPlaying_ = false;  // the scripted drop-in shot
};

}  // namespace bt
