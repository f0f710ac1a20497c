// The third-person camera in small headless scenes: the resting place behind
// the bear, drag orbits and the drag window, distance limits, walls, centring,
// shake, the modes other systems switch to, riding on moving ground, tilt roll
// and the underwater check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/input/InputSystem.h"
#include "game/camera/CameraController.h"
#include "game/core/GameManager.h"
#include "game/controls/TouchButton.h"
#include "game/level/VehicleController.h"
#include "game/player/PlayerController.h"
#include "tests/support/EngineFixture.h"
#include "game/services/SettingsService.h"

namespace bt {
namespace {

using Mode = CameraController::CameraMode;
constexpr float kDt = 1.0f / 60.0f;
// At rest the camera is 6 from the follow point and 2 above it.
const float kRestFlat = std::sqrt(32.0f);

float Flat(const Vector3& v) { return std::sqrt(v.x * v.x + v.z * v.z); }
// Heading of the camera seen from the follow point, degrees.
float Heading(const Vector3& cam, const Vector3& t) { return std::atan2(cam.x - t.x, cam.z - t.z) * 57.29578f; }

class CameraTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    testing::CreateHeadlessSystems();
  }
  void TearDown() override {
    TouchButton::ResetStatics();
    VehicleController::gyroControls = false;
    EngineTest::TearDown();
  }

  // The bear (a plain object unless `bearComponents` says otherwise), the
  // camera at `camPos` with `camFields` added to its controller, then `extra`.
  void Load(const std::string& camPos = "[0, 2.7, -5.65685]", const std::string& camFields = "",
            const std::string& extra = "", const std::string& bearRot = "[0, 0, 0]",
            const std::string& bearComponents = "[]") {
    std::string json = R"({"name": "cam", "objects": [
      {"name": "Bear", "position": [0, 0, 0], "rotation": )" + bearRot +
                       R"(, "components": )" + bearComponents + R"(},
      {"name": "Main Camera", "tag": "MainCamera", "position": )" + camPos +
                       R"(, "components": [{"type": "Camera"},
        {"type": "CameraController", "player": "Bear", "wallCheckLayers": 1)" + camFields + "}]}" +
                       (extra.empty() ? "" : ",\n" + extra) + "]}";
    LoadJson(json);
    GameObject* c = scene().Find("Main Camera");
    ASSERT_NE(c, nullptr);
    cam = c->GetComponent<CameraController>();
    ASSERT_NE(cam, nullptr);
    bear = scene().Find("Bear")->transform();
    Step(1);  // starts
  }
  void Seconds(float s) { Step((int)std::lround(s / kDt)); }
  // One frame with this drag (the on-screen controls would clear it after).
  void DragFrame(Vector2 drag) {
    TouchButton::cameraDrag = drag;
    Step(1);
    TouchButton::cameraDrag = {};
  }
  Vector3 CamPos() const { return cam->transform()->position(); }
  Vector3 Follow() const { return bear->position() + Vector3(0, 0.7f, 0); }
  // How well the camera's view axis points at `p` (1 = exactly).
  float Aim(const Vector3& p) const { return Vector3::Dot(cam->transform()->forward(), (p - CamPos()).normalized()); }

  CameraController* cam = nullptr;
  Transform* bear = nullptr;
};

TEST_F(CameraTest, SettlesBehindAtRestDistanceAndHeightAndFollows) {
  Load("[3, 6, -4]");
  Seconds(3);
  EXPECT_NEAR(Vector3::Distance(CamPos(), Follow()), 6, 0.05f);
  EXPECT_NEAR(Flat(CamPos() - Follow()), kRestFlat, 0.05f);
  EXPECT_NEAR(CamPos().y, Follow().y + 2, 0.05f);
  EXPECT_GT(Aim(Follow()), 0.9999f);

  // The bear runs off along +z; the camera trails it, never beyond the limit.
  Vector3 before = CamPos();
  for (int i = 0; i < 120; ++i) {
    bear->SetPosition(bear->position() + Vector3(0, 0, 0.1f));
    Step(1);
    EXPECT_LE(Vector3::Distance(CamPos(), Follow()), 8.0f + 1e-3f);
  }
  Seconds(3);
  EXPECT_GT(CamPos().z - before.z, 10);
  EXPECT_NEAR(Flat(CamPos() - Follow()), kRestFlat, 0.05f);
  EXPECT_NEAR(CamPos().y, Follow().y + 2, 0.05f);
  EXPECT_LT(CamPos().z, bear->position().z);
}

TEST_F(CameraTest, DistanceLimitsAfterOneFrame) {
  struct Case {
    const char* name;
    const char* camPos;
    float minFlat, maxFlat;
    float maxDist;   // from the follow point
    bool behind;     // ends up behind the bear (negative z)
  } cases[] = {
      {"too close is pushed out to 1", "[0.05, 2.7, 0]", 0.999f, 1.001f, 100, false},
      {"straight above goes behind", "[0, 5, 0]", 0.999f, 1.001f, 100, true},
      // Pulled in along the line to the follow point; the height then starts to
      // settle back in the same frame, which adds a little.
      {"too far is pulled in to 8", "[0, 2.7, -20]", 0, 8, 8.02f, true},
      {"in between drifts outward", "[0, 2.7, -3]", 3.2f, 3.35f, 100, true},
      {"beyond the rest drifts back", "[0, 2.7, -7.5]", 7.2f, 7.35f, 100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(c.camPos);
    Vector3 p = CamPos();
    float flat = Flat(p - bear->position());
    EXPECT_GE(flat, c.minFlat);
    EXPECT_LE(flat, c.maxFlat);
    EXPECT_LE(Vector3::Distance(p, Follow()), c.maxDist);
    if (c.behind) {
      EXPECT_LT(p.z, 0);
    }
    TearDown();
    SetUp();
  }
}

TEST_F(CameraTest, HorizontalDragOrbitsAboutTheFollowPointAndKeepsTheHeight) {
  struct Case {
    float dragX, sensitivity, turn;
  } cases[] = {{30, 1, 30}, {-45, 1, -45}, {30, 2, 60}, {30, 0.5f, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "drag " << c.dragX << " sensitivity " << c.sensitivity);
    Load();
    Engine::Get<SettingsService>().cameraDragSensitivity = c.sensitivity;
    float h0 = Heading(CamPos(), Follow());
    DragFrame({c.dragX, 0});
    EXPECT_NEAR(Mathf::DeltaAngle(h0, Heading(CamPos(), Follow())), c.turn, 0.01f);
    EXPECT_NEAR(Vector3::Distance(CamPos(), Follow()), 6, 0.01f);
    EXPECT_NEAR(CamPos().y, 2.7f, 1e-4f);
    EXPECT_FLOAT_EQ(cam->lastCameraMove, Time::time);
    EXPECT_GT(Aim(Follow()), 0.9999f);
    TearDown();
    SetUp();
  }
}

TEST_F(CameraTest, VerticalDragHoldsForTheDragWindowThenSettlesBack) {
  Load();
  DragFrame({0, 10});  // finger up: the camera dips
  float low = CamPos().y;
  EXPECT_LT(low, 2.5f);
  // Inside the window the height holds and the camera rides along with the bear.
  float heading = Heading(CamPos(), Follow());
  for (int i = 0; i < 60; ++i) {
    bear->SetPosition(bear->position() + Vector3(0.05f, 0, 0));
    Step(1);
  }
  Seconds(0.8f);
  EXPECT_NEAR(CamPos().y, low, 1e-3f);
  EXPECT_NEAR(Mathf::DeltaAngle(heading, Heading(CamPos(), Follow())), 0, 0.01f);
  EXPECT_NEAR(Vector3::Distance(CamPos(), Follow()), 6, 0.05f);
  // After it the height goes back to 2 above the follow point.
  Seconds(2.5f);
  EXPECT_NEAR(CamPos().y, Follow().y + 2, 0.02f);
}

TEST_F(CameraTest, StopDragClosesTheWindowAtOnce) {
  Load();
  DragFrame({0, 10});
  float low = CamPos().y;
  cam->StopDrag();
  Seconds(0.5f);
  EXPECT_GT(CamPos().y, low + 0.5f);
}

TEST_F(CameraTest, DraggingNearlyStraightDownParksBehindTheBear) {
  Load("[0, 2.7, -5.65685]", "", "", "[0, 90, 0]");  // the bear faces +x
  // This drag takes the resting pitch to about 87 degrees.
  float rest = std::asin(2.0f / 6.0f) * 57.29578f;
  float radius = 6;
  DragFrame({0, -(87 - rest)});
  Vector3 p = CamPos();
  EXPECT_NEAR(p.y, Follow().y + radius * std::sin(87 / 57.29578f), 0.01f);
  // One unit behind the facing (-x); the pull of the same frame would go a
  // little closer, which the smallest distance undoes.
  EXPECT_NEAR(p.x, -1, 1e-3f);
  EXPECT_NEAR(p.z, 0, 1e-3f);
}

TEST_F(CameraTest, WallBetweenCameraAndBearPullsTheCameraIn) {
  struct Case {
    const char* name;
    const char* wall;
    bool blocks;
  } cases[] = {
      {"solid wall", R"({"name": "Wall", "position": [0, 2, -3], "components": [{"type": "BoxCollider", "size": [10, 10, 0.2]}]})", true},
      {"trigger volume", R"({"name": "Wall", "position": [0, 2, -3], "components": [{"type": "BoxCollider", "size": [10, 10, 0.2], "isTrigger": true}]})", false},
      {"layer outside the mask", R"({"name": "Wall", "layer": 4, "position": [0, 2, -3], "components": [{"type": "BoxCollider", "size": [10, 10, 0.2]}]})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load("[0, 2.7, -5.65685]", "", c.wall);
    Seconds(0.5f);
    Vector3 p = CamPos();
    if (c.blocks) {
      // The sphere stops 0.15 short of the wall face at z = -2.9.
      EXPECT_NEAR(p.z, -2.75f, 0.03f);
      EXPECT_GT(p.y, 0.8f);
    } else {
      EXPECT_NEAR(p.z, -kRestFlat, 0.05f);
    }
    TearDown();
    SetUp();
  }
}

TEST_F(CameraTest, CentringTurnsBehindTheBear) {
  Load("[0, 2.7, -5.65685]", "", "", "[0, 90, 0]");  // the bear faces +x; the camera is off to its side
  TouchButton::_camera = true;
  Step(1);
  TouchButton::_camera = false;
  EXPECT_TRUE(cam->centeringCamera);
  // A drag while centring is ignored.
  DragFrame({40, 0});
  EXPECT_EQ(cam->lastCameraMove, -2);
  int frames = 1;
  while (cam->centeringCamera && frames < 120) {
    Step(1);
    ++frames;
  }
  EXPECT_FALSE(cam->centeringCamera);
  EXPECT_LT(frames, 60);  // it got there before the one-second limit
  Vector3 goal = bear->position() + Vector3(-6, 2, 0);
  EXPECT_LE((CamPos() - goal).sqrMagnitude(), 0.06f);
  EXPECT_GT(Aim(Follow()), 0.999f);
}

TEST_F(CameraTest, CentringGivesUpAfterOneSecond) {
  // The place behind the bear is beyond a wall, so the camera never gets there.
  Load("[0, 2.7, -5.65685]", "", R"({"name": "Wall", "position": [-3, 2, 0], "components": [{"type": "BoxCollider", "size": [0.2, 10, 3]}]})",
       "[0, 90, 0]");
  cam->CenterCamera();
  Seconds(0.9f);
  EXPECT_TRUE(cam->centeringCamera);
  Seconds(0.2f);
  EXPECT_FALSE(cam->centeringCamera);
  EXPECT_GT(CamPos().x, -3);
}

TEST_F(CameraTest, ShakeStartsAtTheAmplitudeAndDecays) {
  Load("[0, 2.7, -5.65685]", R"(, "mode": 3)");
  Vector3 base = CamPos();
  cam->ShakeScreen(1, 3);
  float early = 0, late = 0;
  for (int i = 0; i < 15; ++i) {
    Step(1);
    early = std::max(early, Vector3::Distance(CamPos(), base));
  }
  Seconds(2.5f);
  while (Time::time + kDt < cam->shakeEnd) {
    Step(1);
    late = std::max(late, Vector3::Distance(CamPos(), base));
  }
  EXPECT_LE(early, 1.0f);
  EXPECT_GT(early, 0.5f);
  EXPECT_LT(late, 0.03f);
  EXPECT_GT(late, 0);
  Seconds(0.1f);
  Vector3 settled = CamPos();
  Seconds(0.5f);
  EXPECT_EQ(CamPos(), settled);  // nothing moves after the end
}

TEST_F(CameraTest, KeypadSevenShakes) {
  Load();
  Replay(R"({"t": 0.1, "key": "keypad 7", "down": true}, {"t": 0.2, "key": "keypad 7", "down": false})");
  Seconds(0.3f);
  EXPECT_FLOAT_EQ(cam->shakeAmplitude, 1);
  EXPECT_FLOAT_EQ(cam->shakeDuration, 3);
  EXPECT_GT(cam->shakeEnd, Time::time + 2.5f);
}

TEST_F(CameraTest, EachModeFollowsItsRule) {
  struct Case {
    const char* name;
    Mode mode;
    bool moves;        // the camera's position is set by the mode
    Vector3 expected;  // where it ends up when it moves
    int looksAt;       // 0 the followed object, 1 the focus target, 2 nothing (rotation unchanged)
  } cases[] = {
      {"Fixed", Mode::Fixed, false, {}, 0},
      {"FixedFocus", Mode::FixedFocus, false, {}, 1},
      // From the bear toward the target is +x, so the offset (0, 2, -6)
      // turns to (-6, 2, 0); times 1.5.
      {"Focus", Mode::Focus, true, {2 - 9, 3, 1}, 1},
      {"Wait", Mode::Wait, false, {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load("[5, 3, -5]", R"(, "focusTarget": "Target", "focusMultiplier": 1.5)",
         R"({"name": "Target", "position": [12, 0, 1]})");
    cam->mode = c.mode;
    Quaternion rot = cam->transform()->rotation();
    Vector3 pos = CamPos();
    bear->SetPosition({2, 0, 1});
    Step(2);
    if (c.moves) EXPECT_NEAR(Vector3::Distance(CamPos(), c.expected), 0, 1e-3f);
    else EXPECT_EQ(CamPos(), pos);
    if (c.looksAt == 0) {
      EXPECT_GT(Aim(bear->position()), 0.9999f);
    }
    if (c.looksAt == 1) {
      EXPECT_GT(Aim(Vector3(12, 0, 1)), 0.9999f);
    }
    if (c.looksAt == 2) {
      EXPECT_LT(Quaternion::Angle(cam->transform()->rotation(), rot), 1e-3f);
    }
    TearDown();
    SetUp();
  }
}

TEST_F(CameraTest, FocusModeKeepsOutOfWalls) {
  Load("[5, 3, -5]", R"(, "mode": 2, "focusTarget": "Target")",
       R"({"name": "Target", "position": [10, 0, 0]}, {"name": "Wall", "position": [-3, 2, 0], "components": [{"type": "BoxCollider", "size": [0.2, 10, 10]}]})");
  Step(2);
  EXPECT_GT(CamPos().x, -2.9f);
  EXPECT_LT(CamPos().x, -2.5f);
}

TEST_F(CameraTest, MovingGroundCarriesTheCamera) {
  struct Case {
    bool parented;
    bool offsetKept;
  } cases[] = {{true, true}, {false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parented ? "on moving ground" : "walking");
    Load("[0, 2.7, -5.65685]", "", R"({"name": "Platform", "position": [0, -0.5, 0]})");
    Transform* platform = scene().Find("Platform")->transform();
    if (c.parented) bear->SetParent(platform, true);
    Vector3 offset = CamPos() - Follow();
    for (int i = 0; i < 40; ++i) {
      platform->SetPosition(platform->position() + Vector3(0.1f, 0, 0));
      if (!c.parented) bear->SetPosition(bear->position() + Vector3(0.1f, 0, 0));
      Step(1);
    }
    EXPECT_NEAR(bear->position().x, 4, 1e-3f);
    float drift = Vector3::Distance(CamPos() - Follow(), offset);
    if (c.offsetKept) EXPECT_LT(drift, 0.02f);
    else EXPECT_GT(drift, 1);
    TearDown();
    SetUp();
  }
}

TEST_F(CameraTest, BearResetPutsTheCameraBackAtItsStart) {
  Load("[1, 4, -7]");
  Seconds(1);
  ASSERT_NE(CamPos(), Vector3(1, 4, -7));
  ASSERT_EQ(PlayerController::onResetPos.listenerCount(), 1);
  PlayerController::onResetPos.Invoke();
  EXPECT_EQ(CamPos(), Vector3(1, 4, -7));
  EXPECT_EQ(cam->startPos, Vector3(1, 4, -7));
}

TEST_F(CameraTest, TiltRollsTheCameraOnlyWhenSteeringByTilt) {
  struct Case {
    bool inVehicle, gyro;
    float roll;
  } cases[] = {{true, true, -20}, {true, false, 0}, {false, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "vehicle " << c.inVehicle << " gyro " << c.gyro);
    Load("[0, 2.7, -5.65685]", "", "", "[0, 0, 0]", R"([{"type": "PlayerController"}])");
    bear->gameObject()->GetComponent<PlayerController>()->inVehicle = c.inVehicle;
    VehicleController::gyroControls = c.gyro;
    Replay(R"({"t": 0, "tilt_x": 0.5})");
    Seconds(2);
    EXPECT_NEAR(cam->vehicleCameraAngle, c.roll, 0.1f);
    // The roll is about the view axis and does not build up frame by frame.
    Vector3 fwd = cam->transform()->forward();
    Vector3 level = Vector3::Cross(Vector3::up(), fwd).normalized();
    Vector3 rolled = Quaternion::AngleAxis(c.roll, fwd) * level;
    EXPECT_GT(Vector3::Dot(cam->transform()->right(), rolled), 0.99999f);
    EXPECT_GT(Aim(Follow()), 0.9999f);
    TearDown();
    SetUp();
  }
}

// The controls set the stick's drag in their update and clear it in their
// late update; the camera must see it whichever of them comes first.
TEST_F(CameraTest, StickTurnsTheCameraWhateverTheSceneOrder) {
  const std::string controls = R"({"name": "Controls", "components": [{"type": "TouchButton", "buttonType": 3}]})";
  for (bool controlsFirst : {true, false}) {
    SCOPED_TRACE(controlsFirst ? "controls before the camera" : "controls after the camera");
    std::string json = R"({"name": "cam", "objects": [)" + (controlsFirst ? controls + "," : std::string()) +
                       R"({"name": "Bear"},
      {"name": "Main Camera", "tag": "MainCamera", "position": [0, 2.7, -5.65685],
       "components": [{"type": "Camera"}, {"type": "CameraController", "player": "Bear"}]})" +
                       (controlsFirst ? std::string() : "," + controls) + "]}";
    LoadJson(json);
    cam = scene().Find("Main Camera")->GetComponent<CameraController>();
    bear = scene().Find("Bear")->transform();
    Step(1);
    float h0 = Heading(CamPos(), Follow());
    Replay(R"({"t": 0, "axis": "RHorizontal", "value": 1}, {"t": 0.5, "axis": "RHorizontal", "value": 0})");
    Seconds(1);
    // 150 degrees a second at full deflection for about half a second.
    EXPECT_NEAR(Mathf::DeltaAngle(h0, Heading(CamPos(), Follow())), 72.5f, 4);
    TearDown();
    SetUp();
  }
}

TEST_F(CameraTest, WaterFilterFollowsTheCameraButNotInWaitMode) {
  Load("[0, 2.7, -5.65685]", "", R"({"prefab": "game_manager", "name": "GameManager"})");
  GameManager* gm = GameManager::instance;
  ASSERT_NE(gm, nullptr);
  Step(1);
  EXPECT_FALSE(gm->waterCamera());
  PlayerController::waterBounds = Bounds(CamPos(), Vector3(4, 4, 4));
  Step(1);
  EXPECT_TRUE(gm->waterCamera());
  // Wait mode leaves the filter as it was.
  cam->mode = Mode::Wait;
  PlayerController::waterBounds = Bounds(Vector3(0, -50, 0), Vector3(4, 4, 4));
  Step(3);
  EXPECT_TRUE(gm->waterCamera());
  cam->mode = Mode::Fixed;
  Step(1);
  EXPECT_FALSE(gm->waterCamera());
}

}  // namespace
}  // namespace bt
