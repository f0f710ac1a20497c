// Cloud saves through a sync folder: the file names, a write read back on
// another run, and files in the folder that must not replace the slot.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/Services.h"
#include "engine/io/Paths.h"
#include "engine/io/Settings.h"
#include "game/save/SaveManager.h"
#include "game/services/CloudSaveService.h"
#include "tests/game/save_test_content.h"
#include "tests/io/TempDir.h"
#include "tests/support/EngineFixture.h"

namespace bt {
namespace {

namespace fs = std::filesystem;
using testio::TempDir;

std::time_t LocalTime(int y, int mo, int d, int h, int mi, int s) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

TEST(CloudSaveName, IsTheLocalDateAndTimeAsPlainNumbers) {
  struct Case {
    int y, mo, d, h, mi, s;
    const char* name;
  } cases[] = {
      {2027, 1, 4, 8, 5, 9, "BRAMBLETON202714859"},       // no leading zeros
      {2027, 12, 31, 23, 59, 59, "BRAMBLETON20271231235959"},
      {2030, 10, 10, 0, 0, 0, "BRAMBLETON20301010000"},    // midnight is 0, 0, 0
  };
  for (const Case& c : cases)
    EXPECT_EQ(CloudSaveService::GetFilename(LocalTime(c.y, c.mo, c.d, c.h, c.mi, c.s)), c.name) << c.name;
  // Two names taken within one second are the same name.
  std::time_t before, after;
  std::string a, b;
  do {
    before = std::time(nullptr);
    a = CloudSaveService::GetFilename();
    b = CloudSaveService::GetFilename();
    after = std::time(nullptr);
  } while (before != after);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, CloudSaveService::GetFilename(before));
}

class CloudSaveTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    content.Apply();
    Settings::SetFile(store / "settings.json");
    fs::create_directories(sync.path());
    cloud().SetFolder(sync.path());
  }
  void TearDown() override {
    Settings::ResetForTests();
    EngineTest::TearDown();
  }
  static CloudSaveService& cloud() { return Engine::Get<CloudSaveService>(); }
  // Stores a record whose slot A holds `coins`.
  static void StoreCoins(int coins) {
    SaveManager::GetCurrentSave().emptySave = false;
    SaveManager::GetCurrentSave().coins = coins;
    ASSERT_TRUE(SaveManager::SaveFileToDisk());
  }
  static int StoredCoins() {
    SaveFile f = SaveManager::ReadRecord(Settings::GetString(SaveManager::fileName));
    return f.saveA.coins;
  }

  testing::SaveContentScope content{16, 3};
  TempDir store, sync;
};

TEST_F(CloudSaveTest, AWrittenSaveLoadsBackAndTheReplacedRecordIsKept) {
  StoreCoins(42);
  std::string written;
  ASSERT_TRUE(cloud().WriteNewSaveGame(&written));
  EXPECT_EQ(written.rfind(sync.path(), 0), 0u) << written;
  EXPECT_EQ(fs::path(written).filename().string().rfind("BRAMBLETON", 0), 0u) << written;

  // An older save in the folder is not the one loaded.
  const std::string older = sync / "BRAMBLETON2020111.json";
  ASSERT_TRUE(fs::copy_file(written, older));
  std::string text;
  ASSERT_TRUE(Paths::ReadFile(older, text));
  const size_t at = text.find("\"coins\":42");
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at, 10, "\"coins\":99");
  ASSERT_TRUE(Paths::WriteFileAtomic(older, text));
  fs::last_write_time(older, fs::last_write_time(written) - std::chrono::hours(24));

  StoreCoins(7);  // play on after the cloud save
  const std::string replaced = Settings::GetString(SaveManager::fileName);
  std::string error;
  ASSERT_TRUE(cloud().LoadNewest(&error)) << error;
  EXPECT_EQ(StoredCoins(), 42);
  EXPECT_EQ(SaveManager::GetCurrentSave().coins, 42);

  // The record it replaced is where restore looks for it.
  std::string backup;
  ASSERT_TRUE(Paths::ReadFile(store / SaveManager::importBackupName, backup));
  EXPECT_EQ(backup, replaced + "\n");
}

TEST_F(CloudSaveTest, ADamagedOrHostileSaveIsRefusedAndTheSlotIsUntouched) {
  const std::string bad[] = {
      R"({"saveA": {"emptySave": false, "coins": 4)",                  // cut short
      R"({"saveA": {"emptySave": false, "coins": -5}})",               // a value the game cannot hold
      R"({"saveA": {"emptySave": false}, "../../settings.json": 1})",  // a member the record does not have
      R"({"hello": "world"})",                                         // not a save record
      std::string("\x00\x01\x02 binary", 10),
  };
  StoreCoins(7);
  const std::string before = Settings::GetString(SaveManager::fileName);
  for (const std::string& text : bad) {
    const std::string file = sync / "BRAMBLETON20990101000.json";
    ASSERT_TRUE(Paths::WriteFileAtomic(file, text));
    std::string error;
    EXPECT_FALSE(cloud().LoadNewest(&error)) << text;
    EXPECT_NE(error.find(file), std::string::npos) << error;
    EXPECT_EQ(Settings::GetString(SaveManager::fileName), before) << text;
    EXPECT_EQ(SaveManager::GetCurrentSave().coins, 7) << text;
    EXPECT_FALSE(fs::exists(store / SaveManager::importBackupName)) << text;
    fs::remove(file);
  }
  // A folder wearing a save's name is not read.
  fs::create_directory(sync / "BRAMBLETON1.json");
  EXPECT_FALSE(cloud().LoadNewest());
  EXPECT_EQ(Settings::GetString(SaveManager::fileName), before);
}

TEST_F(CloudSaveTest, WithoutAFolderNothingIsWrittenOrLoaded) {
  cloud().SetFolder("");
  StoreCoins(3);
  EXPECT_EQ(cloud().Folder(), "");
  EXPECT_FALSE(cloud().WriteNewSaveGame());
  EXPECT_FALSE(cloud().LoadNewest());
  EXPECT_TRUE(fs::is_empty(sync.path()));
  EXPECT_EQ(StoredCoins(), 3);
  Settings::SetString("cloudFolder", sync.path());  // the stored setting is the folder
  EXPECT_EQ(cloud().Folder(), sync.path());
  EXPECT_TRUE(cloud().WriteNewSaveGame());
  EXPECT_FALSE(fs::is_empty(sync.path()));
}

}  // namespace
}  // namespace bt
