// Rewarded breaks headless: the manager's answer to each result, the rewards
// on the game manager's own panels, the exits held while a break is pending,
// the desktop showcase (time, Skip, Escape, a break that cannot start), the
// reward buttons' readiness, one manager for the run, and a revive through
// the showcase in the middle of the turtle's fight.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/io/Settings.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/Widgets.h"
#include "game/core/GameManager.h"
#include "game/enemies/TurtleBoss.h"
#include "game/level/Coins.h"
#include "game/player/PlayerController.h"
#include "game/save/SaveManager.h"
#include "game/services/AdShowcase.h"
#include "game/services/AdsManager.h"
#include "tests/support/EngineFixture.h"

namespace bt {
namespace {

constexpr float kDt = 1.0f / 60.0f;

// The level fixture: a floor, the camera, the game manager's prefab (its
// game-over and end panels) and the bear.
std::string LevelJson() {
  return R"({"name": "lvl", "objects": [
    {"name": "Floor", "static": true, "position": [0, -0.5, 0], "scale": [60, 1, 60], "components": [{"type": "BoxCollider"}]},
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 6, -12],
     "components": [{"type": "Camera"}, {"type": "AudioSource", "playOnAwake": false, "loop": true}]},
    {"prefab": "game_manager", "name": "GameManager"},
    {"prefab": "bear", "name": "Bear", "position": [2, 0.93, 3]}]})";
}

class Ads : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    testing::CreateHeadlessSystems();
  }
  InstantAdHost& Instant(AdHost::Result answer) {
    return Engine::Provide<AdHost>(std::make_unique<InstantAdHost>(answer));
  }
  GameManager& LoadLevel(const std::string& name = "level_1") {
    LoadJson(LevelJson(), name);
    Step(2);
    EXPECT_NE(GameManager::instance, nullptr);
    return *GameManager::instance;
  }
  GameObject* Find(const std::string& path) { return scene().Find(path); }
  Button* ButtonAt(const std::string& path) {
    GameObject* go = Find(path);
    EXPECT_NE(go, nullptr) << path;
    return go ? go->GetComponent<Button>() : nullptr;
  }
  std::string TextAt(const std::string& path) {
    GameObject* go = Find(path);
    auto* t = go ? go->GetComponent<Text>() : nullptr;
    return t ? t->text : "<none>";
  }
  void Seconds(float s) { Step((int)(s / kDt + 0.5f)); }
  // Kills the bear as three hits would.
  void Kill(PlayerController& bear) {
    bear.health = 1;
    bear.DamagePlayer(nullptr);
    Step(2);
    ASSERT_TRUE(bear.Dead());
  }
};

// Whatever the result, the break is over: the exits work again and the
// manager polls for the next one. Only a break watched to the end pays.
TEST_F(Ads, OnlyABreakWatchedToTheEndGrantsItsReward) {
  struct Case {
    AdHost::Result result;
    int coinsAfter;
  };
  const Case cases[] = {{AdHost::Result::Failed, 5}, {AdHost::Result::Skipped, 5}, {AdHost::Result::Finished, 105}};
  for (const Case& c : cases) {
    SCOPED_TRACE(AdHost::ResultName(c.result));
    GameManager& gm = LoadLevel("hub");
    Instant(c.result);
    SaveManager::GetCurrentSave().coins = 5;
    gm.LaunchAd("100coins");
    EXPECT_FALSE(AdsManager::adRunning);
    EXPECT_EQ(SaveManager::GetCurrentSave().coins, c.coinsAfter);
    EXPECT_TRUE(AdsManager::Get().polling());
    EXPECT_FALSE(AdsManager::adReady);
    Seconds(1.1f);
    EXPECT_TRUE(AdsManager::adReady) << "the next break is ready a second later";
  }
  EXPECT_EQ(TextAt("GameManager/Canvas/Player UI/Coins UI/Text"), "x105");
}

TEST_F(Ads, AnUnknownRewardGrantsNothingAndStillEndsTheBreak) {
  GameManager& gm = LoadLevel("level_1");
  Instant(AdHost::Result::Finished);
  SaveManager::GetCurrentSave().coins = 5;
  GameManager::coinCount = 12;
  gm.LaunchAd("1000coins");
  EXPECT_FALSE(AdsManager::adRunning);
  EXPECT_TRUE(AdsManager::Get().polling());
  EXPECT_EQ(SaveManager::GetCurrentSave().coins, 5);
  EXPECT_EQ(GameManager::coinCount, 12);
  EXPECT_FALSE(AdsManager::coinsDoubled);
  EXPECT_FALSE(PlayerController::doubleLife);
  EXPECT_FALSE(CoinHelper::boosterActive);
  gm.GoToHub();
  EXPECT_TRUE(SceneManager::HasPendingLoad()) << "the exits are free again";
}

// The double is of this visit's coins, banked once at the exit, and the
// next level starts without it.
TEST_F(Ads, DoubleCoinsDoublesThisLevelsCoinsOnly) {
  GameManager& gm = LoadLevel("level_1");
  Instant(AdHost::Result::Finished);
  SaveGame& game = SaveManager::GetCurrentSave();
  game.coins = 0;
  GameManager::coinCount = 10;
  Find("GameManager/Canvas/End Game")->SetActive(true);
  Find("GameManager/Canvas/End Game/Coins")->GetComponent<Text>()->text = "Coins : 10";
  ButtonAt("GameManager/Canvas/End Game/Buttons/2x Coins")->interactable = true;
  EventSystem::current()->SetSelectedGameObject(Find("GameManager/Canvas/End Game/Buttons/2x Coins"));
  ButtonAt("GameManager/Canvas/End Game/Buttons/2x Coins")->Press();
  EXPECT_TRUE(AdsManager::coinsDoubled);
  EXPECT_EQ(TextAt("GameManager/Canvas/End Game/Coins"), "Coins : 10 (x2 = 20 coins)");
  EXPECT_FALSE(Find("GameManager/Canvas/End Game/Buttons/2x Coins")->activeSelf());
  EXPECT_EQ(EventSystem::current()->currentSelectedGameObject(), Find("GameManager/Canvas/End Game/Buttons/Resume"))
      << "keys and pads keep a button to press";
  gm.SaveCoins();
  EXPECT_EQ(game.coins, 20);

  GameManager& next = LoadLevel("level_2");
  EXPECT_FALSE(AdsManager::coinsDoubled);
  GameManager::coinCount = 7;
  next.SaveCoins();
  EXPECT_EQ(game.coins, 27);
}

TEST_F(Ads, TheShopsRewardsAndTheArcadesDouble) {
  Instant(AdHost::Result::Finished);
  // "6hp": six hearts at once.
  GameManager& gm = LoadLevel("level_1");
  PlayerController* bear = PlayerController::instance;
  ASSERT_NE(bear, nullptr);
  gm.LaunchAd("6hp");
  EXPECT_TRUE(PlayerController::doubleLife);
  EXPECT_EQ(bear->health, 6);
  // "coinDetector": lasts for the run.
  gm.LaunchAd("coinDetector");
  EXPECT_TRUE(CoinHelper::boosterActive);
  LoadLevel("level_2");
  EXPECT_TRUE(CoinHelper::boosterActive);
  // "doubleCoinsArcade": the run's coins double and the way home starts.
  LoadJson(R"({"name": "arcade", "objects": [
    {"name": "Main Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]},
    {"prefab": "game_manager", "name": "GameManager"},
    {"name": "Exit Gate", "components": [{"type": "ArcadeEntrance", "isExit": true}]}]})",
           "arcade");
  Step(2);
  GameManager::coinCount = 40;
  SaveManager::GetCurrentSave().coins = 0;
  GameManager::instance->LaunchAd("doubleCoinsArcade");
  EXPECT_EQ(GameManager::coinCount, 80);
  Seconds(3.2f);
  EXPECT_EQ(SaveManager::GetCurrentSave().coins, 80);
  EXPECT_EQ(scene().name(), "hub");
}

// The desktop host: fifteen real seconds with the game standing still; the
// level's exits wait for it; then play is put back as it was.
TEST_F(Ads, TheShowcaseHoldsTheLevelUntilItEnds) {
  GameManager& gm = LoadLevel("level_1");
  Camera* cam = Camera::main();
  const Vector3 camAt = cam->transform()->position();
  SaveManager::GetCurrentSave().savedBears.assign(24, false);
  SaveManager::GetCurrentSave().savedBears[2] = SaveManager::GetCurrentSave().savedBears[5] = true;
  GameManager::coinCount = 9;
  gm.LaunchAd("doubleCoins");
  Step(1);
  auto* host = dynamic_cast<ShowcaseAdHost*>(&AdHost::Current());
  ASSERT_NE(host, nullptr) << "the desktop's host by default";
  AdShowcase* showcase = host->running();
  ASSERT_NE(showcase, nullptr);
  EXPECT_TRUE(AdsManager::adRunning);
  EXPECT_EQ(Time::timeScale, 0);
  EXPECT_FALSE(Find("GameManager/Canvas")->activeSelf());
  EXPECT_EQ(showcase->bearsShown(), 2) << "the two bears freed in this level dance";
  EXPECT_NE(TextAt("Ad Showcase/Canvas/Title/Place"), "<none>");

  gm.GoToHub();
  gm.RestartLevel();
  EXPECT_FALSE(SceneManager::HasPendingLoad()) << "no way out while the break runs";

  Seconds(7);
  EXPECT_EQ(TextAt("Ad Showcase/Canvas/Badge/Seconds"), "8");
  EXPECT_GT((cam->transform()->position() - camAt).magnitude(), 1.0f) << "the camera flies";
  gm.Pause();
  EXPECT_FALSE(GameManager::pause) << "nor a pause menu";
  Seconds(8.2f);
  EXPECT_EQ(Find("Ad Showcase"), nullptr);
  EXPECT_FALSE(AdsManager::adRunning);
  EXPECT_TRUE(AdsManager::coinsDoubled);
  EXPECT_EQ(Time::timeScale, 1);
  EXPECT_TRUE(Find("GameManager/Canvas")->activeSelf());
  EXPECT_LT((cam->transform()->position() - camAt).magnitude(), 1e-3f);
  gm.GoToHub();
  EXPECT_TRUE(SceneManager::HasPendingLoad());
}

// A skipped break and one that cannot start grant nothing, and neither
// leaves the game standing still.
TEST_F(Ads, ASkippedOrFailedShowcaseGrantsNothingAndGivesPlayBack) {
  enum class End { SkipButton, Escape, NoPrefab, SceneGoes };
  const End ends[] = {End::SkipButton, End::Escape, End::NoPrefab, End::SceneGoes};
  for (End end : ends) {
    SCOPED_TRACE((int)end);
    LoadLevel("level_1");
    testing::CreateHeadlessSystems();
    auto& host = Engine::Provide<AdHost>(std::make_unique<ShowcaseAdHost>());
    if (end == End::NoPrefab) host.prefab = "no_such_showcase";
    PlayerController* bear = PlayerController::instance;
    Kill(*bear);
    GameManager::instance->LaunchAd("revive");
    Step(2);
    switch (end) {
      case End::SkipButton:
        ASSERT_NE(host.running(), nullptr);
        ButtonAt("Ad Showcase/Canvas/Skip")->Press();
        break;
      case End::Escape:
        Replay(R"({"t": 0, "key": "escape", "down": true}, {"t": 0.1, "key": "escape", "down": false})");
        break;
      case End::NoPrefab:
        break;
      case End::SceneGoes:
        ASSERT_NE(host.running(), nullptr);
        LoadLevel("level_1");
        break;
    }
    Step(3);
    EXPECT_FALSE(AdsManager::adRunning);
    EXPECT_EQ(Time::timeScale, 1);
    EXPECT_EQ(Find("Ad Showcase"), nullptr);
    EXPECT_FALSE(GameManager::pause);
    if (end != End::SceneGoes) {
      EXPECT_TRUE(PlayerController::instance->Dead()) << "no revive";
      EXPECT_TRUE(Find("GameManager/Canvas")->activeSelf());
      EXPECT_TRUE(Find("GameManager/Canvas/Game Over")->activeSelf());
    }
  }
}

// A reward button can be pressed only while a break can start: not before
// the host is ready, not while one is pending.
TEST_F(Ads, AdButtonsAreUsableOnlyWhileABreakCanStart) {
  InstantAdHost& host = Instant(AdHost::Result::Finished);
  host.ready = false;
  LoadLevel("level_1");
  Kill(*PlayerController::instance);
  Button* revive = ButtonAt("GameManager/Canvas/Game Over/Revive");
  ASSERT_NE(revive, nullptr);
  Seconds(2.5f);
  EXPECT_FALSE(revive->interactable);
  revive->Press();
  EXPECT_TRUE(PlayerController::instance->Dead());
  host.ready = true;
  Seconds(2.1f);
  EXPECT_TRUE(revive->interactable);
  revive->Press();
  EXPECT_FALSE(PlayerController::instance->Dead());
  EXPECT_EQ(host.rewardedShown, 1);
}

// One manager for the run: a scene that places its own meets the one that
// is already kept, and goes.
TEST_F(Ads, OneManagerLivesForTheRun) {
  const std::string withManager = R"({"name": "s", "objects": [{"name": "Ads", "components": [{"type": "AdsManager"}]}]})";
  LoadJson(withManager, "save_select");
  Step(1);
  AdsManager* first = &AdsManager::Get();
  LoadJson(withManager, "save_select");
  Step(2);
  EXPECT_EQ(&AdsManager::Get(), first);
  EXPECT_EQ(SceneManager::PersistentScene()->FindObjectsOfType<AdsManager>(true).size(), 1u);
  EXPECT_EQ(scene().Find("Ads"), nullptr);
}

// The short break's clock runs on play time; the desktop shows no short
// breaks, and the eye-rest reminder comes only when the player asked for it.
TEST_F(Ads, TheEyeRestReminderFollowsItsSetting) {
  InstantAdHost& host = Instant(AdHost::Result::Finished);
  LoadLevel("level_1");
  Add30AD& timer = Add30AD::Get();
  Seconds(31);
  EXPECT_EQ(host.shortShown, 1);
  EXPECT_FALSE(timer.eyeProtection) << "off unless asked for";
  Settings::SetInt("eyeRest", 1);
  Seconds(30);
  ASSERT_TRUE(timer.eyeProtection);
  EXPECT_TRUE(timer.eyeProtection->activeSelf());
  GameObject* reminder = timer.eyeProtection.get();
  Seconds(9);
  EXPECT_FALSE(reminder->activeSelf()) << "it goes by itself";
  LoadLevel("level_2");
  Seconds(22);
  EXPECT_EQ(timer.eyeProtection.get(), reminder) << "the same reminder, kept across scenes";
  EXPECT_TRUE(reminder->activeSelf());
  EXPECT_EQ(host.shortShown, 3);
}

// The turtle's arena with the game manager: the bear falls mid-fight, the
// player watches the showcase from the game-over panel, and the fight picks
// up with the turtle back at the centre.
TEST_F(Ads, ARevivalThroughTheShowcaseResumesTheBossFromTheCentre) {
  LoadJson(R"({"name": "level_1", "objects": [
    {"name": "Floor", "static": true, "position": [0, -0.5, 0], "scale": [62, 1, 62], "components": [{"type": "BoxCollider"}]},
    {"name": "Wall N", "static": true, "position": [0, 1.75, 31], "scale": [64, 3.5, 2], "components": [{"type": "BoxCollider"}]},
    {"name": "Wall S", "static": true, "position": [0, 1.75, -31], "scale": [64, 3.5, 2], "components": [{"type": "BoxCollider"}]},
    {"name": "Arena Centre", "position": [0, 0, 0]},
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 10, -30], "components": [{"type": "Camera"}]},
    {"prefab": "game_manager", "name": "GameManager"},
    {"prefab": "boss_turtle_dead", "name": "Remains", "active": false},
    {"prefab": "bear", "name": "Bear", "position": [10, 0.93, -20]},
    {"prefab": "boss_turtle", "name": "Turtle Boss", "rotation": [0, 180, 0], "overrides": [
      {"path": ".", "type": "TurtleBoss", "fields": {"fallingRocksHolder": "Arena Centre", "deadBody": "Remains"}}]}]})",
           "level_1");
  Step(2);
  auto* turtle = Find("Turtle Boss")->GetComponent<TurtleBoss>();
  PlayerController* bear = PlayerController::instance;
  turtle->StartBoss();
  Seconds(4);
  turtle->GetComponent<Rigidbody>()->SetPosition({12, 0, 14});
  Step(1);
  const Vector3 fell = bear->transform()->position();
  Kill(*bear);
  EXPECT_TRUE(turtle->paused);
  Seconds(1.5f);
  Button* revive = ButtonAt("GameManager/Canvas/Game Over/Revive");
  ASSERT_TRUE(revive->interactable);
  revive->Press();
  Seconds(5);
  EXPECT_TRUE(bear->Dead()) << "the break is still on";
  EXPECT_TRUE(turtle->paused);
  Seconds(10.5f);
  EXPECT_FALSE(bear->Dead());
  EXPECT_FALSE(AdsManager::adRunning);
  EXPECT_LT((bear->transform()->position() - fell).magnitude(), 0.5f) << "back where it fell";
  EXPECT_FALSE(turtle->paused);
  EXPECT_NEAR(turtle->transform()->position().x, 0, 1e-3f);
  EXPECT_NEAR(turtle->transform()->position().z, 0, 1e-3f);
  EXPECT_FALSE(Find("GameManager/Canvas/Game Over")->activeSelf());
  EXPECT_EQ(Time::timeScale, 1);
}

// A scene that places its own manager or reminder meets the ones already
// running: its copies go, and their going ends no break under way.
TEST_F(Ads, ASceneWithItsOwnManagerKeepsTheOnesAlreadyRunning) {
  LoadLevel("hub");
  AdsManager& manager = AdsManager::Get();
  Add30AD& reminder = Add30AD::Get();
  AdsManager::adRunning = true;
  GameObject* own = scene().CreateGameObject("Own Ads");
  own->AddComponent<AdsManager>();
  own->AddComponent<Add30AD>();
  Step(2);
  EXPECT_TRUE(own->IsDestroyed());
  EXPECT_EQ(&AdsManager::Get(), &manager);
  EXPECT_EQ(&Add30AD::Get(), &reminder);
  EXPECT_TRUE(AdsManager::adRunning) << "the copy's going leaves the break running";
  AdsManager::adRunning = false;
}

}  // namespace
}  // namespace bt
