// brambleton-save: the save record for players and support.
//
//   brambleton-save show   [--data-dir D]   the three slots as readable text
//   brambleton-save print  FILE             reads a save text as the game does and
//                                           writes it back as the game writes it
//   brambleton-save export FILE [--data-dir D]  the stored record into FILE
//   brambleton-save import FILE [--data-dir D]  FILE becomes the stored record, after
//                                           it has been checked; the record it
//                                           replaces is kept as a backup
//   brambleton-save restore [--data-dir D]  brings back the record the last
//                                           import replaced (and keeps the one
//                                           it replaces, so a second restore
//                                           undoes it)
//
// FILE is a save text (what export writes) or a settings store file (a kept
// copy such as settings.json.other.1), whose record is taken. show, print and
// export only read: they create, lock and change nothing. import and restore
// refuse while a game is running on the same data folder (it would write its
// own record over theirs at its next save).
//
// Exit status: 0 done, 1 a bad or unreadable file or a refused change (the
// message names the file and the place), 2 a bad command line.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/io/Paths.h"
#include "engine/io/Record.h"
#include "engine/io/Settings.h"
#include "game/meta/Cosmetics.h"
#include "game/meta/HubManager.h"
#include "game/save/SaveData.h"
#include "game/save/SaveManager.h"

using namespace bt;

namespace {

const char* kUsage =
    "usage: brambleton-save show [--data-dir D]\n"
    "       brambleton-save print FILE\n"
    "       brambleton-save export FILE [--data-dir D]\n"
    "       brambleton-save import FILE [--data-dir D]\n"
    "       brambleton-save restore [--data-dir D]\n";

// The record an import replaced: a file beside the store, named in the
// message. (Older versions kept it under this key in the store; restore still
// finds it there.)
const std::string kBackupName = SaveManager::importBackupName;
// A save text or a store file is a few kilobytes.
constexpr size_t kMaxRecordBytes = size_t(16) << 20;

std::string StoreFolder() {
  std::filesystem::path p(Settings::File());
  return p.has_parent_path() ? p.parent_path().string() + "/" : std::string("./");
}
std::string BackupFile() { return StoreFolder() + kBackupName; }

// A stored string as text a terminal shows and never acts on: control
// characters (escape sequences above all) are written as \xNN or \uNNNN, and
// a string longer than a line is cut.
std::string Printable(const std::string& s) {
  constexpr size_t kMaxShown = 200;
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (out.size() >= kMaxShown && ((unsigned char)s[i] & 0xC0) != 0x80) {
      out += Cat("... (", s.size(), " bytes)");
      break;
    }
    const unsigned char c = (unsigned char)s[i];
    char buf[8];
    if (c < 0x20 || c == 0x7f || c == '\\') {
      if (c == '\\') out += "\\\\";
      else std::snprintf(buf, sizeof buf, "\\x%02x", c), out += buf;
    } else if (c == 0xc2 && i + 1 < s.size() && (unsigned char)s[i + 1] >= 0x80 && (unsigned char)s[i + 1] <= 0x9f) {
      // The C1 controls (U+0080 to U+009F; U+009B starts a sequence too).
      std::snprintf(buf, sizeof buf, "\\u%04x", (unsigned char)s[++i]);
      out += buf;
    } else {
      out.push_back((char)c);
    }
  }
  return out;
}

// Formats hundredths of a second as minutes, seconds and hundredths: 7534 gives 01:15.34. Minutes
// do not roll over into hours, so 360000 prints as 60:00.00.
std::string Time(int hundredths) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d.%02d", hundredths / 6000, (hundredths / 100) % 60, hundredths % 100);
  return buf;
}

// Hours are not limited to a day, and the smaller units are zero-padded: 3725 seconds gives 1h 02m
// 05s.
std::string Duration(int seconds) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%dh %02dm %02ds", seconds / 3600, (seconds / 60) % 60, seconds % 60);
  return buf;
}

std::string ItemName(int unlockId) {
  if (unlockId == 0) return "-";
  const Cosmetic* c = CosmeticsManager::FindByUnlockId(unlockId);
  return c ? Cat(unlockId, " ", Printable(c->name)) : Cat(unlockId, " (unknown)");
}

void ShowGame(const SaveGame& g, const char* letter) {
  std::cout << "Slot " << letter << ": ";
  if (g.emptySave) {
    std::cout << "empty\n";
    return;
  }
  std::cout << g.GetSavedBearsCount() << "/" << g.savedBears.size() << " bears freed, " << g.coins << " coins"
            << (g.finalBoss ? ", final boss beaten" : "") << (g.tutorial ? ", hub introduction not played yet" : "")
            << "\n";
  const size_t levels = (g.savedBears.size() + 7) / 8;
  for (size_t level = 0; level < levels; ++level) {
    int freed = 0;
    std::string times;
    for (size_t i = level * 8; i < std::min(g.savedBears.size(), level * 8 + 8); ++i) {
      if (!g.savedBears[i]) continue;
      ++freed;
      const int best = i < g.bestTimes.size() ? g.bestTimes[i] : 0;
      times += Cat(" #", i, " ", HubManager::BearName((int)i));
      if (best > 0) times += Cat(" ", Time(best));
    }
    std::cout << "  level " << level + 1 << ": " << freed << " freed";
    if (level < g.bestCoins.size()) std::cout << ", best coins " << g.bestCoins[level];
    if (level < g.coinDoors.size()) std::cout << ", coin door " << (g.coinDoors[level] ? "open" : "closed");
    std::cout << (times.empty() ? "" : " (bear and best time:" + times + ")") << "\n";
  }
  std::cout << "  cosmetics owned: " << g.GetCosmeticCount();
  std::string owned;
  for (size_t i = 1; i < g.unlockCosmetics.size(); ++i)
    if (g.unlockCosmetics[i]) owned += (owned.empty() ? "" : ", ") + ItemName((int)i);
  std::cout << (owned.empty() ? "" : " (" + owned + ")") << "\n";
  static const char* kKinds[4] = {"head", "body", "skin", "companion"};
  std::cout << "  equipped:";
  for (size_t i = 0; i < 4; ++i)
    std::cout << " " << kKinds[i] << " " << ItemName(i < g.equipedCosmetics.size() ? g.equipedCosmetics[i] : 0)
              << (i < 3 ? "," : "");
  std::cout << "\n";
}

// The record as the game reads it; false (with the file and place) when the
// text cannot be read completely.
bool ReadStrict(const std::string& text, const std::string& file, SaveFile& out) {
  // Parsing goes into a local record that is moved out only on success, so a failure leaves the
  // caller's record untouched.
  std::string error;
  SaveFile record;
  if (!FromJson(text, record, &error)) {
    std::cerr << "brambleton-save: " << file << ": " << error << "\n";
    return false;
  }
  out = std::move(record);
  return true;
}

bool ReadFileOrSay(const std::string& path, std::string& text) {
  std::string why;
  if (Paths::ReadFileStatus(path, text, &why, kMaxRecordBytes) == Paths::ReadStatus::Ok) return true;
  std::cerr << "brambleton-save: " << path << ": cannot be read (" << why << ")\n";
  return false;
}

// The record text of FILE: a save text as it is, or the record a store file holds.
bool ReadRecordText(const std::string& file, std::string& text) {
  if (!ReadFileOrSay(file, text)) return false;
  if (!Settings::LooksLikeStoreFile(text)) return true;
  std::string why;
  if (Settings::ReadFileString(file, SaveManager::fileName, text, &why)) return true;
  std::cerr << "brambleton-save: " << file << ": a settings file that " << why << "\n";
  return false;
}

// A data folder named on the command line must be a folder, if it is there.
bool DataDirOrSay(const std::string& dir) {
  std::error_code ec;
  if (dir.empty() || !std::filesystem::exists(dir, ec) || std::filesystem::is_directory(dir, ec)) return true;
  std::cerr << "brambleton-save: " << dir << ": not a folder\n";
  return false;
}

// Opens the store for a change: refused while a game holds it.
bool OpenForChange() {
  Settings::Load();
  if (Settings::InUseElsewhere()) {
    std::cerr << "brambleton-save: " << StoreFolder()
              << " is in use by a running game; quit the game first (nothing was changed)\n";
    return false;
  }
  if (!Settings::Writable()) {
    std::cerr << "brambleton-save: " << Settings::File() << ": cannot be read, so it is not replaced (nothing was changed)\n";
    return false;
  }
  return true;
}

int Show() {
  if (!Settings::HasKey(SaveManager::fileName)) {
    std::cout << "No saved game in " << Settings::File() << "\n";
    return 0;
  }
  const std::string text = Settings::GetString(SaveManager::fileName);
  SaveFile record;
  if (!ReadStrict(text, Settings::File() + " (key \"" + SaveManager::fileName + "\")", record)) return 1;
  std::cout << "Save record in " << Settings::File() << "\n"
            << "Game version " << (record.gameVersion.empty() ? "-" : Printable(record.gameVersion)) << ", play time "
            << Duration(record.playTime) << "\n";
  ShowGame(record.saveA, "A");
  ShowGame(record.saveB, "B");
  ShowGame(record.saveC, "C");
  return 0;
}

int Print(const std::string& file) {
  std::string text;
  if (!ReadRecordText(file, text)) return 1;
  SaveFile record;
  if (!ReadStrict(text, file, record)) return 1;
  std::cout << ToJson(record) << "\n";
  return 0;
}

int Export(const std::string& file) {
  if (!Settings::HasKey(SaveManager::fileName)) {
    std::cerr << "brambleton-save: no saved game in " << Settings::File() << "\n";
    return 1;
  }
  std::string error;
  // The stored text is written as it is, plus a final newline. A record that Show rejects can
  // therefore still be exported for inspection.
  if (!Paths::WriteFileAtomic(file, Settings::GetString(SaveManager::fileName) + "\n", &error)) {
    std::cerr << "brambleton-save: " << file << ": " << error << "\n";
    return 1;
  }
  std::cout << "Saved game written to " << file << "\n";
  return 0;
}

int Import(const std::string& file) {
  std::string text;
  if (!ReadRecordText(file, text)) return 1;
  SaveFile record;
  std::vector<std::string> problems;
  if (!ReadOutsideRecord(text, record, problems)) {
    for (const std::string& p : problems) std::cerr << "brambleton-save: " << file << ": " << p << "\n";
    std::cerr << "brambleton-save: " << file << " is refused; nothing was changed\n";
    return 1;
  }
  if (!OpenForChange()) return 1;
  // The record being replaced is on disk before the store changes: a stop at
  // any moment leaves it in the store, in the backup, or both.
  const bool hadRecord = Settings::HasKey(SaveManager::fileName);
  std::string error;
  if (hadRecord && !Paths::WriteFileAtomic(BackupFile(), Settings::GetString(SaveManager::fileName) + "\n", &error)) {
    std::cerr << "brambleton-save: " << error << "; nothing was changed\n";
    return 1;
  }
  Settings::SetString(SaveManager::fileName, ToJson(record));
  if (!Settings::Save()) {
    std::cerr << "brambleton-save: " << Settings::File() << ": cannot be written; nothing was changed\n";
    return 1;
  }
  std::cout << "Imported " << file << " into " << Settings::File();
  if (hadRecord) std::cout << "; the record it replaced is kept as " << BackupFile() << " (brambleton-save restore brings it back)";
  std::cout << "\n";
  return 0;
}

int Restore() {
  if (!OpenForChange()) return 1;
  const std::string backup = BackupFile();
  std::string text;
  std::string why;
  const bool legacy = !Paths::Exists(backup) && Settings::HasKey(kBackupName);
  if (legacy) {
    text = Settings::GetString(kBackupName);
  } else if (Paths::ReadFileStatus(backup, text, &why, kMaxRecordBytes) != Paths::ReadStatus::Ok) {
    if (Paths::Exists(backup)) std::cerr << "brambleton-save: " << backup << ": cannot be read (" << why << ")\n";
    else std::cerr << "brambleton-save: no record to restore: no import has replaced one in " << StoreFolder() << "\n";
    return 1;
  }
  while (!text.empty() && text.back() == '\n') text.pop_back();
  SaveFile record;
  if (!ReadStrict(text, backup, record)) {
    std::cerr << "brambleton-save: nothing was changed\n";
    return 1;
  }
  // The record being replaced goes to a file of its own first, and becomes
  // the backup only once the store holds the restored one: at every moment
  // both records are on disk.
  const bool hadRecord = Settings::HasKey(SaveManager::fileName);
  const std::string swap = StoreFolder() + SaveManager::fileName + ".before-restore";
  std::string error;
  if (hadRecord && !Paths::WriteFileAtomic(swap, Settings::GetString(SaveManager::fileName) + "\n", &error)) {
    std::cerr << "brambleton-save: " << error << "; nothing was changed\n";
    return 1;
  }
  Settings::SetString(SaveManager::fileName, text);
  if (legacy) Settings::DeleteKey(kBackupName);
  if (!Settings::Save()) {
    std::cerr << "brambleton-save: " << Settings::File() << ": cannot be written; nothing was changed\n";
    return 1;
  }
  if (hadRecord) std::filesystem::rename(swap, backup);
  std::cout << "Restored the record from " << (legacy ? Settings::File() : backup) << " into " << Settings::File();
  if (hadRecord) std::cout << "; the record it replaced is kept as " << backup << " (restore again to undo)";
  std::cout << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string dataDir, command, file;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (args[i] == "--data-dir") {
      if (i + 1 >= args.size()) {
        std::cerr << "brambleton-save: --data-dir needs a folder\n" << kUsage;
        return 2;
      }
      dataDir = args[++i];
    } else if (command.empty()) {
      command = args[i];
    } else if (file.empty()) {
      file = args[i];
    } else {
      std::cerr << "brambleton-save: unexpected argument '" << args[i] << "'\n" << kUsage;
      return 2;
    }
  }
  const bool needsFile = command == "print" || command == "export" || command == "import";
  const bool noFile = command == "show" || command == "restore";
  if ((!noFile && !needsFile) || (needsFile && file.empty()) || (noFile && !file.empty())) {
    std::cerr << (command.empty() ? "" : "brambleton-save: bad command line\n") << kUsage;
    return 2;
  }
  Log::SetLevel(LogLevel::Warning);
  if (!DataDirOrSay(dataDir)) return 1;
  if (!dataDir.empty()) Paths::SetDataDir(dataDir);
  Settings::SetReadOnly(command != "import" && command != "restore");
  // Item names come from the catalogue.
  CosmeticsManager::Init();
  if (command == "show") return Show();
  if (command == "print") return Print(file);
  if (command == "export") return Export(file);
  if (command == "restore") return Restore();
  return Import(file);
}
