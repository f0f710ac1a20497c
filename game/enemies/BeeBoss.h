#pragma once
// The bee queen, the first phase of the hive finale: a fight of endurance.
// The bear stands on a field of platforms over lava that rises all the time
// while the queen dives onto the platform nearest the bear and breaks it, or
// flies out to the circle round the field and charges across it along a
// marked line. Her order is platform, platform, charge, over and over; from
// the 15th attack on the charges come in pairs, and from the 10th every dive
// also sends out a shock wave. After 25 attacks the phase is over and the
// finale moves on. She frames the camera herself; the bear cannot hurt her.
//
// Scene content: the object "Bee Queen" with a kinematic rigid body and a
// capsule trigger (her body, on during the fight except while she flies out
// for a charge); first child the model (animator: "active" bool, "attack"
// int), second child what shows only in the fight; children "Enable Trigger"
// (the bear's arrival) and "Cinematic" (the introduction's set piece, gone
// when the fight starts); the scene object "Level/Boss 1/Begining" (gone
// too). The field is centred on (250, 0, 0); each child of `arena` is one
// platform and the arena needs one for each of the 17 dives.
#include <cstdint>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "game/enemies/Boss.h"

namespace bt {

class Rigidbody;
class CapsuleCollider;
class Collider;

class BeeBoss : public Boss {
  BT_COMPONENT(BeeBoss)
 public:
  float rotSpeed = 1.5f;  // degrees a frame
  Ref<Rigidbody> body;
  Ref<Transform> target;  // the bear
  // Scene-set.
  Ref<Transform> arena;              // parent of the platforms
  Ref<Transform> lava;               // rises during the fight
  Ref<GameObject> destroyPlatform;   // left where a platform breaks
  Ref<GameObject> groundAttackPrefab;  // the shock wave (a ShockWave)
  Ref<GameObject> targetAnimation;   // the marker on the platform about to be hit
  Ref<Transform> focusPoint;         // what the camera looks at
  Ref<Transform> chargeLine;         // a flat strip along a charge's path
  Ref<GameObject> spawnParticles;    // played when the fight starts
  Ref<GameObject> groundAttack;      // the live shock wave
  int attackCount = 0;
  bool cameraOnBoss = true;

  static constexpr Vector3 kCenter{250, 0, 0};
  static constexpr int kAttacks = 25;
  static constexpr float kCutOff = 50000;       // squared distance beyond which a platform never counts
  static constexpr float kLavaSpeed = 0.2f;
  static constexpr float kKnockReach2 = 25;     // squared
  static constexpr float kCircle = 55;          // the charges start on this circle round the centre
  static constexpr float kChargePast = 25;      // how far past the bear a charge goes
  static constexpr float kWaveLife = 2;

  void Start() override;
  void Update() override;
  void OnTriggerEnter(Collider* other) override;

  // The arena's platform nearest the bear (lower child first on a tie; none
  // beyond the cut-off; child 0 when none counts); null without platforms.
  Transform* FindNearestPlatform() const;
  // Phase 1 is won: the finale's set piece follows and the queen goes.
  void DeathCinematic() override;

  Routine Move(Vector3 to, float duration, bool pow);
  Routine NextAttack();
  Routine DestroyPlatformAttack();
  Routine ChargeAttack();
  void GroundAttackCollider();

  bool bodyEnabled() const;
  // Which attack `count` is (0 platform, 1 charge, 2 double charge).
  static int AttackKind(int count);

 protected:
  void OnFightStart() override;
  bool Vulnerable() const override { return false; }
  void OnPause() override;
  void OnResume() override;

 private:
  void Introduction();
  void SetBodyEnabled(bool on);
  void SetPos(const Vector3& p);
  void SetAnimBool(const char* name, bool v);
  void SetChild(int index, bool shown);
  void FrameCamera();
  Ref<CapsuleCollider> capsule_;
  bool cycleRunning_ = false;
  int guardianHits_ = 0;
};

}  // namespace bt
