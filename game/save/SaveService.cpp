/*
 * Forwards each call to the static members of SaveManager and holds no slot or flag itself, so
 * both always show the same state.
 */
#include "game/save/SaveService.h"

#include "game/save/SaveManager.h"

namespace bt {

SaveGame& SaveService::Current() { return SaveManager::GetCurrentSave(); }
bool SaveService::Store() { return SaveManager::SaveFileToDisk(); }
int SaveService::slot() const { return SaveManager::currentGame; }
bool SaveService::speedrun() const { return SaveManager::speedrunSave; }
void SaveService::SetSpeedrun(bool on) { SaveManager::speedrunSave = on; }

}  // namespace bt
