#pragma once
// A block the bear pushes by walking into it or hitting it; pushed close to
// its target spot it locks into place (a puzzle's answer).
#include <memory>

#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class AudioClip;
class Rigidbody;

class PushableObject : public Behaviour {
  BT_COMPONENT(PushableObject)
 public:
  int pushForce = 100;
  int hitForce = 500;
  Ref<Rigidbody> body;
  Ref<Transform> snapTarget;
  bool canSnap = true;
  std::shared_ptr<AudioClip> hitSound;

  void Start() override;
  void Update() override;
  void OnCollisionEnter(const Collision& c) override;
  void OnCollisionStay(const Collision& c) override;
  void OnTriggerEnter(Collider* other) override;

  // Squared distances: lock below, free to lock again beyond.
  static constexpr float kSnapIn = 2, kSnapOut = 3;
  // The impact sound's volume for a relative speed.
  static float ImpactVolume(float relativeSpeed);
  // Whether the block sits locked in its target.
  bool snapped() const { return snapTarget && !canSnap; }
};

}  // namespace bt
