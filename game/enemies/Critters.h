#pragma once
// Small creatures that bring the levels to life or give the bear something to
// hit: a flock of birds, a school of fish, a burrowing creature that cannot be
// killed and a training dummy. Each drives the children of its own object.
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class Animation;
class ParticleSystem;
class Renderer;
class Rigidbody;

// On the flock object (with a trigger volume); each child is one bird, with a
// legacy animation holding "bird_jump", "bird_idle" and "bird_fly" and
// renderers on its first three children. Birds face along their own x axis.
class BirdsAI : public Behaviour {
  BT_COMPONENT(BirdsAI)
 public:
  std::vector<Color> colors;    // scene-set plumage, handed out in turn
  std::vector<float> nextJumps;  // perched: next hop time; flying: flight speed
  bool flying = false;

  void Start() override;
  void Update() override;
  void OnTriggerEnter(Collider* other) override;

  // The colour index the first bird got (for tests).
  int firstColor() const { return firstColor_; }

 private:
  Routine Hop(Ref<Transform> bird);
  static float NextHopDelay();
  int firstColor_ = 0;
};

// On the school object; each child is one fish, swimming along its own z axis.
class FishAI : public Behaviour {
  BT_COMPONENT(FishAI)
 public:
  float waterHeight = 0;                // the water surface: fish never rise above it
  Ref<Renderer> waterRenderer;          // fish move only while it is on screen

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  Routine Direction();
  bool WaterVisible() const;
  RoutineHandle direction_;
};

// Travels under the ground of its area throwing up clods, follows the bear
// while the bear stands on that ground and leaps out at it when close.
// First child: the legacy animation of the leap; second child: the clods.
class UndergroundEnemy : public Behaviour {
  BT_COMPONENT(UndergroundEnemy)
 public:
  float speed = 5;
  Ref<Collider> areaCollider;  // the ground of the creature's area
  int playerCheckLayer = 0;
  bool isAttacking = false;
  float nextAttack = 0;

  // The area test is made once a frame for every creature of the scene.
  static inline bool playerChecked = false;
  static inline bool playerInArea = false;
  static inline bool lastPlayerInArea = false;

  void Start() override;
  void Update() override;
  void LateUpdate() override;

  Vector3 startPos() const { return startPos_; }
  static void ResetStatics();

 private:
  void AreaTest();
  void BackToStart();
  Ref<Animation> anim_;
  Ref<ParticleSystem> clodSpawner_;
  Ref<Rigidbody> playerBody_;
  Ref<Transform> player_;
  Vector3 startPos_;
};

// A training dummy: flashes red and is pushed away by the bear's attack.
class Dummy : public Behaviour {
  BT_COMPONENT(Dummy)
 public:
  void OnTriggerEnter(Collider* other) override;
  void ResetColor();
  bool red() const { return red_; }

 private:
  bool red_ = false;
};

}  // namespace bt
