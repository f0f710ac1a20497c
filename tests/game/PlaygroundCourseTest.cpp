// The bear on the real playground: each spot does what its sign promises.
// These catch a scene edit that moves a slope, a pad or the platform out of
// reach just as well as a fault in the controller.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/input/InputSystem.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "game/camera/CameraController.h"
#include "game/core/GameManager.h"
#include "game/controls/Joystick.h"
#include "game/level/VehicleController.h"
#include "game/player/PlayerController.h"
#include "tests/support/EngineFixture.h"

namespace bt {
namespace {

class PlaygroundCourse : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    testing::CreateHeadlessSystems();
    std::string err;
    ASSERT_TRUE(SceneManager::LoadSceneNow("playground", &err)) << err;
    Step(2);
    player = PlayerController::instance;
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->ready());
    // The camera stays looking along +z, so "Vertical" walks towards +z and
    // "Horizontal" towards +x wherever the bear goes.
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    if (auto* cc = cam->gameObject()->GetComponent<CameraController>()) cc->SetEnabled(false);
    cam->transform()->SetRotation(Quaternion::Euler(15, 0, 0));
  }
  // Puts the bear standing at `p` (its feet), facing +z, and lets it settle.
  void Place(Vector3 feet) {
    Vector3 p = feet + Vector3(0, 0.93f, 0);
    player->transform()->SetParent(nullptr, true);
    player->body->SetPosition(p);
    player->body->SetRotation(Quaternion::identity());
    player->transform()->SetPosition(p);
    player->transform()->SetRotation(Quaternion::identity());
    player->body->SetVelocity(Vector3::zero());
    player->StopVelocity();
    Step(20);
  }
  // Replays input events whose times count from now.
  void Drive(std::initializer_list<std::string> events) {
    std::string json;
    const double now = Time::unscaledTime;
    for (const std::string& e : events) {
      // Each event is written with a relative "t": shift it.
      auto j = nlohmann::json::parse(e);
      j["t"] = now + j["t"].get<double>();
      json += (json.empty() ? "" : ",") + j.dump();
    }
    Replay(json);
  }
  // Runs `seconds` and returns the highest point the bear's feet reached.
  float RunTracking(float seconds) {
    float top = -1e9f;
    for (int i = 0, n = (int)std::lround(seconds * 60); i < n; ++i) {
      Step();
      top = std::max(top, Feet().y);
    }
    return top;
  }
  Vector3 Feet() const { return player->transform()->position() - Vector3(0, 0.93f, 0); }
  PlayerController* player = nullptr;
};

// Walks in a straight line from a spot and lets go after `hold` seconds.
TEST_F(PlaygroundCourse, StepsSlopesAndPadsLeadWhereTheirSignsSay) {
  struct Spot {
    const char* name;
    Vector3 start;
    float forward;  // +1 towards +z, -1 towards -z
    float hold, run;
    float minTop, maxTop;  // highest point of the feet
    float endY;            // where the feet come to rest
    bool grounded;         // pressed against the steep slope, the ground check sees only the slope
  };
  const Spot spots[] = {
      {"steps up to the deck", {11, 0, 0.5f}, 1, 1.2f, 2.0f, 1.9f, 2.2f, 2.0f, true},
      {"30 degree slope to its top", {-19, 0, -2}, 1, 1.3f, 2.0f, 3.4f, 3.7f, 3.49f, true},
      {"65 degree slope stops the bear", {-12, 0, -2}, 1, 2.5f, 3.0f, -0.1f, 0.8f, 0.0f, false},
      {"small pad onto the high ledge", {2, 0, -6}, -1, 0.9f, 3.0f, 12.0f, 14.5f, 9.4f, true},
      {"big pad onto the high ledge", {6, 0, -6}, -1, 0.9f, 3.0f, 15.0f, 18.0f, 9.4f, true},
  };
  for (const Spot& s : spots) {
    SCOPED_TRACE(s.name);
    Place(s.start);
    Drive({Cat(R"({"t": 0.0, "axis": "Vertical", "value": )", s.forward, "}"),
           Cat(R"({"t": )", s.hold, R"(, "axis": "Vertical", "value": 0})")});
    float top = RunTracking(s.run);
    EXPECT_GT(top, s.minTop);
    EXPECT_LT(top, s.maxTop);
    EXPECT_NEAR(Feet().y, s.endY, 0.12f);
    EXPECT_EQ(player->isGrounded, s.grounded);
  }
}

TEST_F(PlaygroundCourse, IceSlidesAndHoneySlows) {
  auto flatSpeed = [&] {
    Vector3 v = player->body->velocity();
    return Vector3(v.x, 0, v.z).magnitude();
  };
  // Run onto the ice, let go at 0.6 s, jump at 1.2 s.
  Place({19, 0.08f, -10.5f});
  Drive({R"({"t": 0.0, "axis": "Vertical", "value": 1})", R"({"t": 0.6, "axis": "Vertical", "value": 0})",
         R"({"t": 1.2, "button": "Jump", "down": true})", R"({"t": 1.25, "button": "Jump", "down": false})"});
  float lowest = 1e9f;
  for (int i = 0; i < 60; ++i) {
    Step();
    lowest = std::min(lowest, Feet().y);
  }
  ASSERT_EQ(Joystick::input, Vector2(0, 0));  // the stick is back at rest by 1 s
  EXPECT_TRUE(player->isOnIce);
  EXPECT_GT(flatSpeed(), 2.0f) << "still sliding with the stick released";
  EXPECT_GT(lowest, 0.03f) << "the bear slides on the ice (top at 0.08), not sunk into it";
  float iceTop = Feet().y;
  float top = RunTracking(0.8f);
  EXPECT_NEAR(top - iceTop, 2.0f, 0.25f) << "a jump from the ice is a full jump";

  Place({-15, 0, -12.5f});
  Drive({R"({"t": 0.0, "axis": "Vertical", "value": 1})"});
  Step(60);
  ASSERT_TRUE(player->isInHoney);
  EXPECT_NEAR(flatSpeed(), 9 * 0.2f, 0.2f);
}

TEST_F(PlaygroundCourse, LongJumpCrossesTheGapButADoubleJumpDoesNot) {
  // Attack, then jump while it lasts, running at full stick from the same spot.
  Place({6, 0, 10});
  Drive({R"({"t": 0.0, "axis": "Vertical", "value": 1})", R"({"t": 0.55, "button": "Attack", "down": true})",
         R"({"t": 0.6, "button": "Attack", "down": false})", R"({"t": 0.6, "button": "Jump", "down": true})",
         R"({"t": 0.65, "button": "Jump", "down": false})", R"({"t": 1.2, "axis": "Vertical", "value": 0})"});
  RunTracking(2.5f);
  EXPECT_GT(Feet().z, 28.0f) << "on the far side";
  EXPECT_NEAR(Feet().y, 0.0f, 0.1f);
  EXPECT_TRUE(player->isGrounded);

  Place({6, 0, 10});
  Drive({R"({"t": 0.0, "axis": "Vertical", "value": 1})", R"({"t": 0.6, "button": "Jump", "down": true})",
         R"({"t": 0.65, "button": "Jump", "down": false})", R"({"t": 1.0, "button": "Jump", "down": true})",
         R"({"t": 1.05, "button": "Jump", "down": false})", R"({"t": 2.5, "axis": "Vertical", "value": 0})"});
  RunTracking(2.5f);
  EXPECT_LT(Feet().y, -2.0f) << "short of the far side, into the pit";
  // The pit's walls are solid: the bear slides down the far bank, not into it.
  EXPECT_LT(player->transform()->position().z + 0.35f, 28.2f) << "the far bank's wall is at z = 28.1";
}

TEST_F(PlaygroundCourse, TheLiftCarriesTheBearOverThePit) {
  GameObject* lift = scene().Find("Moving Platform");
  ASSERT_NE(lift, nullptr);
  // Wait for the lift at the near edge, then step on.
  for (int i = 0; i < 60 * 10 && lift->transform()->position().z < 20; ++i) Step();
  for (int i = 0; i < 60 * 10 && lift->transform()->position().z > 17.6f; ++i) Step();
  Place({-4, 0, 14.5f});
  Drive({R"({"t": 0.0, "axis": "Vertical", "value": 1})", R"({"t": 0.3, "axis": "Vertical", "value": 0})"});
  float nearest = 1e9f;
  for (int i = 0; i < 60 * 4; ++i) {
    Step();
    nearest = std::min(nearest, Feet().y);
  }
  EXPECT_EQ(player->transform()->parent(), lift->transform());
  EXPECT_GT(Feet().z, 24.0f) << "carried most of the way across";
  EXPECT_GT(nearest, -0.1f) << "never dropped off the deck";
}

TEST_F(PlaygroundCourse, FallingIntoThePitReturnsToTheStart) {
  Vector3 start = player->startPos;
  Place({0, 0, 15});
  Drive({R"({"t": 0.0, "axis": "Vertical", "value": 1})", R"({"t": 0.4, "axis": "Vertical", "value": 0})"});
  float lowest = 1e9f;
  bool back = false;
  for (int i = 0; i < 60 * 6 && !back; ++i) {
    Step();
    lowest = std::min(lowest, Feet().y);
    back = lowest < -90 && (player->transform()->position() - start).magnitude() < 0.5f;
  }
  EXPECT_TRUE(back) << "lowest " << lowest;
}

TEST_F(PlaygroundCourse, TheWaterParkIsReachedOverTheBridgeAndDoesWhatItsSignsSay) {
  using State = PlayerController::PlayerState;
  auto runUntil = [&](const std::function<bool()>& done, float seconds) {
    for (int i = 0, n = (int)std::lround(seconds * 60); i < n && !done(); ++i) Step();
    return done();
  };
  // From the field's east edge over the bridge, straight into the pool.
  Place({24, 0, 0});
  Drive({R"({"t": 0.0, "axis": "Horizontal", "value": 1})", R"({"t": 1.6, "axis": "Horizontal", "value": 0})"});
  ASSERT_TRUE(runUntil([&] { return player->playerState == State::Swimming; }, 3)) << "at " << Feet().x;
  EXPECT_NEAR(player->transform()->position().y, -0.6f, 0.02f);

  // Over the deep hole: dive and find coins at the bottom.
  Place({42, 1, -1});
  ASSERT_TRUE(runUntil([&] { return player->playerState == State::Swimming; }, 2));
  int coins = GameManager::coinCount;
  Drive({R"({"t": 0.1, "button": "Attack", "down": true})", R"({"t": 0.15, "button": "Attack", "down": false})"});
  Step(60 * 3);
  EXPECT_EQ(player->playerState, State::Underwater);
  EXPECT_LT(player->transform()->position().y, -7.5f) << "on the bottom of the deep hole";
  EXPECT_GT(GameManager::coinCount, coins) << "a coin lies there";

  // The stream's current carries a still bear north.
  Place({52.5f, 0, -4});
  Drive({R"({"t": 0.0, "axis": "Horizontal", "value": 1})", R"({"t": 0.3, "axis": "Horizontal", "value": 0})"});
  ASSERT_TRUE(runUntil([&] { return player->playerState == State::Swimming; }, 2));
  Step(30);
  float z0 = Feet().z;
  Step(60 * 2);
  EXPECT_NEAR(Feet().z - z0, 5.0f, 0.5f);

  // Up the vines to a hang on the cliff's top edge.
  Place({38.5f, 0, 23.5f});
  Drive({R"({"t": 0.0, "axis": "Vertical", "value": 1})"});
  ASSERT_TRUE(runUntil([&] { return player->playerState == State::Climbing; }, 2));
  ASSERT_TRUE(runUntil([&] { return player->grabLedge; }, 4)) << "stopped at " << Feet().y;
  EXPECT_NEAR(player->transform()->position().y, 10.2f - 0.3f, 0.05f);

  // A jump at the first step catches its edge.
  Place({44.5f, 0, 20.5f});
  Drive({R"({"t": 0.0, "axis": "Vertical", "value": 1})", R"({"t": 0.4, "button": "Jump", "down": true})",
         R"({"t": 0.45, "button": "Jump", "down": false})"});
  ASSERT_TRUE(runUntil([&] { return player->grabLedge; }, 2));
  EXPECT_NEAR(player->transform()->position().y, 3.4f - 0.3f, 0.05f);
}

TEST_F(PlaygroundCourse, InAVehicleOnlyItsControlsShow) {
  GameObject* walk = scene().Find("GameManager/Canvas/Player UI/Inputs");
  GameObject* pedals = scene().Find("GameManager/Canvas/Player UI/Vehicle Inputs");
  GameObject* tilt = scene().Find("GameManager/Canvas/Player UI/Vehicle Inputs Gyro");
  ASSERT_TRUE(walk && pedals && tilt);
  GameObject* seat = scene().Find("Moving Platform");  // any object will do as the seat
  for (bool gyro : {false, true}) {
    SCOPED_TRACE(gyro ? "tilt steering" : "pedals");
    VehicleController::gyroControls = gyro;
    player->SetVehicle(seat->transform());
    EXPECT_FALSE(walk->activeSelf());
    EXPECT_EQ(pedals->activeSelf(), !gyro);
    EXPECT_EQ(tilt->activeSelf(), gyro);
    player->SetVehicle(nullptr);
    EXPECT_TRUE(walk->activeSelf());
    EXPECT_FALSE(pedals->activeSelf());
    EXPECT_FALSE(tilt->activeSelf());
  }
  VehicleController::gyroControls = false;
}

TEST_F(PlaygroundCourse, SignsAreSolid) {
  // Walk straight at the pit's warning sign: its post stops the bear.
  Place({-1.8f, 0, 12});
  Drive({R"({"t": 0.0, "axis": "Vertical", "value": 1})", R"({"t": 1.0, "axis": "Vertical", "value": 0})"});
  RunTracking(1.5f);
  EXPECT_LT(Feet().z, 14.5f - 0.075f - 0.3f) << "stopped in front of the post";
  EXPECT_GT(Feet().z, 13.5f) << "walked up to it";
  EXPECT_TRUE(player->isGrounded);
}

}  // namespace
}  // namespace bt
