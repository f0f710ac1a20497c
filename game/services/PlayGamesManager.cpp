/*
 * Sends achievements to the AchievementService and scores to a leaderboard server over HTTP; the
 * two Show calls only write a log line. The server's host and the player's name come from the
 * launch options, else from the stored settings. ServicesHost and PlayerName return an empty
 * string for a value that is unset or unfit, and PostToLeaderboard then sends nothing.
 */
#include "game/services/PlayGamesManager.h"

#include <algorithm>

#include "engine/core/Services.h"
#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/io/Settings.h"
#include "engine/io/Web.h"
#include <nlohmann/json.hpp>
#include "game/services/AchievementService.h"

namespace bt {

void PlayGamesManager::UnlockAchievement(const std::string& id) {
  Engine::Get<AchievementService>().Unlock(id);
  Log::Info("Unlock achievement ", id);
}

void PlayGamesManager::SetAchievementValue(const std::string& id, int value, int max) {
  // A refusal returns here, before `max` serves as a bound and a divisor below.
  if (!Engine::Get<AchievementService>().SetProgress(id, value, max)) {
    Log::Warn("PlayGamesManager: achievement ", id, " has no maximum (", max, "); ignored");
    return;
  }
  // The clamp affects only the logged percentage, as SetProgress already had the raw value. 12 of
  // 10 logs 100, and 3 of 8 logs 37.5.
  value = std::clamp(value, 0, max);
  Log::Info("Set achievement ", id, " to ", value * 100.0 / max);
}

void PlayGamesManager::ShowLeaderboard(const std::string& id) { Log::Info("Show leaderboard ", id); }

void PlayGamesManager::ShowAchievements() { Log::Info("Show achievements"); }

std::string PlayGamesManager::ServicesHost() {
  std::string host = App::Options().servicesHost;
  if (host.empty()) host = Settings::GetString("servicesHost");
  if (host.empty()) return {};
  // The host is pasted into a URL later, so anything but a plain host name is dropped.
  if (!Web::IsHostName(host)) {
    Log::Once(LogLevel::Warning, "services-host", Cat("leaderboards: '", host.substr(0, 80), "' is not a host name"));
    return {};
  }
  return host;
}

std::string PlayGamesManager::PlayerName() {
  std::string name = App::Options().playerName;
  if (name.empty()) name = Settings::GetString("playerName");
  // The server refuses the rest; a name it would refuse is not sent.
  if (name.empty() || name.size() > 96) return {};
  // Reads bytes as unsigned, so those of accented letters in UTF-8 (0x80 and up) are not negative
  // and do not count as control characters.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F) return {};
  return name;
}

void PlayGamesManager::PostToLeaderboard(const std::string& id, int score) {
  const std::string host = ServicesHost(), name = PlayerName();
  // Leaves without a log line, so a game with no server set up stays quiet.
  if (host.empty() || name.empty() || score <= 0) return;
  const std::string body = nlohmann::json{{"player", name}, {"time_ms", score}}.dump();
  WebOptions limits;
  limits.totalTimeout = 8;
  limits.maxBytes = 4096;
  // The callback keeps its own copy of `id`, since the caller's string may be gone when the reply
  // comes.
  Web::Post("http://" + host + "/v1/boards/" + id + "/scores", body, "application/json", [id](const WebResponse& r) {
    if (r.ok) Log::Info("Posted to leaderboard ", id);
    else Log::Warn("leaderboards: could not post to ", id, ": ", r.error);
  }, limits);
}

bool PlayGamesManager::IsUnlocked(const std::string& id) { return Engine::Get<AchievementService>().Get(id).unlocked; }

int PlayGamesManager::Progress(const std::string& id) { return Engine::Get<AchievementService>().Get(id).percent; }

}  // namespace bt
