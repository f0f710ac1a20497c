// The title menu of "save_select" driven the way a player does: the first
// launch, the opening tap and the camera flight, starting, naming and deleting
// slots.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/Assets.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/io/Settings.h"
#include "engine/render/Camera.h"
#include "engine/core/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/Widgets.h"
#include "game/meta/MainMenuController.h"
#include "game/meta/SettingsManager.h"
#include "game/save/SaveManager.h"
#include "game/services/CloudSaveService.h"
#include "game/text/LanguageManager.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/RunBinary.h"

namespace bt {
namespace {

namespace fs = std::filesystem;

class TitleMenu : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    testing::CreateHeadlessSystems();
  }
  void TearDown() override {
    EngineTest::TearDown();
    // Both paths are filled in together by UseStandInScenes; without this condition a test that
    // kept the shipped assets would set the root to an empty string. remove_all deletes the links
    // themselves and does not follow them into the real asset folders.
    if (!overlay_.empty()) {
      Assets::SetRoot(realRoot_);
      fs::remove_all(overlay_);
    }
  }

  // The shipped assets with two stand-in scenes beside them, so starting a
  // slot has somewhere to go whatever scenes this build has.
  void UseStandInScenes() {
    // Read before SetRoot below replaces it, since TearDown has no other record of the real root.
    realRoot_ = Assets::Root();
    overlay_ = testing::MakeTempDir("menu");
    // Other folders are linked whole, but "scenes" becomes a real directory filled with one link
    // per file, so that single scenes can be swapped or removed without touching the shipped ones.
    for (auto& e : fs::directory_iterator(realRoot_))
      if (e.path().filename() != "scenes") fs::create_directory_symlink(e.path(), overlay_ + "/" + e.path().filename().string());
    fs::create_directories(overlay_ + "/scenes");
    for (auto& e : fs::directory_iterator(realRoot_ + "/scenes"))
      fs::create_symlink(e.path(), overlay_ + "/scenes/" + e.path().filename().string());
    for (const char* name : {"intro", "hub"}) {
      // The link has to go first: opening it for writing would follow it and overwrite the shipped
      // scene. Where the scene does not exist, remove does nothing.
      fs::remove(overlay_ + "/scenes/" + name + ".json");
      std::ofstream(overlay_ + "/scenes/" + name + ".json") << R"({"objects": [{"name": "Stand-in"}]})";
    }
    Assets::SetRoot(overlay_);
  }

  // Loads the menu and runs one frame, which replay times in the tests have to allow for. A failed
  // load is recorded as a test failure but does not stop here. The result is null without a
  // controller, and a pointer from an earlier Open() must be replaced by the new one.
  MainMenuController* Open() {
    std::string err;
    EXPECT_TRUE(SceneManager::LoadSceneNow("save_select", &err)) << err;
    Step(1);
    GameObject* m = scene().Find("Menu Manager");
    return m ? m->GetComponent<MainMenuController>() : nullptr;
  }
  // Fails the test when the path does not exist, so a misspelt path cannot pass as a hidden panel.
  // An object under an inactive parent counts as not shown, even if it is active itself.
  bool Shown(const std::string& path) {
    GameObject* go = scene().Find(path);
    EXPECT_NE(go, nullptr) << path;
    return go && go->activeInHierarchy();
  }
  // Counts 60 frames to the second; the added half makes the cast round to the nearest frame, so
  // 0.25 s gives 15 frames.
  void StepSeconds(float s) { Step((int)(s * 60 + 0.5f)); }
  // Takes slots 0 to 2, so slot 1 reads "Canvas/Save Menu/Save B/Name". Nothing is checked for
  // null, so the menu has to be open.
  std::string Name(int slot) {
    return scene().Find(std::string("Canvas/Save Menu/Save ") + "ABC"[slot] + "/Name")->GetComponent<Text>()->text;
  }

  std::string realRoot_, overlay_;
};

TEST_F(TitleMenu, FirstLaunchAsksOnlyForTheLanguageAndTheStartMenuFollowsTheChoice) {
  MainMenuController* menu = Open();
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(Shown("Canvas/Language"));
  for (const char* hidden : {"Canvas/Logo", "Canvas/Start Menu", "Canvas/Save Menu", "Canvas/Load Dialog", "Canvas/Options"})
    EXPECT_FALSE(Shown(hidden)) << hidden;
  // Four times the quarter second after which taps are normally taken, so the refusal below comes
  // from the open language panel and not from the wait.
  StepSeconds(1);
  EXPECT_FALSE(menu->canEndIntro()) << "no tap is taken before the language is chosen";

  scene().Find("Canvas/Language/Buttons/Chinese")->GetComponent<Button>()->Press();
  EXPECT_FALSE(Shown("Canvas/Language"));
  EXPECT_TRUE(Shown("Canvas/Start Menu"));
  EXPECT_TRUE(Shown("Canvas/Logo")) << "the title shows its logo from the first launch on";
  EXPECT_EQ(Settings::GetInt("started"), 1);
  EXPECT_EQ(Settings::GetString("lang"), "chinese");
  EXPECT_EQ(Name(0), LanguageManager::GetText("ui_save") + " A");
  // Guards the check above: if the language had not changed, both sides there would read the
  // English word and still agree.
  EXPECT_NE(LanguageManager::GetText("ui_save"), "Save");
  EXPECT_EQ(scene().Find("Canvas/Start Menu/Tap")->GetComponent<Text>()->text, LanguageManager::GetText("ui_tap_to_start"));
  // 0.1 s is short of the quarter second; the further 0.25 s below brings the total to 0.35 s,
  // past it.
  StepSeconds(0.1f);
  EXPECT_FALSE(menu->canEndIntro());
  StepSeconds(0.25f);
  EXPECT_TRUE(menu->canEndIntro()) << "taps are taken a quarter second after the setup";

  // The next start skips the language panel.
  menu = Open();
  EXPECT_FALSE(Shown("Canvas/Language"));
  EXPECT_TRUE(Shown("Canvas/Logo"));
  EXPECT_TRUE(Shown("Canvas/Start Menu"));
}

TEST_F(TitleMenu, ALanguageWhoseFileIsMissingIsNotOffered) {
  UseStandInScenes();
  // "Languages" is a link here, so this removes the link and leaves the shipped folder alone. A
  // real directory takes its place, with links to two language files, which leaves French without
  // one.
  fs::remove(overlay_ + "/Languages");
  fs::create_directories(overlay_ + "/Languages");
  for (const char* lang : {"english", "chinese"})
    fs::create_symlink(realRoot_ + "/Languages/" + lang + ".xml", overlay_ + "/Languages/" + lang + ".xml");
  Open();
  EXPECT_TRUE(Shown("Canvas/Language/Buttons/English"));
  EXPECT_TRUE(Shown("Canvas/Language/Buttons/Chinese"));
  EXPECT_FALSE(Shown("Canvas/Language/Buttons/French"));
}

TEST_F(TitleMenu, ADamagedStartedValueCountsAsAFirstLaunch) {
  // Stored as text where the menu expects the number 1; the value must not be taken for a finished
  // first launch.
  Settings::SetString("started", "yes");
  Open();
  EXPECT_TRUE(Shown("Canvas/Language"));
}

TEST_F(TitleMenu, TheOpeningTapFliesTheCameraOnceAndASecondTapDoesNotRestartIt) {
  // Skips the language panel, which would otherwise hold back the opening tap.
  Settings::SetInt("started", 1);
  MainMenuController* menu = Open();
  Transform* cam = Camera::main()->transform();
  Transform* start = scene().Find("Camera Start")->transform();
  Transform* end = scene().Find("Camera End")->transform();
  EXPECT_LT((cam->position() - start->position()).magnitude(), 1e-4f);
  // Frame 1 is behind us; taps at 0.5 s and, mid-flight, at 1.5 s.
  Replay(R"({"t": 0.5, "button": "Jump", "down": true}, {"t": 0.55, "button": "Jump", "down": false},
            {"t": 1.5, "pointer": 0, "phase": "down", "x": 640, "y": 360}, {"t": 1.55, "pointer": 0, "phase": "up", "x": 640, "y": 360})");
  StepSeconds(0.6f);
  EXPECT_TRUE(menu->introRunning());
  EXPECT_TRUE(Shown("Canvas/Save Menu"));
  EXPECT_FALSE(Shown("Canvas/Start Menu"));
  // Brings the clock to about 1.6 s, just after the second tap was released.
  StepSeconds(1.0f);
  EXPECT_TRUE(menu->introRunning());
  EXPECT_FALSE(menu->canEndIntro());
  // The flight ends 2.5 s after the first tap (at 3 s), not after the second (4 s).
  StepSeconds(1.7f);
  // The waits add up to 0.6 + 1.0 + 1.7 = 3.3 s, between the two possible ends, so a flight
  // restarted by the second tap would still be running here.
  EXPECT_FALSE(menu->introRunning());
  EXPECT_LT((cam->position() - end->position()).magnitude(), 1e-4f);
  auto* logo = scene().Find("Canvas/Logo")->GetComponent<RectTransform>();
  EXPECT_EQ(logo->sizeDelta(), Vector2(512, 175));
  EXPECT_EQ(logo->anchoredPosition(), Vector2(24, -24)) << "in the corner, inside the screen margin";
  // The options panel covers the middle; the logo does not peek out from under it.
  menu->ShowOptions(true);
  EXPECT_FALSE(Shown("Canvas/Logo"));
  menu->ShowOptions(false);
  EXPECT_TRUE(Shown("Canvas/Logo"));
}

TEST_F(TitleMenu, StartingASlotGoesToTheIntroWhenEmptyAndToTheHubOtherwise) {
  UseStandInScenes();
  struct Case {
    const char* what;
    bool used;
    bool speedrunToggle;
    const char* scene;
    bool speedrun;
  };
  const Case cases[] = {
      {"empty slot, speedrun on", false, true, "intro", true},
      {"empty slot, speedrun off", false, false, "intro", false},
      {"used slot ignores the toggle", true, true, "hub", false},
  };
  // Pressing Load leaves the menu, so each case opens it afresh.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings::SetInt("started", 1);
    Open();
    auto* saves = scene().Find("Save Manager")->GetComponent<SaveManager>();
    // Set before SelectSave, because the dialog decides from it whether to offer the speedrun
    // choice. It is written in each case, as a start marks the slot as used.
    SaveManager::save->saveB.emptySave = !c.used;
    saves->SelectSave(1);
    EXPECT_EQ(Shown("Canvas/Load Dialog/Speedrun"), !c.used);
    // The toggle is set even when its panel is hidden; that is how the third case shows that a
    // used slot ignores it.
    scene().Find("Canvas/Load Dialog/Speedrun/Speedrun Save")->GetComponent<Toggle>()->SetIsOn(c.speedrunToggle);
    scene().Find("Canvas/Load Dialog/Window/Load")->GetComponent<Button>()->Press();
    // The loading panel is up as soon as the button is pressed, while the scene itself changes
    // during the next frame.
    EXPECT_TRUE(Shown("Canvas/Loading"));
    Step(1);
    EXPECT_EQ(scene().name(), c.scene);
    EXPECT_EQ(SaveManager::speedrunSave, c.speedrun);
    EXPECT_FALSE(SaveManager::save->saveB.emptySave);
    // The flag is static and would carry over into the next case.
    SaveManager::speedrunSave = false;
  }
}

TEST_F(TitleMenu, AMissingSceneLeavesThePlayerOnTheMenuWithTheSlotUntouched) {
  UseStandInScenes();
  fs::remove(overlay_ + "/scenes/intro.json");
  Settings::SetInt("started", 1);
  Open();
  scene().Find("Save Manager")->GetComponent<SaveManager>()->SelectSave(2);
  scene().Find("Canvas/Load Dialog/Speedrun/Speedrun Save")->GetComponent<Toggle>()->SetIsOn(true);
  scene().Find("Canvas/Load Dialog/Window/Load")->GetComponent<Button>()->Press();
  Step(2);
  EXPECT_EQ(scene().name(), "save_select");
  EXPECT_FALSE(Shown("Canvas/Loading"));
  // The slot may be marked as used and the speedrun flag kept only once the scene has loaded; here
  // the toggle was on and both must still read as before.
  EXPECT_TRUE(SaveManager::save->saveC.emptySave);
  EXPECT_FALSE(SaveManager::speedrunSave);
}

TEST_F(TitleMenu, SlotNamesFollowTheLanguage) {
  Settings::SetInt("started", 1);
  Open();
  EXPECT_EQ(Name(0), "Save A");
  auto* options = scene().Find("Canvas")->GetComponent<SettingsManager>();
  // The labels are read straight after the change with no frame in between, so the change itself
  // has to rewrite them.
  options->ChangeLanguage("french");
  EXPECT_EQ(Name(0), "Sauvegarde A");
  EXPECT_EQ(Name(2), "Sauvegarde C");
  options->ChangeLanguage("chinese");
  EXPECT_EQ(Name(1), LanguageManager::GetText("ui_save") + " B");
}

TEST_F(TitleMenu, DeleteAsksFirstThenEmptiesTheSlotAndWritesTheRecord) {
  Settings::SetInt("started", 1);
  Open();
  SaveGame& a = SaveManager::save->saveA;
  a.emptySave = false;
  a.coins = 321;
  scene().Find("Save Manager")->GetComponent<SaveManager>()->SelectSave(0);
  EXPECT_FALSE(Shown("Canvas/Load Dialog/Speedrun")) << "a used slot offers no speedrun";

  // The first round cancels and the second confirms, so the coins are checked both while the
  // question is open and after it was turned down.
  scene().Find("Canvas/Load Dialog/Window/Delete")->GetComponent<Button>()->Press();
  EXPECT_TRUE(Shown("Canvas/Load Dialog/Delete Dialog"));
  EXPECT_EQ(SaveManager::save->saveA.coins, 321) << "nothing is deleted before the confirmation";
  scene().Find("Canvas/Load Dialog/Delete Dialog/Window/Cancel")->GetComponent<Button>()->Press();
  EXPECT_FALSE(Shown("Canvas/Load Dialog/Delete Dialog"));
  EXPECT_EQ(SaveManager::save->saveA.coins, 321);

  scene().Find("Canvas/Load Dialog/Window/Delete")->GetComponent<Button>()->Press();
  scene().Find("Canvas/Load Dialog/Delete Dialog/Window/Confirm")->GetComponent<Button>()->Press();
  EXPECT_TRUE(SaveManager::save->saveA.emptySave);
  EXPECT_EQ(SaveManager::save->saveA.coins, 0);
  EXPECT_FALSE(Shown("Canvas/Load Dialog"));
  // The search is for exact text: it relies on emptySave being the first field of saveA and on the
  // record being written without spaces.
  EXPECT_NE(Settings::GetString("data.json").find("\"saveA\":{\"emptySave\":true"), std::string::npos);
}

TEST_F(TitleMenu, SlotBearsWearTheirSlotsItems) {
  Settings::SetInt("started", 1);
  Open();
  SaveManager::save->saveC.equipedCosmetics = {7, 17, 14, 20};  // crown, bow tie, polar fur, red companion
  // The record was changed after the menu had opened, so the bears have to be told to dress again.
  scene().Find("Save Manager")->GetComponent<SaveManager>()->UpdateBears();
  GameObject* hat = scene().Find("Bears/Bear C/bear/head/cosmetic");
  ASSERT_NE(hat, nullptr);
  EXPECT_TRUE(hat->activeSelf());
  EXPECT_EQ(hat->GetComponent<MeshRenderer>()->mesh->name, "cosmetics/crown");
  EXPECT_FALSE(scene().Find("Bears/Bear A/bear/head/cosmetic")->activeSelf()) << "an empty slot's bear wears nothing";
}

}  // namespace
}  // namespace bt

namespace bt {
namespace {

TEST_F(TitleMenu, CloudButtonsShowWithASyncFolderAndCloudLoadAsksFirst) {
  Settings::SetInt("started", 1);
  Open();
  EXPECT_FALSE(Shown("Canvas/Cloud Load")) << "no sync folder set";
  EXPECT_FALSE(Shown("Canvas/Cloud Save"));

  const std::string dir = testing::MakeTempDir("cloud");
  // Moves the settings to a file of their own in the temporary folder; "started" is written again
  // afterwards for that file.
  Settings::SetFile(dir + "/settings.json");
  Settings::SetInt("started", 1);
  Settings::SetString("cloudFolder", dir + "/sync");
  fs::create_directories(dir + "/sync");
  Open();
  ASSERT_TRUE(Shown("Canvas/Cloud Load"));
  ASSERT_TRUE(Shown("Canvas/Cloud Save"));
  // The slot needs to be in use and on disk before the upload, so that the cloud copy holds 55
  // coins.
  SaveManager::GetCurrentSave().emptySave = false;
  SaveManager::GetCurrentSave().coins = 55;
  ASSERT_TRUE(SaveManager::SaveFileToDisk());
  scene().Find("Canvas/Cloud Save")->GetComponent<Button>()->Press();
  EXPECT_FALSE(Engine::Get<CloudSaveService>().NewestSave().empty());

  // A local count that differs from the uploaded one shows which of the two records is in use: 8
  // until the confirmation, 55 after it.
  SaveManager::GetCurrentSave().coins = 8;
  ASSERT_TRUE(SaveManager::SaveFileToDisk());
  scene().Find("Canvas/Cloud Load")->GetComponent<Button>()->Press();
  EXPECT_TRUE(Shown("Canvas/Cloud Dialog"));
  EXPECT_EQ(SaveManager::GetCurrentSave().coins, 8) << "nothing is loaded before the confirmation";
  scene().Find("Canvas/Cloud Dialog/Window/Cancel")->GetComponent<Button>()->Press();
  EXPECT_FALSE(Shown("Canvas/Cloud Dialog"));
  EXPECT_EQ(SaveManager::GetCurrentSave().coins, 8);

  scene().Find("Canvas/Cloud Load")->GetComponent<Button>()->Press();
  scene().Find("Canvas/Cloud Dialog/Window/Confirm")->GetComponent<Button>()->Press();
  EXPECT_EQ(SaveManager::GetCurrentSave().coins, 55);
  // Loading from the cloud replaces the local record, so the replaced one has to be kept as a
  // backup beside the settings file.
  EXPECT_TRUE(fs::exists(dir + "/" + SaveManager::importBackupName));
  Settings::ResetForTests();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace bt
