/*
 * Hangs a weight from a fixed world point and draws the line between them. Start works out the
 * anchor once, so the weight can swing without moving it, and before each render only the weight's
 * end of the line is updated. An attack pushes the weight away from the attacker's root object.
 */
#include "game/level/Rope.h"

#include "engine/core/Fields.h"
#include "engine/physics/Physics.h"
#include "engine/render/ParticleSystem.h"

namespace bt {

BT_REGISTER(Rope, Behaviour) {
  t.Field("jointPos", &Rope::jointPos);
  t.Field("lr", &Rope::lr);
}

void Rope::Start() {
  if (!lr) lr = GetComponent<LineRenderer>();
  Vector3 anchor = transform()->position() + jointPos;
  if (lr) {
    lr->useWorldSpace = true;
    lr->SetPositionCount(2);
    lr->SetPosition(0, transform()->position());
    lr->SetPosition(1, anchor);
  }
  if (auto* joint = GetComponent<SpringJoint>()) {
    // A fixed point in the world: no connected body, anchor in world space.
    joint->connectedBody = nullptr;
    // Must be off, or the joint could work out an anchor of its own in place of the one set next.
    joint->autoConfigureConnectedAnchor = false;
    joint->connectedAnchor = anchor;
  }
}

void Rope::OnBeforeRender() {
  if (lr && lr->positionCount() >= 2) lr->SetPosition(0, transform()->position());
}

void Rope::OnTriggerEnter(Collider* other) {
  if (!other || !other->CompareTag("PlayerAttack")) return;
  auto* body = GetComponent<Rigidbody>();
  if (!body) return;
  Vector3 attacker = other->transform()->root()->position();
  body->AddForce((transform()->position() - attacker) * kHitForce);
}

}  // namespace bt
