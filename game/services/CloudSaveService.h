#pragma once
// Cloud saves on the desktop: the save record written into a sync folder the
// player chooses (any file-sync tool keeps it in step between machines), and
// the newest one there read back into the slot. Reached through
// `Engine::Get<CloudSaveService>()`.
#include <ctime>
#include <string>

#include "engine/core/Services.h"

namespace bt {

class CloudSaveService : public Service {
 public:
  // "BRAMBLETON" and the local date and time as plain numbers, no leading
  // zeros or separators (2027-01-04 08:05:09 -> "BRAMBLETON202714859"); two
  // names within one second are equal.
  static std::string GetFilename(std::time_t when);
  static std::string GetFilename();

  // The sync folder: --cloud-folder, else the stored "cloudFolder"; empty when
  // none is set. A test may set one of its own.
  std::string Folder() const;
  void SetFolder(const std::string& dir) { folder_ = dir; }

  // Writes the record's text as "<folder>/<name>.json"; false (with a log line
  // saying how to set a folder) when no folder is set or the write failed.
  // The written path goes to `path`.
  bool WriteNewSaveGame(std::string* path = nullptr);
  // The newest "BRAMBLETON*.json" in the folder, or empty.
  std::string NewestSave() const;
  // Replaces the stored record with the newest cloud save, read as strictly
  // as an import; the record it replaces is kept where an import keeps it
  // (so `brambleton-save restore` brings it back). False with `error` when
  // nothing was changed.
  bool LoadNewest(std::string* error = nullptr);
  // Where the replaced record is kept.
  static std::string BackupFile();

 private:
  std::string folder_;
};

}  // namespace bt
