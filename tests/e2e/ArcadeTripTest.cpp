// A whole arcade trip as a player makes it: in the hub the bear walks into
// the arcade gate (steered through the named inputs), "Go" on its panel
// leads to the arcade, the autopilot plays until it has coins, goes home
// through the exit gate and confirms; back in the hub, the slot's coins have
// grown by exactly the run's count.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/App.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/ui/EventSystem.h"
#include "game/core/GameManager.h"
#include "game/level/ArcadeAutopilot.h"
#include "game/level/ArcadeEntrance.h"
#include "game/player/PlayerController.h"
#include "game/save/SaveManager.h"
#include "tests/support/EngineFixture.h"

namespace bt {
namespace {

class ArcadeTrip : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    testing::CreateHeadlessSystems();
  }
};

TEST_F(ArcadeTrip, HubGateArcadeAndHomeBanksTheRunsCoins) {
  SaveGame& slot = SaveManager::GetCurrentSave();
  slot.emptySave = false;
  slot.tutorial = false;
  slot.coins = 40;
  std::string err;
  ASSERT_TRUE(SceneManager::LoadSceneNow("hub", &err)) << err;
  Step(2);
  GameObject* gate = scene().Find("Arcade Gate/Gate");
  ASSERT_NE(gate, nullptr);
  // In front of the gate, then walked in with the stick as a player would.
  Vector3 front = gate->transform()->TransformPoint(Vector3(0, 0.93f, -3.5f));
  PlayerController* bear = PlayerController::instance;
  bear->body->SetPosition(front);
  bear->transform()->SetPosition(front);
  Input::SetSource([&](InputSourceFrame& f) {
    Transform* b = PlayerController::t;
    Camera* cam = Camera::main();
    if (!b || !cam) return;
    Vector3 d = gate->transform()->position() - b->position();
    float yaw = cam->transform()->eulerAngles().y * kDeg2Rad;
    Vector2 w = Vector2(d.x, d.z).normalized();
    f.SetAxis("Horizontal", w.x * std::cos(yaw) - w.y * std::sin(yaw));
    f.SetAxis("Vertical", w.x * std::sin(yaw) + w.y * std::cos(yaw));
  });
  GameObject* panel = scene().Find("Hub UI/Arcade");
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(StepUntil([&] { return panel->activeSelf(); }, 6)) << "the gate's panel never opened";
  EXPECT_EQ(EventSystem::current()->currentSelectedGameObject(), scene().Find("Hub UI/Arcade/Go"));
  // Hands off the stick; "Go" has the focus: confirm it.
  int frame = 0;
  Input::SetSource([&](InputSourceFrame& f) {
    f.SetAxis("Horizontal", 0);
    f.SetAxis("Vertical", 0);
    f.SetButton("Submit", frame++ == 2);
  });
  ASSERT_TRUE(StepUntil([&] { return scene().name() == "arcade"; }, 6)) << "the gate did not lead to the arcade";
  Input::SetSource({});
  EXPECT_TRUE(ArcadeEntrance::enteredThroughGate);

  // The autopilot plays and goes home once it has a few coins.
  Step(1);
  auto* pilot = scene().Find("Parkour")->GetComponent<ArcadeAutopilot>();
  ASSERT_NE(pilot, nullptr);
  pilot->leaveAfterCoins = 4;
  ArcadeAutopilot::forceOn = true;
  pilot->Start();
  int banked = -1;
  ASSERT_TRUE(StepUntil(
      [&] {
        if (scene().name() == "arcade") banked = GameManager::coinCount;
        return scene().name() == "hub";
      },
      240))
      << "never came home; coins " << GameManager::coinCount;
  EXPECT_GE(banked, 4);
  EXPECT_EQ(SaveManager::GetCurrentSave().coins, 40 + banked);
}

}  // namespace
}  // namespace bt
