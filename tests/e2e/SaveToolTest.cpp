// brambleton-save run as a player or support would: print reproduces the
// game's own text, import checks before it replaces (and keeps a backup),
// show describes a played slot, export gives the stored text back.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/io/Settings.h"
#include "tests/support/RunBinary.h"

namespace bt {
namespace {

using testing::BuiltProgram;
using testing::ReadWholeFile;
using testing::RunProgram;

// The tests edit this fixture by plain text search, so its compact spelling matters: strings such
// as "coins":345, "1.0.0" and [7,17,43,0] must stay in it as written. If one goes missing, find
// returns npos and the replace call throws out_of_range.
const std::string kGolden = std::string(BRAMBLETON_SOURCE_DIR) + "/tests/fixtures/save_golden.json";

// Each test has a fresh folder that serves both as the tool's --data-dir and as the place for
// input files. Every Run is a separate process, so one command's effect reaches the next only
// through the files in that folder.
class SaveTool : public ::testing::Test {
 protected:
  void SetUp() override { dir = testing::MakeTempDir("savetool"); }
  void TearDown() override { std::filesystem::remove_all(dir); }
  testing::RunResult Run(std::vector<std::string> args) { return RunProgram(BuiltProgram("brambleton-save"), args); }
  void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  }
  // The golden record with slot A's coins changed, as a file.
  std::string GoldenWithCoins(int coins) {
    std::string text = ReadWholeFile(kGolden);
    // The searched text is 11 characters long: seven for the quoted name, one colon and three
    // digits. Only the first match changes, and the rest of the record stays byte for byte the
    // same.
    text.replace(text.find("\"coins\":345"), 11, "\"coins\":" + std::to_string(coins));
    // The amount is part of the name, so files for 346 and 347 coins can exist side by side in one
    // test.
    const std::string file = dir + "/coins" + std::to_string(coins) + ".json";
    WriteText(file, text);
    return file;
  }
  // The coins of slot A in the stored record, read as a player's export.
  int StoredCoins() {
    // Reading through export, not from settings.json directly, leaves the store's format to the
    // tool. It also works while a game holds the folder, which ARunningGameHoldsItsFolder relies
    // on. A failed export gives -1, which matches no expected amount.
    auto r = Run({"export", dir + "/exported.json", "--data-dir", dir});
    if (r.status != 0) return -1;
    std::string text = ReadWholeFile(dir + "/exported.json");
    // This takes the first "coins": in the text, so slot A must come before the other slots. The
    // key is 8 characters long, so at + 8 is the first digit, and atoi stops at whatever follows
    // the number.
    size_t at = text.find("\"coins\":");
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 8);
  }
  // A store file holding `record` under data.json, made in a folder of its own.
  std::string StoreFileWith(const std::string& record) {
    // The store is written by the game's own Settings code, inside the test process, so the result
    // is a file the game accepts as its own. The separate folder keeps the store under test out of
    // it.
    const std::string other = testing::MakeTempDir("savetool-store");
    Settings::SetFile(other + "/settings.json");
    Settings::SetString("data.json", record);
    EXPECT_TRUE(Settings::Save());
    // Settings is static and shared by the whole test process, so it is reset before its folder
    // goes away and before another call names a different file.
    Settings::ResetForTests();
    std::string text = ReadWholeFile(other + "/settings.json");
    std::filesystem::remove_all(other);
    return text;
  }
  std::string dir;
};

// Whether some process holds the flock of `path` (from /proc/locks, by inode),
// asked without taking it.
bool LockHeld(const std::string& path) {
  struct stat st;
  // A lock file that does not exist yet counts as not held, so a caller can poll from the moment
  // the game is started.
  if (::stat(path.c_str(), &st) != 0) return false;
  std::ifstream locks("/proc/locks");
  std::string line;
  // A line of /proc/locks names the file as major:minor:inode followed by a space. The colon and
  // the space pin both ends of the number, so inode 131 does not match 1131 or 1310.
  const std::string inode = ":" + std::to_string(st.st_ino) + " ";
  while (std::getline(locks, line))
    if (line.find("FLOCK") != std::string::npos && line.find(inode) != std::string::npos) return true;
  return false;
}

TEST_F(SaveTool, PrintWritesTheGoldenTextBackByteForByte) {
  auto r = Run({"print", kGolden});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, ReadWholeFile(kGolden));
}

TEST_F(SaveTool, BadFilesAreNamedWithTheirPlaceAndChangeNothing) {
  ASSERT_EQ(Run({"import", kGolden, "--data-dir", dir}).status, 0);
  // The whole store is compared as bytes later, so even a rewrite with equal values but another
  // layout would fail.
  const std::string before = ReadWholeFile(dir + "/settings.json");
  struct Case {
    const char* what;
    std::string text;
    std::string place;
  };
  std::string golden = ReadWholeFile(kGolden);
  // The key "savedBears":[ is 14 characters, so the second edit lands on the first element and
  // swaps its four letters, true, for a string. The JSON stays well formed and only the type is
  // wrong, which is why the expected place is a member path and not a line.
  const Case cases[] = {
      {"cut short", golden.substr(0, golden.size() / 2), "line 1"},
      {"a bear that is a word", std::string(golden).replace(golden.find("\"savedBears\":[") + 14, 4, "\"yes\""),
       "saveA.savedBears[0]"},
      {"not JSON at all", "hello", "line 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = dir + "/bad.json";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
    for (const char* command : {"import", "print"}) {
      auto r = Run({command, file, "--data-dir", dir});
      EXPECT_EQ(r.status, 1) << command << ": " << r.output;
      EXPECT_NE(r.output.find(file), std::string::npos) << r.output;
      EXPECT_NE(r.output.find(c.place), std::string::npos) << r.output;
    }
    EXPECT_EQ(ReadWholeFile(dir + "/settings.json"), before) << "the store is untouched";
  }
  auto missing = Run({"print", dir + "/none.json"});
  EXPECT_EQ(missing.status, 1);
  // An unknown command exits with 2, apart from the 1 that a file which cannot be used gives.
  EXPECT_EQ(Run({"frobnicate"}).status, 2);
}

TEST_F(SaveTool, ImportKeepsTheRecordItReplacesAndShowDescribesIt) {
  ASSERT_EQ(Run({"import", kGolden, "--data-dir", dir}).status, 0);
  auto show = Run({"show", "--data-dir", dir});
  ASSERT_EQ(show.status, 0) << show.output;
  // The play time comes from the fixture's 4521 seconds: 3600 + 900 + 21 is 1h 15m 21s. The
  // equipped list there is [7,17,43,0], and the final 0 appears as a dash for the companion.
  for (const char* line : {"play time 1h 15m 21s", "Slot A: 7/24 bears freed, 345 coins", "level 1: 4 freed, best coins 120, coin door open",
                           "#0 Theo 01:13.12", "cosmetics owned: 6", "equipped: head 7 皇冠, body 17 领结, skin 43 彩虹熊, companion -",
                           "Slot B: empty", "Slot C: 24/24 bears freed, 9999 coins, final boss beaten"})
    EXPECT_NE(show.output.find(line), std::string::npos) << line << "\n" << show.output;

  // A second import keeps the first record as the backup; export gives the
  // stored text back.
  const std::string other = dir + "/other.json";
  std::string text = ReadWholeFile(kGolden);
  text.replace(text.find("\"coins\":345"), 11, "\"coins\":346");
  std::ofstream(other, std::ios::binary) << text;
  auto r = Run({"import", other, "--data-dir", dir});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("data.json.before-import"), std::string::npos);
  ASSERT_EQ(Run({"export", dir + "/out.json", "--data-dir", dir}).status, 0);
  // The comparison is on the full text, so import must store the record as given, without
  // reformatting it.
  EXPECT_EQ(ReadWholeFile(dir + "/out.json"), text);
  EXPECT_NE(ReadWholeFile(dir + "/data.json.before-import").find("\"coins\":345"), std::string::npos)
      << "the backup holds the old record";
}

TEST_F(SaveTool, RecordsTheGameCannotHoldAreRefusedWithThePlace) {
  ASSERT_EQ(Run({"import", kGolden, "--data-dir", dir}).status, 0);
  const std::string before = ReadWholeFile(dir + "/settings.json");
  const std::string golden = ReadWholeFile(kGolden);
  // Each edit starts from a new copy of the golden text, so a case holds exactly one fault and its
  // message can be tied to it.
  auto edited = [&](const std::string& from, const std::string& to) {
    std::string t = golden;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  std::string junk = "{";
  // This builds {"junk0":0,"junk1":1,...}, with a comma before every member but the first. The
  // tool names five of the 10000 and sums up the rest, hence the 9995 expected below.
  for (int i = 0; i < 10000; ++i) junk += (i ? ",\"junk" : "\"junk") + std::to_string(i) + "\":" + std::to_string(i);
  junk += "}";
  struct Case {
    const char* what;
    std::string text;
    std::string place;
    bool unreadable = false;  // not a record at all, for print too
  };
  // Most of these are well-formed JSON with contents that import refuses. The 23 bears case
  // removes "true," with its comma, so the list stays valid but one short. The last two set
  // unreadable, because there the parser itself gives up.
  const Case cases[] = {
      {"an empty object", "{}", "holds no slot"},
      {"ten thousand junk keys", junk, "and 9995 more unknown members"},
      {"an unknown member beside the slots", edited("\"playTime\"", "\"extra\":1,\"playTime\""), "unknown member \"extra\""},
      {"negative coins", edited("\"coins\":345", "\"coins\":-5"), "saveA.coins: -5 is below 0"},
      {"negative play time", edited("\"playTime\":4521", "\"playTime\":-1"), "playTime: -1 is below 0"},
      {"an item outside the catalogue", edited("[7,17,43,0]", "[7,17,9999,0]"), "saveA.equipedCosmetics[2]: 9999 is not in the catalogue"},
      {"a version of ten thousand characters", edited("\"1.0.0\"", "\"" + std::string(10000, 'v') + "\""),
       "gameVersion: 10000 characters, not a version"},
      {"23 bears", edited("\"savedBears\":[true,", "\"savedBears\":["), "saveA.savedBears: 23 bears, not 24"},
      {"a member given twice", edited("\"coins\":345", "\"coins\":345,\"coins\":9"), "\"coins\" is given twice", true},
      {"75 000 levels deep", "{\"saveA\":" + std::string(75000, '[') + std::string(75000, ']') + "}", "nested deeper than 512 levels", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = dir + "/bad.json";
    WriteText(file, c.text);
    auto r = Run({"import", file, "--data-dir", dir});
    EXPECT_EQ(r.status, 1) << r.output.substr(0, 2000);
    EXPECT_NE(r.output.find(file), std::string::npos) << r.output.substr(0, 2000);
    EXPECT_NE(r.output.find(c.place), std::string::npos) << r.output.substr(0, 2000);
    EXPECT_NE(r.output.find("nothing was changed"), std::string::npos) << r.output.substr(0, 2000);
    // Echoing the 10000-character version or listing the junk keys would go past this limit. The
    // failure messages above are cut to 2000 characters for the same reason.
    EXPECT_LT(r.output.size(), 4000u) << "a few lines, not one per junk key";
    EXPECT_EQ(ReadWholeFile(dir + "/settings.json"), before) << "the store is untouched";
    // Print is looser than import: it exits with 0 for an empty object or negative coins, and
    // fails only on text that cannot be parsed as a record.
    EXPECT_EQ(Run({"print", file}).status, c.unreadable ? 1 : 0) << "print reads what the game reads";
  }
}

TEST_F(SaveTool, ASpecialFileIsRefusedUnread) {
  const std::string fifo = dir + "/fifo.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // Opening a fifo with no writer would block, and the two devices never reach an end, so a tool
  // that simply read its input would hang here. The last entry is a plain folder.
  for (const std::string& file : {fifo, std::string("/dev/zero"), std::string("/dev/urandom"), dir}) {
    SCOPED_TRACE(file);
    auto r = Run({"import", file, "--data-dir", dir + "/data"});
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("cannot be read"), std::string::npos) << r.output;
  }
}

// A record deep enough to crash a recursive reader, stored in a valid,
// checksummed file: the game and the tool fall back to the backup instead.
TEST_F(SaveTool, AStoredRecordNoOneCanReadFallsBackToTheBackup) {
  ASSERT_EQ(Run({"import", kGolden, "--data-dir", dir}).status, 0);
  ASSERT_EQ(Run({"import", GoldenWithCoins(346), "--data-dir", dir}).status, 0);  // the golden record is the .bak now
  const std::string deep = "{\"saveA\":" + std::string(75000, '[') + std::string(75000, ']') + "}";
  // Only the main file is overwritten. The backup beside it still holds 345 coins, while the
  // replaced record had 346, so the amount seen afterwards tells which one was used.
  WriteText(dir + "/settings.json", StoreFileWith(deep));
  auto show = Run({"show", "--data-dir", dir});
  EXPECT_EQ(show.status, 0) << show.output.substr(0, 2000);
  EXPECT_NE(show.output.find("Slot A: 7/24 bears freed, 345 coins"), std::string::npos) << show.output.substr(0, 2000);
  EXPECT_FALSE(std::filesystem::exists(dir + "/settings.json.damaged.1")) << "show only reads";
  for (const char* command : {"print", "import"}) {
    // Both commands also take a whole store file as input and look at the record inside it. The
    // other data folder keeps this import away from the store that the game opens next.
    auto r = Run({command, dir + "/settings.json", "--data-dir", dir + "/other"});
    EXPECT_EQ(r.status, 1) << command;
    EXPECT_NE(r.output.find("nested deeper than 512 levels"), std::string::npos) << r.output.substr(0, 2000);
  }
  // Three frames are enough for the game to load, set the damaged file aside and store its
  // progress on the way out.
  auto game = RunProgram(BuiltProgram("brambleton"), {"--headless", "--scene", "test", "--frames", "3", "--data-dir", dir});
  EXPECT_EQ(game.status, 0) << game.output.substr(0, 2000);
  EXPECT_TRUE(std::filesystem::exists(dir + "/settings.json.damaged.1")) << "the unreadable file is kept aside";
  EXPECT_EQ(StoredCoins(), 345) << "the game went on from the backup and stored it";
}

TEST_F(SaveTool, RestoreBringsBackWhatAnImportReplaced) {
  // With nothing imported yet there is no earlier record, so restore fails instead of reporting an
  // empty success.
  auto none = Run({"restore", "--data-dir", dir});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.output.find("no record to restore"), std::string::npos) << none.output;
  ASSERT_EQ(Run({"import", kGolden, "--data-dir", dir}).status, 0);
  auto imported = Run({"import", GoldenWithCoins(346), "--data-dir", dir});
  ASSERT_EQ(imported.status, 0) << imported.output;
  EXPECT_NE(imported.output.find("brambleton-save restore brings it back"), std::string::npos) << imported.output;
  EXPECT_EQ(StoredCoins(), 346);
  auto r = Run({"restore", "--data-dir", dir});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(StoredCoins(), 345);
  // Restore swaps the stored record with the kept one, so the coins go from 346 to 345 and back to
  // 346, and neither record is lost.
  ASSERT_EQ(Run({"restore", "--data-dir", dir}).status, 0);
  EXPECT_EQ(StoredCoins(), 346) << "a second restore undoes the first";
}

TEST_F(SaveTool, ReadOnlyCommandsCreateNothingAndPrintNoControlCharacters) {
  const std::string missing = dir + "/not-yet";
  auto show = Run({"show", "--data-dir", missing});
  EXPECT_EQ(show.status, 0) << show.output;
  EXPECT_NE(show.output.find("No saved game"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(missing)) << "show creates no folder";
  // A missing folder is a normal answer for show, which exits with 0, but a failure for export,
  // which has no text to write.
  EXPECT_EQ(Run({"export", dir + "/x.json", "--data-dir", missing}).status, 1);
  EXPECT_FALSE(std::filesystem::exists(missing));

  const std::string file = dir + "/file";
  WriteText(file, "not a folder");
  auto onFile = Run({"show", "--data-dir", file});
  EXPECT_EQ(onFile.status, 1) << onFile.output;
  EXPECT_NE(onFile.output.find("not a folder"), std::string::npos) << onFile.output;

  std::string text = ReadWholeFile(kGolden);
  // The replaced text is 7 characters, quotes included. The file holds JSON escapes, which become
  // real control characters once parsed: ESC, BEL and U+009B, the one-character form of ESC [.
  // Import accepts such a version, so show has to make it harmless when printing.
  text.replace(text.find("\"1.0.0\""), 7, "\"\\u001b]0;owned\\u0007\\u001b[2J\\u009b31m\"");
  WriteText(dir + "/escape.json", text);
  ASSERT_EQ(Run({"import", dir + "/escape.json", "--data-dir", dir}).status, 0);
  auto r = Run({"show", "--data-dir", dir});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find('\x1b'), std::string::npos) << "no escape character reaches the terminal";
  EXPECT_EQ(r.output.find('\x07'), std::string::npos);
  // U+009B is the two bytes C2 9B in UTF-8, so a check for ESC alone would miss it.
  EXPECT_EQ(r.output.find("\xc2\x9b"), std::string::npos);
  EXPECT_NE(r.output.find("Game version \\x1b]0;owned\\x07\\x1b[2J\\u009b31m"), std::string::npos) << r.output;
}

// The game and the tool side by side on one data folder.
TEST_F(SaveTool, ARunningGameHoldsItsFolder) {
  ASSERT_EQ(Run({"import", kGolden, "--data-dir", dir}).status, 0);
  const std::string game = BuiltProgram("brambleton");
  testing::Running first =
      testing::StartProgram(game, {"--headless", "--scene", "test", "--frames", "100000000", "--data-dir", dir});
  ASSERT_GT(first.pid, 0);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The game takes its lock some time after the process starts. Going on earlier would let the
  // import below win the folder and succeed.
  while (!LockHeld(dir + "/settings.json.lock") && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The streamed part is evaluated only when the assertion fails, so the game is killed and its
  // output shown just in that case, and no process is left behind.
  ASSERT_TRUE(LockHeld(dir + "/settings.json.lock")) << testing::FinishProgram(first, SIGKILL).output;
  const std::string stored = ReadWholeFile(dir + "/settings.json");

  // The tool refuses to change the store under the game.
  auto import = Run({"import", GoldenWithCoins(346), "--data-dir", dir});
  EXPECT_EQ(import.status, 1) << import.output;
  EXPECT_NE(import.output.find("in use by a running game"), std::string::npos) << import.output;
  EXPECT_EQ(Run({"restore", "--data-dir", dir}).status, 1);
  EXPECT_EQ(StoredCoins(), 345) << "show and export still read";

  // A second game plays on the same progress and writes nothing.
  auto second = RunProgram(game, {"--headless", "--scene", "test", "--frames", "3", "--data-dir", dir});
  EXPECT_EQ(second.status, 0) << second.output;
  EXPECT_NE(second.output.find("in use by another running copy of the game"), std::string::npos) << second.output;
  EXPECT_EQ(ReadWholeFile(dir + "/settings.json"), stored);

  // Something that ignores the lock replaces the store; the game, quitting,
  // keeps that file beside its own instead of writing over it.
  const std::string theirs = StoreFileWith(ReadWholeFile(GoldenWithCoins(347)));
  WriteText(dir + "/settings.json.new", theirs);
  // A rename within one folder replaces the store in a single step, so the game cannot meet a
  // half-written file. The lock is on a separate .lock file and stays held.
  std::filesystem::rename(dir + "/settings.json.new", dir + "/settings.json");
  // SIGTERM lets the game quit in order and save, which SIGKILL would not. The exit status of 0
  // shows that finding a foreign file is handled as part of a normal quit.
  auto end = testing::FinishProgram(first, SIGTERM);
  EXPECT_EQ(end.status, 0) << end.output;
  EXPECT_NE(end.output.find("was changed by another program"), std::string::npos) << end.output;
  EXPECT_EQ(ReadWholeFile(dir + "/settings.json.other.1"), theirs);
  EXPECT_EQ(StoredCoins(), 345) << "the game's own progress is stored";
  auto back = Run({"import", dir + "/settings.json.other.1", "--data-dir", dir});
  ASSERT_EQ(back.status, 0) << back.output;
  EXPECT_EQ(StoredCoins(), 347) << "the kept copy imports like a save text";
}

}  // namespace
}  // namespace bt
