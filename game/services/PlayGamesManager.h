#pragma once
// The game's side of the online game service: achievements and leaderboards.
// On the desktop the achievements are kept by AchievementService (a file
// beside the settings) and the leaderboards are the best times of this
// machine's slots, with an optional community server; every report also
// writes its log line.
#include <string>

namespace bt {

class PlayGamesManager {
 public:
  static void UnlockAchievement(const std::string& id);
  // Progress of an incremental achievement; the value is clamped to 0..max.
  static void SetAchievementValue(const std::string& id, int value, int max);
  static void ShowLeaderboard(const std::string& id);
  static void ShowAchievements();
  // Sends a time in milliseconds to the community leaderboard server, only
  // when the player has set one and a player name; nothing is sent otherwise.
  static void PostToLeaderboard(const std::string& id, int score);
  // The community server ("host" or "host:port"): --services-host, else the
  // stored "servicesHost"; empty when none is set or it is not a host name.
  static std::string ServicesHost();
  // The player's name on that server: --player-name, else the stored
  // "playerName"; empty when none is set or it is not a usable name.
  static std::string PlayerName();

  // What has been earned: unlocked ids, and progress in percent (-1 when
  // never set).
  static bool IsUnlocked(const std::string& id);
  static int Progress(const std::string& id);
};

}  // namespace bt
