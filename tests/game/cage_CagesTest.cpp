// Cages, keys, the key guide and the coin door, stepped headless in a small
// level: which hit opens which cage, what the ending writes into the record
// and shows on the end panel, how the door counts, opens and empties the
// cages behind it, and the guide line following the option.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/io/Settings.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphics.h"
#include "game/camera/CameraController.h"
#include "game/core/GameManager.h"
#include "game/save/SaveManager.h"
#include "game/level/BearCage.h"
#include "game/level/CoinDoor.h"
#include "game/meta/CinematicManager.h"
#include "game/meta/HubManager.h"
#include "game/player/PlayerController.h"
#include "game/services/AdsManager.h"
#include "game/services/GPGSIds.h"
#include "game/services/PlayGamesManager.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/RunBinary.h"
#include "game/services/SettingsService.h"

namespace bt {
namespace {

// Each test builds a small level as JSON text, loads it without a window, puts the run into a
// chosen state by writing keys, coins and time directly, and then sets off the ending by handing
// the attack collider to a cage. That call runs the ending at once, so most tests check the cage,
// the live save record, the camera and the end panel without stepping frames. Frames are stepped
// only where something needs time, such as the door sinking or the timer running. Static state
// outlives a scene, so tests that load several times in a loop reset the save and the settings
// between rounds.
constexpr float kDt = 1.0f / 60.0f;

// Turning the cage by 180 degrees makes its local +z face the bear, which starts at the origin
// while the cage stands at z 6. The bear number and the key flag are the only fields that differ
// from the prefab.
std::string Cage(const std::string& name, int bear, bool key, float x) {
  return Cat(R"({"prefab": "bear_cage", "name": ")", name, R"(", "position": [)", x,
             R"(, 0, 6], "rotation": [0, 180, 0], "overrides": [{"path": ".", "type": "BearCage", "fields": {"bearID": )",
             bear, R"(, "key": )", key ? "true" : "false", "}}]}");
}

// A level with three cages under "Cages" (bear 8 by key, bear 9 by coins,
// bear 10 by key), the bear in front of them and the key guide.
std::string LevelJson(const std::string& sceneName, const std::string& extra) {
  // The order under "Cages" matters: the coin door leaves the first cage filled and empties the
  // ones after it. The comma before the extra objects is added only when there are some, because a
  // trailing comma would break the JSON.
  return Cat(R"({"name": ")", sceneName, R"(", "objects": [
    {"name": "Floor", "static": true, "position": [0, -0.5, 0], "scale": [80, 1, 80],
     "components": [{"type": "BoxCollider"}]},
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 3, -8],
     "components": [{"type": "Camera"}, {"type": "CameraController", "player": "Bear"}]},
    {"prefab": "game_manager", "name": "GameManager"},
    {"prefab": "bear", "name": "Bear", "position": [0, 0.93, 0]},
    {"name": "Cages", "children": [)",
             Cage("Cage A", 8, true, 0), ",", Cage("Cage B", 9, false, 10), ",", Cage("Cage C", 10, true, -10), R"(]},
    {"name": "Key Helper", "components": [{"type": "LineRenderer"}, {"type": "KeyHelper"}]})",
             extra.empty() ? "" : ",\n" + extra, "]}");
}

const char* kDoor = R"({"prefab": "coin_door", "name": "Coin Door", "position": [0, 0, -20]})";

// Level, save record and player are reached through globals, so the helpers look objects up afresh
// on each call and keep no pointers that a reload would leave dangling.
class Cages : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    testing::CreateHeadlessSystems();
  }
  // Anything a component reads while starting, such as the save record or a stored option, must be
  // set before this call; run state such as coins and the timer is set after it. The default name
  // makes this numbered level 2, whose entries sit at index 1 of the per-level arrays. A failed
  // ASSERT here leaves only this helper, not the calling test.
  void Load(const std::string& extra = "", const std::string& sceneName = "level_2") {
    LoadJson(LevelJson(sceneName, extra), sceneName);
    Step(2);
    ASSERT_NE(GameManager::instance, nullptr);
    ASSERT_NE(PlayerController::instance, nullptr);
  }
  // Returns null when there is no such cage or it has lost its component.
  BearCage* CageNamed(const std::string& name) {
    GameObject* go = scene().Find("Cages/" + name);
    return go ? go->GetComponent<BearCage>() : nullptr;
  }
  // This is the collider of the bear's child object, not the one on the bear itself, which a cage
  // must ignore.
  Collider* AttackCollider() {
    GameObject* attack = scene().Find("Bear/Player Attack");
    return attack ? attack->GetComponent<Collider>() : nullptr;
  }
  // What the bear's attack volume does when it reaches the cage.
  void Hit(BearCage* cage) { cage->OnTriggerEnter(AttackCollider()); }
  // A missing object or text gives a marker with the path in it, so a failed comparison tells
  // which part of the panel was not found instead of crashing.
  std::string PanelText(const std::string& path) {
    GameObject* go = scene().Find("GameManager/Canvas/End Game/" + path);
    auto* t = go ? go->GetComponent<Text>() : nullptr;
    return t ? t->text : std::string("<missing ") + path + ">";
  }
  GameObject* Panel() { return scene().Find("GameManager/Canvas/End Game"); }
  // Returns a reference into the live record, so tests can both prepare and check it. Fetch it
  // again after SaveManager::ResetStatics.
  SaveGame& Game() { return SaveManager::GetCurrentSave(); }
};

// ---- opening ----

TEST_F(Cages, AKeyOpensOnlyItsOwnCageAndCoinsOpenTheKeylessOneFrom140) {
  // Carried key -1 means none. The pairs sit on both sides of each rule: key 10 fails and key 8
  // opens for bear 8 even with 0 coins, while 139 coins fail and 140 open the keyless cage.
  struct Case {
    const char* cage;
    int carriedKey;
    int coins;
    bool opens;
  } cases[] = {
      {"Cage A", -1, 200, false},  // no key
      {"Cage A", 10, 200, false},  // another cage's key
      {"Cage A", 8, 0, true},      // its key
      {"Cage B", 9, 139, false},   // a keyless cage ignores keys and wants 140 coins
      {"Cage B", -1, 140, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Cat(c.cage, " key ", c.carriedKey, " coins ", c.coins));
    Load();
    PlayerController::instance->currentKey = c.carriedKey;
    // The count is static and does not belong to one scene, so each case sets it explicitly, even
    // to 0.
    GameManager::coinCount = c.coins;
    BearCage* cage = CageNamed(c.cage);
    ASSERT_NE(cage, nullptr);
    Hit(cage);
    EXPECT_EQ(cage->opened(), c.opens);
    // The panel and the saved flag must agree with the cage: a refused hit may neither show the
    // ending nor free the bear in the record.
    EXPECT_EQ(Panel()->activeSelf(), c.opens);
    EXPECT_EQ((bool)Game().savedBears[cage->bearID], c.opens);
    // Without these resets a bear freed in one case would still be in the record when the next
    // case expects it not to be.
    SceneManager::UnloadAll();
    SaveManager::ResetStatics();
    Settings::ResetForTests();
  }
}

TEST_F(Cages, OnlyTheBearsAttackOpensAndTwoContactsInOneStepCountOnce) {
  Load();
  PlayerController::instance->currentKey = 8;
  BearCage* cage = CageNamed("Cage A");
  cage->OnTriggerEnter(scene().Find("Bear")->GetComponent<Collider>());  // the bear's body, not its paw
  EXPECT_FALSE(cage->opened());

  // The cage reads as opened after one ending or two, so the log is captured and its achievement
  // lines are counted to tell the difference.
  Log::StartCapture();
  Hit(cage);
  Hit(cage);  // the second contact of the same step
  auto lines = Log::StopCapture();
  EXPECT_TRUE(cage->opened());
  int unlocks = 0;
  for (auto& l : lines)
    if (l.find("Unlock achievement") != std::string::npos) ++unlocks;
  EXPECT_EQ(unlocks, 1) << "the ending ran twice";
  // With its collider off, the opened cage can cause no further contacts.
  EXPECT_FALSE(cage->GetComponent<BoxCollider>()->enabled());
}

TEST_F(Cages, TheBearsRealAttackReachesTheCage) {
  Load();
  // Unlike the tests that write currentKey, this one goes through the real pick-up call, and the
  // hit comes from physics rather than from Hit().
  PlayerController::instance->CollectKey(8);
  // Walk up to the cage in front and swing.
  Replay(R"({"t": 0.1, "axis": "Vertical", "value": 1}, {"t": 1.0, "axis": "Vertical", "value": 0},
            {"t": 1.3, "button": "Attack", "down": true}, {"t": 1.4, "button": "Attack", "down": false})");
  // Two seconds of frames cover the whole replay: 0.9 s of walking, a short stop, the swing at 1.3
  // s and time for its contact to arrive.
  Step(120);
  EXPECT_TRUE(CageNamed("Cage A")->opened()) << "bear at " << PlayerController::instance->transform()->position().z;
}

TEST_F(Cages, NothingOpensWhileACinematicRuns) {
  Load();
  ASSERT_NE(CinematicManager::instance, nullptr);
  // The hit follows with no frame in between, so the cinematic is certainly still running. The key
  // carried is the right one, which leaves the cinematic as the only reason for the cage to stay
  // shut.
  CinematicManager::instance->StartCinematic(Cinematic("", Vector3(0, 3, -8), Vector3::zero(),
                                                       CameraController::CameraMode::Wait, 5, ""));
  PlayerController::instance->currentKey = 8;
  Hit(CageNamed("Cage A"));
  EXPECT_FALSE(CageNamed("Cage A")->opened());
}

// ---- the ending ----

TEST_F(Cages, TheEndingStopsTheTimerPlaysTheOpeningAndHoldsTheCamera) {
  Load();
  GameManager* gm = GameManager::instance;
  gm->timer = 42.5f;
  PlayerController::instance->currentKey = 8;
  BearCage* cage = CageNamed("Cage A");
  Hit(cage);
  EXPECT_FALSE(gm->timerStarted());
  EXPECT_TRUE(PlayerController::instance->isInvulnerable);
  EXPECT_EQ(gm->currentCage(), cage);
  EXPECT_TRUE(cage->transform()->GetChild(0)->gameObject()->GetComponent<Animation>()->isPlaying());

  // 6 in front of the cage and 3 up, looking back at it 20 degrees down.
  Transform* cam = Camera::main()->transform();
  const Vector3 expected = cage->transform()->position() + cage->transform()->rotation() * Vector3(0, 3, 6);
  EXPECT_LT((cam->position() - expected).magnitude(), 1e-3f);
  Vector3 toCage = (cage->transform()->position() - cam->position()).normalized();
  EXPECT_GT(Vector3::Dot(cam->forward(), Vector3(toCage.x, 0, toCage.z).normalized()), 0.9f);
  EXPECT_NEAR(cam->eulerAngles().x, 20, 0.1f);
  auto* controller = Camera::main()->GetComponent<CameraController>();
  EXPECT_EQ(controller->mode, CameraController::CameraMode::Wait);

  Step(60);
  EXPECT_LT((cam->position() - expected).magnitude(), 1e-3f) << "the camera must wait at the cage";
  EXPECT_FLOAT_EQ(gm->timer, 42.5f) << "the timer stopped";
  // The cage visibly opens: the door swings wide and the freed bear hops out
  // in front of it, towards the held camera.
  Step(90);
  Transform* door = cage->transform()->Find("Model/Bars/Door");
  ASSERT_NE(door, nullptr);
  EXPECT_GT(Quaternion::Angle(door->localRotation(), Quaternion::identity()), 90.0f);
  Transform* freed = cage->transform()->GetChild(1);
  EXPECT_GT(freed->localPosition().z, 1.5f) << "outside the bars (they end at 0.95)";
  EXPECT_LT((freed->position() - cam->position()).magnitude(), (cage->transform()->position() - cam->position()).magnitude());

  // Resume: the panel goes, the camera comes back, the cage disappears.
  gm->ResumeLevel();
  EXPECT_FALSE(Panel()->activeSelf());
  EXPECT_EQ(controller->mode, CameraController::CameraMode::Free);
  EXPECT_FALSE(PlayerController::instance->isInvulnerable);
  EXPECT_EQ(cage->transform()->localScale(), Vector3::zero());
  EXPECT_EQ(PlayerController::instance->currentKey, 8) << "the key is kept";
  // And the gone cage does not end the run again.
  Hit(cage);
  EXPECT_FALSE(Panel()->activeSelf());
}

TEST_F(Cages, TheRecordKeepsTheBearTheBetterTimeAndTheCoinsUpTo150) {
  // Times are stored as whole hundredths, rounded: 31.456 s becomes 3146, not 3145. A stored 0
  // means no time yet. Coins are capped before they are compared, so 170 against a stored 150
  // counts as 150 and is no record.
  struct Case {
    int storedTime;  // hundredths
    float timer;
    int storedCoins;
    int coins;  // the keyless cage wants 140 in hand
    int expectTime;
    int expectCoins;
    bool newTime, newCoins;
  } cases[] = {
      {0, 31.456f, 0, 145, 3146, 145, true, true},       // a first time is always a record
      {3000, 29.99f, 150, 145, 2999, 150, true, false},  // faster; fewer coins than the best
      {3000, 30.0f, 10, 170, 3000, 150, false, true},    // an equal time is no record; coins capped
      {3000, 45.0f, 150, 170, 3000, 150, false, false},  // slower; 150 is already the most
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Cat("stored ", c.storedTime, " timer ", c.timer, " coins ", c.coins));
    Load();
    // Times are indexed by bear number and coins by level, so bear 9 in level 2 uses entries 9 and
    // 1. Both are written after loading, straight into the live record.
    Game().bestTimes[9] = c.storedTime;
    Game().bestCoins[1] = c.storedCoins;
    GameManager::instance->timer = c.timer;
    GameManager::coinCount = c.coins;
    Hit(CageNamed("Cage B"));
    EXPECT_TRUE(Game().savedBears[9]);
    EXPECT_EQ(Game().bestTimes[9], c.expectTime);
    EXPECT_EQ(Game().bestCoins[1], c.expectCoins);
    EXPECT_EQ(PanelText("Time").find("New record!") != std::string::npos, c.newTime) << PanelText("Time");
    EXPECT_EQ(PanelText("Coins").find("New record!") != std::string::npos, c.newCoins) << PanelText("Coins");
    // The record reached the store.
    SaveFile stored = SaveManager::ReadRecord(Settings::GetString("data.json"));
    EXPECT_TRUE(stored.Slot(0).savedBears[9]);
    EXPECT_EQ(stored.Slot(0).bestTimes[9], c.expectTime);
    EXPECT_EQ(stored.Slot(0).bestCoins[1], c.expectCoins);
    SceneManager::UnloadAll();
    SaveManager::ResetStatics();
    Settings::ResetForTests();
  }
}

// The playground is a test ground: its cages open and show the ending, but
// they free nobody's bear in the slot in use and write nothing.
TEST_F(Cages, OutsideNumberedLevelsTheEndingPlaysAndTheRecordIsUntouched) {
  Load("", "playground");
  GameManager::coinCount = 145;
  GameManager::instance->timer = 12;
  const SaveGame before = Game();
  BearCage* cage = CageNamed("Cage B");
  Hit(cage);
  EXPECT_TRUE(cage->opened());
  EXPECT_TRUE(Panel()->activeSelf());
  EXPECT_EQ(PanelText("Title/Text"), "You freed Mahou !");
  EXPECT_EQ(Game().savedBears, before.savedBears);
  EXPECT_EQ(Game().bestTimes, before.bestTimes);
  EXPECT_EQ(Game().bestCoins, before.bestCoins);
  EXPECT_FALSE(PlayGamesManager::IsUnlocked(GPGSIds::achievement_bear_saviour_i));
  EXPECT_FALSE(Settings::HasKey("data.json")) << "nothing is written";
}

TEST_F(Cages, TheEndPanelShowsNameTimeAgainstGoldCoinsAndFocusesResume) {
  Load();
  GameManager::instance->timer = 75.456f;  // bear 8's gold time is 110 s
  GameManager::coinCount = 37;
  PlayerController::instance->currentKey = 8;
  Hit(CageNamed("Cage A"));
  ASSERT_TRUE(Panel()->activeSelf());
  EXPECT_EQ(PanelText("Title/Text"), "You freed Nathan !") << "the name in the game's language";
  EXPECT_EQ(PanelText("Time"), "Time : 01:15.45 New record!");
  EXPECT_EQ(PanelText("Gold Time"), "Gold time : 01:50.00 (-00:34.55)") << "the difference of the two times shown";
  EXPECT_EQ(PanelText("Coins"), "Coins : 37 New record!");
  EXPECT_EQ(EventSystem::current()->currentSelectedGameObject(), scene().Find("GameManager/Canvas/End Game/Buttons/Resume"));
  EXPECT_FALSE(scene().Find("GameManager/Canvas/End Game/Buttons/Fast Restart")->activeSelf());
  EXPECT_TRUE(PlayGamesManager::IsUnlocked(GPGSIds::achievement_bear_saviour_i));
  EXPECT_EQ(PlayGamesManager::Progress(GPGSIds::achievement_bear_saviour_ii), 10);  // 1 of 10
  EXPECT_EQ(PlayGamesManager::Progress(GPGSIds::achievement_bear_saviour_iii), 5);  // 1 of 20
}

// Coins doubled at one cage stay doubled for the visit: the next cage's panel
// says so and offers no second double.
TEST_F(Cages, AfterADoubleTheNextCageOfTheVisitShowsItAndOffersNoOther) {
  Load();
  Engine::Provide<AdHost>(std::make_unique<InstantAdHost>(AdHost::Result::Finished));
  GameManager::coinCount = 140;
  Hit(CageNamed("Cage B"));
  ASSERT_TRUE(scene().Find("GameManager/Canvas/End Game/Buttons/2x Coins")->activeSelf());
  GameManager::instance->LaunchAd("doubleCoins");
  ASSERT_TRUE(AdsManager::coinsDoubled);
  GameManager::instance->ResumeLevel();
  GameManager::coinCount = 141;
  PlayerController::instance->currentKey = 8;
  Hit(CageNamed("Cage A"));
  EXPECT_EQ(PanelText("Coins"), "Coins : 141 (x2 = 282 coins) New record!");
  EXPECT_FALSE(scene().Find("GameManager/Canvas/End Game/Buttons/2x Coins")->activeSelf());
}

// The difference is the one between the two times on the panel, taken in
// hundredths: float seconds would show 17.48 against 35 as 00:17.51.
TEST_F(Cages, TheGoldDifferenceAddsUpWithTheTimesShown) {
  struct Case {
    float timer;
    const char* time;
    const char* gold;
  } cases[] = {
      {17.48f, "Time : 00:17.48", "Gold time : 00:35.00 (-00:17.52)"},
      {34.99f, "Time : 00:34.99", "Gold time : 00:35.00 (-00:00.01)"},
      {35.0f, "Time : 00:35.00", "Gold time : 00:35.00 (+00:00.00)"},
      {107.51f, "Time : 01:47.51", "Gold time : 00:35.00 (+01:12.51)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timer);
    Load();
    GameManager::instance->timer = c.timer;
    GameManager::coinCount = 140;  // bear 9's cage takes coins; its gold time is 35 s
    Hit(CageNamed("Cage B"));
    EXPECT_EQ(PanelText("Time").substr(0, std::string(c.time).size()), c.time);
    EXPECT_EQ(PanelText("Gold Time"), c.gold);
    SceneManager::UnloadAll();
    SaveManager::ResetStatics();
    Settings::ResetForTests();
  }
}

TEST_F(Cages, ASlowRunShowsThePlusDifferenceAndFastRestartShowsItsButton) {
  Load();
  Engine::Get<SettingsService>().fastRestart = true;  // the option, as the options page sets it
  GameManager::instance->timer = 120;  // gold 110
  PlayerController::instance->currentKey = 8;
  Hit(CageNamed("Cage A"));
  EXPECT_EQ(PanelText("Gold Time"), "Gold time : 01:50.00 (+00:10.00)");
  EXPECT_TRUE(scene().Find("GameManager/Canvas/End Game/Buttons/Fast Restart")->activeSelf());
}

TEST_F(Cages, ASpeedrunKeepsTheTimerRunningThroughTheEnding) {
  // Set before loading, so the level starts as a speedrun.
  SaveManager::speedrunSave = true;
  Load();
  PlayerController::instance->currentKey = 8;
  Hit(CageNamed("Cage A"));
  EXPECT_TRUE(GameManager::instance->timerStarted());
  const float t = GameManager::instance->timer;
  Step(30);
  // Thirty frames are half a second; asking for only 0.4 leaves room for rounding.
  EXPECT_GT(GameManager::instance->timer, t + 0.4f);
  EXPECT_FALSE(Settings::HasKey("data.json")) << "a speedrun game is never stored";
  // Skipping the store on purpose must not be reported as a failed write.
  EXPECT_FALSE(CageNamed("Cage A")->saveFailed());
}

TEST_F(Cages, AFailedWriteKeepsThePreviousRecordAndSaysSo) {
  // A store whose folder cannot be made: every write fails.
  // In a folder of its own: test runs of other checkouts may run at once.
  const std::string dir = bt::testing::MakeTempDir("cage_store");
  // A plain file takes the name that the settings path needs for its folder, so the folder cannot
  // be created. The stream below is a temporary and closes at the end of its statement, so the
  // file exists before the settings point into it.
  const std::string blocker = dir + "/blocker";
  std::ofstream(blocker) << "a file where the folder should be";
  Settings::SetFile(blocker + "/settings.json");
  Load();
  GameManager::instance->timer = 20;
  PlayerController::instance->currentKey = 8;
  Log::StartCapture();
  Hit(CageNamed("Cage A"));
  auto lines = Log::StopCapture();
  BearCage* cage = CageNamed("Cage A");
  // The cage still opens its ending, but the new entries are taken back in memory as well, so the
  // record in play matches what the store holds: bear 8 not freed and no time.
  EXPECT_TRUE(cage->saveFailed());
  EXPECT_FALSE(Game().savedBears[8]) << "the bear must not show as freed";
  EXPECT_EQ(Game().bestTimes[8], 0);
  EXPECT_EQ(PanelText("Title/Text"), "The game could not be saved");
  EXPECT_EQ(PanelText("Time").find("New record!"), std::string::npos);
  bool said = false;
  for (auto& l : lines) said |= l.find("could not be written") != std::string::npos;
  EXPECT_TRUE(said);
  // The expectations above do not return on failure, so the folder is removed even when one of
  // them fails.
  std::filesystem::remove_all(dir);
}

TEST_F(Cages, ACageFreedBeforeIsSeeThroughAndStillPlaysTheEnding) {
  // Written before loading because the cage picks its material as it starts.
  SaveManager::GetCurrentSave().savedBears[8] = true;
  SaveManager::GetCurrentSave().bestTimes[8] = 2000;
  Load();
  BearCage* cage = CageNamed("Cage A");
  Transform* model = cage->transform()->GetChild(0);
  // Both groups of cage parts are checked, with inactive renderers included.
  for (int i = 0; i < 2; ++i)
    for (Renderer* r : model->GetChild(i)->gameObject()->GetComponentsInChildren<Renderer>(true))
      EXPECT_EQ(r->sharedMaterial(), cage->transparentCage) << r->DebugName();
  // The other cages keep their wood and iron.
  Renderer* other = CageNamed("Cage C")->transform()->GetChild(0)->GetChild(0)->gameObject()->GetComponentInChildren<Renderer>(true);
  EXPECT_NE(other->sharedMaterial(), cage->transparentCage);

  GameManager::instance->timer = 15;
  PlayerController::instance->currentKey = 8;
  Hit(cage);
  EXPECT_TRUE(Panel()->activeSelf());
  // 15 s is stored as 1500, which beats the 2000 set above; being freed already does not close the
  // record.
  EXPECT_EQ(Game().bestTimes[8], 1500) << "a freed bear's record can still improve";
}

TEST_F(Cages, EachCagedBearWearsItsOwnFurAndIsFreedHappily) {
  Load();
  // Reads the colour from the head of the caged bear, which is child 1 of the cage.
  auto fur = [&](const char* cage) {
    Transform* bear = CageNamed(cage)->transform()->GetChild(1);
    return bear->Find("bear/head")->gameObject()->GetComponent<Renderer>()->material()->color();
  };
  EXPECT_NE(fur("Cage A"), fur("Cage B"));
  EXPECT_NE(fur("Cage A"), Color(0x8B / 255.0f, 0x5A / 255.0f, 0x2B / 255.0f, 1)) << "not the player's brown";
  PlayerController::instance->currentKey = 8;
  Hit(CageNamed("Cage A"));
  // Gives the animator half a second to get into its "free" state.
  Step(30);
  auto* animator = CageNamed("Cage A")->transform()->GetChild(1)->gameObject()->GetComponentInChildren<Animator>();
  ASSERT_NE(animator, nullptr);
  EXPECT_TRUE(animator->IsInState(0, "free"));
}

// ---- empty cages and the help text ----

TEST_F(Cages, AnEmptyCageOnlyShowsItsHelpWithinReach) {
  Load();
  BearCage* cage = CageNamed("Cage C");  // at x -10, z 6
  cage->emptyCage = true;
  PlayerController::instance->currentKey = 10;
  Hit(cage);
  EXPECT_FALSE(cage->opened());
  GameObject* help = cage->transform()->GetChild(2)->gameObject();
  Transform* bear = PlayerController::t;
  struct Case {
    Vector3 at;
    bool shown;
  } cases[] = {{{-10, 0.93f, 13}, false},  // 7 away: d^2 49
               {{-10, 0.93f, 11.5f}, true},  // 5.5 in front, 0.93 up: d^2 31
               {{-10, 0.93f, 20}, false}};
  for (const Case& c : cases) {
    bear->SetPosition(c.at);
    help->GetComponent<TextMesh>()->text = "";
    cage->Update();
    EXPECT_EQ(help->activeSelf(), c.shown) << c.at.z;
    // It says what fills it, never to hit it.
    if (c.shown)
      EXPECT_EQ(help->GetComponent<TextMesh>()->text,
                "This cage is empty for now.\nOpen the coin door with 60 coins:\nits bear waits here on your next visit!");
  }
}

// ---- the coin door ----

TEST_F(Cages, TheDoorCountsCoinsOpensAt60AndEmptiesTheCagesBehindItUntilThen) {
  Load(kDoor);
  CoinDoor* door = scene().Find("Coin Door")->GetComponent<CoinDoor>();
  ASSERT_NE(door, nullptr);
  // Not opened before: the cages after the first are empty and their bears hidden.
  EXPECT_FALSE(CageNamed("Cage A")->emptyCage);
  for (const char* name : {"Cage B", "Cage C"}) {
    EXPECT_TRUE(CageNamed(name)->emptyCage) << name;
    EXPECT_FALSE(CageNamed(name)->transform()->GetChild(1)->gameObject()->activeSelf()) << name;
  }
  // The counter follows the coins.
  for (int i = 0; i < 59; ++i) GameManager::instance->OnCoinCollected();
  EXPECT_EQ(door->doorDisplay->text, "59/60");
  Collider* bear = scene().Find("Bear")->GetComponent<Collider>();
  // Touching the door is what opens it, not reaching the count: it is tried at 59, then again once
  // the sixtieth coin is in.
  door->OnTriggerEnter(bear);
  EXPECT_FALSE(door->doorIsOpening) << "59 coins are not enough";
  GameManager::instance->OnCoinCollected();
  door->OnTriggerEnter(bear);
  EXPECT_TRUE(door->doorIsOpening);
  EXPECT_TRUE(CoinDoor::openedThisGame);
  EXPECT_TRUE(Game().coinDoors[1]);
  Transform* panel = door->door;
  const float y0 = panel->position().y;
  Step(60);
  // One second of sinking lowers the panel by 2 units.
  EXPECT_NEAR(panel->position().y, y0 - 2, 0.1f);
  GameManager::instance->OnCoinCollected();  // the counter is gone; nothing breaks
  // Together with the steps above this makes 190 frames, a little over three seconds. By then the
  // panel, the counter and the door component are destroyed while the outer object remains, so the
  // door pointer must not be used from here on.
  Step(130);
  EXPECT_EQ(scene().Find("Coin Door/Panel"), nullptr);
  EXPECT_EQ(scene().Find("Coin Door/Counter"), nullptr);
  EXPECT_EQ(scene().Find("Coin Door")->GetComponent<CoinDoor>(), nullptr);
  // The cages emptied at the start stay empty for this visit.
  EXPECT_TRUE(CageNamed("Cage B")->emptyCage);

  // With the door opened in this visit, the ending offers no "Resume".
  PlayerController::instance->currentKey = 8;
  Hit(CageNamed("Cage A"));
  EXPECT_FALSE(scene().Find("GameManager/Canvas/End Game/Buttons/Resume")->activeSelf());
  // With Resume hidden, the focus has to land on a button that is visible.
  EXPECT_EQ(EventSystem::current()->currentSelectedGameObject(), scene().Find("GameManager/Canvas/End Game/Buttons/Hub"));
}

TEST_F(Cages, ADoorOpenedInAnEarlierVisitOpensAtLoadWithEveryCageFilled) {
  // Must be in the record before loading, since the door decides at its start whether to empty the
  // cages.
  SaveManager::GetCurrentSave().coinDoors[1] = true;
  Load(kDoor);
  CoinDoor* door = scene().Find("Coin Door")->GetComponent<CoinDoor>();
  EXPECT_TRUE(door->doorIsOpening);
  // This flag separates opening by touch in this visit from opening out of the record; it is what
  // takes "Resume" off the end panel.
  EXPECT_FALSE(CoinDoor::openedThisGame);
  for (const char* name : {"Cage A", "Cage B", "Cage C"}) {
    EXPECT_FALSE(CageNamed(name)->emptyCage) << name;
    EXPECT_TRUE(CageNamed(name)->transform()->GetChild(1)->gameObject()->activeSelf()) << name;
  }
  Step(200);
  EXPECT_EQ(scene().Find("Coin Door/Panel"), nullptr);
}

// ---- the key guide ----

TEST_F(Cages, TheKeyGuideLeadsToTheKeysCageAndFollowsTheOption) {
  Load();
  auto* helper = scene().Find("Key Helper")->GetComponent<KeyHelper>();
  auto* line = scene().Find("Key Helper")->GetComponent<LineRenderer>();
  EXPECT_FALSE(line->enabled());

  // Bear 9's cage needs no key, yet the guide leads to it, because it matches the key with the
  // bear number and not with the cage's key flag.
  PlayerController::instance->CollectKey(9);
  EXPECT_TRUE(helper->hasKey);
  EXPECT_TRUE(line->enabled());
  // The line is switched on by the pick-up itself, but its end points are read only after a frame:
  // point 0 at the bear, point 1 at the cage.
  Step(1);
  EXPECT_EQ(line->GetPosition(1), CageNamed("Cage B")->transform()->position());
  EXPECT_LT((line->GetPosition(0) - PlayerController::t->position()).magnitude(), 0.05f);

  // The option hides the line without forgetting the key, which is why turning it on again brings
  // the line back with no new pick-up.
  helper->ToggleHelp(false);
  EXPECT_FALSE(line->enabled());
  helper->ToggleHelp(true);
  EXPECT_TRUE(line->enabled()) << "turning the option on while carrying shows the line at once";

  PlayerController::instance->ResumeLevel();
  EXPECT_FALSE(helper->hasKey);
  EXPECT_FALSE(line->enabled());

  // A key of no cage in this level shows nothing.
  PlayerController::instance->CollectKey(23);
  EXPECT_FALSE(helper->hasKey);
  EXPECT_FALSE(line->enabled());
}

TEST_F(Cages, TheKeyGuideNeverLeadsToAnEmptyCageNorToTheOrigin) {
  // Nine cages: the three of the fixture and six more, so one stands past
  // the first eight; with the coin door shut only the first holds its bear.
  std::string more;
  for (int i = 0; i < 6; ++i) more += "," + Cage(Cat("Extra ", i), 11 + i, true, 20 + i * 4);
  std::string level = LevelJson("level_2", kDoor);
  level.insert(level.find(R"(]},
    {"name": "Key Helper")"), more);
  for (bool doorOpenedBefore : {false, true}) {
    SCOPED_TRACE(doorOpenedBefore ? "door opened before" : "door shut");
    SaveManager::GetCurrentSave().coinDoors[1] = doorOpenedBefore;
    LoadJson(level, "level_2");
    Step(2);
    auto* helper = scene().Find("Key Helper")->GetComponent<KeyHelper>();
    auto* line = scene().Find("Key Helper")->GetComponent<LineRenderer>();
    const Vector3 door = scene().Find("Coin Door")->transform()->position();
    auto cage = [&](const char* name) { return CageNamed(name)->transform()->position(); };
    struct Case {
      int key;
      bool line;
      Vector3 to;
    } cases[] = {
        {8, true, cage("Cage A")},                                   // the first cage is always full
        {10, true, doorOpenedBefore ? cage("Cage C") : door},        // empty: the door that fills it
        {16, true, doorOpenedBefore ? cage("Extra 5") : door},       // the ninth cage
        {23, false, {}},                                             // no cage: no line, none to (0, 0, 0)
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.key);
      PlayerController::instance->CollectKey(8);  // a line was shown before
      PlayerController::instance->CollectKey(c.key);
      Step(1);
      EXPECT_EQ(helper->hasKey, c.line);
      EXPECT_EQ(line->enabled(), c.line);
      if (c.line) EXPECT_EQ(line->GetPosition(1), c.to);
    }
    if (doorOpenedBefore) continue;
    // Once the door opens in this visit, the line it drew goes.
    PlayerController::instance->CollectKey(10);
    for (int i = 0; i < 60; ++i) GameManager::instance->OnCoinCollected();
    scene().Find("Coin Door")->GetComponent<CoinDoor>()->OnTriggerEnter(scene().Find("Bear")->GetComponent<Collider>());
    Step(1);
    EXPECT_FALSE(line->enabled());
    SceneManager::UnloadAll();
  }
}

TEST_F(Cages, TheShutDoorSaysWhatOpeningItDoesAndThenThatItIsOpen) {
  Load(kDoor);
  GameObject* help = scene().Find("Coin Door/Help");
  ASSERT_NE(help, nullptr);
  Rigidbody* bear = scene().Find("Bear")->GetComponent<Rigidbody>();
  bear->SetPosition(Vector3(0, 0.93f, 10));
  Step(1);
  EXPECT_FALSE(help->activeSelf()) << "30 away";
  bear->SetPosition(Vector3(0, 0.93f, -14));
  Step(1);
  ASSERT_TRUE(help->activeSelf());
  EXPECT_EQ(help->GetComponent<TextMesh>()->text,
            "60 coins open this door.\nThen every empty cage holds\nits bear on your next visit!");
  for (int i = 0; i < 60; ++i) GameManager::instance->OnCoinCollected();
  scene().Find("Coin Door")->GetComponent<CoinDoor>()->OnTriggerEnter(bear->GetComponent<Collider>());
  Step(240);
  ASSERT_NE(scene().Find("Coin Door/Help"), nullptr);
  EXPECT_TRUE(help->activeSelf());
  EXPECT_EQ(help->GetComponent<TextMesh>()->text, "The door is open!\nCome back: every bear\nwaits in its cage.");
}

TEST_F(Cages, WithTheStoredOptionOffAKeyShowsNoLine) {
  // Stored before loading, so the guide starts with the option off. The key is still noted, and
  // only the line stays hidden.
  Settings::SetInt("keyHelp", 0);
  Load();
  PlayerController::instance->CollectKey(8);
  EXPECT_FALSE(scene().Find("Key Helper")->GetComponent<LineRenderer>()->enabled());
  EXPECT_TRUE(scene().Find("Key Helper")->GetComponent<KeyHelper>()->hasKey);
}

// ---- the playground ----

TEST_F(Cages, ThePlaygroundHoldsTheWholeLoop) {
  std::string err;
  // Loads the real playground by name instead of the JSON built above, so this test checks the
  // level's own content.
  ASSERT_TRUE(SceneManager::LoadSceneNow("playground", &err)) << err;
  Step(2);
  int coins = (int)scene().FindGameObjectsWithTag("Coin").size();
  EXPECT_GE(coins, BearCage::kCoinsToOpen) << "enough coins for the keyless cage";
  std::vector<BearCage*> cages = scene().FindObjectsOfType<BearCage>();
  ASSERT_EQ(cages.size(), 3u);
  int keyless = 0;
  for (BearCage* c : cages) {
    // Adds one for each cage without a key. One keyless cage out of three leaves two that need a
    // key, which matches the two keys expected below.
    keyless += !c->key;
    EXPECT_FALSE(c->emptyCage) << c->DebugName() << ": the playground's door has no record to wait for";
  }
  EXPECT_EQ(keyless, 1);
  EXPECT_NE(scene().FindObjectOfType<CoinDoor>(), nullptr);
  EXPECT_EQ(scene().FindGameObjectsWithTag("Key").size(), 2u);
}

}  // namespace
}  // namespace bt

