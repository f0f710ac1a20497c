/*
 * Keeps achievement reports in two static maps and logs each accepted one. Unlocks and progress
 * are separate: reaching 100 percent does not unlock an id. A hook added to StaticReset during
 * static initialization empties both maps.
 */
#include "game/services/PlayGamesManager.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/StaticReset.h"

namespace bt {

namespace {
[[maybe_unused]] const bool kReset = [] {
  StaticReset::Add(&PlayGamesManager::ResetStatics);
  return true;
}();
}  // namespace

void PlayGamesManager::ResetStatics() {
  unlocked_.clear();
  progress_.clear();
}

void PlayGamesManager::UnlockAchievement(const std::string& id) {
  unlocked_[id] = true;
  Log::Info("Unlock achievement ", id);
}

void PlayGamesManager::SetAchievementValue(const std::string& id, int value, int max) {
  if (max <= 0) {
    Log::Warn("PlayGamesManager: achievement ", id, " has no maximum (", max, "); ignored");
    return;
  }
  value = std::clamp(value, 0, max);
  const double percent = value * 100.0 / max;
  // The cast drops the fraction, so 2 of 3 is stored as 66, and 100 appears only when value equals
  // max.
  progress_[id] = (int)percent;
  Log::Info("Set achievement ", id, " to ", percent);
}

void PlayGamesManager::ShowLeaderboard(const std::string& id) { Log::Info("Show leaderboard ", id); }

bool PlayGamesManager::IsUnlocked(const std::string& id) { return unlocked_.count(id) > 0; }

int PlayGamesManager::Progress(const std::string& id) {
  auto it = progress_.find(id);
  return it == progress_.end() ? -1 : it->second;
}

}  // namespace bt
