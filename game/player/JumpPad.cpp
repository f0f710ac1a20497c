/*
 * Throws what enters it upward: the bear through its controller, vehicles and balls through the
 * Rigidbody on their root object. Tags are tested before the ball component, and only the first
 * match acts.
 */
#include "game/player/JumpPad.h"

#include "engine/audio/AudioClip.h"
#include "engine/core/Fields.h"
#include "engine/physics/Physics.h"
#include "game/level/Balls.h"
#include "game/player/PlayerController.h"

namespace bt {

BT_REGISTER(JumpPad, Behaviour) {
  t.Field("jumpForce", &JumpPad::jumpForce);
  t.Field("sound", &JumpPad::sound);
}

namespace {
// Looks on the topmost object only; a body lower in the hierarchy gives null, and the callers then
// push nothing.
Rigidbody* RootBody(Collider* c) {
  Transform* root = c->transform()->root();
  return root ? root->gameObject()->GetComponent<Rigidbody>() : nullptr;
}
}  // namespace

void JumpPad::OnTriggerEnter(Collider* other) {
  if (!other) return;
  if (other->CompareTag("Player")) {
    PlayerController* player = other->GetComponentInParent<PlayerController>();
    if (!player) player = PlayerController::Of(this);
    if (!player) return;
    player->JumpPad(jumpForce);
    PlayerController::PlaySound(sound, transform()->position(), 90, 110, 1, 40);
  } else if (other->CompareTag("Vehicle")) {
    Rigidbody* rb = RootBody(other);
    if (!rb) return;
    // VelocityChange ignores mass and adds to the present speed: falling at 4 with a jumpForce of
    // 10, the vehicle leaves rising at 6.
    rb->AddForce(Vector3(0, jumpForce, 0), ForceMode::VelocityChange);
    // Nose up.
    rb->AddRelativeTorque(Vector3(-5, 0, 0), ForceMode::VelocityChange);
    PlayerController::PlaySound(sound, transform()->position(), 90, 110, 1, 40);
  } else if (other->gameObject()->GetComponentInParent<BallPhysics>()) {
    if (Rigidbody* rb = RootBody(other)) rb->AddForce(Vector3(0, jumpForce, 0), ForceMode::VelocityChange);
  }
}

}  // namespace bt
