#include "game/meta/VorireTipTrigger.h"

#include "engine/core/Fields.h"
#include "engine/core/StaticReset.h"
#include "engine/io/Settings.h"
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
  // The option writes the stored value and the flag together; a stored
  // choice also holds before any options panel has run this session.
  if (Settings::HasKey("vorireTips")) activated = Settings::GetInt("vorireTips", 1) != 0;
  if (!activated) return;
  if (CinematicManager* manager = CinematicManager::instance) manager->ShowVorireTip(text);
  Destroy(gameObject());
}

}  // namespace bt
