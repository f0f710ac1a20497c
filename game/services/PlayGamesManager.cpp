#include "game/services/PlayGamesManager.h"

#include <algorithm>

#include "engine/core/Services.h"
#include "engine/core/Log.h"
#include "game/services/AchievementService.h"

namespace bt {

void PlayGamesManager::UnlockAchievement(const std::string& id) {
  Engine::Get<AchievementService>().Unlock(id);
  Log::Info("Unlock achievement ", id);
}

void PlayGamesManager::SetAchievementValue(const std::string& id, int value, int max) {
  if (!Engine::Get<AchievementService>().SetProgress(id, value, max)) {
    Log::Warn("PlayGamesManager: achievement ", id, " has no maximum (", max, "); ignored");
    return;
  }
  value = std::clamp(value, 0, max);
  Log::Info("Set achievement ", id, " to ", value * 100.0 / max);
}

void PlayGamesManager::ShowLeaderboard(const std::string& id) { Log::Info("Show leaderboard ", id); }

void PlayGamesManager::ShowAchievements() { Log::Info("Show achievements"); }

void PlayGamesManager::PostToLeaderboard(const std::string& id, int score) {}

bool PlayGamesManager::IsUnlocked(const std::string& id) { return Engine::Get<AchievementService>().Get(id).unlocked; }

int PlayGamesManager::Progress(const std::string& id) { return Engine::Get<AchievementService>().Get(id).percent; }

}  // namespace bt
