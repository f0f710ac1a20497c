// The game manager as placed in the playground: every object it finds by
// path is there, Escape pauses, and the exits land on a scene that exists.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/Widgets.h"
#include "game/core/GameManager.h"
#include "game/text/TranslateUI.h"
#include "game/level/Teleport.h"
#include "tests/support/EngineFixture.h"

namespace bt {
namespace {

// Runs the manager inside the real playground scene instead of a small one built from JSON. SetUp
// creates the headless systems, loads the scene by name and steps two frames, so that gm points at
// a started manager. The tests look up its objects by path, replay Escape and follow both exits
// until the next scene is active. gm belongs to the loaded scene: once a step has carried out a
// queued load, GameManager::instance has to be read again.
class PlaygroundManager : public testing::EngineTest {
 protected:
  // The base set-up comes first, as the systems and the scene build on it. A fatal failure in here
  // makes gtest skip the test body, so the tests can use gm without a check of their own.
  void SetUp() override {
    EngineTest::SetUp();
    testing::CreateHeadlessSystems();
    std::string err;
    ASSERT_TRUE(SceneManager::LoadSceneNow("playground", &err)) << err;
    Step(2);
    gm = GameManager::instance;
    ASSERT_NE(gm, nullptr);
  }
  GameManager* gm = nullptr;
};

TEST_F(PlaygroundManager, EveryObjectFoundByPathIsThere) {
  const char* paths[] = {
      "GameManager/Canvas/Transition",
      "GameManager/Canvas/Player UI/Inputs",
      "GameManager/Canvas/Player UI/Inputs/Camera",
      "GameManager/Canvas/Player UI/Vehicle Inputs",
      "GameManager/Canvas/Player UI/Vehicle Inputs Gyro",
      "GameManager/Canvas/Player UI/Coins UI/Text",
      "GameManager/Canvas/Player UI/Health",
      "GameManager/Canvas/Player UI/Pause",
      "GameManager/Canvas/Player UI/Vorire Tips",
      "GameManager/Canvas/Boss Text/Name",
      "GameManager/Canvas/Game Over/Hub",
      "GameManager/Canvas/Cinematic/Loading",
      "GameManager/Game Over Box/Camera Target",
      "GameManager/Canvas/Player UI/Pause Menu/Main/Container/Restart",
      "GameManager/Canvas/Player UI/Pause Menu/Main/Container/Hub/Text",
      "GameManager/Canvas/Player UI/Pause Menu/Options/Ok",
      "GameManager/Canvas/Player UI/Pause Menu/Options/Panel/Viewport/Content",
      "GameManager/Canvas/Player UI/Pause Menu/Restart Dialog/Window/Cancel",
      "GameManager/Canvas/Player UI/Pause Menu/Hub Dialog/Window/Cancel",
      "GameManager/Canvas/Player UI/Pause Menu/Exit Dialog/Window/Cancel",
  };
  // EXPECT instead of ASSERT, so that one run reports each missing path by name.
  for (const char* p : paths) EXPECT_NE(scene().Find(p), nullptr) << p;
  // Being there is not enough: the pointers held by Teleport and the manager must be these very
  // objects, so a second one of the same kind elsewhere does not pass.
  EXPECT_EQ(Teleport::transitionUI.get(), scene().Find("GameManager/Canvas/Transition"));
  EXPECT_EQ(gm->inputs, scene().Find("GameManager/Canvas/Player UI/Inputs"));
  EXPECT_EQ(gm->playerUI, scene().Find("GameManager/Canvas/Player UI"));
  EXPECT_EQ(gm->pauseMenu, scene().Find("GameManager/Canvas/Player UI/Pause Menu"));
  EXPECT_NE(gm->waterFilter, nullptr);
  EXPECT_NE(gm->soundPrefab, nullptr);
  EXPECT_NE(gm->timerDisplay, nullptr);
  EXPECT_NE(gm->fpsDisplay, nullptr);
  EXPECT_TRUE(gm->music.level && gm->music.boss && gm->music.interior);
  EXPECT_EQ(scene().Find("Back To Test Scene"), nullptr) << "the pause menu's exits replace the old link";
}

TEST_F(PlaygroundManager, EscapePausesAndResumes) {
  Replay(R"({"t": 0.2, "key": "escape", "down": true}, {"t": 0.25, "key": "escape", "down": false},
            {"t": 0.6, "key": "escape", "down": true}, {"t": 0.65, "key": "escape", "down": false})");
  // Twenty frames are 0.33 s, past the press at 0.2 s; with 25 more it is 0.75 s, past the one at
  // 0.6 s.
  Step(20);
  EXPECT_TRUE(GameManager::pause);
  EXPECT_EQ(Time::timeScale, 0);
  EXPECT_TRUE(gm->pauseMenu->activeInHierarchy());
  Step(25);
  EXPECT_FALSE(GameManager::pause);
  EXPECT_EQ(Time::timeScale, 1);
}

TEST_F(PlaygroundManager, LeavingGoesToTheHub) {
  gm->GoToHub();
  ASSERT_TRUE(SceneManager::HasPendingLoad());
  // GoToHub only queues the load; the next frame carries it out.
  Step(1);
  ASSERT_NE(SceneManager::GetActiveScene(), nullptr);
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "hub");
}

TEST_F(PlaygroundManager, RestartReloadsThePlayground) {
  // Marks the old manager: a timer of 0 after the reload can only be read from a new one.
  gm->timer = 99;
  gm->RestartLevel();
  Step(2);
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "playground");
  // The flag is static, so it survives the reload and tells the new manager that this is a
  // restart.
  EXPECT_TRUE(GameManager::levelRestarted);
  ASSERT_NE(GameManager::instance, nullptr);
  EXPECT_EQ(GameManager::instance->timer, 0) << "a fresh manager";
}

}  // namespace
}  // namespace bt
