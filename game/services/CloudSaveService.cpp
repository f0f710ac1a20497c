/*
 * Copies the save record between the game's settings store and a sync folder. WriteNewSaveGame
 * puts the current record into a file named after the time; LoadNewest goes the other way, through
 * NewestSave, a strict read, a backup of the stored record and then SaveManager::InitSave. Both
 * look the folder up on each call, so a changed setting counts from the next one. Failures are
 * logged and returned as false.
 */
#include "game/services/CloudSaveService.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/io/Paths.h"
#include "engine/io/Settings.h"
#include "game/save/SaveData.h"
#include "game/save/SaveManager.h"

namespace bt {

namespace fs = std::filesystem;

namespace {
// GetFilename writes this prefix and NewestSave looks for it, so changing it hides the files saved
// before.
const std::string kPrefix = "BRAMBLETON";
// A save record is a few kilobytes; anything far larger is not one.
constexpr size_t kMaxRecordBytes = size_t(16) << 20;
}  // namespace

std::string CloudSaveService::GetFilename(std::time_t when) {
  std::tm t{};
  // Fills the caller's own struct. Its years count from 1900 and its months from 0, hence the
  // additions below.
  localtime_r(&when, &t);
  return kPrefix + std::to_string(t.tm_year + 1900) + std::to_string(t.tm_mon + 1) + std::to_string(t.tm_mday) +
         std::to_string(t.tm_hour) + std::to_string(t.tm_min) + std::to_string(t.tm_sec);
}

std::string CloudSaveService::GetFilename() { return GetFilename(std::time(nullptr)); }

// The first one set wins: SetFolder, then the command line, then the stored setting.
std::string CloudSaveService::Folder() const {
  if (!folder_.empty()) return folder_;
  if (!App::Options().cloudFolder.empty()) return App::Options().cloudFolder;
  return Settings::GetString("cloudFolder");
}

// The backup sits beside the settings file. A settings path without a directory gives "./", so the
// result still names a place.
std::string CloudSaveService::BackupFile() {
  fs::path p(Settings::File());
  const std::string dir = p.has_parent_path() ? p.parent_path().string() + "/" : std::string("./");
  return dir + SaveManager::importBackupName;
}

bool CloudSaveService::WriteNewSaveGame(std::string* path) {
  const std::string dir = Folder();
  if (dir.empty()) {
    Log::Info("Cloud save: no sync folder set; set one with --cloud-folder DIR or the stored setting cloudFolder");
    return false;
  }
  const std::vector<uint8_t> bytes = SaveManager::GetBytes();
  const std::string file = (fs::path(dir) / (GetFilename() + ".json")).string();
  std::string error;
  if (!Paths::WriteFileAtomic(file, std::string(bytes.begin(), bytes.end()) + "\n", &error)) {
    Log::Warn("Cloud save: ", error);
    return false;
  }
  Log::Info("Cloud save written to ", file);
  // Set only after a successful write; on failure the caller's string is untouched.
  if (path) *path = file;
  return true;
}

std::string CloudSaveService::NewestSave() const {
  const std::string dir = Folder();
  if (dir.empty()) return {};
  std::error_code ec;
  std::string best;
  fs::file_time_type bestTime{};
  // The error_code forms do not throw: a folder that is missing or cannot be opened ends the loop
  // at once and gives an empty result.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The prefix has 10 characters and the ending 5, so a name needs at least 16.
    // "BRAMBLETON.json" has 15 and is passed over. Testing the length first also keeps `size() -
    // 5` from wrapping round.
    if (name.size() <= kPrefix.size() + 5 || name.compare(0, kPrefix.size(), kPrefix) != 0 ||
        name.compare(name.size() - 5, 5, ".json") != 0 || !it->is_regular_file(ec))
      continue;
    const fs::file_time_type t = it->last_write_time(ec);
    // Skips this file only: the loop's increment sets `ec` afresh before the condition reads it.
    if (ec) continue;
    // Names do not sort by time (no leading zeros), so the file's time
    // decides; the name breaks a tie so the choice repeats.
    if (best.empty() || t > bestTime || (t == bestTime && it->path().string() > best)) {
      best = it->path().string();
      bestTime = t;
    }
  }
  return best;
}

bool CloudSaveService::LoadNewest(std::string* error) {
  // Logs the reason, hands it to the caller and returns false, so each step below can leave in one
  // statement.
  auto fail = [&](const std::string& why) {
    Log::Warn("Cloud load: ", why);
    if (error) *error = why;
    return false;
  };
  const std::string file = NewestSave();
  if (file.empty())
    return fail(Folder().empty() ? "no sync folder set (--cloud-folder DIR or the stored setting cloudFolder)"
                                 : "no cloud save in " + Folder());
  std::string text, why;
  if (Paths::ReadFileStatus(file, text, &why, kMaxRecordBytes) != Paths::ReadStatus::Ok)
    return fail(file + ": cannot be read (" + why + ")");
  SaveFile record;
  std::vector<std::string> problems;
  if (!ReadOutsideRecord(text, record, problems)) {
    std::string all = file + " is refused:";
    for (const std::string& p : problems) all += " " + p + ";";
    return fail(all + " nothing was changed");
  }
  // Tested before the backup is written, so a refusal here leaves an earlier backup as it was.
  if (!Settings::Writable()) return fail(Settings::File() + ": cannot be read, so it is not replaced");
  // The record being replaced is on disk before the store changes.
  if (Settings::HasKey(SaveManager::fileName) &&
      !Paths::WriteFileAtomic(BackupFile(), Settings::GetString(SaveManager::fileName) + "\n", &why))
    return fail(why + "; nothing was changed");
  // The store gets the parsed record written out again, not the file's own text.
  if (!SaveManager::InitSave(ToJson(record))) return fail(file + ": the game could not take it; nothing was changed");
  Log::Info("Cloud load: ", file, " replaced the save; the one it replaced is kept as ", BackupFile());
  return true;
}

}  // namespace bt
