#include "game/meta/VorireTipTrigger.h"

#include "engine/core/Fields.h"
#include "engine/physics/Physics.h"
#include "game/meta/CinematicManager.h"
#include "game/services/SettingsService.h"

namespace bt {

BT_REGISTER(VorireTipTrigger, Behaviour) { t.Field("text", &VorireTipTrigger::text); }

void VorireTipTrigger::OnTriggerEnter(Collider* other) {
  if (!other->CompareTag("Player")) return;
  if (!Engine::Get<SettingsService>().companionTips) return;
  if (CinematicManager* manager = CinematicManager::instance) manager->ShowVorireTip(text);
  Destroy(gameObject());
}

}  // namespace bt
