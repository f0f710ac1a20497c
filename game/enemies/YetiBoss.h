#pragma once
// The Yeti, Snow Valley's boss: it stands in the middle of its sunken arena
// behind a barrier of ice and attacks in a fixed rotation: a snowball thrown
// at the bear, or one or two waves of snow sent across the floor. After a
// number of attacks it tires: the barrier sinks and narrows, and for seven
// seconds at a time the bear's attack can hurt it. Three hits beat it.
//
// Scene content: the object "Yeti Boss" with a kinematic rigid body; first
// child the model (animator: "activated", "attack", "dead"; a "hand_r"
// somewhere below it, where the snowball is held; its first child carries
// the shared material of the hit flash); second child the volume that hurts
// the bear once the fight has started (a box, off until then); children
// "Enable Trigger" (the bear's arrival starts the introduction) and "Focus
// Point" (where the camera is put when the fight starts, then the point it
// looks at, kept midway between the bear and the yeti). Scene objects
// "Yeti Protection" (the barrier: a capsule collider, its look below it),
// "Boss Entrance Collider" (a box that shuts the arena while the fight runs)
// and "Bee Queen Cinematic" (shown for a moment after the yeti's death). The
// attacks use fixed world places round the arena's middle, x 50, z -75.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "game/enemies/Boss.h"

namespace bt {

class AudioClip;
class CapsuleCollider;
class Collider;

class YetiBoss : public Boss {
  BT_COMPONENT(YetiBoss)
 public:
  YetiBoss();

  // 0 tired (or between attacks at the start), 1 snowball, 2 single wave, 3 double wave.
  uint8_t currentAttack = 0;
  bool invincible = true;             // false only while tired
  Ref<GameObject> groundAttackPrefab; // scene-set: one floor wave
  Ref<Transform> snowBallTarget;      // scene-set: the snowball it holds and throws
  std::vector<uint8_t> attackSequence{2, 1, 3, 2, 1, 2, 3, 1, 3, 2, 1, 3};
  uint8_t sequenceIndex = 0;          // next entry of attackSequence
  uint8_t nextStun = 5;               // attacks left before it tires
  Ref<CapsuleCollider> yetiProtection;  // the capsule of "Yeti Protection"
  Ref<GameObject> beeCinematic;         // "Bee Queen Cinematic", hidden until the yeti dies
  RoutineHandle lastRoutine{};          // the running attack cycle, so that a hit can stop it
  std::shared_ptr<AudioClip> roarSound;   // scene-set: the introduction's roar
  std::shared_ptr<AudioClip> throwSound;  // scene-set: a snowball leaves its hand
  std::shared_ptr<AudioClip> waveSound;   // scene-set: a wave sets off
  std::shared_ptr<AudioClip> hurtSound;   // scene-set: the bear's hit landing
  std::shared_ptr<AudioClip> deathSound;  // scene-set: its last groan

  // The arena's middle and the places and speeds of the attacks.
  static constexpr float kArenaX = 50, kArenaZ = -75;
  static constexpr float kGuardHeight = -3, kTiredHeight = -7;  // the barrier's centre
  static constexpr float kGuardRadius = 8.5f, kTiredRadius = 2;
  static constexpr float kWindUp = 2, kAfterAttack = 1, kTiredSeconds = 7;
  static constexpr float kSnowballSpeed = 40, kSnowballSeconds = 2;
  static constexpr float kWaveSpeed = 15, kSingleWaveSeconds = 2, kDoubleWaveSeconds = 2.5f;
  static constexpr float kKnockbackReach = 6;

  void Start() override;
  void Update() override;
  void OnTriggerEnter(Collider* other) override;

  // Shakes the camera (amplitude 1, 1 s); run by name during the introduction.
  void ShakeScreen();

  Routine NextAttack();
  Routine Attack1();
  Routine Attack2();
  Routine Attack3();

  // The waves in flight (for the tests and the pause).
  const std::vector<Ref<GameObject>>& waves() const { return waves_; }

 protected:
  void OnFightStart() override;
  bool Vulnerable() const override { return activated && !invincible; }
  void OnHit() override;
  void OnDefeat() override;
  void OnPause() override;
  void OnResume() override;
  void OnDeath() override;

 private:
  void Introduction();
  void SetEntrance(bool closed);
  void SetAnimInt(const char* name, int v);
  void AnimTrigger(const char* name);
  // The barrier's look follows its capsule.
  void ShapeBarrier(float radius);
  Transform* Model() const;
  Routine MoveWave(Ref<GameObject> wave, Vector3 velocity, float seconds);

  Ref<Transform> hand_;
  Ref<Transform> focusPoint_;
  Vector3 modelScale_{1, 1, 1};
  std::vector<Ref<GameObject>> waves_;
  std::vector<Ref<Collider>> heldColliders_;  // switched off while the model is hidden
};

}  // namespace bt
