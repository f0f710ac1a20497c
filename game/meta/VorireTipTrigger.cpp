/*
 * Hands the tip's text to the current cinematic manager when the player enters, then destroys its
 * own object.
 */
#include "game/meta/VorireTipTrigger.h"

#include "engine/core/Fields.h"
#include "engine/core/StaticReset.h"
#include "engine/physics/Physics.h"
#include "game/meta/CinematicManager.h"

namespace bt {

BT_REGISTER(VorireTipTrigger, Behaviour) { t.Field("text", &VorireTipTrigger::text); }

namespace {
[[maybe_unused]] const bool kReset = [] {
  StaticReset::Add(&VorireTipTrigger::ResetStatics);
  return true;
}();
}  // namespace

void VorireTipTrigger::ResetStatics() { activated = true; }

void VorireTipTrigger::OnTriggerEnter(Collider* other) {
  if (!other->CompareTag("Player")) return;
  // Tested before Destroy, so a trigger entered while tips are off stays and can fire later.
  if (!activated) return;
  if (CinematicManager* manager = CinematicManager::instance) manager->ShowVorireTip(text);
  Destroy(gameObject());
}

}  // namespace bt
