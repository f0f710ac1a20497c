// The on-screen controls prefab on a canvas, worked by a replayed mouse or
// finger and by keys, through the UI's pointer routing.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/Canvas.h"
#include "game/controls/Joystick.h"
#include "game/controls/TouchButton.h"
#include "tests/support/EngineFixture.h"

namespace bt {
namespace {

class ControlsHud : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    testing::CreateHeadlessSystems();
    LoadJson(R"({"name": "hud", "objects": [
      {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}],
       "children": [{"prefab": "hud_controls"}]}]})");
  }
  Joystick* stick() { return scene().Find("Canvas/Inputs/Stick")->GetComponent<Joystick>(); }
};

TEST_F(ControlsHud, MouseDragOnTheStickSteersAndReleaseStops) {
  // The stick sits at (230, 210) from the bottom left of a 1280x720 canvas:
  // (230, 510) from the top left, where replay pointers are measured.
  Replay(R"({"t": 0.1, "pointer": 0, "phase": "down", "x": 230, "y": 510},
            {"t": 0.15, "pointer": 0, "phase": "move", "x": 230, "y": 400},
            {"t": 1.5, "pointer": 0, "phase": "up", "x": 230, "y": 400})");
  Step(60);
  Joystick* j = stick();
  ASSERT_NE(j, nullptr);
  EXPECT_TRUE(j->movingStick);
  EXPECT_NEAR(j->stickSize, 115, 1);           // half the base, at the reference height
  EXPECT_NEAR(j->rawInput.y, 110.0f / 115, 0.02f);  // finger moved up the screen: forward
  EXPECT_NEAR(j->rawInput.x, 0, 1e-4f);
  EXPECT_GT(Joystick::input.y, 0.9f);
  Step(60);
  EXPECT_FALSE(j->movingStick);
  EXPECT_EQ(Joystick::input, Vector2(0, 0));
}

TEST_F(ControlsHud, KeysWorkThroughTheSameControlsEvenWhenHidden) {
  // Hidden controls (group alpha 0) stay active, so the keys keep working.
  scene().Find("Canvas/Inputs")->GetComponent<CanvasGroup>()->alpha = 0;
  Replay(R"({"t": 0.1, "axis": "Horizontal", "value": 1}, {"t": 0.5, "button": "Jump", "down": true})");
  Step(60);
  EXPECT_GT(Joystick::input.x, 0.9f);
  EXPECT_TRUE(TouchButton::jump);  // latched: nothing consumed it
}

TEST_F(ControlsHud, TappingTheJumpButtonLatchesAJump) {
  // Jump button centre: 140 from the right, 150 from the bottom.
  Replay(R"({"t": 0.1, "pointer": 0, "phase": "down", "x": 1140, "y": 570},
            {"t": 0.2, "pointer": 0, "phase": "up", "x": 1140, "y": 570})");
  Step(30);
  EXPECT_TRUE(TouchButton::jump);
  EXPECT_FALSE(TouchButton::attack);
}

}  // namespace
}  // namespace bt
