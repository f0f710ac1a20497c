// The bear in small headless scenes, steered through the input replay the
// way a player would: walking, jumping, slopes, ice, honey, platforms, pads
// and falling out of the world.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/input/InputSystem.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "game/controls/Joystick.h"
#include "game/controls/TouchButton.h"
#include "game/player/PlayerController.h"
#include "tests/game/PlayerFixture.h"
#include "tests/support/EngineFixture.h"

namespace bt {
namespace {

// A floor, the on-screen controls (which read the keys), the bear and
// whatever the test adds.
std::string SceneWith(const std::string& extra, const std::string& bearPos = "[0, 0.93, 0]") {
  return std::string(R"({"name": "t", "objects": [
    {"name": "Floor", "static": true, "position": [0, -0.5, 0], "scale": [200, 1, 200],
     "components": [{"type": "BoxCollider"}]},
    {"name": "Controls", "components": [{"type": "Joystick"}, {"type": "TouchButton", "buttonType": 0},
                                         {"type": "TouchButton", "buttonType": 1}]},
    {"prefab": "bear", "name": "Bear", "position": )") +
         bearPos + "}" + (extra.empty() ? "" : ",\n" + extra) + "]}";
}

class PlayerMovement : public testing::PlayerFixture {};

TEST_F(PlayerMovement, WalksAtTheNormalSpeedOnFlatGround) {
  Play(SceneWith(""), R"({"t": 0.3, "axis": "Vertical", "value": 1})");
  Run(1.5);  // settle, then the stick ramps to full
  Vector3 a = Pos();
  Run(1.0);
  Vector3 b = Pos();
  float horizontal = Vector3(b.x - a.x, 0, b.z - a.z).magnitude();
  EXPECT_NEAR(horizontal, 9.0f, 0.4f);
  EXPECT_NEAR(b.y, a.y, 0.05f);  // stays on the ground
  EXPECT_TRUE(player->isGrounded);
  EXPECT_GT(b.z - a.z, 8.5f);    // forward is the camera's forward (no camera: world z)
}

TEST_F(PlayerMovement, JumpReachesAboutTwoUnits) {
  Play(SceneWith(""), R"({"t": 1.0, "button": "Jump", "down": true}, {"t": 1.1, "button": "Jump", "down": false})");
  Run(0.9);
  float ground = Pos().y;
  float apex = ground;
  for (int i = 0; i < 90; ++i) {
    Step();
    apex = std::max(apex, Pos().y);
  }
  EXPECT_NEAR(apex - ground, 2.0f, 0.25f);
  EXPECT_NEAR(Pos().y, ground, 0.05f);  // landed again
  EXPECT_TRUE(player->isGrounded);
}

TEST_F(PlayerMovement, DoubleJumpOncePerAirTime) {
  // Ground jump, an air jump, a third press that must do nothing, then a
  // jump after landing that works again.
  Play(SceneWith(""), R"(
    {"t": 1.0, "button": "Jump", "down": true}, {"t": 1.05, "button": "Jump", "down": false},
    {"t": 1.3, "button": "Jump", "down": true}, {"t": 1.35, "button": "Jump", "down": false},
    {"t": 1.6, "button": "Jump", "down": true}, {"t": 1.65, "button": "Jump", "down": false},
    {"t": 3.5, "button": "Jump", "down": true}, {"t": 3.55, "button": "Jump", "down": false})");
  Run(0.95);
  int kicks = 0;
  float lastVy = player->yVelocity;
  bool landedBetween = false;
  int kicksBeforeLanding = 0;
  for (int i = 0; i < 200; ++i) {
    Step();
    // A jump sets the vertical speed to the jump strength (an air jump loses
    // one step of gravity at once).
    if (player->yVelocity >= player->jumpForce - 1.0f && lastVy < player->jumpForce / 2.0f) ++kicks;
    if (Engine::FixedStepsLastFrame() > 0) lastVy = player->yVelocity;
    if (i > 30 && player->isGrounded && !landedBetween) {
      landedBetween = true;
      kicksBeforeLanding = kicks;
    }
  }
  EXPECT_TRUE(landedBetween);
  EXPECT_EQ(kicksBeforeLanding, 2);
  EXPECT_EQ(kicks, 3);
}

TEST_F(PlayerMovement, CannotClimbTheSteepSlope) {
  // A 65 degree ramp rising along +z in front of the bear, and a 30 degree one
  // to compare.
  auto ramp = [](const char* name, float x, float angle) {
    float a = angle * kDeg2Rad, len = 6, th = 0.4f;
    float h = len * std::sin(a), d = len * std::cos(a);
    return Cat(R"({"name": ")", name, R"(", "static": true, "position": [)", x, ", ", h / 2 - th / 2 * std::cos(a), ", ",
               3 + d / 2 + th / 2 * std::sin(a), R"(], "rotation": [)", -angle, R"(, 0, 0], "scale": [4, )", th, ", ", len,
               R"(], "components": [{"type": "BoxCollider"}]})");
  };
  Play(SceneWith(ramp("Steep", 0, 65) + ",\n" + ramp("Gentle", 20, 30)),
       R"({"t": 0.5, "axis": "Vertical", "value": 1})");
  float top = 0;
  for (int i = 0; i < 240; ++i) {
    Step();
    top = std::max(top, Pos().y);
  }
  EXPECT_LT(top, 0.93f + 0.8f);  // pushed up a little at most, never onto the slope
  EXPECT_LT(Pos().z, 5.0f);
}

TEST_F(PlayerMovement, WalksUpAGentleSlope) {
  float a = 30 * kDeg2Rad, len = 8, th = 0.4f;
  float h = len * std::sin(a), d = len * std::cos(a);
  std::string ramp = Cat(R"({"name": "Gentle", "static": true, "position": [0, )", h / 2 - th / 2 * std::cos(a), ", ",
                         3 + d / 2 + th / 2 * std::sin(a), R"(], "rotation": [-30, 0, 0], "scale": [4, )", th, ", ", len,
                         R"(], "components": [{"type": "BoxCollider"}]})");
  Play(SceneWith(ramp), R"({"t": 0.5, "axis": "Vertical", "value": 1})");
  float top = 0;
  for (int i = 0; i < 100; ++i) {
    Step();
    top = std::max(top, Pos().y);
  }
  EXPECT_GT(top, 0.93f + 2.5f);
}

TEST_F(PlayerMovement, IceKeepsMomentumAndGrassDoesNot) {
  std::string ice = R"({"name": "Ice", "tag": "Ice", "static": true, "position": [0, 0.05, 30], "scale": [20, 0.1, 40],
                        "components": [{"type": "BoxCollider"}]})";
  // Run onto the ice and let go of the stick at t = 2.
  Play(SceneWith(ice, "[0, 1.03, 12]"), R"({"t": 0.3, "axis": "Vertical", "value": 1}, {"t": 2.0, "axis": "Vertical", "value": 0})");
  Run(2.0);
  ASSERT_TRUE(player->isOnIce);
  Run(0.5);  // the stick has settled back to zero
  ASSERT_EQ(Joystick::input, Vector2(0, 0));
  auto flat = [](Vector3 v) { return Vector3(v.x, 0, v.z).magnitude(); };
  float v1 = flat(player->body->velocity());
  EXPECT_GT(v1, 3.0f);
  Step(6);  // five physics steps: 98 percent kept per step
  float v2 = flat(player->body->velocity());
  EXPECT_NEAR(v2 / v1, std::pow(0.98f, 5), 0.02f);

  Engine::ResetForTests();
  SetUp();
  Play(SceneWith(""), R"({"t": 0.3, "axis": "Vertical", "value": 1}, {"t": 2.0, "axis": "Vertical", "value": 0})");
  Run(2.5);
  EXPECT_LT(flat(player->body->velocity()), 0.01f);
}

TEST_F(PlayerMovement, HoneySlowsToAFifth) {
  std::string honey = R"({"name": "Honey", "tag": "Honey", "static": true, "position": [0, 1, 20], "scale": [20, 2, 30],
                          "components": [{"type": "BoxCollider", "isTrigger": true}]})";
  Play(SceneWith(honey, "[0, 0.93, 10]"), R"({"t": 0.3, "axis": "Vertical", "value": 1})");
  Run(2.5);
  ASSERT_TRUE(player->isInHoney);
  Vector3 a = Pos();
  Run(1.0);
  EXPECT_NEAR((Pos() - a).magnitude(), 9 * 0.2f, 0.2f);
}

TEST_F(PlayerMovement, MovingPlatformCarriesTheBear) {
  std::string platform = R"({"name": "Lift", "layer": 9, "position": [30, 0.25, 0],
     "components": [{"type": "BoxCollider", "size": [4, 0.5, 4]}, {"type": "Rigidbody", "isKinematic": true, "useGravity": false},
                    {"type": "DemoMover", "offset": [6, 0, 0], "period": 6, "spin": [0, 0, 0]}]})";
  Play(SceneWith(platform, "[30, 1.43, 0]"), "");
  Run(0.5);
  ASSERT_TRUE(player->isGrounded);
  GameObject* lift = scene().Find("Lift");
  ASSERT_NE(lift, nullptr);
  EXPECT_EQ(player->transform()->parent(), lift->transform());
  float offset0 = Pos().x - lift->transform()->position().x;
  Run(1.5);
  float moved = lift->transform()->position().x - 30;
  EXPECT_GT(moved, 1.0f);
  EXPECT_NEAR(Pos().x - lift->transform()->position().x, offset0, 0.15f);
  EXPECT_TRUE(player->isGrounded);
}

TEST_F(PlayerMovement, JumpPadLaunchesToItsHeight) {
  std::string pad = R"({"name": "Pad", "position": [0, 0.3, 6],
     "components": [{"type": "BoxCollider", "isTrigger": true, "size": [2, 0.6, 2]}, {"type": "JumpPad", "jumpForce": 15}]})";
  Play(SceneWith(pad), R"({"t": 0.3, "axis": "Vertical", "value": 1}, {"t": 1.2, "axis": "Vertical", "value": 0})");
  float ground = 0.93f, apex = 0;
  for (int i = 0; i < 180; ++i) {
    Step();
    apex = std::max(apex, Pos().y);
  }
  // The pad's push is both the vertical speed (15, against gravity 25) and
  // an upward dash (15, fading by 9 per second in the air): together they
  // rise about 13 units, far above a jump's 2 and a double jump's 4.
  EXPECT_GT(apex - ground, 12.0f);
  EXPECT_LT(apex - ground, 14.5f);
  EXPECT_FALSE(player->doubleJumped);
}

TEST_F(PlayerMovement, FallingOutOfTheWorldReturnsToStart) {
  Play(SceneWith("", "[300, 5, 0]"), "");  // beyond the floor's edge
  Step();
  Vector3 start = player->startPos;
  EXPECT_NEAR(start.x, 300, 1e-3f);
  float lowest = 1e9f;
  bool back = false;
  for (int i = 0; i < 60 * 8 && !back; ++i) {
    Step();
    lowest = std::min(lowest, Pos().y);
    back = lowest < -90 && (Pos() - start).magnitude() < 1.0f;
  }
  EXPECT_LT(lowest, -90.0f);
  EXPECT_TRUE(back);
}

TEST_F(PlayerMovement, TheArcadeResetsFallsSooner) {
  struct Case { const char* scene; float floor; };
  for (Case c : {Case{"arcade", -20}, Case{"level_1", -100}}) {
    SCOPED_TRACE(c.scene);
    Engine::ResetForTests();
    SetUp();
    LoadJson(SceneWith("", "[300, 5, 0]"), c.scene);
    player = PlayerController::instance;
    ASSERT_NE(player, nullptr);
    float lowest = 1e9f;
    int resets = 0;
    float lastY = 5;
    for (int i = 0; i < 60 * 6; ++i) {
      Step();
      float y = Pos().y;
      if (y > lastY + 10) ++resets;
      lastY = y;
      lowest = std::min(lowest, y);
    }
    EXPECT_GT(resets, 0);
    EXPECT_NEAR(lowest, c.floor, 1.5f);  // reset as it crosses the line, not before or long after
  }
}

TEST_F(PlayerMovement, RidingIntoAWallOnAPlatformIsBlocked) {
  // A lift with a wall standing on it, right in front of the bear.
  std::string lift = R"({"name": "Lift", "layer": 9, "position": [30, 0.25, 0],
     "components": [{"type": "BoxCollider", "size": [6, 0.5, 6]}, {"type": "Rigidbody", "isKinematic": true, "useGravity": false}],
     "children": [{"name": "Wall", "position": [0, 1.5, 1.2], "components": [{"type": "BoxCollider", "size": [6, 2.5, 0.4]}]}]})";
  Play(SceneWith(lift, "[30, 1.43, 0]"), R"({"t": 0.5, "axis": "Vertical", "value": 1})");
  Run(0.4);
  ASSERT_EQ(player->transform()->parent(), scene().Find("Lift")->transform());
  Run(1.5);
  // The bear's centre never passes into the wall (its near face is at z = 1.0).
  EXPECT_LT(Pos().z, 1.0f);
  EXPECT_GT(Pos().z, 0.2f);  // it did walk up to it
}

TEST_F(PlayerMovement, BadValuesFromOutsideLeaveTheBearStanding) {
  // A NaN or huge stick, a NaN dash written straight into the field, and a
  // camera whose rotation has gone bad: the bear must stay whole and put.
  struct Case { const char* what; std::function<void()> spoil; };
  const Case cases[] = {
      {"NaN and huge stick", [] { Joystick::input = Vector2(NAN, 1e30f); }},
      {"NaN dash", [this] { player->dashDirection = Vector3(NAN, 0, 1); }},
      {"NaN dash in the air", [this] {
         player->dashDirection = Vector3(NAN, 0, 1);
         player->yVelocity = 5;
       }},
      {"camera rotation NaN", [] {
         if (Camera* cam = Camera::main()) cam->transform()->SetRotation(Quaternion(NAN, NAN, NAN, NAN));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Engine::ResetForTests();
    SetUp();
    Play(SceneWith(R"({"name": "Cam", "tag": "MainCamera", "position": [0, 3, -6], "components": [{"type": "Camera"}]})"), "");
    Run(0.5);
    Vector3 a = Pos();
    for (int i = 0; i < 30; ++i) {
      c.spoil();
      Engine::Frame(1 / 60.f, false);
    }
    Run(0.1);  // a few clean steps after the last bad value
    EXPECT_TRUE(Pos().isFinite());
    EXPECT_TRUE(player->transform()->rotation().isFinite());
    EXPECT_TRUE(player->body->velocity().isFinite());
    EXPECT_LT(Vector3(Pos().x - a.x, 0, Pos().z - a.z).magnitude(), 0.5f) << "a bad value moves the bear nowhere";
    EXPECT_TRUE(player->dashDirection.isFinite()) << "the bad dash is dropped";
    for (const std::string& e : Log::Errors()) ADD_FAILURE() << "the bad value reached the physics: " << e;
  }
}

TEST_F(PlayerMovement, BearWithoutBodyOrModelStaysInertAndSaysWhy) {
  LoadJson(R"({"name": "t", "objects": [{"name": "Lonely", "components": [{"type": "PlayerController"}]}]})");
  Step(10);
  auto* pc = PlayerController::instance;
  ASSERT_NE(pc, nullptr);
  EXPECT_FALSE(pc->ready());
  bool named = false;
  for (auto& e : Log::Errors()) named = named || (e.find("Lonely") != std::string::npos && e.find("Rigidbody") != std::string::npos);
  EXPECT_TRUE(named);
}

}  // namespace
}  // namespace bt
