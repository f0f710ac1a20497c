// The game manager on its own prefab (canvas, pause menu, sound template),
// stepped headless: pause rules, exits, coins into the save, sounds, music
// fades, timers and the hidden controls.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/Fields.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/input/InputSystem.h"
#include "engine/render/RenderSettings.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/Widgets.h"
#include "game/core/GameManager.h"
#include "game/save/SaveManager.h"
#include "game/text/TranslateUI.h"
#include "game/meta/CinematicManager.h"
#include "game/meta/HubManager.h"
#include "game/meta/StudioManager.h"
#include "game/player/PlayerController.h"
#include "game/services/AdsManager.h"
#include "tests/support/EngineFixture.h"
#include "game/services/SettingsService.h"

namespace bt {
namespace {

// Drives the manager through its public calls and stepped frames, then reads the outcome from its
// static state, the scene tree, the audio sources and the save. Apart from the bare-manager test,
// the fixture tests go through Load, which builds the scene and steps once so that
// GameManager::instance exists; object paths then lead to menus and labels. Coin count, pause
// flag, timer, ad and speedrun flags and Time::timeScale are static and outlive a scene, so tests
// set what they depend on and several put it back. kDt is the frame length by which Seconds turns
// a time into steps.
constexpr float kDt = 1.0f / 60.0f;

// A scene with a main camera (with the music source) and the game manager prefab.
std::string SceneJson() {
  return R"({"name": "gm", "objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [1, 2, 3],
     "components": [{"type": "Camera"}, {"type": "AudioSource", "playOnAwake": false, "loop": true}]},
    {"prefab": "game_manager", "name": "GameManager"}]})";
}

// Builds a clip of constant samples. At 1000 samples a second the sample count is the length in
// milliseconds, so 0.5 s gives 500 samples and a test can predict when a sound ends.
std::shared_ptr<AudioClip> Tone(const std::string& name, float seconds) {
  const int rate = 1000;
  return AudioClip::FromSamples(name, std::vector<float>((size_t)(rate * seconds), 0.1f), 1, rate);
}

// Start-up and lookup shared by the manager tests. A scene has to be loaded before the lookups are
// used, and a test may call Load again to go on in a fresh scene, as the table tests do for each
// case.
class GameManagerTest : public testing::EngineTest {
 protected:
  // Loads the manager in a scene named `sceneName` and runs its start.
  GameManager& Load(const std::string& sceneName = "level_2") {
    // The name passed here wins over the "gm" in the JSON and becomes GameManager::currentLevel,
    // so it decides whether a test plays in a level, the hub or the arcade.
    LoadJson(SceneJson(), sceneName);
    Step(1);
    GameManager* gm = GameManager::instance;
    // An ASSERT returns without a value and so cannot be used in a function that returns a
    // reference; hence the EXPECT.
    EXPECT_NE(gm, nullptr);
    return *gm;
  }
  // Looks in the current scene at each call, so after a second Load the same path leads to the new
  // object, while a pointer kept from before belongs to the old scene. Switched-off objects have
  // to be found too: closed dialogs are looked up and then asked for activeSelf.
  GameObject* Find(const std::string& path) { return scene().Find(path); }
  GameObject* Menu(const std::string& path) { return Find("GameManager/Canvas/Player UI/Pause Menu/" + path); }
  // Reads the object's own switch and not its parents', so a child of a closed menu can still
  // count as active. A missing object fails the test with its path and then reads as false instead
  // of being dereferenced.
  bool Active(const std::string& path) {
    GameObject* go = Find(path);
    EXPECT_NE(go, nullptr) << path;
    return go && go->activeSelf();
  }
  // Steps the nearest whole number of frames: 0.5 s is 30, 0.55 s is 33. The added 0.5 rounds,
  // because 1/60 is inexact in a float and a bare cast could lose a frame. The frames run whatever
  // Time::timeScale is, so at scale 0 they pass while game time stands still.
  float Seconds(float s) {
    Step((int)(s / kDt + 0.5f));
    return s;
  }
};

// A bare manager with none of its canvas: every operation skips what is missing.
TEST_F(GameManagerTest, ABareManagerSkipsMissingObjects) {
  // Only the component is created: no camera, no canvas, no labels and no sound template.
  LoadJson(R"({"name": "level_1", "objects": [{"name": "GameManager", "components": [{"type": "GameManager"}]}]})",
           "level_1");
  Step(1);
  GameManager* gm = GameManager::instance;
  ASSERT_NE(gm, nullptr);
  // Opens the pause; the second Pause below closes it again, which is why the flag has to be false
  // at the end.
  gm->Pause();
  gm->ShowOptions(true);
  gm->ShowHubDialog(true);
  gm->Pause();
  gm->OnCoinCollected();
  gm->ShowWaterFilter(true);
  gm->ShowTimer(true);
  gm->ToggleHideInputs(true);
  gm->SwitchMusic(1);
  gm->InteriorSound(true);
  gm->ShowBossName("The Turtle Golem", 0);
  gm->GameOver();
  gm->ResumeLevel();
  gm->Debuging();
  EXPECT_EQ(gm->CreateSound(nullptr, Vector3(), 100, 100, 1, 10), nullptr);
  // 300 frames are five seconds, enough for the delayed work started above to run out without its
  // objects: the banner, the music fade and the late focus of GameOver.
  Step(300);
  EXPECT_EQ(GameManager::coinCount, 1);
  EXPECT_FALSE(GameManager::pause);
}

// Stands in for the cage end screen: the manager only knows it by its action.
class FakeCage : public Behaviour {
  BT_COMPONENT(FakeCage)
 public:
  int resumed = 0;
  void ResumeGame() { ++resumed; }
};
// The registered name is the link between manager and cage. Under another name the call would not
// arrive and resumed would stay 0.
BT_REGISTER(FakeCage, Behaviour) { t.Action("ResumeGame", &FakeCage::ResumeGame); }

TEST_F(GameManagerTest, ResumeLevelResumesTheCurrentCage) {
  GameManager& gm = Load();
  auto* cage = scene().CreateGameObject("Cage")->AddComponent<FakeCage>();
  // No cage is set yet, so this call must pass without effect; the count of 1 at the end belongs
  // to the second call alone.
  gm.ResumeLevel();
  gm.SetCurrentCage(cage);
  EXPECT_EQ(gm.currentCage(), cage);
  gm.ResumeLevel();
  EXPECT_EQ(cage->resumed, 1);
}

// A sound template is copied for every sound; one that runs behaviours of
// its own (here one that would act on its start) is refused, not copied.
TEST_F(GameManagerTest, ASoundTemplateCarryingBehavioursIsRefused) {
  GameManager& gm = Load();
  GameObject* bad = scene().CreateGameObject("Busy Sound");
  bad->AddComponent<AudioSource>();
  // The template has a proper AudioSource, so the refusal can only rest on this extra behaviour.
  bad->AddComponent<FakeCage>();
  gm.soundPrefab = bad;
  // Counted with the bad template already in the scene. The same number two frames later means
  // that neither a copy nor a leftover of one remains.
  size_t before = scene().allObjects().size();
  EXPECT_EQ(gm.CreateSound(Tone("t", 0.1f), Vector3(), 100, 100, 1, 10), nullptr);
  Step(2);
  EXPECT_EQ(scene().allObjects().size(), before);
}

// ---- formatting ----

TEST(GameManagerText, SecondToTime) {
  // Hundredths are cut, not rounded: 75.456 s holds 45.6 hundredths and shows .45. Minutes never
  // turn into hours, so 6000 s reads 100:00. The last two values are stored slightly low, 17.48f
  // as about 17.4799995, and a bare cut would show .47. An allowance for that must stay below
  // 0.004 s, or 75.456 would become .46.
  struct Case {
    float time;
    bool showMs;
    const char* text;
  } cases[] = {
      {0, true, "00:00.00"},      {0, false, "00:00"},        {75.456f, true, "01:15.45"},
      {75.456f, false, "01:15"},  {600.5f, false, "10:00"},   {600.5f, true, "10:00.50"},
      {6000, true, "100:00.00"},  {9.5f, true, "00:09.50"},   {59.25f, true, "00:59.25"},
      {61, false, "01:01"},       {17.48f, true, "00:17.48"},  {72.52f, true, "01:12.52"},  // floats just below
  };
  for (const Case& c : cases)
    EXPECT_EQ(GameManager::SecondToTime(c.time, c.showMs), c.text) << c.time << (c.showMs ? " with" : " without");
}

// The number behind "level_" is the result. Names of other places, the empty name and a bare
// "level_" all give 0, so 0 means that the scene is no numbered level.
TEST(GameManagerText, GetLevelSuffix) {
  struct Case {
    const char* level;
    int suffix;
  } cases[] = {{"level_1", 1}, {"level_3", 3}, {"level_9", 9}, {"hub", 0},
               {"hive", 0},    {"arcade", 0},  {"", 0},         {"level_", 0}};
  for (const Case& c : cases) {
    GameManager::currentLevel = c.level;
    EXPECT_EQ((int)GameManager::GetLevelSuffix(), c.suffix) << c.level;
  }
  // currentLevel is static and this test loads no scene that would set it again, so the last
  // case's value would stay for later tests.
  GameManager::currentLevel = "hub";
}

// ---- start ----

TEST_F(GameManagerTest, StartRecordsTheSceneAndResetsTheVisit) {
  // Leftovers of an earlier visit. They are set before Load because the manager's start, which has
  // to clear them, runs inside it.
  GameManager::coinCount = 12;
  GameManager::canPause = false;
  RenderSettings::skybox = nullptr;
  GameManager& gm = Load("level_1");
  EXPECT_EQ(GameManager::currentLevel, "level_1");
  EXPECT_EQ(GameManager::coinCount, 0);
  EXPECT_TRUE(GameManager::canPause);
  EXPECT_FALSE(gm.isHub());
  ASSERT_NE(gm.coinUI(), nullptr);
  gm.OnCoinCollected();
  gm.OnCoinCollected();
  EXPECT_EQ(GameManager::coinCount, 2);
  // The label is written from the static count, so two coins read "x2".
  EXPECT_EQ(gm.coinUI()->text, "x2");
}

// The arcade counts as a hub, so the Hub button is switched off and its texts are those for the
// title. Comparing translation keys instead of shown text keeps the check independent of the
// language.
TEST_F(GameManagerTest, TheArcadeCannotLeaveForTheHubFromThePauseMenu) {
  Load("arcade");
  auto* hub = Menu("Main/Container/Hub")->GetComponent<Selectable>();
  ASSERT_NE(hub, nullptr);
  EXPECT_FALSE(hub->interactable);
  EXPECT_TRUE(GameManager::instance->isHub());
  auto* label = Menu("Main/Container/Hub/Text")->GetComponent<TranslateUI>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->key, "ui_returntotitle");
  // Its question asks about the title, not about a level.
  auto* question = Menu("Hub Dialog/Window/Question")->GetComponent<TranslateUI>();
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->key, "ui_title_question");
}

// ---- pause ----

TEST_F(GameManagerTest, PauseTogglesTimeMenuControlsAndTips) {
  GameManager& gm = Load();
  GameObject* tips = Find("GameManager/Canvas/Player UI/Vorire Tips");
  gm.ShowOptions(true);  // left open from an earlier pause: the next pause starts on the main page
  gm.Pause();
  EXPECT_TRUE(GameManager::pause);
  // Scale 0 stops game time but not the frames, which is what lets the menu and the Escape key go
  // on working during a pause.
  EXPECT_EQ(Time::timeScale, 0);
  EXPECT_TRUE(Active("GameManager/Canvas/Player UI/Pause Menu"));
  EXPECT_TRUE(Menu("Main")->activeSelf());
  EXPECT_FALSE(Menu("Options")->activeSelf());
  for (const char* d : {"Restart Dialog", "Hub Dialog", "Exit Dialog"}) EXPECT_FALSE(Menu(d)->activeSelf()) << d;
  EXPECT_FALSE(gm.inputs->activeSelf());
  // The tips are hidden by a zero scale, so it is the scale that is read here and not activeSelf.
  EXPECT_EQ(tips->transform()->localScale(), Vector3::zero());
  EXPECT_EQ(EventSystem::current()->currentSelectedGameObject(), Menu("Main/Container/Resume"))
      << "Enter or Jump on a fresh pause plays on";

  // Pause is a toggle: the same call resumes and has to undo each switch checked above.
  gm.Pause();
  EXPECT_FALSE(GameManager::pause);
  EXPECT_EQ(Time::timeScale, 1);
  EXPECT_FALSE(Active("GameManager/Canvas/Player UI/Pause Menu"));
  EXPECT_TRUE(gm.inputs->activeSelf());
  EXPECT_EQ(tips->transform()->localScale(), Vector3::one());
}

// The flag is read on the way into a pause only. Were it read on the way out as well, a pause
// during which it turned false could not end and timeScale would stay 0. The third call below
// starts from a running game, so it is a way in and is refused.
TEST_F(GameManagerTest, CanPauseBlocksOnlyTheWayIn) {
  GameManager& gm = Load();
  gm.Pause();
  GameManager::canPause = false;
  gm.Pause();  // resuming is always allowed
  EXPECT_FALSE(GameManager::pause);
  gm.Pause();
  EXPECT_FALSE(GameManager::pause);
  EXPECT_EQ(Time::timeScale, 1);
}

TEST_F(GameManagerTest, EscapePausesExceptDuringCinematicsAndTheShop) {
  testing::CreateHeadlessSystems();
  Load();
  // Four presses, one for each window of 0.2 s below: the press at 0.1 s meets the cinematic, 0.3
  // s the shop, 0.5 s pauses and 0.7 s resumes. The replay runs on while timeScale is 0, or the
  // fourth press would never come. Times and windows have to be changed together.
  Replay(R"({"t": 0.1, "key": "escape", "down": true}, {"t": 0.15, "key": "escape", "down": false},
            {"t": 0.3, "key": "escape", "down": true}, {"t": 0.35, "key": "escape", "down": false},
            {"t": 0.5, "key": "escape", "down": true}, {"t": 0.55, "key": "escape", "down": false},
            {"t": 0.7, "key": "escape", "down": true}, {"t": 0.75, "key": "escape", "down": false})");
  auto& cinematic = *scene().CreateGameObject("Cinematics")->AddComponent<CinematicManager>();
  // The manager asks the static instance, so the component made by hand has to be entered here.
  CinematicManager::instance = &cinematic;
  cinematic.isRunning = true;
  Seconds(0.2f);
  EXPECT_FALSE(GameManager::pause) << "a cinematic holds the pause key";
  cinematic.isRunning = false;
  StudioManager::isRunning = true;
  Seconds(0.2f);
  EXPECT_FALSE(GameManager::pause) << "the shop holds the pause key";
  StudioManager::isRunning = false;
  Seconds(0.2f);
  EXPECT_TRUE(GameManager::pause);
  Seconds(0.2f);
  EXPECT_FALSE(GameManager::pause);
  // The static pointer would otherwise outlive the scene that owns the component.
  CinematicManager::instance = nullptr;
}

// Fog and filter belong to the water state and not to the pause, so a pause and a resume in
// between must leave them as ShowWaterFilter(true) set them. Only ShowWaterFilter(false) takes
// them away.
TEST_F(GameManagerTest, ResumingUnderWaterKeepsTheFogAndFilter) {
  GameManager& gm = Load();
  // Checked first, so that the fog seen afterwards can only come from ShowWaterFilter.
  EXPECT_FALSE(RenderSettings::fog);
  gm.ShowWaterFilter(true);
  EXPECT_TRUE(RenderSettings::fog);
  EXPECT_TRUE(gm.waterFilter->activeSelf());
  gm.Pause();
  gm.Pause();
  EXPECT_TRUE(gm.waterCamera());
  EXPECT_TRUE(RenderSettings::fog);
  gm.ShowWaterFilter(false);
  EXPECT_FALSE(RenderSettings::fog);
  EXPECT_FALSE(gm.waterFilter->activeSelf());
}

TEST_F(GameManagerTest, DialogsShowHideAndFocusTheirCancelButton) {
  GameManager& gm = Load();
  gm.Pause();
  struct Case {
    // A pointer to a member function lets one loop drive three dialogs that differ only in method,
    // object name and opening button.
    void (GameManager::*show)(bool);
    const char* name;
    const char* opener;  // focused again when the question closes
  } cases[] = {{&GameManager::ShowRestartDialog, "Restart Dialog", "Main/Container/Restart"},
               {&GameManager::ShowHubDialog, "Hub Dialog", "Main/Container/Hub"},
               {&GameManager::ShowExitDialog, "Exit Dialog", "Main/Container/Exit"}};
  for (const Case& c : cases) {
    (gm.*c.show)(true);
    EXPECT_TRUE(Menu(c.name)->activeSelf()) << c.name;
    // With the focus on Cancel, a stray confirm key closes the question instead of acting on it.
    EXPECT_EQ(EventSystem::current()->currentSelectedGameObject(), Menu(std::string(c.name) + "/Window/Cancel")) << c.name;
    (gm.*c.show)(false);
    EXPECT_FALSE(Menu(c.name)->activeSelf()) << c.name;
    // The focus returns to the button that opened the question. Left on Cancel, it would sit on an
    // object that is no longer shown and keys or pad would have nowhere to go on from.
    EXPECT_EQ(EventSystem::current()->currentSelectedGameObject(), Menu(c.opener)) << c.name;
  }
  gm.ShowOptions(true);
  EXPECT_FALSE(Menu("Main")->activeSelf());
  EXPECT_EQ(EventSystem::current()->currentSelectedGameObject(), Menu("Options/Ok"));
  // Opening and cancelling questions must not have queued a scene change.
  EXPECT_FALSE(SceneManager::HasPendingLoad());
}

// With fastRestart on, the call that normally opens the question restarts at once. The pause
// before it had set timeScale to 0, so the restart also has to bring it back to 1, or the reloaded
// level would begin frozen.
TEST_F(GameManagerTest, FastRestartSkipsTheDialog) {
  GameManager& gm = Load();
  Engine::Get<SettingsService>().fastRestart = true;
  gm.Pause();
  gm.ShowRestartDialog(true);
  EXPECT_FALSE(Menu("Restart Dialog")->activeSelf());
  EXPECT_TRUE(SceneManager::HasPendingLoad());
  EXPECT_TRUE(GameManager::levelRestarted);
  EXPECT_EQ(Time::timeScale, 1);
}

// ---- exits and coins ----

TEST_F(GameManagerTest, SaveCoinsRaisesTheBestAndAddsToTheSave) {
  // The new best is the count, capped at 150, if that beats the old best. The coins added are the
  // full count, twice that when doubled: 160 doubled adds 320 while the best stays 150.
  struct Case {
    const char* level;
    int count;
    int best;
    bool doubled;
    int newBest;
    int coinsAdded;
  } cases[] = {
      {"level_2", 160, 120, false, 150, 160},  // best capped at 150
      {"level_2", 160, 120, true, 150, 320},   // doubling counts only the coins
      {"level_2", 40, 120, false, 120, 40},    // a lower count leaves the best
      {"level_2", 130, 120, false, 130, 130},
      {"hub", 50, 120, false, 120, 50},        // no per-level entry outside levels
      {"level_7", 10, 120, false, 120, 10},    // past the record's levels: coins only
  };
  for (const Case& c : cases) {
    GameManager& gm = Load(c.level);
    SaveGame& game = SaveManager::GetCurrentSave();
    // Level n uses entry n - 1, so level_2 owns index 1. level_7 would need index 6, past these
    // three entries, and must leave the list alone.
    game.bestCoins.assign(3, 0);
    game.bestCoins[1] = c.best;
    game.coins = 5;
    // Set after Load, because the manager's start puts the count back to 0.
    GameManager::coinCount = c.count;
    AdsManager::coinsDoubled = c.doubled;
    gm.SaveCoins();
    EXPECT_EQ(game.bestCoins[1], c.newBest) << c.level << " " << c.count;
    EXPECT_EQ(game.coins, 5 + c.coinsAdded) << c.level << " " << c.count;
    // A static flag: left on, it would double the coins of the next case that does not set it, and
    // of later tests.
    AdsManager::coinsDoubled = false;
  }
}

TEST_F(GameManagerTest, GoToHubSavesCoinsAndSetsTheReturnPoint) {
  GameManager& gm = Load("level_3");
  SaveGame& game = SaveManager::GetCurrentSave();
  game.coins = 0;
  GameManager::coinCount = 7;
  // The state when leaving from the pause menu; without a reset the hub would begin with time
  // stopped.
  Time::timeScale = 0;
  gm.GoToHub();
  EXPECT_EQ(game.coins, 7);
  // The return point is the level suffix, so level_3 gives 3. A scene without a number gives 0, as
  // the next test shows.
  EXPECT_EQ(HubManager::respawnPoint, 3);
  EXPECT_EQ(Time::timeScale, 1);
  EXPECT_TRUE(SceneManager::HasPendingLoad());
}

TEST_F(GameManagerTest, GoToHubFromTheHubLeavesCoinsAlone) {
  GameManager& gm = Load("hub");
  SaveGame& game = SaveManager::GetCurrentSave();
  game.coins = 4;
  GameManager::coinCount = 9;
  // A stale value on purpose: leaving from the hub has to overwrite it with 0, while the nine
  // counted coins stay out of the save.
  HubManager::respawnPoint = 2;
  gm.GoToHub();
  EXPECT_EQ(game.coins, 4);
  EXPECT_EQ(HubManager::respawnPoint, 0);
  EXPECT_TRUE(SceneManager::HasPendingLoad());
}

// While an ad runs both exits must return before doing anything. Had GoToHub saved the coins ahead
// of that check, three would be in the save now and would be added again on the next press.
TEST_F(GameManagerTest, ExitsWaitForARunningAd) {
  GameManager& gm = Load("level_1");
  AdsManager::adRunning = true;
  GameManager::coinCount = 3;
  gm.GoToHub();
  gm.RestartLevel();
  EXPECT_FALSE(SceneManager::HasPendingLoad());
  EXPECT_EQ(SaveManager::GetCurrentSave().coins, 0);
  EXPECT_FALSE(GameManager::levelRestarted);
  AdsManager::adRunning = false;
}

TEST_F(GameManagerTest, QuittingSavesTheCoinsOfALevelOnly) {
  struct Case {
    const char* level;
    int added;
  } cases[] = {{"level_1", 6}, {"hub", 0}, {"arcade", 0}};
  for (const Case& c : cases) {
    GameManager& gm = Load(c.level);
    SaveGame& game = SaveManager::GetCurrentSave();
    game.coins = 10;
    GameManager::coinCount = 6;
    gm.ExitGame();
    EXPECT_TRUE(Engine::QuitRequested());
    // The test calls the hook itself, since ExitGame only requests the quit. Over both calls the
    // coins may be added just once: 10 + 6 = 16 in level_1, not 22.
    gm.OnApplicationQuit();
    EXPECT_EQ(game.coins, 10 + c.added) << c.level;
  }
}

// The last scene of the build order serves as the known name because with two or more scenes it
// differs from the first, which tells a found target apart from the fallback.
TEST(GameManagerExit, AMissingSceneFallsBackToTheFirstOfTheBuildOrder) {
  const auto& order = SceneManager::BuildOrder();
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(GameManager::ExitTarget(order.back()), order.back());
  EXPECT_EQ(GameManager::ExitTarget("no_such_scene"), order.front());
}

// ---- sounds ----

TEST_F(GameManagerTest, CreateSoundCopiesTheTemplateAndRemovesItAfterTheClip) {
  GameManager& gm = Load();
  Engine::Get<SettingsService>().sfxVolume = 0.5f;
  auto clip = Tone("tone", 0.5f);
  // Held in a Ref because the copy is destroyed during the test: the Ref then reads as false,
  // where a raw pointer would dangle.
  Ref<GameObject> copy = gm.CreateSound(clip, Vector3(4, 5, 6), 90, 110, 0.8f, 33);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.get(), gm.soundPrefab);
  EXPECT_EQ(copy->transform()->position(), Vector3(4, 5, 6));
  auto* src = copy->GetComponent<AudioSource>();
  ASSERT_NE(src, nullptr);
  EXPECT_EQ(src->clip, clip);
  // The two numbers passed are percentages: 90 and 110 allow a pitch from 0.9 to 1.1.
  EXPECT_GE(src->pitch, 0.9f);
  EXPECT_LE(src->pitch, 1.1f);
  // The requested volume is multiplied by the effects setting: 0.8 * 0.5 = 0.4.
  EXPECT_FLOAT_EQ(src->volume, 0.4f);
  EXPECT_FLOAT_EQ(src->maxDistance, 33);
  EXPECT_EQ(src->spatialBlend, 1);
  // The template itself is untouched by the copy.
  EXPECT_EQ(gm.soundPrefab->GetComponent<AudioSource>()->clip, nullptr);
  // The copy lives 0.5 + 0.1 = 0.6 s. The checks at 0.55 s and 0.65 s lie three frames to either
  // side, and the random pitch has no part in the time.
  Seconds(0.55f);
  EXPECT_TRUE(copy) << "still there before the clip length + 0.1 s";
  Seconds(0.1f);
  EXPECT_FALSE(copy) << "removed after the clip length + 0.1 s";
}

TEST_F(GameManagerTest, PitchPercentagesCoverTheirRange) {
  GameManager& gm = Load();
  float lo = 10, hi = 0;
  for (int i = 0; i < 200; ++i) {
    // A missing clip, unlike a missing template, does not stop the copy: an object with a source
    // still comes back.
    GameObject* go = gm.CreateSound(nullptr, Vector3(), 70, 80, 1, 10);
    float p = go->GetComponent<AudioSource>()->pitch;
    lo = std::min(lo, p);
    hi = std::max(hi, p);
  }
  EXPECT_GE(lo, 0.7f);
  EXPECT_LE(hi, 0.8f);
  // The bounds above would hold for a constant pitch too; these two show that the range is really
  // used. With an even spread, 200 draws miss the lowest or the highest fifth with a chance of
  // only 0.8 to the power of 200.
  EXPECT_LT(lo, 0.72f);
  EXPECT_GT(hi, 0.78f);
}

TEST_F(GameManagerTest, Create2DSoundIsFlatAtTheCameraOutsideTheMixer) {
  GameManager& gm = Load();
  GameObject* go = gm.Create2DSound(Tone("blip", 0.2f), 100, 110, 0.5f);
  ASSERT_NE(go, nullptr);
  auto* src = go->GetComponent<AudioSource>();
  EXPECT_EQ(src->spatialBlend, 0);
  EXPECT_EQ(src->outputGroup, MixerGroup::None);
  // The position of the Main Camera in SceneJson.
  EXPECT_EQ(go->transform()->position(), Vector3(1, 2, 3));
  EXPECT_FLOAT_EQ(src->volume, 0.5f);
}

TEST_F(GameManagerTest, BearSoundsGoThroughTheManager) {
  Load();
  // One listener exactly: a subscription left behind by the manager of an earlier scene would play
  // each sound twice.
  ASSERT_EQ(PlayerController::onSound.listenerCount(), 1);
  size_t before = scene().objectCount();
  PlayerController::PlaySound(Tone("step", 0.1f), Vector3(0, 1, 0), 90, 110, 1, 20);
  // The player only raises onSound; the one new object is the template copy that the manager makes
  // in answer.
  EXPECT_EQ(scene().objectCount(), before + 1);
}

// ---- music ----

TEST_F(GameManagerTest, SwitchMusicFadesOutSwapsAndFadesIn) {
  GameManager& gm = Load();
  // Thirty seconds outlast each wait below, so a stopped source later on means that the manager
  // stopped it.
  auto a = Tone("theme", 30), b = Tone("boss", 30);
  gm.music.level = a;
  gm.music.boss = b;
  Engine::Get<SettingsService>().musicVolume = 0.8f;
  auto* src = Find("Main Camera")->GetComponent<AudioSource>();
  // Puts the source in the state of a theme already set at full music volume, so the fade out
  // begins at 0.8.
  src->clip = a;
  src->volume = 0.8f;
  gm.PlayMusic("boss");
  EXPECT_EQ(gm.targetMusic(), "boss");
  // The fade out takes one second: halfway through, 0.8 has come down to about 0.4 and the old
  // clip is still in place.
  Seconds(0.5f);
  EXPECT_NEAR(src->volume, 0.5f * 0.8f, 0.05f);
  EXPECT_EQ(src->clip, a);

  // The fade runs on game time: a pause holds it.
  Time::timeScale = 0;
  float held = src->volume;
  Seconds(0.5f);
  EXPECT_FLOAT_EQ(src->volume, held);
  Time::timeScale = 1;

  // 0.5 + 0.6 makes 1.1 s of game time. The swap came at about 1 s, so the new track is a tenth of
  // the way in, near 0.08.
  Seconds(0.6f);
  EXPECT_EQ(src->clip, b);
  EXPECT_LT(src->volume, 0.3f);
  Seconds(1.2f);
  EXPECT_FLOAT_EQ(src->volume, 0.8f);

  // An empty name asks for silence: the track fades out and the source stops, but its clip stays
  // set.
  gm.PlayMusic("");
  Seconds(1.2f);
  EXPECT_EQ(src->clip, b);
  EXPECT_FALSE(src->isPlaying());

  // The older numbers name the same tracks.
  gm.SwitchMusic(1);
  EXPECT_EQ(gm.targetMusic(), "level");
  Seconds(2.5f);
  EXPECT_EQ(src->clip, a);
  EXPECT_TRUE(src->isPlaying());
}

// ---- timers ----

TEST_F(GameManagerTest, TheTimerStartsOnMovementAfterHalfASecond) {
  GameManager& gm = Load();
  // A restart leaves this flag set, and it has to be cleared by the time the timer runs.
  GameManager::levelRestarted = true;
  PlayerController::isMoving = true;
  // The bear moves from the first frame, so the checks after 0.3 s and 0.7 s stand on either side
  // of the half-second wait.
  Seconds(0.3f);
  EXPECT_FALSE(gm.timerStarted());
  EXPECT_EQ(gm.timer, 0);
  Seconds(0.4f);
  EXPECT_TRUE(gm.timerStarted());
  EXPECT_FALSE(GameManager::levelRestarted);
  // Rates are measured as differences from here, because the exact frame of the start does not
  // matter.
  float t0 = gm.timer;
  EXPECT_GT(t0, 0);
  Seconds(1);
  EXPECT_NEAR(gm.timer - t0, 1, 0.02f);
  EXPECT_EQ(gm.timerDisplay->text, GameManager::SecondToTime(gm.timer, true));

  // Stopped and started again within a frame: still one second per second.
  gm.StopTimer();
  Step(1);
  float t1 = gm.timer;
  Seconds(1);
  EXPECT_NEAR(gm.timer - t1, 1, 0.04f);
  PlayerController::isMoving = false;
}

TEST_F(GameManagerTest, ACinematicHoldsTheTimerBack) {
  GameManager& gm = Load();
  auto& cinematic = *scene().CreateGameObject("Cinematics")->AddComponent<CinematicManager>();
  cinematic.isRunning = true;
  CinematicManager::instance = &cinematic;
  PlayerController::isMoving = true;
  // Twice the usual wait with the bear moving, so only the cinematic can be holding the timer.
  Seconds(1);
  EXPECT_FALSE(gm.timerStarted());
  CinematicManager::instance = nullptr;
  PlayerController::isMoving = false;
}

TEST_F(GameManagerTest, ASpeedrunCarriesTheTimeAcrossScenes) {
  // Both values are set before Load because the manager takes them up as it starts: it begins at
  // 42 and runs at once, without waiting for movement.
  SaveManager::speedrunSave = true;
  GameManager::speedrunTimer = 42;
  GameManager& gm = Load("hub");
  EXPECT_TRUE(gm.timerStarted());
  Seconds(1);
  EXPECT_NEAR(gm.timer, 43, 0.05f);
  gm.ShowTimer(false);
  EXPECT_TRUE(gm.timerDisplay->transform()->parent()->gameObject()->activeSelf()) << "shown even in the hub";
  // Replacing the scene ends the hub's manager, which must hand its time back to the static
  // speedrunTimer. gm belongs to the old scene and must not be used from here on.
  SceneManager::SetActiveScene(std::make_unique<Scene>("next"));
  EXPECT_NEAR(GameManager::speedrunTimer, 43, 0.05f);
  SaveManager::speedrunSave = false;
}

// The rule behind the table: the timer shows in each speedrun, and otherwise only if asked for
// outside the hub.
TEST_F(GameManagerTest, ShowTimerRules) {
  struct Case {
    const char* level;
    bool speedrun, show, shown;
  } cases[] = {{"level_1", false, true, true}, {"level_1", false, false, false}, {"level_1", true, false, true},
               {"hub", false, true, false},    {"hub", true, false, true}};
  for (const Case& c : cases) {
    GameManager& gm = Load(c.level);
    SaveManager::speedrunSave = c.speedrun;
    gm.ShowTimer(c.show);
    EXPECT_EQ(Active("GameManager/Canvas/Player UI/Timer"), c.shown) << c.level << c.speedrun << c.show;
    SaveManager::speedrunSave = false;
  }
}

// ---- HUD ----

// On a desktop the on-screen controls show only once a touch screen has been
// used; keys and pad buttons never bring them up. The option hides them even
// then, without switching them off.
TEST_F(GameManagerTest, OnScreenControlsShowAfterTheFirstTouchAndTheOptionStillHidesThem) {
  testing::CreateHeadlessSystems();
  GameManager& gm = Load();
  Transform* ui = gm.playerUI->transform();
  // The first three children are the control groups and are reached by index, so their order in
  // the prefab matters.
  ASSERT_GE(ui->childCount(), 4);
  auto alphas = [&] {
    std::vector<float> a;
    for (int i = 0; i < 3; ++i) {
      auto* group = ui->GetChild(i)->gameObject()->GetComponent<CanvasGroup>();
      // -1 marks a missing CanvasGroup and matches neither expected list.
      a.push_back(group ? group->alpha : -1);
    }
    return a;
  };
  const std::vector<float> hidden = {0, 0, 0}, shown = {1, 1, 1};
  EXPECT_EQ(alphas(), hidden) << "no touch yet";
  Replay(R"({"t": 0.05, "key": "space", "down": true}, {"t": 0.1, "key": "space", "down": false},
            {"t": 0.15, "axis": "Horizontal", "value": 1}, {"t": 0.3, "axis": "Horizontal", "value": 0},
            {"t": 0.45, "pointer": 0, "phase": "down", "x": 640, "y": 300},
            {"t": 0.47, "pointer": 0, "phase": "up", "x": 640, "y": 300},
            {"t": 0.6, "pointer": 1, "phase": "down", "x": 640, "y": 300},
            {"t": 0.65, "pointer": 1, "phase": "up", "x": 640, "y": 300})");
  // The waits add up to 0.4, 0.5 and 0.7 s: the first covers key and axis, the second the click at
  // 0.45 s, the third the touch at 0.6 s.
  Seconds(0.4f);
  EXPECT_EQ(alphas(), hidden) << "keys and axes do not show the touch controls";
  Seconds(0.1f);
  EXPECT_EQ(alphas(), hidden) << "nor does a mouse click (pointer 0 is the mouse)";
  Seconds(0.2f);
  EXPECT_EQ(alphas(), shown) << "the first touch shows them";
  gm.ToggleHideInputs(true);
  EXPECT_EQ(alphas(), hidden);
  EXPECT_TRUE(gm.inputs->activeSelf()) << "hidden controls stay active";
  gm.ToggleHideInputs(false);
  EXPECT_EQ(alphas(), shown);
  // The pause menu's prompt line speaks of the keys, and goes once touch is used.
  gm.Pause();
  Step(2);
  auto* hints = Menu("Main/Control Hints")->GetComponent<Text>();
  EXPECT_EQ(hints->text, "") << "touch was used last: the buttons are on screen";
  gm.Pause();
  // Replay times count on the running clock and not from this call. About 0.75 s have been
  // stepped, so the next 0.2 s contain the press at 0.9 s. It pauses the game and also makes the
  // keyboard the device used last, which brings the key prompts back.
  Replay(R"({"t": 0.9, "key": "escape", "down": true}, {"t": 0.92, "key": "escape", "down": false})");
  Seconds(0.2f);
  ASSERT_TRUE(GameManager::pause);
  EXPECT_NE(hints->text.find("[Space] "), std::string::npos) << hints->text;
  EXPECT_NE(hints->text.find("[Escape] "), std::string::npos) << hints->text;
  // The touch is remembered for the rest of the run: the next scene shows them at once.
  GameManager& next = Load();
  Transform* nextUi = next.playerUI->transform();
  EXPECT_EQ(nextUi->GetChild(0)->gameObject()->GetComponent<CanvasGroup>()->alpha, 1);
}

TEST_F(GameManagerTest, BossBannerShowsAfterItsDelayForThreeAndAHalfSeconds) {
  GameManager& gm = Load();
  gm.ShowBossName("The Guardian", 0.5f);
  EXPECT_EQ(Find("GameManager/Canvas/Boss Text/Name")->GetComponent<Text>()->text, "The Guardian");
  // With a delay of 0.5 s the banner is hidden at 0.4 s and up at 0.6 s. Its 3.5 s end at 4.0 s,
  // so it still shows at 3.9 s and is gone at 4.2 s. The text is already set by the call.
  Seconds(0.4f);
  EXPECT_FALSE(Active("GameManager/Canvas/Boss Text"));
  Seconds(0.2f);
  EXPECT_TRUE(Active("GameManager/Canvas/Boss Text"));
  Seconds(3.3f);
  EXPECT_TRUE(Active("GameManager/Canvas/Boss Text"));
  Seconds(0.3f);
  EXPECT_FALSE(Active("GameManager/Canvas/Boss Text"));
}

TEST_F(GameManagerTest, GameOverShowsThePanelAndFocusesHub) {
  GameManager& gm = Load();
  Time::timeScale = 0;
  gm.GameOver();
  EXPECT_EQ(Time::timeScale, 1);
  EXPECT_TRUE(Active("GameManager/Game Over Box"));
  EXPECT_TRUE(Active("GameManager/Canvas/Game Over"));
  // The focus comes a moment after the panel, so a key still pressed from play does not trigger
  // the button at once.
  EXPECT_NE(EventSystem::current()->currentSelectedGameObject(), Find("GameManager/Canvas/Game Over/Hub"));
  Seconds(0.6f);
  EXPECT_EQ(EventSystem::current()->currentSelectedGameObject(), Find("GameManager/Canvas/Game Over/Hub"));
}

TEST_F(GameManagerTest, FrameRateLabelFollowsTheSmoothedFrameTime) {
  GameManager& gm = Load();
  // The frame time is smoothed, so the value needs time to settle; steps of 1/60 s must then read
  // 60, give or take one.
  Seconds(3);
  EXPECT_NEAR(gm.fps(), 60, 1);
  EXPECT_EQ(gm.fpsDisplay->text, std::to_string(gm.fps()) + " FPS");
}

}  // namespace
}  // namespace bt
