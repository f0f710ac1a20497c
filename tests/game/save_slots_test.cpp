// The slot screen's operations on a small scene: descriptions, the load
// dialog, deleting, stars and dressing of the slot bears, and the speedrun
// slot being discarded on return.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "engine/io/Settings.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/UIEvents.h"
#include "game/text/LanguageManager.h"
#include "engine/core/Fields.h"
#include "game/save/SaveManager.h"
#include "game/save/SaveService.h"
#include "tests/game/save_test_content.h"
#include "tests/io/TempDir.h"
#include "tests/support/EngineFixture.h"

namespace bt {

// Stands in for a slot bear's cosmetics display: what it was asked to wear.
class DressRecorder : public Behaviour {
  BT_COMPONENT(DressRecorder)
 public:
  std::vector<std::string> dressed;
};
// The argument reaches the action as one string, which is why the worn cosmetics arrive as a list
// such as "1,2,3,0".
BT_REGISTER(DressRecorder, Behaviour) {
  t.Action("Dress", [](DressRecorder& d, const std::string& ids) { d.dressed.push_back(ids); });
}

namespace {

// Builds the slot screen by hand: a canvas with the load dialog and three slots of name and stars,
// and the bears under a root of their own. No references are handed to the manager, so it has to
// find the objects in the scene. Apart from the test that uses Step, tests enter through
// EnterSlotScreen, which tries to load the record, and then work on it directly.
class SaveSlotsTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    content.Apply();
    // The gold time is in seconds, while the best times in the record are hundredths, so 60 here
    // is compared with values around 6000.
    Engine::Get<SaveService>().goldTimes.assign(SaveContent::kBears, 60);
    Scene& s = NewScene("save_select");
    GameObject* canvas = s.CreateGameObject("Canvas");
    dialog = s.CreateGameObject("Load Dialog", canvas->transform());
    GameObject* window = s.CreateGameObject("Window", dialog->transform());
    label = s.CreateGameObject("Label", window->transform())->AddComponent<Text>();
    s.CreateGameObject("Cancel", window->transform());
    load = s.CreateGameObject("Load", window->transform());
    emptyNote = s.CreateGameObject("Empty Note", dialog->transform());
    // Hidden at the start, so that an active dialog later proves SelectSave opened it.
    dialog->SetActive(false);
    GameObject* menu = s.CreateGameObject("Save Menu", canvas->transform());
    GameObject* bearsRoot = s.CreateGameObject("Bears");
    for (int i = 0; i < 3; ++i) {
      GameObject* slot = s.CreateGameObject(std::string("Save ") + "ABC"[i], menu->transform());
      s.CreateGameObject("Name", slot->transform())->AddComponent<Text>();
      // In creation order the stars stand for the final boss, all bears freed, and all bears under
      // gold time, as StarsAndBearsFollowEachSlot expects.
      for (int k = 0; k < 3; ++k) stars[i][k] = s.CreateGameObject("Star", slot->transform())->AddComponent<Image>();
      bears[i] = s.CreateGameObject("Bear", bearsRoot->transform());
    }
    manager = s.CreateGameObject("Save Manager")->AddComponent<SaveManager>();
  }

  testing::SaveContentScope content{16, 3};
  float StarAlpha(int slot, int star) const { return stars[slot][star]->color.a; }

  GameObject* dialog = nullptr;
  GameObject* load = nullptr;
  GameObject* emptyNote = nullptr;
  Text* label = nullptr;
  Image* stars[3][3] = {};
  GameObject* bears[3] = {};
  SaveManager* manager = nullptr;
};

TEST_F(SaveSlotsTest, EmptySlotShowsItsNameAndEmptyText) {
  manager->EnterSlotScreen();
  manager->SelectSave(1);
  EXPECT_EQ(SaveManager::currentGame, 1);
  EXPECT_EQ(label->text, LanguageManager::GetText("ui_save") + " B\n" + LanguageManager::GetText("ui_empty"));
  EXPECT_EQ(label->text, "Save B\nEmpty");
  EXPECT_TRUE(dialog->activeSelf());
  EXPECT_TRUE(emptyNote->activeSelf());
  EXPECT_EQ(EventSystem::current()->currentSelectedGameObject(), load);
}

TEST_F(SaveSlotsTest, StartedSlotShowsBearsAndCoins) {
  manager->EnterSlotScreen();
  SaveGame& c = SaveManager::save->saveC;
  c.emptySave = false;
  c.savedBears[0] = c.savedBears[7] = true;
  c.coins = 345;
  manager->SelectSave(2);
  EXPECT_EQ(label->text, "Save C\n2/16 bears freed\n345 coins");
  EXPECT_FALSE(emptyNote->activeSelf());
  // In another language the same layout with its words.
  LanguageManager::SetLanguage("french");
  // Selected again after the language change, since SelectSave is what composes the label.
  manager->SelectSave(2);
  EXPECT_EQ(label->text, "Sauvegarde C\n2/16 ours libérés\n345 pièces");
}

TEST_F(SaveSlotsTest, DeleteEmptiesOnlyTheCurrentSlotAndWrites) {
  manager->EnterSlotScreen();
  SaveManager::save->saveA.coins = 5;
  SaveManager::save->saveB.emptySave = false;
  SaveManager::save->saveB.coins = 900;
  // DeleteSave takes no slot number and empties the one that SelectSave made current.
  manager->SelectSave(1);
  manager->DeleteSave();
  EXPECT_TRUE(SaveManager::save->saveB.emptySave);
  EXPECT_EQ(SaveManager::save->saveB.coins, 0);
  EXPECT_EQ(SaveManager::save->saveB.savedBears.size(), 16u);
  EXPECT_EQ(SaveManager::save->saveA.coins, 5);
  EXPECT_FALSE(dialog->activeSelf());
  SaveFile stored;
  // DeleteSave writes the record itself, and the whole of it: the 5 coins set in slot A reach the
  // store in the same write.
  ASSERT_TRUE(FromJson(Settings::GetString("data.json"), stored));
  EXPECT_TRUE(stored.saveB.emptySave);
  EXPECT_EQ(stored.saveA.coins, 5);
}

TEST_F(SaveSlotsTest, StarsAndBearsFollowEachSlot) {
  for (GameObject* b : bears) b->AddComponent<DressRecorder>();
  manager->EnterSlotScreen();
  SaveFile& f = *SaveManager::save;
  f.saveA.finalBoss = true;
  f.saveA.equipedCosmetics = {1, 2, 3, 0};
  f.saveB.savedBears.assign(16, true);            // every bear freed ...
  f.saveB.bestTimes.assign(16, 5999);             // ... each under the 60 s gold time
  f.saveC.savedBears.assign(16, true);
  f.saveC.bestTimes.assign(16, 5999);
  f.saveC.bestTimes[4] = 6000;                    // not below the gold time
  SaveManager::currentGame = 2;
  // Drops whatever entering the screen recorded, so the size of 1 below counts UpdateBears alone.
  for (GameObject* b : bears) b->GetComponent<DressRecorder>()->dressed.clear();
  manager->UpdateBears();
  EXPECT_EQ(SaveManager::currentGame, 0);
  // Rows are slots A to C, and 0.125 is the alpha of a star not earned. A has just the boss star,
  // B has all bears and all gold times, and C misses gold because bear 4 has 6000, which equals
  // the limit.
  const float expected[3][3] = {{1, 0.125f, 0.125f}, {0.125f, 1, 1}, {0.125f, 1, 0.125f}};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(::testing::Message() << "slot " << i << " star " << k);
      EXPECT_FLOAT_EQ(StarAlpha(i, k), expected[i][k]);
      EXPECT_FLOAT_EQ(stars[i][k]->color.r, 1);
    }
  for (GameObject* b : bears) ASSERT_EQ(b->GetComponent<DressRecorder>()->dressed.size(), 1u);
  EXPECT_EQ(bears[0]->GetComponent<DressRecorder>()->dressed[0], "1,2,3,0");
  EXPECT_EQ(f.saveC.GetGoldBearsCount(), 15);
}

TEST_F(SaveSlotsTest, SpeedrunGameIsGoneOnReturnAndNeverStored) {
  manager->EnterSlotScreen();
  SaveManager::save->saveA.emptySave = false;
  SaveManager::save->saveA.coins = 12;
  ASSERT_TRUE(SaveManager::SaveFileToDisk());
  const std::string stored = Settings::GetString("data.json");

  // The title flow starts empty slot C as a speedrun; the run edits and "writes".
  SaveManager::currentGame = 2;
  SaveManager::speedrunSave = true;
  // Refers to slot C inside the live record, so the edits below land in the record itself; the
  // refused write keeps them out of the store.
  SaveGame& run = SaveManager::GetCurrentSave();
  run.emptySave = false;
  run.coins = 77;
  run.savedBears[1] = true;
  EXPECT_FALSE(SaveManager::SaveFileToDisk());

  // Back on the slot screen (a new scene instance of it).
  manager->EnterSlotScreen();
  EXPECT_FALSE(SaveManager::speedrunSave);
  // Entering the screen clears the flag and makes slot C an empty slot again, while slot A keeps
  // its 12 coins.
  EXPECT_TRUE(SaveManager::save->saveC.emptySave);
  EXPECT_EQ(SaveManager::save->saveC.coins, 0);
  EXPECT_EQ(SaveManager::save->saveA.coins, 12);
  EXPECT_EQ(Settings::GetString("data.json"), stored);
  EXPECT_EQ(SaveManager::currentGame, 0);
}

TEST_F(SaveSlotsTest, StartsThroughTheSceneAndFindsTheDialog) {
  Step(1);
  EXPECT_TRUE(SaveManager::isInit);
  EXPECT_EQ(manager->loadDialog, dialog);
  manager->SelectSave(0);
  EXPECT_TRUE(dialog->activeSelf());
}

TEST_F(SaveSlotsTest, WithoutCatalogueTheScreenStillWorksAndKeepsTheStore) {
  content.Set(16, 0);
  Settings::SetString("data.json", R"({"saveA":{"emptySave":false,"coins":3}})");
  manager->EnterSlotScreen();
  EXPECT_FALSE(SaveManager::isInit);
  // A record exists in memory although isInit is false, which gives SelectSave and DeleteSave
  // something to work on.
  ASSERT_TRUE(SaveManager::save);
  manager->SelectSave(0);
  // Empties the slot in memory; with nothing loaded the write is refused, so the stored 3 coins
  // survive.
  manager->DeleteSave();
  EXPECT_EQ(Settings::GetString("data.json"), R"({"saveA":{"emptySave":false,"coins":3}})");
}

TEST_F(SaveSlotsTest, SlotButtonsCallSelectSaveWithTheirNumber) {
  manager->EnterSlotScreen();
  PersistentCall call;
  call.target = manager->gameObject();
  call.action = "SelectSave";
  call.argument = "2";
  EXPECT_TRUE(RunCall(call));
  EXPECT_EQ(SaveManager::currentGame, 2);
  EXPECT_EQ(label->text, "Save C\nEmpty");
  // Slots run from 0 to 2, so 5 is ignored and the earlier choice of 2 stays.
  call.argument = "5";
  RunCall(call);
  EXPECT_EQ(SaveManager::currentGame, 2);
}

// A second copy of the game on the same save folder says so on the slot
// screen, before anything is played.
TEST_F(SaveSlotsTest, TheSlotScreenSaysWhenNothingIsSaved) {
  Scene* s = SceneManager::GetActiveScene();
  GameObject* notice = s->CreateGameObject("Not Saving", FindObject("Canvas")->transform());
  Text* text = s->CreateGameObject("Text", notice->transform())->AddComponent<Text>();
  notice->SetActive(false);
  testio::TempDir dir;
  Settings::SetFile(dir / "settings.json");
  manager->EnterSlotScreen();
  EXPECT_FALSE(notice->activeSelf()) << "this run saves";

  // Frees the lock held since the first SetFile; otherwise the non-blocking flock below would
  // fail.
  Settings::ResetForTests();
  // An flock belongs to the open file description, so a second open in the same process conflicts
  // just as another copy of the game would.
  const int other = ::open((dir / "settings.json.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  // Has to come after the lock is taken, so that this SetFile finds the file in use.
  Settings::SetFile(dir / "settings.json");
  SaveManager::ResetStatics();
  manager->EnterSlotScreen();
  EXPECT_TRUE(notice->activeSelf());
  EXPECT_EQ(text->text, LanguageManager::GetText("ui_not_saving_in_use"));
  ::close(other);
  Settings::ResetForTests();
}

}  // namespace
}  // namespace bt
