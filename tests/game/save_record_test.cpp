// The save record's stored text, reading damaged and older texts, the
// migration of the older per-key storage and the write rules.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Time.h"
#include "engine/io/Settings.h"
#include "game/save/SaveManager.h"
#include "tests/game/save_test_content.h"
#include "tests/support/EngineFixture.h"

namespace bt {
namespace {

// Checks how the save record is read, repaired, migrated and written. A test plants text or old
// keys in Settings, calls InitSave, then looks at the live record in SaveManager::save or at the
// stored "data.json" text. Both are static state, so a test that plays a second start calls
// ResetStatics first and leaves Settings alone. The content sizes must be set before loading,
// because the slot lists take their lengths from them. MigrationTest builds on the same fixture
// with larger content and the older keys.
class SaveRecordTest : public testing::EngineTest {
 protected:
  // Sixteen bears (two levels) and a catalogue of two keep the texts short.
  testing::SaveContentScope content{16, 2};
  void SetUp() override {
    EngineTest::SetUp();
    content.Apply();
  }

  // Stores `text` as the record and loads it the way the slot screen does.
  static void LoadStored(const std::string& text) {
    Settings::SetString("data.json", text);
    // An empty argument makes InitSave read the stored text, while a non-empty one is taken as
    // cloud text. A failed ASSERT leaves just this helper, and the calling test goes on with its
    // next line.
    ASSERT_TRUE(SaveManager::InitSave(""));
  }
  static SaveFile& Rec() { return *SaveManager::save; }
};

// One untouched slot for the fixture's content: 16 entries per bear list, 3 cosmetic flags for a
// catalogue of 2 (one more than the catalogue), and 2 coin entries for the two levels.
const char* kEmptyGame16 =
    R"({"emptySave":true,"savedBears":[false,false,false,false,false,false,false,false,false,false,false,false,)"
    R"(false,false,false,false],"bestTimes":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],"unlockCosmetics":[false,false,false],)"
    R"("equipedCosmetics":[0,0,0,0],"bestCoins":[0,0],"coinDoors":[false,false],"coins":0,"finalBoss":false,)"
    R"("tutorial":true})";

TEST_F(SaveRecordTest, FreshRecordTextIsCompactInDeclarationOrder) {
  ASSERT_TRUE(SaveManager::InitSave(""));
  // Half a second rounds up to the playTime of 1 in the expected text.
  Time::time = 0.5f;
  ASSERT_TRUE(SaveManager::SaveFileToDisk());
  const std::string g = kEmptyGame16;
  EXPECT_EQ(Settings::GetString("data.json"), R"({"gameVersion":")" + SaveManager::applicationVersion +
                                                  R"(","playTime":1,"saveA":)" + g + R"(,"saveB":)" + g +
                                                  R"(,"saveC":)" + g + "}");
  EXPECT_TRUE(SaveManager::isInit);
  EXPECT_EQ(SaveManager::currentGame, 0);
}

TEST_F(SaveRecordTest, FirstStartWithFullContentSizesEverySlot) {
  // Replaces the fixture's 16 and 2 before anything is loaded. 24 bears make three levels at 8
  // bears each, and 40 cosmetics make 41 unlock flags.
  content.Set(24, 40);
  ASSERT_TRUE(SaveManager::InitSave(""));
  for (int i = 0; i < 3; ++i) {
    const SaveGame& g = Rec().Slot(i);
    EXPECT_TRUE(g.emptySave);
    EXPECT_EQ(g.savedBears.size(), 24u);
    EXPECT_EQ(g.bestTimes.size(), 24u);
    EXPECT_EQ(g.unlockCosmetics.size(), 41u);
    EXPECT_EQ(g.equipedCosmetics, std::vector<int>({0, 0, 0, 0}));
    EXPECT_EQ(g.bestCoins.size(), 3u);
    EXPECT_EQ(g.coinDoors.size(), 3u);
  }
}

TEST_F(SaveRecordTest, RoundTripKeepsEveryMember) {
  // A new SaveFile already has its lists sized from the content, which is what makes index 5 valid
  // below.
  SaveFile f;
  f.gameVersion = "0.9";
  f.playTime = 4321;
  f.saveB.emptySave = false;
  f.saveB.savedBears[5] = true;
  f.saveB.bestTimes[5] = 4599;
  f.saveB.unlockCosmetics[2] = true;
  f.saveB.equipedCosmetics = {1, 2, 0, 2};
  f.saveB.bestCoins = {150, 12};
  f.saveB.coinDoors = {true, false};
  f.saveB.coins = 987;
  f.saveB.finalBoss = true;
  f.saveB.tutorial = false;
  LoadStored(ToJson(f));
  // Compares slot B and not the whole text, because loading replaces the "0.9" version with that
  // of the running game.
  EXPECT_EQ(ToJson(Rec().saveB), ToJson(f.saveB));
  EXPECT_EQ(Rec().playTime, 4321);
  EXPECT_FALSE(Settings::HasKey("data.json.damaged"));
}

struct StoredCase {
  const char* name;
  const char* text;
  bool damaged;  // the original text must be kept aside
  void (*check)(const SaveFile&);
};

TEST_F(SaveRecordTest, DamagedAndOlderStoredTexts) {
  const StoredCase cases[] = {
      {"missing members keep the new values", R"({"saveB":{"coins":7}})", false,
       [](const SaveFile& f) {
         EXPECT_EQ(f.saveB.coins, 7);
         EXPECT_TRUE(f.saveB.emptySave);
         EXPECT_TRUE(f.saveB.tutorial);
         EXPECT_EQ(f.saveB.savedBears.size(), 16u);
         EXPECT_EQ(f.saveA.unlockCosmetics.size(), 3u);
       }},
      {"short lists grow, values stay",
       R"({"saveA":{"emptySave":false,"savedBears":[true,false,true],"bestTimes":[500,0,700],"unlockCosmetics":[true],"bestCoins":[40],"coinDoors":[true]}})",
       false,
       [](const SaveFile& f) {
         const SaveGame& a = f.saveA;
         ASSERT_EQ(a.savedBears.size(), 16u);
         ASSERT_EQ(a.bestTimes.size(), 16u);
         EXPECT_TRUE(a.savedBears[0]);
         EXPECT_TRUE(a.savedBears[2]);
         EXPECT_FALSE(a.savedBears[15]);
         EXPECT_EQ(a.bestTimes[2], 700);
         EXPECT_EQ(a.unlockCosmetics, std::vector<bool>({true, false, false}));
         EXPECT_EQ(a.bestCoins, std::vector<int>({40, 0}));
         EXPECT_EQ(a.coinDoors, std::vector<bool>({true, false}));
       }},
      {"longer lists are never shortened", R"({"saveC":{"unlockCosmetics":[false,false,false,false,true]}})", false,
       [](const SaveFile& f) { EXPECT_EQ(f.saveC.unlockCosmetics.size(), 5u); }},
      {"lists of unequal length each grow", R"({"saveA":{"savedBears":[true,true],"bestTimes":[],"equipedCosmetics":[3]}})",
       false,
       [](const SaveFile& f) {
         EXPECT_EQ(f.saveA.bestTimes.size(), 16u);
         EXPECT_EQ(f.saveA.equipedCosmetics, std::vector<int>({3, 0, 0, 0}));
       }},
      {"wrong types lose only that member",
       R"({"playTime":"long","saveA":{"emptySave":false,"coins":"lots","savedBears":[true,1]},"saveB":{"coins":3}})", true,
       [](const SaveFile& f) {
         EXPECT_EQ(f.playTime, 0);
         EXPECT_FALSE(f.saveA.emptySave);
         EXPECT_EQ(f.saveA.coins, 0);
         // The 1 is not a boolean, and it costs the whole list: the valid true before it is
         // dropped too, leaving sixteen false entries.
         EXPECT_EQ(f.saveA.savedBears, std::vector<bool>(16, false));
         EXPECT_EQ(f.saveB.coins, 3);
       }},
      {"a slot that is not an object", R"({"saveA":{"coins":9},"saveC":5})", true,
       [](const SaveFile& f) {
         EXPECT_EQ(f.saveA.coins, 9);
         EXPECT_TRUE(f.saveC.emptySave);
       }},
      {"a number beyond int", R"({"saveA":{"coins":99999999999,"finalBoss":true}})", true,
       [](const SaveFile& f) {
         // 99999999999 does not fit an int, so coins keeps its new value of 0 instead of a cut-off
         // number, and finalBoss after it is still read.
         EXPECT_EQ(f.saveA.coins, 0);
         EXPECT_TRUE(f.saveA.finalBoss);
       }},
      {"truncated text", R"({"saveA":{"coins":5,"emptySave":fal)", true,
       [](const SaveFile& f) {
         // The 5 stands complete before the break, yet nothing is taken from a text that does not
         // parse as a whole.
         EXPECT_EQ(f.saveA.coins, 0);
         EXPECT_TRUE(f.saveA.emptySave);
       }},
      {"not an object", "[1,2,3]", true, [](const SaveFile& f) { EXPECT_TRUE(f.saveA.emptySave); }},
      {"empty text", "", true, [](const SaveFile& f) { EXPECT_EQ(f.saveA.savedBears.size(), 16u); }},
  };
  for (const StoredCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A kept copy from the case before would send the next damaged text to "data.json.damaged2"
    // and would spoil the check for cases that keep no copy.
    Settings::ResetForTests();
    SaveManager::ResetStatics();
    LoadStored(c.text);
    c.check(Rec());
    EXPECT_EQ(Rec().gameVersion, SaveManager::applicationVersion);
    EXPECT_EQ(Settings::HasKey("data.json.damaged"), c.damaged);
    if (c.damaged) {
      EXPECT_EQ(Settings::GetString("data.json.damaged"), c.text);
      // The next write replaces the record but not the kept original.
      EXPECT_TRUE(SaveManager::SaveFileToDisk());
      EXPECT_EQ(Settings::GetString("data.json.damaged"), c.text);
    }
  }
}

TEST_F(SaveRecordTest, EachDamagedTextIsKeptUnderItsOwnKey) {
  LoadStored("{broken");
  // Stands for a restart: the loaded record is forgotten while Settings keeps its keys.
  SaveManager::ResetStatics();
  LoadStored("{broken");  // the same text again: not stored twice
  EXPECT_FALSE(Settings::HasKey("data.json.damaged2"));
  SaveManager::ResetStatics();
  LoadStored("{other");
  EXPECT_EQ(Settings::GetString("data.json.damaged"), "{broken");
  EXPECT_EQ(Settings::GetString("data.json.damaged2"), "{other");
}

TEST_F(SaveRecordTest, NothingLoadsBeforeTheCatalogueExists) {
  content.Set(16, 0);
  Settings::SetString("data.json", R"({"saveA":{"coins":50,"emptySave":false}})");
  EXPECT_FALSE(SaveManager::InitSave(""));
  EXPECT_FALSE(SaveManager::isInit);
  // A game edited before the record was read must not replace the stored one.
  SaveManager::GetCurrentSave().coins = 1;
  EXPECT_FALSE(SaveManager::SaveFileToDisk());
  EXPECT_EQ(Settings::GetString("data.json"), R"({"saveA":{"coins":50,"emptySave":false}})");
  content.Set(16, 2);
  ASSERT_TRUE(SaveManager::InitSave(""));
  // 50 and not 1: the real load throws away the edit made on the temporary game.
  EXPECT_EQ(SaveManager::GetCurrentSave().coins, 50);
}

TEST_F(SaveRecordTest, FirstUseReadsTheStoredRecordAndKeepsTheChosenSlot) {
  Settings::SetString("data.json", R"({"saveB":{"coins":7,"emptySave":false}})");
  SaveManager::currentGame = 1;
  SaveManager::GetCurrentSave().coins += 2;  // a visit banking coins before anything loaded the record
  EXPECT_TRUE(SaveManager::isInit);
  EXPECT_EQ(SaveManager::currentGame, 1);
  ASSERT_TRUE(SaveManager::SaveFileToDisk());
  SaveFile stored;
  ASSERT_TRUE(FromJson(Settings::GetString("data.json"), stored));
  // 7 from the stored text plus 2 added, which shows that the load came before the addition.
  EXPECT_EQ(stored.saveB.coins, 9);
}

TEST_F(SaveRecordTest, CloudTextReplacesAllSlotsAndIsWritten) {
  ASSERT_TRUE(SaveManager::InitSave(""));
  SaveManager::GetCurrentSave().coins = 11;
  ASSERT_TRUE(SaveManager::InitSave(R"({"playTime":60,"saveC":{"emptySave":false,"coins":400}})"));
  // Slot A is missing from the cloud text, so it becomes a new slot; the 11 coins held in memory
  // are not merged in.
  EXPECT_EQ(Rec().saveA.coins, 0);
  EXPECT_EQ(Rec().saveC.coins, 400);
  EXPECT_EQ(Rec().saveC.savedBears.size(), 16u);
  SaveFile stored;
  ASSERT_TRUE(FromJson(Settings::GetString("data.json"), stored));
  EXPECT_EQ(stored.saveC.coins, 400);
}

TEST_F(SaveRecordTest, UnreadableCloudTextIsRefused) {
  LoadStored(R"({"saveA":{"emptySave":false,"coins":42}})");
  const std::string before = Settings::GetString("data.json");
  // Unfinished text, a member of the wrong type, and a value that is no object. The second would
  // load with one member lost if it were the local record, but cloud text is refused as a whole,
  // leaving record and store as they were.
  for (const char* bad : {"{\"saveA\":", R"({"saveA":{"coins":"many"}})", "null"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(SaveManager::InitSave(bad));
    EXPECT_EQ(Rec().saveA.coins, 42);
    EXPECT_EQ(Settings::GetString("data.json"), before);
  }
}

TEST_F(SaveRecordTest, PlayTimeAddsWholeSecondsRoundedUpBetweenWrites) {
  ASSERT_TRUE(SaveManager::InitSave(""));
  // The steps build on one another, with no reset between them. A write adds the rounded-up time
  // minus the last rounded-up time: 2.3 gives 3, 3.0 adds 3 - 3 = 0, 10.01 adds 11 - 3 = 8, 10.5
  // adds nothing and 61 adds 50. Rounding up the plain differences would drift, as 10.5 - 10.01
  // would add 1.
  struct Step { float time; int playTime; } steps[] = {{2.3f, 3}, {3.0f, 3}, {10.01f, 11}, {10.5f, 11}, {61.0f, 61}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.time);
    Time::time = s.time;
    ASSERT_TRUE(SaveManager::SaveFileToDisk());
    EXPECT_EQ(SaveManager::GetPlayTime(), s.playTime);
    EXPECT_EQ(SaveManager::lastSaveTime, (int)std::ceil(s.time));
  }
}

TEST_F(SaveRecordTest, NoWriteDuringASpeedrunOrWithoutARecord) {
  EXPECT_FALSE(SaveManager::SaveFileToDisk());
  EXPECT_FALSE(Settings::HasKey("data.json"));
  ASSERT_TRUE(SaveManager::InitSave(""));
  ASSERT_TRUE(SaveManager::SaveFileToDisk());
  const std::string before = Settings::GetString("data.json");
  SaveManager::speedrunSave = true;
  SaveManager::GetCurrentSave().coins = 99;
  Time::time = 30;
  EXPECT_FALSE(SaveManager::SaveFileToDisk());
  EXPECT_EQ(Settings::GetString("data.json"), before);
  // A refused write leaves the play time alone, so the 30 seconds are not added.
  EXPECT_EQ(SaveManager::GetPlayTime(), 0);
}

TEST_F(SaveRecordTest, BytesAreTheTextInAscii) {
  ASSERT_TRUE(SaveManager::InitSave(""));
  Rec().gameVersion = "1.0-\xC3\xA9t\xE9\x9B\xAA";  // "é" and "雪"
  const std::vector<uint8_t> bytes = SaveManager::GetBytes();
  std::string text(bytes.begin(), bytes.end());
  // One question mark per character and not per byte: the two-byte and the three-byte sequence
  // each become a single '?', which gives exactly 25 characters.
  EXPECT_EQ(text.substr(0, 25), R"({"gameVersion":"1.0-?t?",)");
  for (uint8_t b : bytes) EXPECT_LT(b, 0x80);
}

class MigrationTest : public SaveRecordTest {
 protected:
  void SetUp() override {
    SaveRecordTest::SetUp();
    // Overrides the 16 and 2 of the base set-up, so bear 23, cosmetic 4 and level 3 exist as the
    // last entries of their lists.
    content.Set(24, 4);
  }
  // Writes the older keys, with distinct values for the worn cosmetics so that a mix-up shows.
  // Bear and cosmetic keys count from 0, but CoinDoor and bestCoins count from 1: CoinDoor2
  // belongs at index 1 and bestCoins3 at index 2.
  static void OldStore(int tutorial) {
    Settings::SetInt("tutorial", tutorial);
    Settings::SetInt("cosmeticHead", 3);
    Settings::SetInt("cosmeticBody", 1);
    Settings::SetInt("cosmeticSkin", 4);
    Settings::SetInt("cosmeticVorire", 2);
    Settings::SetInt("money", 321);
    Settings::SetInt("bear3", 1);
    Settings::SetInt("bestTime3", 75);
    Settings::SetInt("bear23", 1);
    Settings::SetInt("bear5", 2);  // only 1 means freed
    Settings::SetInt("unlockCosmetic0", 1);
    Settings::SetInt("unlockCosmetic4", 1);
    Settings::SetInt("CoinDoor2", 1);
    Settings::SetInt("bestCoins1", 88);
    Settings::SetInt("bestCoins3", 150);
  }
};

TEST_F(MigrationTest, OldKeysMoveIntoSlotAOnce) {
  OldStore(2);
  ASSERT_TRUE(SaveManager::InitSave(""));
  const SaveGame& a = Rec().saveA;
  EXPECT_FALSE(a.emptySave);
  EXPECT_FALSE(a.tutorial);
  EXPECT_EQ(a.equipedCosmetics, std::vector<int>({3, 1, 4, 2}));
  EXPECT_EQ(a.coins, 321);
  EXPECT_TRUE(a.savedBears[3]);
  EXPECT_TRUE(a.savedBears[23]);
  EXPECT_FALSE(a.savedBears[5]);
  EXPECT_EQ(a.GetSavedBearsCount(), 2);
  // Old times are whole seconds and the record holds hundredths, so 75 becomes 7500.
  EXPECT_EQ(a.bestTimes[3], 7500);
  EXPECT_EQ(a.unlockCosmetics, std::vector<bool>({true, false, false, false, true}));
  EXPECT_EQ(a.coinDoors, std::vector<bool>({false, true, false}));
  EXPECT_EQ(a.bestCoins, std::vector<int>({88, 0, 150}));
  EXPECT_TRUE(Rec().saveB.emptySave);
  // This key alone is enough to start a migration, as MissingOldKeysReadAsZero shows, so it has to
  // be gone before the next start.
  EXPECT_FALSE(Settings::HasKey("tutorial"));
  ASSERT_TRUE(Settings::HasKey("data.json"));

  // Next start: read from the record, not migrated again.
  Settings::SetInt("money", 5);
  SaveManager::ResetStatics();
  ASSERT_TRUE(SaveManager::InitSave(""));
  EXPECT_EQ(Rec().saveA.coins, 321);
  EXPECT_EQ(Rec().saveA.bestTimes[3], 7500);
}

TEST_F(MigrationTest, IntroductionStillToDoUnlessTheOldValueIsTwo) {
  // The values lie on both sides of 2, so a range comparison in place of equality would fail.
  for (int old : {0, 1, 3}) {
    SCOPED_TRACE(old);
    Settings::ResetForTests();
    SaveManager::ResetStatics();
    OldStore(old);
    ASSERT_TRUE(SaveManager::InitSave(""));
    EXPECT_TRUE(Rec().saveA.tutorial);
  }
}

TEST_F(MigrationTest, MissingOldKeysReadAsZero) {
  Settings::SetInt("tutorial", 2);
  ASSERT_TRUE(SaveManager::InitSave(""));
  EXPECT_FALSE(Rec().saveA.emptySave);
  EXPECT_EQ(Rec().saveA.coins, 0);
  EXPECT_EQ(Rec().saveA.savedBears, std::vector<bool>(24, false));
}

TEST_F(MigrationTest, ExistingRecordKeepsOtherSlotsAndACopy) {
  const std::string existing = R"({"saveB":{"emptySave":false,"coins":77}})";
  Settings::SetString("data.json", existing);
  OldStore(2);
  ASSERT_TRUE(SaveManager::InitSave(""));
  // Slot A comes from the old keys and slot B from the stored record, both in one load.
  EXPECT_EQ(Rec().saveA.coins, 321);
  EXPECT_EQ(Rec().saveB.coins, 77);
  EXPECT_EQ(Settings::GetString("data.json.premigration"), existing);
}

}  // namespace
}  // namespace bt
