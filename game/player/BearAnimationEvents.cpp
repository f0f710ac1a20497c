/*
 * Turns animation clip events into footprints and sounds. A step event passes its float as the
 * sideways foot offset to PlayFootstep, which casts a short ray down, drops steps too close to the
 * last one, then plays the sound and places the print. A swim stroke only checks the stick before
 * it sounds.
 */
#include "game/player/BearAnimationEvents.h"

#include "engine/anim/AnimationAssets.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Fields.h"
#include "engine/physics/Physics.h"
#include "engine/render/MeshRenderer.h"
#include "game/controls/Joystick.h"
#include "game/player/PlayerController.h"

namespace bt {

BT_REGISTER(BearAnimationEvents, Behaviour) {
  t.Field("footstepSound", &BearAnimationEvents::footstepSound);
  t.Field("swimSound", &BearAnimationEvents::swimSound);
  t.Field("footstepPrefab", &BearAnimationEvents::footstepPrefab);
  t.Field("groundLayers", &BearAnimationEvents::groundLayers);
  t.Field("footprintLifetime", &BearAnimationEvents::footprintLifetime);
  t.Action("PlayFootstep", &BearAnimationEvents::PlayFootstepEvent);
  t.Action("PlaySwimSound", &BearAnimationEvents::PlaySwimSound);
}

void BearAnimationEvents::PlayFootstepEvent() {
  const AnimationEvent* e = CurrentAnimationEvent();
  PlayFootstep(e ? e->floatParameter : 0.0f);
}

void BearAnimationEvents::PlayFootstep(float xOffset) {
  Transform* model = transform();
  Quaternion rot = model->rotation();
  Vector3 origin = model->position() + rot * Vector3(xOffset, 0.1f, 0);
  RaycastHit hit;
  // With the model upright the ray starts 0.1 above its origin and is 0.2 long, so ground more
  // than 0.1 below the origin gets no step.
  if (!Physics::Raycast(origin, Vector3::down(), hit, 0.2f, groundLayers, QueryTriggerInteraction::Ignore)) return;
  // The distance is squared: a step 0.3 away gives 0.09 and is dropped, one 0.4 away gives 0.16
  // and counts.
  if ((hit.point - lastFootstepPos).sqrMagnitude() < 0.1f) return;
  if (hit.collider && hit.collider->CompareTag("Ice")) return;  // ice takes no prints and makes no step sound
  lastFootstepPos = hit.point;
  PlayerController::PlaySound(footstepSound, model->position(), 90, 250, 0.35f, 20);
  // The sound has already played, so a missing prefab costs only the print.
  if (!footstepPrefab) return;
  Vector3 at = hit.point + rot * Vector3(0, 0.03f, 0.12f);
  GameObject* print = Instantiate(footstepPrefab, at, Quaternion::LookRotation(hit.normal, model->forward()));
  if (!print) return;
  GameObject* ground = hit.collider ? hit.collider->gameObject() : nullptr;
  // Prints on moving things ride along with them. A platform often carries
  // its collider on the moving root and its look on a child, so any visible
  // ground that is not static counts.
  if (ground && !ground->isStatic && !ground->GetComponentsInChildren<MeshRenderer>().empty())
    print->transform()->SetParent(ground->transform(), true);
  if (footprintLifetime > 0) Destroy(print, footprintLifetime);
}

void BearAnimationEvents::PlaySwimSound() {
  // Also squared, so the stick must be pushed past about 0.32 before a stroke is heard.
  if (Joystick::input.sqrMagnitude() > 0.1f)
    PlayerController::PlaySound(swimSound, transform()->position(), 90, 120, 0.2f, 20);
}

}  // namespace bt
