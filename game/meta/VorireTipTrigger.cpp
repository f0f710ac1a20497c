/*
 * Checks the save at Start to see whether a coin door tip still applies, then spends the tip on
 * the bear's first entry with tips on.
 */
#include "game/meta/VorireTipTrigger.h"

#include "engine/core/Fields.h"
#include "engine/physics/Physics.h"
#include "game/core/GameManager.h"
#include "game/meta/CinematicManager.h"
#include "game/save/SaveData.h"
#include "game/save/SaveService.h"
#include "game/services/SettingsService.h"

namespace bt {

BT_REGISTER(VorireTipTrigger, Behaviour) {
  t.Field("text", &VorireTipTrigger::text);
  t.Field("whileCoinDoorShut", &VorireTipTrigger::whileCoinDoorShut);
}

void VorireTipTrigger::Start() {
  if (!whileCoinDoorShut) return;
  const SaveGame& game = Engine::Get<SaveService>().Current();
  const uint8_t level = GameManager::GetLevelSuffix();
  // Levels count from 1, doors from 0: level 3 reads coinDoors[2]. Level 0, or one past the list,
  // keeps the trigger.
  if (level != 0 && level <= game.coinDoors.size() && game.coinDoors[level - 1]) Destroy(gameObject());
}

void VorireTipTrigger::OnTriggerEnter(Collider* other) {
  if (!other->CompareTag("Player")) return;
  // Returns before Destroy, so the tip can still show once tips are back on.
  if (!Engine::Get<SettingsService>().companionTips) return;
  if (CinematicManager* manager = CinematicManager::Of(this)) manager->ShowVorireTip(text);
  Destroy(gameObject());
}

}  // namespace bt
