/*
 * Keeps achievement states in a map and mirrors them to a JSON file. Unlock, SetProgress and Get
 * go through Load first, which reads the file once per chosen path; the first two then rewrite the
 * whole file through Save when they have something to record. Encode and Decode convert between
 * the map and the file's text. With an empty path Load and Save return early, so the map alone
 * holds the list.
 */
#include "game/services/AchievementService.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/io/Paths.h"
#include "engine/io/Settings.h"
#include "game/services/GPGSIds.h"

namespace bt {

namespace {
using json = nlohmann::json;
constexpr size_t kMaxFileBytes = 256 * 1024;  // nine entries need a few hundred bytes

std::string Today() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}
}  // namespace

const std::vector<AchievementService::Info>& AchievementService::Catalogue() {
  static const std::vector<Info> kAll = {
      {GPGSIds::achievement_bear_saviour_i, false},   {GPGSIds::achievement_bear_saviour_ii, true},
      {GPGSIds::achievement_bear_saviour_iii, true},  {GPGSIds::achievement_shinny, false},
      {GPGSIds::achievement_midas_touch, true},       {GPGSIds::achievement_a_taste_for_fashion, false},
      {GPGSIds::achievement_wide_choice, true},       {GPGSIds::achievement_lucky_day, false},
      {GPGSIds::achievement_arcade_addict, false},
  };
  return kAll;
}

// Dropping the states and the loaded flag makes the next call read from the new path. An empty
// path also counts as set, which gives a memory-only list.
void AchievementService::SetFile(const std::string& path) {
  file_ = path;
  fileSet_ = true;
  loaded_ = false;
  states_.clear();
}

std::string AchievementService::File() {
  if (fileSet_) return file_;
  const std::string settings = Settings::File();
  if (settings.empty()) return {};
  return (std::filesystem::path(settings).parent_path() / "achievements.json").string();
}

std::string AchievementService::Encode(const std::map<std::string, AchievementState>& states) {
  json out = json::object();
  for (auto& [id, s] : states) {
    json e = json::object();
    // Decode takes the mere presence of this member as the unlock, so an unlock without a day
    // still needs a text here.
    if (s.unlocked) e["unlocked"] = s.unlockedOn.empty() ? std::string("?") : s.unlockedOn;
    if (s.percent >= 0) e["percent"] = s.percent;
    out[id] = e;
  }
  return json{{"version", 1}, {"achievements", out}}.dump(1) + "\n";
}

bool AchievementService::Decode(const std::string& text, std::map<std::string, AchievementState>& out,
                                std::string* error) {
  out.clear();
  if (text.size() > kMaxFileBytes) {
    *error = "larger than " + std::to_string(kMaxFileBytes) + " bytes";
    return false;
  }
  // With exceptions turned off, a syntax error comes back as a discarded value, which the next
  // test catches.
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("achievements") || !j["achievements"].is_object()) {
    *error = "not an achievements file";
    return false;
  }
  for (auto& [id, e] : j["achievements"].items()) {
    if (!e.is_object() || id.size() > 64) {
      *error = "entry '" + id.substr(0, 64) + "' is not an object";
      return false;
    }
    AchievementState s;
    if (e.contains("unlocked")) {
      if (!e["unlocked"].is_string() || e["unlocked"].get<std::string>().size() > 32) {
        *error = "entry '" + id + "': 'unlocked' is not a date";
        return false;
      }
      s.unlocked = true;
      s.unlockedOn = e["unlocked"].get<std::string>();
    }
    if (e.contains("percent")) {
      if (!e["percent"].is_number_integer()) {
        *error = "entry '" + id + "': 'percent' is not a whole number";
        return false;
      }
      // Clamped while still 64 bits wide, before the cast to int: 250 becomes 100 and -5 becomes
      // 0.
      s.percent = (int)std::clamp<int64_t>(e["percent"].get<int64_t>(), 0, 100);
    }
    out[id] = s;
  }
  return true;
}

void AchievementService::Load() {
  if (loaded_) return;
  // Set before the read, so a missing file is tried once and not on every call.
  loaded_ = true;
  const std::string path = File();
  if (path.empty()) return;
  std::string text, why;
  if (Paths::ReadFileStatus(path, text, &why) != Paths::ReadStatus::Ok) return;  // none yet, or unreadable
  std::string error;
  if (!Decode(text, states_, &error)) {
    Log::Warn("achievements: ", path, " is damaged (", error, "); starting a new list");
    Paths::KeepDamagedCopy(path, text);
    // Decode may have added entries before it met the bad one.
    states_.clear();
  }
}

void AchievementService::Save() {
  const std::string path = File();
  if (path.empty()) return;
  std::string error;
  if (!Paths::WriteFileAtomic(path, Encode(states_), &error))
    Log::Once(LogLevel::Warning, "achievements-write", Cat("achievements: cannot write ", path, ": ", error));
}

void AchievementService::Unlock(const std::string& id) {
  Load();
  AchievementState& s = states_[id];
  // A repeated unlock keeps the first date and writes nothing.
  if (s.unlocked) return;
  s.unlocked = true;
  s.unlockedOn = Today();
  Save();
}

bool AchievementService::SetProgress(const std::string& id, int value, int max) {
  if (max <= 0) return false;
  Load();
  value = std::clamp(value, 0, max);
  AchievementState& s = states_[id];
  // The product is 64-bit so a large value cannot overflow. Division rounds down: 199 of 200 gives
  // 99, so 100 needs the full count.
  const int percent = (int)((int64_t)value * 100 / max);
  const bool unlock = value == max && !s.unlocked;
  // An entry read from the file with percent 100 but no unlock must still get past this return.
  if (percent == s.percent && !unlock) return true;
  // Progress never goes back on a desktop list: a slot deleted later does not
  // take away what was earned.
  s.percent = std::max(s.percent, percent);
  if (unlock) {
    s.unlocked = true;
    s.unlockedOn = Today();
  }
  Save();
  return true;
}

AchievementState AchievementService::Get(const std::string& id) {
  Load();
  // Unlike indexing, find adds no entry for an unknown id, which the next Save would write out.
  auto it = states_.find(id);
  return it == states_.end() ? AchievementState{} : it->second;
}

}  // namespace bt
