#pragma once
// The game's side of the online game service: achievements and leaderboards.
// This build has no service behind it, so every report becomes a log line
// and the achievements are kept here for the rest of the run (tests and the
// report read them). Sign-in and cloud saves come with the title menu's
// service buttons.
#include <map>
#include <string>

namespace bt {

class PlayGamesManager {
 public:
  static void UnlockAchievement(const std::string& id);
  // Progress of an incremental achievement; the value is clamped to 0..max.
  static void SetAchievementValue(const std::string& id, int value, int max);
  static void ShowLeaderboard(const std::string& id);
  static void PostToLeaderboard(const std::string& id, int score) {}

  // What was reported during this run: unlocked ids, and progress in percent.
  static bool IsUnlocked(const std::string& id);
  static int Progress(const std::string& id);  // -1 when never set

  static void ResetStatics();

 private:
  static inline std::map<std::string, bool> unlocked_;
  static inline std::map<std::string, int> progress_;
};

}  // namespace bt
