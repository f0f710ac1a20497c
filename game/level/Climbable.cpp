#include "game/level/Climbable.h"

#include "engine/core/Fields.h"
#include "engine/physics/Physics.h"
#include "game/player/PlayerController.h"

namespace bt {

BT_REGISTER(Climbable, Behaviour) {
  t.Action("ExitClimb", &Climbable::ExitClimb);
  t.Action("EnableCollider", &Climbable::EnableCollider);
}

void Climbable::OnTriggerStay(Collider* other) {
  if (playerIn || !other || !other->CompareTag("Player")) return;
  auto* p = other->GetComponentInParent<PlayerController>();
  Rigidbody* body = other->attachedRigidbody();
  if (!p || !body || body->velocity().y >= kMaxRiseSpeed) return;
  // Only a walking or falling bear sticks: one swimming, driving, hanging
  // from a ledge or already on another wall stays as it is.
  if (p->playerState != PlayerController::PlayerState::Normal || p->inVehicle || p->grabLedge) return;
  playerIn = true;
  p->EnterClimb(this);
}

void Climbable::OnTriggerExit(Collider* other) {
  if (!playerIn || !other || !other->CompareTag("Player")) return;
  playerIn = false;
  if (auto* p = other->GetComponentInParent<PlayerController>()) p->ExitClimb();
}

void Climbable::ExitClimb() {
  playerIn = false;
  CancelInvoke("EnableCollider");
  if (auto* c = GetComponent<Collider>()) c->SetEnabled(false);
  Invoke("EnableCollider", kRestSeconds);
}

void Climbable::EnableCollider() {
  if (auto* c = GetComponent<Collider>()) c->SetEnabled(true);
}

}  // namespace bt
