#pragma once
// The achievements a desktop player has earned: unlocks (with the day) and
// progress, kept in "achievements.json" beside the settings store and written
// with the same crash-safe replace. A damaged file is kept aside and play
// goes on with what could be read (nothing). Reached through
// `Engine::Get<AchievementService>()`; PlayGamesManager's static reports land
// here. A memory-only settings store (tests) means a memory-only list too.
#include <map>
#include <string>
#include <vector>

#include "engine/core/Services.h"

namespace bt {

struct AchievementState {
  bool unlocked = false;
  int percent = -1;          // -1: no progress reported yet
  std::string unlockedOn;    // "2027-01-04", local date of the unlock
};

class AchievementService : public Service {
 public:
  // Every achievement the game reports, in the order the panel lists them,
  // with whether it counts progress.
  struct Info {
    const char* id;
    bool incremental;
  };
  static const std::vector<Info>& Catalogue();

  void Unlock(const std::string& id);
  // Progress in percent of `value` out of `max` (clamped to 0..max first); the
  // full count unlocks it. False for a bad maximum.
  bool SetProgress(const std::string& id, int value, int max);
  AchievementState Get(const std::string& id);

  // The file: "<settings folder>/achievements.json", or none for a memory-only
  // store. Tests point it at a folder of their own.
  void SetFile(const std::string& path);
  std::string File();

  // The file's text for `states`, and back (false with `error` for damage).
  static std::string Encode(const std::map<std::string, AchievementState>& states);
  static bool Decode(const std::string& text, std::map<std::string, AchievementState>& out, std::string* error);

 private:
  void Load();
  void Save();
  std::map<std::string, AchievementState> states_;
  std::string file_;
  bool fileSet_ = false;
  bool loaded_ = false;
};

}  // namespace bt
