// brambleton-save: the save record for players and support.
//
//   brambleton-save show   [--data-dir D]   the three slots as readable text
//   brambleton-save print  FILE             reads a save text as the game does and
//                                           writes it back as the game writes it
//   brambleton-save export FILE [--data-dir D]  the stored record into FILE
//   brambleton-save import FILE [--data-dir D]  FILE becomes the stored record, after
//                                           it has been checked; the record it
//                                           replaces is kept as a backup
//
// Exit status: 0 done, 1 a bad or unreadable file (the message names it and the
// place), 2 a bad command line.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/io/Paths.h"
#include "engine/io/Record.h"
#include "engine/io/Settings.h"
#include "game/meta/Cosmetics.h"
#include "game/save/SaveData.h"
#include "game/save/SaveManager.h"

using namespace bt;

namespace {

// Runs one command that moves a save record between a file, the settings store and the console.
// Show, print and import pass the text through ReadStrict, so a record that does not parse stops
// them, while export copies the stored text unparsed. Import alone changes the store, and it does
// so only after the whole file has been read and parsed. Results go to standard output and errors
// to standard error, and each command's return value becomes the exit status.
const char* kUsage =
    "usage: brambleton-save show [--data-dir D]\n"
    "       brambleton-save print FILE\n"
    "       brambleton-save export FILE [--data-dir D]\n"
    "       brambleton-save import FILE [--data-dir D]\n";

// The key the replaced record is kept under by an import.
const std::string kBackupKey = SaveManager::fileName + ".before-import";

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

// Id 0 stands for no item and prints as a dash. An id the catalogue does not have keeps its number
// in the output, so it can still be looked up. The catalogue must be initialised first, which main
// does before any command.
std::string ItemName(int unlockId) {
  if (unlockId == 0) return "-";
  const Cosmetic* c = CosmeticsManager::FindByUnlockId(unlockId);
  return c ? Cat(unlockId, " ", c->name) : Cat(unlockId, " (unknown)");
}

// Bears lie in one flat list, eight to a level, and are printed by their index in that list, so #8
// is the first bear of level 2. The other lists may be shorter than the bear list; each is checked
// against its own size, and a missing entry is left out.
void ShowGame(const SaveGame& g, const char* letter) {
  std::cout << "Slot " << letter << ": ";
  if (g.emptySave) {
    std::cout << "empty\n";
    return;
  }
  std::cout << g.GetSavedBearsCount() << "/" << g.savedBears.size() << " bears freed, " << g.coins << " coins"
            << (g.finalBoss ? ", final boss beaten" : "") << (g.tutorial ? ", hub introduction not played yet" : "")
            << "\n";
  // Rounds up so that a partly filled last level is shown: 20 bears give 27 / 8 = 3 levels, the
  // third with four bears.
  const size_t levels = (g.savedBears.size() + 7) / 8;
  for (size_t level = 0; level < levels; ++level) {
    int freed = 0;
    std::string times;
    for (size_t i = level * 8; i < std::min(g.savedBears.size(), level * 8 + 8); ++i) {
      if (!g.savedBears[i]) continue;
      ++freed;
      // A best time of 0, or one missing from a shorter list, means no time is known; the bear is
      // then listed by number alone.
      const int best = i < g.bestTimes.size() ? g.bestTimes[i] : 0;
      times += Cat(" #", i, best > 0 ? " " + Time(best) : std::string());
    }
    std::cout << "  level " << level + 1 << ": " << freed << " freed";
    if (level < g.bestCoins.size()) std::cout << ", best coins " << g.bestCoins[level];
    if (level < g.coinDoors.size()) std::cout << ", coin door " << (g.coinDoors[level] ? "open" : "closed");
    std::cout << (times.empty() ? "" : " (bear and best time:" + times + ")") << "\n";
  }
  std::cout << "  cosmetics owned: " << g.GetCosmeticCount();
  std::string owned;
  // Starts at 1 because id 0 means no item.
  for (size_t i = 1; i < g.unlockCosmetics.size(); ++i)
    if (g.unlockCosmetics[i]) owned += (owned.empty() ? "" : ", ") + ItemName((int)i);
  std::cout << (owned.empty() ? "" : " (" + owned + ")") << "\n";
  static const char* kKinds[4] = {"head", "body", "skin", "companion"};
  std::cout << "  equipped:";
  // The position in equipedCosmetics selects the kind, so the order of kKinds must match it. A
  // missing entry counts as 0 and prints as a dash.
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
  if (Paths::ReadFile(path, text)) return true;
  std::cerr << "brambleton-save: " << path << ": cannot be read\n";
  return false;
}

int Show() {
  // Having no saved game is a normal answer here and returns 0, whereas Export treats it as an
  // error because it has nothing to write.
  if (!Settings::HasKey(SaveManager::fileName)) {
    std::cout << "No saved game in " << Settings::File() << "\n";
    return 0;
  }
  const std::string text = Settings::GetString(SaveManager::fileName);
  SaveFile record;
  // The record is one value inside the settings file, so the message needs the key as well as the
  // file name.
  if (!ReadStrict(text, Settings::File() + " (key \"" + SaveManager::fileName + "\")", record)) return 1;
  std::cout << "Save record in " << Settings::File() << "\n"
            << "Game version " << (record.gameVersion.empty() ? "-" : record.gameVersion) << ", play time "
            << Duration(record.playTime) << "\n";
  ShowGame(record.saveA, "A");
  ShowGame(record.saveB, "B");
  ShowGame(record.saveC, "C");
  return 0;
}

int Print(const std::string& file) {
  std::string text;
  if (!ReadFileOrSay(file, text)) return 1;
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
  if (!ReadFileOrSay(file, text)) return 1;
  SaveFile record;
  // This check comes before the first change to the store, which is what makes the message below
  // true.
  if (!ReadStrict(text, file, record)) {
    std::cerr << "brambleton-save: nothing was changed\n";
    return 1;
  }
  // The backup is the old text itself, not a parsed and rewritten copy, so it survives even if it
  // no longer parses. There is one backup key: a second import replaces the first one's backup.
  if (Settings::HasKey(SaveManager::fileName))
    Settings::SetString(kBackupKey, Settings::GetString(SaveManager::fileName));
  // Stores the record as the game writes it, not the bytes of the file, so the file's own layout
  // is not carried over. The backup above must be taken first, since this overwrites the same key.
  Settings::SetString(SaveManager::fileName, ToJson(record));
  if (!Settings::Save()) {
    std::cerr << "brambleton-save: " << Settings::File() << ": cannot be written; nothing was changed\n";
    return 1;
  }
  std::cout << "Imported " << file << " into " << Settings::File();
  if (Settings::HasKey(kBackupKey)) std::cout << "; the previous record is kept under \"" << kBackupKey << "\"";
  std::cout << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string dataDir, command, file;
  // Options may stand before, between or after the plain words. The first plain word is the
  // command, the second the file, and a third is an error. If --data-dir is repeated, the last one
  // counts.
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
      // Steps over the folder as well, so that it is not taken for the command or the file on the
      // next turn.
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
  // Show takes no file and the other three commands need one. With no command at all, the usage is
  // printed without the complaint.
  if ((command != "show" && !needsFile) || (needsFile && file.empty()) || (command == "show" && !file.empty())) {
    std::cerr << (command.empty() ? "" : "brambleton-save: bad command line\n") << kUsage;
    return 2;
  }
  // Keeps lower-level log messages out of the tool's own output.
  Log::SetLevel(LogLevel::Warning);
  // The settings store loads itself on first use, so the folder has to be set before any command
  // touches it.
  if (!dataDir.empty()) Paths::SetDataDir(dataDir);
  // Item names come from the catalogue.
  CosmeticsManager::Init();
  if (command == "show") return Show();
  if (command == "print") return Print(file);
  if (command == "export") return Export(file);
  return Import(file);
}
