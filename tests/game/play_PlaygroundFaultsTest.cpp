// The bear in the playground, played headless with replayed keys and touches:
// controls after a pause, menu presses, being hurt, dying and coming back,
// and the hearts a visit starts with.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "game/core/GameManager.h"
#include "game/controls/Joystick.h"
#include "game/save/SaveManager.h"
#include "game/controls/TouchButton.h"
#include "game/player/PlayerController.h"
#include "game/text/LanguageManager.h"
#include "game/text/TranslateUI.h"
#include "tests/support/EngineFixture.h"

namespace bt {
namespace {

constexpr float kGroundY = 0.93f;  // the bear's height standing on the field

class PlaygroundPlay : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    testing::CreateHeadlessSystems();
  }

  // The playground as shipped, plus `extra` objects, loaded as scene `name`.
  void Load(const std::string& extra = "", const std::string& name = "playground") {
    std::ifstream f(std::string(BRAMBLETON_SOURCE_DIR) + "/assets/scenes/playground.json");
    std::stringstream ss;
    ss << f.rdbuf();
    std::string text = ss.str();
    if (!extra.empty()) {
      const size_t objects = text.find("\"objects\"");
      const size_t open = text.find('[', objects);
      ASSERT_NE(open, std::string::npos);
      text.insert(open + 1, extra + ",");
    }
    LoadJson(text, name);
    Step(2);
    bear = PlayerController::instance;
    ASSERT_NE(bear, nullptr);
  }

  // Events whose times count from now ("%" stands for the current time).
  void ReplayFromNow(const std::vector<std::pair<float, std::string>>& events) {
    std::string all;
    for (const auto& [dt, body] : events) {
      if (!all.empty()) all += ",";
      all += "{\"t\": " + std::to_string(Time::unscaledTime + dt) + ", " + body + "}";
    }
    Replay(all);
  }
  void Seconds(float s) { Step((int)std::lround(s * 60)); }
  Vector3 Pos() const { return bear->transform()->position(); }

  PlayerController* bear = nullptr;
};

// A thorn bush in front of the bear's start: touching it hurts.
const char* kThorns =
    R"({"name": "Thorns", "tag": "Damage", "position": [0, 0.9, 2.5],
        "components": [{"type": "BoxCollider", "isTrigger": true, "size": [3, 2, 0.4]}]})";

TEST_F(PlaygroundPlay, KeysMoveTheBearAfterTheStickWasReleasedDuringAPause) {
  Load();
  // The stick sits at (230, 510) from the top left: hold it forward, pause,
  // lift the finger while the menu is up, resume, then walk with the keys.
  ReplayFromNow({{0.1f, R"("pointer": 0, "phase": "down", "x": 230, "y": 510)"},
                 {0.15f, R"("pointer": 0, "phase": "move", "x": 230, "y": 420)"},
                 {0.4f, R"("key": "escape", "down": true)"},
                 {0.45f, R"("key": "escape", "down": false)"},
                 {0.6f, R"("pointer": 0, "phase": "up", "x": 230, "y": 420)"},
                 {0.8f, R"("key": "escape", "down": true)"},
                 {0.85f, R"("key": "escape", "down": false)"},
                 {1.0f, R"("key": "d", "down": true)"},
                 {1.8f, R"("key": "d", "down": false)"}});
  Seconds(0.7f);
  ASSERT_TRUE(GameManager::pause);
  Seconds(0.3f);
  ASSERT_FALSE(GameManager::pause);
  const Vector3 before = Pos();
  Seconds(0.9f);
  EXPECT_GT(Pos().x - before.x, 3.0f) << "the keys walk the bear to the right";
  auto* stick = scene().Find("GameManager/Canvas/Player UI/Inputs/Stick")->GetComponent<Joystick>();
  EXPECT_FALSE(stick->movingStick);
}

TEST_F(PlaygroundPlay, ResumingWithTheJumpKeyDoesNotJump) {
  Load();
  // Pause, go up to "Resume" and confirm it with Space (also the jump key).
  ReplayFromNow({{0.1f, R"("key": "escape", "down": true)"},
                 {0.15f, R"("key": "escape", "down": false)"},
                 {0.3f, R"("key": "up", "down": true)"},
                 {0.35f, R"("key": "up", "down": false)"},
                 {0.5f, R"("key": "up", "down": true)"},
                 {0.55f, R"("key": "up", "down": false)"},
                 {0.8f, R"("key": "space", "down": true)"},
                 {0.85f, R"("key": "space", "down": false)"}});
  Seconds(0.7f);
  ASSERT_TRUE(GameManager::pause);
  float highest = 0;
  for (int i = 0; i < 60; ++i) {
    Step(1);
    highest = std::max(highest, Pos().y);
  }
  EXPECT_FALSE(GameManager::pause) << "Space confirmed Resume";
  EXPECT_NEAR(highest, kGroundY, 0.05f) << "and the bear stayed on the ground";

  // The same key jumps once play runs.
  ReplayFromNow({{0.1f, R"("key": "space", "down": true)"}, {0.15f, R"("key": "space", "down": false)"}});
  Seconds(0.4f);
  EXPECT_GT(Pos().y, kGroundY + 1);
}

TEST_F(PlaygroundPlay, AHitDoesNotTurnTheNextJumpIntoALongJump) {
  Load(kThorns);
  ReplayFromNow({{0.05f, R"("key": "w", "down": true)"}});
  int frames = 0;
  while (bear->health == 3 && frames++ < 120) Step(1);
  ASSERT_EQ(bear->health, 2) << "the bear walked into the thorns";
  const Vector3 hit = Pos();
  // Jump straight after the hit, the stick still pushed forward.
  TouchButton::jump = true;
  float highest = 0;
  for (int i = 0; i < 18; ++i) {  // the 0.3 s stun
    Step(1);
    highest = std::max(highest, Pos().y);
    EXPECT_NE(bear->anim->GetInteger("jump"), 3) << "no long jump";
  }
  EXPECT_LT(highest, kGroundY + 0.1f) << "the stunned bear does not leave the ground";
  EXPECT_LT(Pos().z - hit.z, 1.5f) << "no dash towards the thorns";
  // After the stun a jump is an ordinary one.
  TouchButton::jump = true;
  Seconds(0.3f);
  EXPECT_GT(Pos().y, kGroundY + 1);
  EXPECT_NE(bear->anim->GetInteger("jump"), 3);
}

TEST_F(PlaygroundPlay, TheArcadeResetPutsTheBearOnItsStart) {
  Load(kThorns, "arcade");
  ASSERT_TRUE(bear->isInArcade);
  const Vector3 start = Pos();
  bear->health = 1;
  ReplayFromNow({{0.05f, R"("key": "w", "down": true)"}});
  int frames = 0;
  while (bear->health == 1 && frames++ < 120) Step(1);
  ASSERT_EQ(bear->health, 3) << "the last heart lost restarts the run";
  EXPECT_LT((Pos() - start).magnitude(), 0.01f);
  ReplayFromNow({{0, R"("key": "w", "down": false)"}});
  // The stick's fade carries it on a little towards the thorns; it is never
  // knocked back away from them, behind its start.
  float furthestBack = 0;
  for (int i = 0; i < 60; ++i) {
    Step(1);
    furthestBack = std::max(furthestBack, start.z - Pos().z);
  }
  EXPECT_LT(furthestBack, 0.05f);
  EXPECT_NEAR(Pos().x, start.x, 0.05f);
  EXPECT_FALSE(GameManager::pause);
}

// The heart count a visit starts with follows the slot's own tutorial state.
TEST_F(PlaygroundPlay, StartingHeartsFollowTheSlotsTutorial) {
  Load();
  EXPECT_EQ(bear->health, 3) << "no record yet";
  // A coin banked by a restart makes a record whose slot was never started.
  GameManager::coinCount = 1;
  GameManager::instance->RestartLevel();
  Step(3);
  bear = PlayerController::instance;
  ASSERT_NE(bear, nullptr);
  EXPECT_EQ(SaveManager::GetCurrentSave().coins, 1);
  EXPECT_EQ(bear->health, 3) << "an unstarted slot has no tutorial";

  // A started slot still in its tutorial gives one heart less.
  SaveManager::GetCurrentSave().emptySave = false;
  GameManager::instance->RestartLevel();
  Step(3);
  EXPECT_EQ(PlayerController::instance->health, 2);
  SaveManager::GetCurrentSave().tutorial = false;
  GameManager::instance->RestartLevel();
  Step(3);
  EXPECT_EQ(PlayerController::instance->health, 3);
}

TEST_F(PlaygroundPlay, ARevivedBearGetsThreePlainHearts) {
  Load(kThorns);
  Image* fill = scene().Find("GameManager/Canvas/Player UI/Health/Fill")->GetComponent<Image>();
  auto* fillRect = fill->GetComponent<RectTransform>();
  const auto plainSprite = fill->sprite;
  const Vector2 plainSize = fillRect->sizeDelta();
  // The six-heart reward, then the thorns take the last heart.
  PlayerController::doubleLife = true;
  bear->DisplayDoubleLife();
  ASSERT_EQ(bear->health, 6);
  ASSERT_NE(fill->sprite, plainSprite) << "six hearts drawn with their own picture";
  bear->health = 1;
  ReplayFromNow({{0.05f, R"("key": "w", "down": true)"}, {0.6f, R"("key": "w", "down": false)"}});
  int frames = 0;
  while (bear->health > 0 && frames++ < 120) Step(1);
  ASSERT_TRUE(scene().Find("GameManager/Canvas/Game Over")->activeSelf());
  EXPECT_FALSE(PlayerController::doubleLife);

  bear->Revive();  // the rewarded ad's answer
  Step(2);
  EXPECT_EQ(bear->health, 3);
  EXPECT_EQ(fill->sprite, plainSprite);
  EXPECT_EQ(fillRect->sizeDelta(), plainSize);
  EXPECT_FLOAT_EQ(fill->fillAmount, 1.0f);
}

// Two hurts in the step that takes the last heart (two thorn bushes at once)
// end the run once, and the revive puts the bear back where it fell rather
// than where the dead bear is kept out of sight under the world.
TEST_F(PlaygroundPlay, TwoHurtsAtOnceKillTheBearOnceAndTheReviveFindsWhereItFell) {
  Load(Cat(kThorns, R"(, {"name": "More Thorns", "tag": "Damage", "position": [0, 0.9, 2.5],
        "components": [{"type": "BoxCollider", "isTrigger": true, "size": [3, 2, 0.4]}]})"));
  int deaths = 0;
  bear->onDied.AddListener(bear, [&deaths] { ++deaths; });
  bear->health = 1;
  ReplayFromNow({{0.05f, R"("key": "w", "down": true)"}, {0.6f, R"("key": "w", "down": false)"}});
  int frames = 0;
  while (bear->health > 0 && frames++ < 120) Step(1);
  Step(2);
  EXPECT_EQ(bear->health, 0);
  EXPECT_EQ(deaths, 1);
  ASSERT_TRUE(bear->Dead());
  bear->Revive();
  Step(2);
  EXPECT_NEAR(Pos().z, 2.5f, 2.0f) << "back at the thorns";
  EXPECT_GT(Pos().y, 0.0f) << "not under the world";
}

TEST_F(PlaygroundPlay, PauseDialogsAndTheLoadingPanelSpeakTheChosenLanguage) {
  struct Case {
    const char* language;
    const char* restart;
    const char* hub;
    const char* quit;
    const char* loading;
  };
  const Case cases[] = {
      {"english", "Restart the level?", "Leave this level?", "Quit the game?", "Loading..."},
      {"french", "Recommencer le niveau ?", "Quitter ce niveau ?", "Quitter le jeu ?", "Chargement..."},
      {"chinese", "重新开始这一关？", "离开这一关？", "退出游戏？", "加载中..."},
  };
  auto label = [&](const std::string& path) -> std::string {
    GameObject* go = scene().Find(path);
    if (!go) return "<no " + path + ">";
    for (Text* t : go->GetComponentsInChildren<Text>(true))
      if (t->gameObject()->GetComponent<TranslateUI>()) return t->text;
    return "<no translated text under " + path + ">";
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    ASSERT_TRUE(LanguageManager::SetLanguage(c.language));
    Load();
    // Pause and open each dialog the way its button does.
    ReplayFromNow({{0.05f, R"("key": "escape", "down": true)"}, {0.1f, R"("key": "escape", "down": false)"}});
    Seconds(0.2f);
    ASSERT_TRUE(GameManager::pause);
    GameManager* gm = GameManager::instance;
    const std::string menu = "GameManager/Canvas/Player UI/Pause Menu/";
    gm->ShowRestartDialog(true);
    EXPECT_EQ(label(menu + "Restart Dialog/Window/Question"), c.restart);
    gm->ShowHubDialog(true);
    EXPECT_EQ(label(menu + "Hub Dialog/Window/Question"), c.hub);
    gm->ShowExitDialog(true);
    EXPECT_EQ(label(menu + "Exit Dialog/Window/Question"), c.quit);
    GameObject* loading = scene().Find("GameManager/Canvas/Cinematic/Loading");
    ASSERT_NE(loading, nullptr);
    loading->SetActive(true);
    EXPECT_EQ(label("GameManager/Canvas/Cinematic/Loading"), c.loading);
  }
}

TEST_F(PlaygroundPlay, FlatSoundsTakeTheirRangeFromTheManager) {
  Load();
  GameManager* gm = GameManager::instance;
  EXPECT_EQ(gm->sound2DRange, 500);
  gm->sound2DRange = 42;
  GameObject* sound = gm->Create2DSound(nullptr, 100, 100, 1);
  ASSERT_NE(sound, nullptr);
  auto* src = sound->GetComponent<AudioSource>();
  ASSERT_NE(src, nullptr);
  EXPECT_EQ(src->maxDistance, 42);
  EXPECT_EQ(src->spatialBlend, 0);
}

}  // namespace
}  // namespace bt
