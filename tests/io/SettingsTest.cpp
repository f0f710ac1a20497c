#include "engine/io/Settings.h"

#include "engine/core/Log.h"
#include "engine/io/Paths.h"
#include "tests/io/TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bt {
namespace {

using Source = Settings::Source;

// "k" + number (written this way: g++ 12 warns falsely on "k" + std::to_string).
std::string Key(const char* prefix, size_t i) {
  std::string s(prefix);
  s += std::to_string(i);
  return s;
}

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = dir_ / "settings.json";
    Settings::SetFile(file_);
  }
  void TearDown() override { Settings::ResetForTests(); }

  // Drops what is in memory and reads the file again, as a new run would.
  Source Reopen() {
    Settings::SetFile(file_);
    return Settings::Load();
  }
  std::string Read(const std::string& path) {
    std::string s;
    Paths::ReadFile(path, s);
    return s;
  }
  void Write(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

  testio::TempDir dir_;
  std::string file_;
};

TEST_F(SettingsTest, EachKeyHoldsOneTypedValue) {
  Settings::SetInt("music", 80);
  Settings::SetFloat("cameraSensitivity", 0.35f);
  Settings::SetString("lang", "english");

  EXPECT_EQ(Settings::GetInt("music"), 80);
  EXPECT_EQ(Settings::GetFloat("cameraSensitivity"), 0.35f);
  EXPECT_EQ(Settings::GetString("lang"), "english");

  // Another type reads as missing, with the caller's default.
  EXPECT_EQ(Settings::GetFloat("music", 7.5f), 7.5f);
  EXPECT_EQ(Settings::GetString("music", "x"), "x");
  EXPECT_EQ(Settings::GetInt("cameraSensitivity", -1), -1);
  EXPECT_EQ(Settings::GetInt("lang", 3), 3);

  // Missing keys.
  EXPECT_EQ(Settings::GetInt("nope"), 0);
  EXPECT_EQ(Settings::GetInt("nope", 42), 42);
  EXPECT_EQ(Settings::GetFloat("nope"), 0.0f);
  EXPECT_EQ(Settings::GetString("nope"), "");
  EXPECT_FALSE(Settings::HasKey("nope"));

  // Setting another type replaces the value and its type.
  Settings::SetString("music", "loud");
  EXPECT_EQ(Settings::GetInt("music", -1), -1);
  EXPECT_EQ(Settings::GetString("music"), "loud");
}

TEST_F(SettingsTest, DeleteKeyAndDeleteAll) {
  Settings::SetInt("a", 1);
  Settings::SetInt("b", 2);
  EXPECT_TRUE(Settings::HasKey("a"));
  Settings::DeleteKey("a");
  EXPECT_FALSE(Settings::HasKey("a"));
  EXPECT_EQ(Settings::GetInt("a", 9), 9);
  Settings::DeleteKey("never-there");
  ASSERT_TRUE(Settings::Save());
  ASSERT_EQ(Reopen(), Source::Main);
  EXPECT_FALSE(Settings::HasKey("a"));
  EXPECT_EQ(Settings::GetInt("b"), 2);

  Settings::DeleteAll();
  EXPECT_FALSE(Settings::HasKey("b"));
  ASSERT_TRUE(Settings::Save());
  ASSERT_EQ(Reopen(), Source::Main);
  EXPECT_FALSE(Settings::HasKey("b"));
}

TEST_F(SettingsTest, ValuesSurviveSaveAndReload) {
  std::string big;  // the save record is one large JSON string value
  for (int i = 0; i < 200000; ++i) big += "{\"coins\":" + std::to_string(i) + ",\"n\":\"\\u00e9\"}\n\t";
  const std::string odd = std::string("quote\" backslash\\ nul") + '\0' + " ctrl\x01 熊 é";
  const float floats[] = {0.1f, 1.0f / 3.0f, -0.0f, 1e-45f, 3.4028235e38f, 16777216.0f, 7.038531e-26f};

  Settings::SetString("record", big);
  Settings::SetString("odd", odd);
  Settings::SetString("", "empty key");
  Settings::SetString("熊 key \"quoted\"", "v");
  Settings::SetInt("min", INT_MIN);
  Settings::SetInt("max", INT_MAX);
  for (size_t i = 0; i < std::size(floats); ++i) Settings::SetFloat(Key("f", i), floats[i]);
  Settings::SetFloat("nan", NAN);
  Settings::SetFloat("inf", -INFINITY);
  ASSERT_TRUE(Settings::Save());
  EXPECT_FALSE(Settings::IsDirty());

  ASSERT_EQ(Reopen(), Source::Main);
  EXPECT_EQ(Settings::GetString("record"), big);
  EXPECT_EQ(Settings::GetString("odd"), odd);
  EXPECT_EQ(Settings::GetString(""), "empty key");
  EXPECT_EQ(Settings::GetString("熊 key \"quoted\""), "v");
  EXPECT_EQ(Settings::GetInt("min"), INT_MIN);
  EXPECT_EQ(Settings::GetInt("max"), INT_MAX);
  for (size_t i = 0; i < std::size(floats); ++i) {
    float f = Settings::GetFloat(Key("f", i), 99.0f);
    EXPECT_EQ(std::memcmp(&f, &floats[i], sizeof f), 0) << "float " << i << " read back as " << f;
  }
  EXPECT_TRUE(std::isnan(Settings::GetFloat("nan")));
  EXPECT_EQ(Settings::GetFloat("inf"), -INFINITY);
}

TEST_F(SettingsTest, UnsavedChangesAreNotOnDisk) {
  Settings::SetInt("kept", 1);
  ASSERT_TRUE(Settings::Save());
  Settings::SetInt("kept", 2);
  Settings::SetInt("lost", 3);
  EXPECT_TRUE(Settings::IsDirty());
  ASSERT_EQ(Reopen(), Source::Main);
  EXPECT_EQ(Settings::GetInt("kept"), 1);
  EXPECT_FALSE(Settings::HasKey("lost"));
}

TEST_F(SettingsTest, FirstStartIsEmptyWithoutWarnings) {
  Log::StartCapture();
  EXPECT_EQ(Settings::Load(), Source::Fresh);
  EXPECT_FALSE(Settings::HasKey("lang"));
  EXPECT_TRUE(Log::StopCapture().empty());
  // Nothing is written until asked.
  EXPECT_FALSE(Paths::Exists(file_));
}

TEST_F(SettingsTest, SavingKeepsThePreviousFileAsBackup) {
  Settings::SetInt("v", 1);
  ASSERT_TRUE(Settings::Save());
  Settings::SetInt("v", 2);
  ASSERT_TRUE(Settings::Save());
  const std::string first = Read(file_ + ".bak");

  // The backup is a complete store of the previous state.
  Write(file_, Read(file_ + ".bak"));
  ASSERT_EQ(Reopen(), Source::Main);
  EXPECT_EQ(Settings::GetInt("v"), 1);
  EXPECT_FALSE(first.empty());
}

// Each way a file can be damaged on disk falls back to the backup.
struct Damage {
  const char* name;
  std::string (*apply)(std::string);
};
const Damage kDamages[] = {
    {"truncated to half", [](std::string s) { return s.substr(0, s.size() / 2); }},
    {"last byte cut", [](std::string s) { return s.substr(0, s.size() - 2); }},
    {"empty", [](std::string) { return std::string(); }},
    {"zero bytes", [](std::string s) { return std::string(s.size(), '\0'); }},
    {"one digit changed",
     [](std::string s) {
       size_t p = s.rfind("12345");
       s[p] = '9';
       return s;
     }},
    {"letter in a string changed",
     [](std::string s) {
       size_t p = s.rfind("english");
       s[p] = 'E';
       return s;
     }},
    {"not ours", [](std::string) { return std::string("{\"lang\":\"english\"}"); }},
    {"garbage", [](std::string) { return std::string("\x89PNG\r\n\x1a\n....", 12); }},
};

TEST_F(SettingsTest, DamagedFileFallsBackToBackup) {
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.name);
    Settings::SetFile(file_);
    Settings::DeleteAll();
    Settings::SetInt("coins", 7);
    Settings::SetString("lang", "french");
    ASSERT_TRUE(Settings::Save());
    Settings::SetInt("coins", 12345);
    Settings::SetString("lang", "english");
    ASSERT_TRUE(Settings::Save());

    Write(file_, d.apply(Read(file_)));
    Log::StartCapture();
    EXPECT_EQ(Reopen(), Source::Backup);
    auto log = Log::StopCapture();
    EXPECT_FALSE(log.empty()) << "a fallback must be reported";
    EXPECT_EQ(Settings::GetInt("coins"), 7);
    EXPECT_EQ(Settings::GetString("lang"), "french");
  }
}

TEST_F(SettingsTest, MissingMainFileFallsBackToBackup) {
  Settings::SetInt("v", 1);
  ASSERT_TRUE(Settings::Save());
  Settings::SetInt("v", 2);
  ASSERT_TRUE(Settings::Save());
  std::filesystem::remove(file_);
  EXPECT_EQ(Reopen(), Source::Backup);
  EXPECT_EQ(Settings::GetInt("v"), 1);
}

TEST_F(SettingsTest, BothDamagedStartsEmptyAndKeepsTheDamagedFile) {
  Settings::SetString("record", "{\"playTime\":1}");
  ASSERT_TRUE(Settings::Save());
  ASSERT_TRUE(Settings::Save());
  std::string good = Read(file_);
  Write(file_, good.substr(0, 30));
  Write(file_ + ".bak", "junk");

  Log::StartCapture();
  EXPECT_EQ(Reopen(), Source::Empty);
  auto log = Log::StopCapture();
  EXPECT_FALSE(log.empty());
  EXPECT_FALSE(Settings::HasKey("record"));
  // What was on disk can still be recovered by hand.
  EXPECT_EQ(Read(file_ + ".damaged.1"), good.substr(0, 30));
  EXPECT_EQ(Read(file_ + ".bak.damaged.1"), "junk");

  // The store works normally afterwards.
  Settings::SetInt("after", 5);
  ASSERT_TRUE(Settings::Save());
  EXPECT_EQ(Reopen(), Source::Main);
  EXPECT_EQ(Settings::GetInt("after"), 5);
}

// Root can read any file, so "cannot be read" is made with a folder in the
// file's place: open succeeds and read fails, as for an I/O error.
TEST_F(SettingsTest, UnreadableStoreIsNeverOverwritten) {
  struct Case {
    const char* name;
    bool mainBlocked, backupBlocked, haveBackup;
    int expectV;  // what the run sees; 0 = defaults
  };
  const Case cases[] = {
      {"main unreadable, no backup", true, false, false, 0},
      {"main unreadable, good backup", true, false, true, 1},
      {"main missing, backup unreadable", false, true, false, 0},
  };
  Settings::SetInt("v", 1);
  ASSERT_TRUE(Settings::Save());
  const std::string good = Read(file_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(file_);
    std::filesystem::remove_all(file_ + ".bak");
    if (c.haveBackup) Write(file_ + ".bak", good);
    if (c.mainBlocked) std::filesystem::create_directory(file_);
    if (c.backupBlocked) std::filesystem::create_directory(file_ + ".bak");
    if (c.mainBlocked) Write(file_ + "/progress", "the player's");
    Log::StartCapture();
    EXPECT_EQ(Reopen(), Source::Locked);
    EXPECT_FALSE(Settings::Writable());
    EXPECT_EQ(Settings::GetInt("v"), c.expectV);
    Settings::SetInt("v", 7);
    EXPECT_FALSE(Settings::Save());
    EXPECT_FALSE(Settings::Save());
    auto log = Log::StopCapture();
    // One line at load and one at the first refused save, not one per save.
    size_t lines = 0;
    for (auto& l : log) lines += l.find("settings:") != std::string::npos;
    EXPECT_EQ(lines, 2u);
    if (c.mainBlocked) {
      EXPECT_EQ(Read(file_ + "/progress"), "the player's");
    }
    if (c.backupBlocked) {
      EXPECT_TRUE(std::filesystem::is_directory(file_ + ".bak"));
    }
    if (c.haveBackup) {
      EXPECT_EQ(Read(file_ + ".bak"), good);
    }
  }
}

// A store file that is a FIFO or a device: read without blocking and never
// written over, like any file that cannot be read.
TEST_F(SettingsTest, ASpecialFileInThePlaceOfTheStoreIsLeftAlone) {
  for (const char* kind : {"fifo", "/dev/zero", "/dev/urandom"}) {
    SCOPED_TRACE(kind);
    std::filesystem::remove(file_);
    if (std::string(kind) == "fifo") ASSERT_EQ(::mkfifo(file_.c_str(), 0644), 0);
    else std::filesystem::create_symlink(kind, file_);
    EXPECT_EQ(Reopen(), Source::Locked);
    Settings::SetInt("v", 7);
    EXPECT_FALSE(Settings::Save());
    struct stat st;
    ASSERT_EQ(::lstat(file_.c_str(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode)) << "still the special file";
  }
}

TEST_F(SettingsTest, AValueItsOwnerCannotUseFallsBackToTheBackup) {
  Settings::SetValueCheck("record", [](const std::string& v, std::string* why) {
    if (v.rfind("good", 0) == 0) return true;
    *why = "not good";
    return false;
  });
  Settings::SetString("record", "good 1");
  ASSERT_TRUE(Settings::Save());
  Settings::SetString("record", "broken");
  ASSERT_TRUE(Settings::Save());  // the file holds "broken", the backup "good 1"
  Log::StartCapture();
  EXPECT_EQ(Reopen(), Source::Backup);
  auto log = Log::StopCapture();
  EXPECT_EQ(Settings::GetString("record"), "good 1");
  EXPECT_NE(Read(file_ + ".damaged.1").find("broken"), std::string::npos) << "the unusable file is kept";
  bool named = false;
  for (auto& l : log) named |= l.find("the value of \"record\" cannot be used (not good)") != std::string::npos;
  EXPECT_TRUE(named);
  Settings::SetValueCheck("record", nullptr);
  EXPECT_EQ(Reopen(), Source::Main);
  EXPECT_EQ(Settings::GetString("record"), "broken");
}

// Another process holding the store's lock (taken here on a second open
// file, which flock treats like another process).
TEST_F(SettingsTest, WhileAnotherProcessHoldsTheStoreNothingIsWritten) {
  Settings::SetInt("v", 1);
  ASSERT_TRUE(Settings::Save());
  const std::string stored = Read(file_);
  Settings::ResetForTests();
  int other = ::open((file_ + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(Reopen(), Source::Main);
  EXPECT_TRUE(Settings::InUseElsewhere());
  EXPECT_FALSE(Settings::Writable());
  EXPECT_EQ(Settings::GetInt("v"), 1) << "it reads the same progress";
  Settings::SetInt("v", 2);
  EXPECT_FALSE(Settings::Save());
  EXPECT_EQ(Read(file_), stored);
  ::close(other);
  EXPECT_EQ(Reopen(), Source::Main);
  EXPECT_FALSE(Settings::InUseElsewhere());
  Settings::SetInt("v", 3);
  EXPECT_TRUE(Settings::Save());
}

TEST_F(SettingsTest, AFileReplacedByAnotherProgramIsKeptBesideOurs) {
  Settings::SetInt("v", 1);
  ASSERT_TRUE(Settings::Save());
  const std::string theirs = Read(file_);
  Settings::SetInt("v", 2);
  ASSERT_TRUE(Settings::Save());
  Write(file_, theirs);  // someone puts an older file back while we run
  Settings::SetInt("v", 3);
  Log::StartCapture();
  EXPECT_TRUE(Settings::Save());
  auto log = Log::StopCapture();
  EXPECT_EQ(Read(file_ + ".other.1"), theirs);
  bool said = false;
  for (auto& l : log) said |= l.find("changed by another program") != std::string::npos;
  EXPECT_TRUE(said);
  ASSERT_TRUE(Settings::Save());
  EXPECT_FALSE(std::filesystem::exists(file_ + ".other.2")) << "our own writes are not someone else's";
  std::filesystem::remove(file_);  // removed by someone: written again, nothing to keep
  EXPECT_TRUE(Settings::Save());
  EXPECT_FALSE(std::filesystem::exists(file_ + ".other.2"));
  EXPECT_EQ(Reopen(), Source::Main);
  EXPECT_EQ(Settings::GetInt("v"), 3);
}

TEST_F(SettingsTest, DamagedCopiesAreNumberedAndBounded) {
  Settings::SetInt("v", 1);
  ASSERT_TRUE(Settings::Save());
  ASSERT_TRUE(Settings::Save());  // a good backup
  Log::StartCapture();
  for (int i = 1; i <= 7; ++i) {
    Write(file_, Key("damage ", i));
    ASSERT_EQ(Reopen(), Source::Backup);
    // The same damage seen again on the next start is not copied twice.
    ASSERT_EQ(Reopen(), Source::Backup);
  }
  Log::StopCapture();
  for (int i = 1; i <= 2; ++i) EXPECT_FALSE(Paths::Exists(file_ + ".damaged." + std::to_string(i))) << i;
  for (int i = 3; i <= 7; ++i) EXPECT_EQ(Read(file_ + ".damaged." + std::to_string(i)), Key("damage ", i)) << i;
  EXPECT_FALSE(Paths::Exists(file_ + ".damaged.8"));
}

TEST_F(SettingsTest, DamagedFileNeverReplacesTheGoodBackup) {
  Settings::SetInt("v", 1);
  ASSERT_TRUE(Settings::Save());
  Settings::SetInt("v", 2);
  ASSERT_TRUE(Settings::Save());
  Write(file_, "damaged");
  ASSERT_EQ(Reopen(), Source::Backup);  // v = 1

  // This save must not turn the damaged file into the backup.
  Settings::SetInt("v", 3);
  ASSERT_TRUE(Settings::Save());
  Write(file_, "damaged again");
  ASSERT_EQ(Reopen(), Source::Backup);
  EXPECT_EQ(Settings::GetInt("v"), 1);
}

TEST_F(SettingsTest, LeftoverTempFilesAreRemovedOnLoad) {
  Settings::SetInt("v", 1);
  ASSERT_TRUE(Settings::Save());
  Write(file_ + ".tmp.AbC123", "half a save");
  Write(dir_ / "other.txt", "not ours");
  ASSERT_EQ(Reopen(), Source::Main);
  EXPECT_FALSE(Paths::Exists(file_ + ".tmp.AbC123"));
  EXPECT_TRUE(Paths::Exists(dir_ / "other.txt"));
}

TEST_F(SettingsTest, InMemoryStoreWritesNothing) {
  Settings::ResetForTests();
  Settings::SetInt("v", 1);
  EXPECT_TRUE(Settings::Save());
  EXPECT_EQ(Settings::GetInt("v"), 1);
  EXPECT_EQ(Settings::File(), "");
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

TEST_F(SettingsTest, FailedSaveKeepsMemoryAndTheOldFile) {
  Settings::SetInt("v", 1);
  ASSERT_TRUE(Settings::Save());
  // A folder that cannot be written into (a plain file stands in its place,
  // which holds even for root).
  std::string blocked = dir_ / "blocked";
  Write(blocked, "");
  Settings::SetFile(blocked + "/settings.json");
  Settings::SetInt("v", 2);
  Log::StartCapture();
  EXPECT_FALSE(Settings::Save());
  EXPECT_FALSE(Log::StopCapture().empty());
  EXPECT_EQ(Settings::GetInt("v"), 2);
  EXPECT_TRUE(Settings::IsDirty());
  EXPECT_EQ(Reopen(), Source::Main);
  EXPECT_EQ(Settings::GetInt("v"), 1);
}

// A process killed at any moment of a save leaves on disk either the state
// before that save or the state after it: never a mix, never nothing.
constexpr int kKeys = 20;

void WriteState(int n) {
  for (int k = 0; k < kKeys; ++k) Settings::SetInt(Key("k", (size_t)k), n);
  Settings::SetFloat("f", (float)n);
  // A large value, its length changing with the state, so saves take a while
  // and a mix of two states could not go unnoticed.
  Settings::SetString("record", std::string(20000 + (n % 7) * 5000, (char)('a' + n % 26)));
}

// The single state the store holds, or -1 if it is not one complete state.
int ReadState() {
  int n = Settings::GetInt("k0", -1);
  for (int k = 1; k < kKeys; ++k)
    if (Settings::GetInt(Key("k", (size_t)k), -2) != n) return -1;
  if (Settings::GetFloat("f", -1) != (float)n) return -1;
  if (Settings::GetString("record") != std::string(20000 + (n % 7) * 5000, (char)('a' + n % 26))) return -1;
  return n;
}

TEST_F(SettingsTest, KilledWhileSavingLeavesOldOrNewState) {
  WriteState(0);
  ASSERT_TRUE(Settings::Save());
  int committed = 0;
  std::mt19937 rng(1234);
  int killedMidSave = 0;
  for (int round = 0; round < 200; ++round) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      Settings::SetFile(file_);
      int n = ReadState();
      int ready = -1;  // loaded: the saves start now
      if (::write(fds[1], &ready, sizeof ready) != sizeof ready) ::_exit(4);
      for (int i = 0; i < 1000 && n >= 0; ++i) {
        WriteState(++n);
        if (!Settings::Save()) ::_exit(3);
        // Reported only once the save has returned.
        if (::write(fds[1], &n, sizeof n) != sizeof n) ::_exit(4);
      }
      ::_exit(n < 0 ? 2 : 0);
    }
    ::close(fds[1]);
    int n = 0;
    ASSERT_EQ(::read(fds[0], &n, sizeof n), (ssize_t)sizeof n);
    ASSERT_EQ(n, -1);
    ::usleep(std::uniform_int_distribution<int>(0, 5000)(rng));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "child failed with " << WEXITSTATUS(status);
    int reported = committed;
    while (::read(fds[0], &n, sizeof n) == sizeof n) reported = n;
    ::close(fds[0]);

    bool midSave = false;
    for (auto& e : std::filesystem::directory_iterator(dir_.path()))
      midSave |= e.path().filename().string().rfind("settings.json.tmp.", 0) == 0;
    killedMidSave += midSave;

    Source src = Reopen();
    ASSERT_TRUE(src == Source::Main || src == Source::Backup) << "round " << round;
    int state = ReadState();
    ASSERT_GE(state, 0) << "round " << round << ": a mix of states";
    // The save in progress may or may not have landed; a finished one must have.
    ASSERT_TRUE(state == reported || state == reported + 1)
        << "round " << round << ": read " << state << ", last finished save " << reported;
    committed = state;
  }
  // Some kills must have cut a save short (left its temp file), or this test
  // proved nothing.
  EXPECT_GT(killedMidSave, 0);
  RecordProperty("killed_mid_save", killedMidSave);
}

}  // namespace
}  // namespace bt
