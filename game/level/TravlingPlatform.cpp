/*
 * Plays the platform's clip when the player enters its trigger at the starting place, and rewinds
 * it on request. Start records that place, replacing any value set in the scene.
 */
#include "game/level/TravlingPlatform.h"

#include "engine/anim/Animation.h"
#include "engine/core/Fields.h"
#include "engine/physics/Physics.h"

namespace bt {

BT_REGISTER(TravlingPlatform, Behaviour) {
  t.Field("startPos", &TravlingPlatform::startPos);
  t.Action("ResetTravling", &TravlingPlatform::ResetTravling);
}

void TravlingPlatform::Start() { startPos = transform()->position(); }

// The limit is a squared distance, so about 0.32 units off still counts as the start.
bool TravlingPlatform::atStart() const { return (transform()->position() - startPos).sqrMagnitude() < 0.1f; }

void TravlingPlatform::OnTriggerEnter(Collider* other) {
  if (!other || !other->CompareTag("Player") || !atStart()) return;
  if (auto* anim = GetComponent<Animation>()) anim->Play();
}

void TravlingPlatform::ResetTravling() { StartRoutine(RestartAnim()); }

Routine TravlingPlatform::RestartAnim() {
  // Stopping rewinds; playing shows the first pose; stopping again holds it.
  Ref<Animation> anim = GetComponent<Animation>();
  if (!anim) co_return;
  anim->Stop();
  co_await EndOfFrame();
  // Checked again after each wait, since the component may be destroyed between frames.
  if (!anim) co_return;
  anim->Play();
  co_await EndOfFrame();
  if (!anim) co_return;
  anim->Stop();
}

}  // namespace bt
