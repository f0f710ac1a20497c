/*
 * Pushes a physics block away from the bear's touch or attack and locks it onto a target spot. The
 * collision and trigger handlers add force to the body fetched in Start, while Update measures the
 * distance to the target and flips canSnap, the flag snapped() reads.
 */
#include "game/level/PushableObject.h"

#include <algorithm>

#include "engine/audio/AudioClip.h"
#include "engine/core/Fields.h"
#include "engine/physics/Physics.h"
#include "game/core/GameManager.h"

namespace bt {

BT_REGISTER(PushableObject, Behaviour) {
  t.Field("pushForce", &PushableObject::pushForce);
  t.Field("hitForce", &PushableObject::hitForce);
  t.Field("snapTarget", &PushableObject::snapTarget);
  t.Field("canSnap", &PushableObject::canSnap);
  t.Field("hitSound", &PushableObject::hitSound);
}

void PushableObject::Start() { body = GetComponent<Rigidbody>(); }

// Grows with the square of the speed: 5 gives 0.25, 10 or more gives 1.
float PushableObject::ImpactVolume(float relativeSpeed) {
  return std::clamp(relativeSpeed * relativeSpeed * 0.01f, 0.0f, 1.0f);
}

void PushableObject::OnCollisionStay(const Collision& c) {
  if (!body || !c.gameObject || !c.gameObject->CompareTag("Player")) return;
  // The offset is not normalised, so the push grows with the distance between the centres;
  // Acceleration mode ignores the block's mass.
  body->AddForce((transform()->position() - c.transform->position()) * (float)pushForce, ForceMode::Acceleration);
}

void PushableObject::OnTriggerEnter(Collider* other) {
  if (!body || !other || !other->CompareTag("PlayerAttack")) return;
  Vector3 attacker = other->transform()->root()->position();
  body->AddForce((transform()->position() - attacker) * (float)hitForce, ForceMode::Acceleration);
}

void PushableObject::OnCollisionEnter(const Collision& c) {
  if (!hitSound || !GameManager::Of(this)) return;
  GameManager::Of(this)->CreateSound(hitSound, transform()->position(), 50, 60, ImpactVolume(c.relativeVelocity.magnitude()), 20);
}

void PushableObject::Update() {
  if (!snapTarget || !body) return;
  float d2 = (transform()->position() - snapTarget->position()).sqrMagnitude();
  // Locks once within about 1.41 units and re-arms past about 1.73, so a block near the edge does
  // not lock over and over.
  if (canSnap) {
    if (d2 < kSnapIn) {
      body->SetPosition(snapTarget->position());
      body->SetRotation(snapTarget->rotation());
      body->SetVelocity({});
      body->SetAngularVelocity({});
      canSnap = false;
    }
  } else if (d2 > kSnapOut) {
    canSnap = true;
  }
}

}  // namespace bt
