#pragma once
// The Guardian, Desert Beemothep's boss: a tall sandstone statue with a
// hammer that sleeps under its tomb until the bear walks into the arena. It
// walks at the bear, swings when the bear is close, and every few seconds
// (a fixed rotation of waits) slams its hammer to send a ring of force
// across the floor that the bear must jump. The bear's paw does nothing to
// stone: only what is tagged "GuardianBlock" (the arena's rams and falling
// blocks) hurts it. Each hit stuns it for three seconds, after which it
// calls up three minions. Three hits beat it: the bridge out of the arena
// appears and it leaves the key of bear 16.
//
// Scene content: the object "Guardian Boss" with a rigid body (no gravity,
// rotation frozen: it presses itself down), a capsule collider (its solid
// body) and this behaviour; first child the model (animator: "activated",
// "attack", "hit"; its first child carries the shared material of the hit
// flash); second child what shows only once it wakes; children "Enable
// Trigger" (the bear's arrival), "Focus Point" (what the camera looks at
// during the fight) and "Swing Trigger" (tagged "Damage": the hammer's sweep,
// live only as the swing's blow passes). Scene objects "Tomb" (removed as it rises) and "Boss
// Spawn Particles" (played as it rises and where it falls).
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
class Rigidbody;

class GuardianBoss : public Boss {
  BT_COMPONENT(GuardianBoss)
 public:
  GuardianBoss();

  float speed = 3.5f;     // walking speed; 4 after the first and third hit, 4.5 after the second
  float rotSpeed = 1.5f;  // turning limit, degrees per frame
  Ref<GameObject> groundAttackPrefab;  // scene-set: the shock wave (a ShockWave, its sphere trigger tagged "Damage")
  float nextGroundAttack = 0;          // game time at which the next slam may begin
  Ref<GameObject> groundAttack;        // the live shock wave
  std::shared_ptr<AudioClip> hammerSound;    // scene-set: the slam
  std::shared_ptr<AudioClip> footstepSound;  // scene-set: a heavy step
  std::shared_ptr<AudioClip> hurtSound;      // scene-set: a block strikes it
  float nextNearAttack = 0;  // game time after which a swing may begin
  bool hitAnim = false;      // stunned by a block: nothing hurts it and it stands still
  int currentAttack = 0;     // 0 none, 1 ground slam, 2 near swing
  Ref<GameObject> minionPrefab;  // scene-set: carries Enemy
  Ref<GameObject> bridge;        // scene-set: hidden until the guardian falls
  Vector3 startPos;
  // Seconds from the end of one attack to the next slam, used in turn.
  std::vector<uint8_t> attackSequence{5, 3, 5, 4, 2, 5, 3, 4, 6, 1, 4, 5};
  uint8_t sequenceIndex = 0;

  // The near swing starts inside this squared distance; the bear is thrown
  // back inside the smaller one.
  static constexpr float kNearAttackSqr = 200, kKnockbackSqr = 40;
  static constexpr float kNearAttackSeconds = 2.5f, kNearAttackRest = 1;
  // Within the swing, when its blow passes (the child "Swing Trigger" hurts then).
  static constexpr float kSwingBlowAt = 1.2f, kSwingBlowSeconds = 0.45f;
  static constexpr float kSlamWindUp = 3, kSlamRecover = 1, kHitSeconds = 3;
  // The shock wave starts this far in front of the guardian and lives this
  // long; its prefab's ShockWave gives its radius, growth, the rim that hurts
  // and how far above it a jumping bear is safe.
  static constexpr float kWaveAhead = 15, kWaveSeconds = 5;
  static constexpr int kMinionRange = 400, kMinionSpeed = 8;
  static constexpr uint8_t kKeyID = 16;
  // The three minions appear here round it, on the world's axes.
  static inline const Vector3 kMinionOffsets[3] = {{5, 0, 0}, {-2.5f, 0, 4.5f}, {-2.5f, 0, -4.5f}};

  void Start() override;
  void Update() override;
  void OnTriggerEnter(Collider* other) override;

  // Sets "activated" on the animator (the statue stirs, two seconds into the introduction).
  void WakeUpAnim();
  // One minion at the guardian's position + `offset`, awake across the arena.
  GameObject* SpawnMinion(const Vector3& offset);

  Routine HitAnim();
  Routine NearAttack();
  Routine GroundAttack();
  void GroundAttackCollider();
  Routine FootstepSound();

  // The shock wave's present radius (0 without one), for tests and tools.
  float waveRadius() const;
  Rigidbody* body() const { return body_.get(); }

 protected:
  void OnFightStart() override;
  bool Vulnerable() const override { return activated && !hitAnim; }
  void OnHit() override;
  void OnPause() override;
  void OnResume() override;
  void OnDeath() override;

 private:
  void Introduction();
  void SetAnimInt(const char* name, int v);
  void SetCapsule(bool on);
  void SetSwing(bool on);
  void ShowParts(bool on);
  void EndWave();
  float NextWait() const;

  Ref<Rigidbody> body_;
  Ref<CapsuleCollider> capsule_;
  Ref<Transform> target_;
  Ref<Transform> focusPoint_;
  Ref<Collider> swing_;
  std::vector<Ref<GameObject>> minions_;  // called up by the hits; they fall with it
};

}  // namespace bt
