// The quad bike: its driving rules as a table, and the bike itself in small
// headless scenes, driven through the input replay the way a player would.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "game/controls/TouchButton.h"
#include "game/enemies/Enemy.h"
#include "game/level/VehicleController.h"
#include "game/player/BearController.h"
#include "game/player/PlayerController.h"
#include "tests/game/PlayerFixture.h"

namespace bt {
namespace {

// A wide floor, a camera, the on-screen buttons that read the keys, the bear
// and the quad bike 2 ahead of it (facing +z), plus whatever a test adds.
std::string BikeScene(const std::string& extra = "", const std::string& bikePos = "[0, 0.15, 2.2]",
                      const std::string& bike = R"({"prefab": "quad_bike", "name": "Quad Bike", "position": )") {
  // `bike` has to end right after its "position": key, because `bikePos` and the closing brace are
  // appended to it. `extra` holds whole objects; the comma before them is added here.
  return std::string(R"({"name": "t", "objects": [
    {"name": "Floor", "static": true, "position": [0, -0.5, 0], "scale": [600, 1, 600],
     "components": [{"type": "BoxCollider"}]},
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 3, -6], "components": [{"type": "Camera"}]},
    {"name": "Controls", "components": [{"type": "Joystick"}, {"type": "TouchButton", "buttonType": 0},
                                         {"type": "TouchButton", "buttonType": 1}]},
    {"prefab": "bear", "name": "Bear", "position": [0, 0.93, 0]},
    )") + bike + bikePos + "}" + (extra.empty() ? "" : ",\n" + extra) + "]}";
}

// An attack press at `t` (seconds of game time).
std::string Attack(float t) {
  // Gives a press and its release 0.1 s later, with no comma at either end, so callers join
  // several with ",". Attack(1.0f) goes down at 1.0 and up at 1.1.
  return "{\"t\": " + std::to_string(t) + R"(, "button": "Attack", "down": true}, {"t": )" + std::to_string(t + 0.1f) +
         R"(, "button": "Attack", "down": false})";
}

// Plays a bike scene with a scripted input replay and keeps the bike's controller at hand. The
// tests advance game time with Run or Step, then look at the bike, the bear and the camera.
class Vehicle : public testing::PlayerFixture {
 protected:
  // Find's result is used before the check, so the scene must hold an object named "Quad Bike". A
  // second call in the same test points `car` at the new scene's bike.
  void PlayBike(const std::string& events, const std::string& extra = "") {
    Play(BikeScene(extra), events);
    car = SceneManager::GetActiveScene()->Find("Quad Bike")->GetComponent<VehicleController>();
    ASSERT_NE(car, nullptr);
  }
  float Speed() const { return car->body->velocity().magnitude(); }
  // Signed speed along the bike's nose, where Speed() gives the bare size. Facing +z with velocity
  // (0, 0, -5), this returns -5 and Speed() 5.
  float ForwardSpeed() const {
    return Vector3::Dot(car->body->velocity(), car->body->rotation() * Vector3::forward());
  }
  bool BrakeLightsOn() const {
    auto* r = car->transform()->Find("brake_lights")->gameObject()->GetComponent<MeshRenderer>();
    return r->material()->color().r > 0.5f;
  }
  VehicleController* car = nullptr;
};

// ---- the rules, one step at a time ----

TEST(VehicleRules, DirectionBrakingAndEngineForce) {
  // `speed` is the size of the velocity, `forward` its signed part along the bike. The expected
  // `s` is -1 in the rows that roll back faster than 2, otherwise 1.
  struct Case {
    const char* what;
    float speed, forward, throttle;
    int s;
    bool braking;
    float engine;
    bool applied;
  };
  // The numbers follow from force 7 and top speed 40: braking is 2 * 7 = 14, reverse 7 / 2 = 3.5,
  // and the reverse limit 40 / 4 = 10, so 10.5 gets no push. Where `applied` is false, the engine
  // value is still computed.
  const Case cases[] = {
      {"pulling back from standstill brakes: twice the force, no limit", 0, 0, -1, 1, true, 14, true},
      {"rolling back slower than 2 still counts as forward", 1.9f, -1.9f, -1, 1, true, 14, true},
      {"faster than 2 backwards: reverse at half force", 5, -5, -1, -1, false, 3.5f, true},
      {"reverse is limited to a quarter of top speed", 10.5f, -10.5f, -1, -1, false, 3.5f, false},
      {"pushing forward while rolling back brakes", 5, -5, 1, -1, true, 14, true},
      {"forward below top speed drives", 39, 39, 1, 1, false, 7, true},
      {"forward at top speed adds nothing", 40.5f, 40.5f, 1, 1, false, 7, false},
      {"pulling back while driving forward brakes at any speed", 60, 60, -1, 1, true, 14, true},
      {"a light pull back from standstill is not braking", 0, 0, -0.4f, 1, false, 7, true},
      {"half the stick back from standstill is braking", 0, 0, -0.6f, 1, true, 14, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto d = VehicleController::PlanDrive(c.speed, c.forward, c.throttle, 7, 40);
    EXPECT_EQ(d.s, c.s);
    EXPECT_EQ(d.braking, c.braking);
    EXPECT_FLOAT_EQ(d.engine, c.engine);
    EXPECT_EQ(d.applyEngine, c.applied);
  }
}

TEST(VehicleRules, TiltSteeringIsAllOrNothing) {
  // The dead zone includes its edge: 0.15 steers nowhere, 0.16 gives full lock. The NaN row keeps
  // a reading that is no number from turning into steering.
  const struct {
    float tilt, steer;
  } cases[] = {{0, 0}, {0.15f, 0}, {-0.15f, 0}, {0.16f, 1}, {-0.2f, -1}, {0.9f, 1}, {NAN, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tilt);
    EXPECT_EQ(VehicleController::TiltSteering(c.tilt), c.steer);
  }
}

TEST(VehicleRules, FieldOfViewWidensWithSpeed) {
  // The three points lie on one line from 60 at rest to 90 at top speed: at 20 of 40, 60 + 30 * 20
  // / 40 = 75.
  EXPECT_FLOAT_EQ(VehicleController::FieldOfView(0, 40), 60);
  EXPECT_FLOAT_EQ(VehicleController::FieldOfView(20, 40), 75);
  EXPECT_FLOAT_EQ(VehicleController::FieldOfView(40, 40), 90);
}

// ---- the bike in a scene ----

TEST_F(Vehicle, AttackGetsInAttackGetsOutAndTheDoorLocksForASecond) {
  // In at 1 s, out at 2 s; the bear is put back by the bike at 2.5 s and
  // attacks at 2.6 s (locked) and at 3.3 s (open again).
  PlayBike(Attack(1.0f) + "," + Attack(2.0f) + "," + Attack(2.6f) + "," + Attack(3.3f));
  Run(1.4f);
  ASSERT_TRUE(car->playerInVehicle);
  EXPECT_TRUE(player->inVehicle);
  EXPECT_EQ(player->transform()->parent(), car->transform());
  Run(0.9f);  // 2.3 s
  ASSERT_FALSE(car->playerInVehicle);
  EXPECT_FALSE(player->inVehicle);
  EXPECT_EQ(player->transform()->parent(), nullptr);
  EXPECT_NEAR(car->nextVehicleExit, 3.0f, 0.1f);  // out at 2 s, locked until 3 s
  Run(0.2f);  // 2.5 s: back beside the bike
  // Body and transform are both moved so that physics and scene agree at once. Speed and dash are
  // cleared, or they could carry the bear off before the next attack.
  player->body->SetPosition(Vector3(0, 0.93f, 0.2f));
  player->transform()->SetPosition(Vector3(0, 0.93f, 0.2f));
  player->body->SetVelocity(Vector3::zero());
  player->dashDirection = Vector3::zero();
  Run(0.4f);  // 2.9 s: the attack at 2.6 s found the door locked
  EXPECT_FALSE(car->playerInVehicle);
  Run(0.8f);  // 3.7 s
  EXPECT_TRUE(car->playerInVehicle);
}

TEST_F(Vehicle, DrivesForwardOnTheKeysWithTheFieldOfViewFollowingSpeed) {
  PlayBike(Attack(0.5f) + R"(, {"t": 1.0, "axis": "Vehicle", "value": 1}, {"t": 4.0, "axis": "Vehicle", "value": 0})");
  Run(1.0f);
  ASSERT_TRUE(car->playerInVehicle);
  const float z0 = car->transform()->position().z;
  Run(3.0f);
  EXPECT_GT(ForwardSpeed(), 12);  // about 7 per second, after the smoothing
  EXPECT_GT(car->transform()->position().z - z0, 15);
  EXPECT_TRUE(car->grounded());
  Camera* cam = Camera::main();
  EXPECT_NEAR(cam->fieldOfView, VehicleController::FieldOfView(Speed(), 40), 1.5f);
  EXPECT_GT(cam->fieldOfView, 65);
  const float coasting = ForwardSpeed();
  Run(4.0f);  // rolling drag slows it once the keys are let go: a fifth of the speed per second
  // exp(-0.2 * 4) is about 0.45, so a bike let go at 15 should still roll at about 6.7 after four
  // seconds, give or take 1.2.
  EXPECT_NEAR(ForwardSpeed(), coasting * std::exp(-0.2f * 4), coasting * 0.08f);
  EXPECT_FALSE(BrakeLightsOn());
}

TEST_F(Vehicle, ReverseBrakesFirstThenIsLimitedToAQuarterOfTopSpeed) {
  PlayBike(Attack(0.5f) + R"(, {"t": 1.0, "axis": "Vehicle", "value": -1})");
  // Looks just 0.1 s after the pull, while the bike is still slower than 2 backwards; past that,
  // the same throttle counts as reverse.
  Run(1.1f);
  ASSERT_TRUE(car->playerInVehicle);
  EXPECT_TRUE(car->braking());  // from standstill, back counts as braking
  EXPECT_TRUE(BrakeLightsOn());
  Run(6.0f);
  EXPECT_LT(ForwardSpeed(), -8);
  // Force is withheld once the bike is over 40 / 4 = 10, which does not hold it exactly there, so
  // a small overshoot is allowed.
  EXPECT_LE(Speed(), 10.6f);
  EXPECT_FALSE(car->braking());
  EXPECT_FALSE(BrakeLightsOn());
}

TEST_F(Vehicle, PushingForwardWhileRollingBackBrakes) {
  PlayBike(Attack(0.5f) + R"(, {"t": 1.0, "axis": "Vehicle", "value": -1}, {"t": 4.0, "axis": "Vehicle", "value": 1})");
  Run(4.0f);
  // The bike must be rolling back faster than 2 here: below that, PlanDrive takes it as going
  // forward, and pushing forward would drive instead of brake.
  ASSERT_LT(ForwardSpeed(), -4);
  Run(0.25f);
  EXPECT_TRUE(car->braking());
  EXPECT_TRUE(BrakeLightsOn());
  Run(2.0f);
  EXPECT_GT(ForwardSpeed(), 0);  // stopped and driving forward again
}

TEST_F(Vehicle, OnScreenPedalsAndTiltSteerTheBike) {
  // Set on the class, not on one bike, so it is in place before the scene loads. The replay's tilt
  // of 0.4 is past the 0.15 dead zone.
  VehicleController::gyroControls = true;
  PlayBike(Attack(0.5f) + R"(, {"t": 1.0, "tilt_x": 0.4})");
  Run(1.0f);
  ASSERT_TRUE(car->playerInVehicle);
  TouchButton::vehicleDir.y = 1;  // the GO pedal held
  Run(3.0f);
  EXPECT_FLOAT_EQ(TouchButton::vehicleDir.x, 1);  // full lock from the tilt
  EXPECT_GT(car->input.x, 0.9f);
  EXPECT_GT(ForwardSpeed(), 8);
  // Turning right: the heading swings from +z towards +x.
  const Vector3 f = car->transform()->forward();
  // For a level bike this is the sine of its heading, so 0.3 means at least about 17 degrees to
  // the right.
  EXPECT_GT(f.x, 0.3f);
}

TEST_F(Vehicle, UpsideDownIsRightedWithItsYawAndTheBearThrownOut) {
  PlayBike(Attack(0.5f));
  Run(1.0f);
  ASSERT_TRUE(car->playerInVehicle);
  // A roll of 180 turns the bike over about its own length, so its forward still points along yaw
  // 30, the heading it must keep when righted.
  const Quaternion flipped = Quaternion::Euler(0, 30, 180);
  car->body->SetPosition(Vector3(0, 1.2f, 2.2f));
  car->body->SetRotation(flipped);
  Run(1.0f);
  EXPECT_FALSE(car->playerInVehicle);
  EXPECT_FALSE(player->inVehicle);
  const Vector3 up = car->transform()->up();
  EXPECT_GT(up.y, 0.95f);
  const Vector3 f = car->transform()->forward();
  const float yaw = std::atan2(f.x, f.z) * 180 / 3.14159265f;
  EXPECT_NEAR(yaw, 30, 3);
  EXPECT_FLOAT_EQ(Camera::main()->fieldOfView, 60);
}

TEST_F(Vehicle, SinkingInDeepWaterOrFallingThrowsTheBearOut) {
  // Centred at y -3 and 6 high, so the surface is at y 0. The bike at -0.5 is half a unit under
  // and keeps the bear; at -2 it is past the limit of 1.
  const std::string pool = R"({"name": "Pool", "tag": "Swim", "position": [0, -3, 40], "components": [
      {"type": "BoxCollider", "isTrigger": true, "size": [30, 6, 30]}]})";
  PlayBike(Attack(0.5f), pool);
  Run(1.0f);
  ASSERT_TRUE(car->playerInVehicle);
  // Dropped into the pool: it stays in until it is 1 below the surface.
  car->body->SetPosition(Vector3(0, -0.5f, 40));
  Run(0.05f);
  EXPECT_TRUE(car->playerInVehicle);
  car->body->SetPosition(Vector3(0, -2, 40));
  Run(0.1f);
  EXPECT_FALSE(car->playerInVehicle);
}

TEST_F(Vehicle, FallingBelowTheWorldThrowsTheBearOut) {
  PlayBike(Attack(0.5f));
  Run(1.0f);
  ASSERT_TRUE(car->playerInVehicle);
  // The floor is 600 wide and centred on 0, so at x 700 nothing lies below to catch the bike.
  car->body->SetPosition(Vector3(700, -26, 0));  // off the floor, under the kill line
  Run(0.1f);
  EXPECT_FALSE(car->playerInVehicle);
}

TEST_F(Vehicle, EnemiesAreRunOverOnlyAboveTheSpeedThreshold) {
  const struct {
    float speed;
    bool runOver;
  } cases[] = {{15, false}, {30, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speed);
    PlayBike(Attack(0.5f), R"({"prefab": "enemy_beetle", "name": "Beetle", "position": [0, 0.5, 9],
        "overrides": [{"path": ".", "type": "Enemy", "fields": {"gravity": 0, "range": 0}}]})");
    Run(1.0f);
    ASSERT_TRUE(car->playerInVehicle);
    Enemy* beetle = SceneManager::GetActiveScene()->Find("Beetle")->GetComponent<Enemy>();
    bool done = false;
    // The velocity is set again before every step, or drag would pull the bike under the speed
    // being tested. The loop stops at either outcome, and the cap of 60 ends it if they miss.
    for (int i = 0; i < 60 && !done; ++i) {
      car->body->SetVelocity(Vector3(0, 0, c.speed));
      Step();
      done = !car->playerInVehicle || !beetle->isActiveAndEnabled();
    }
    if (c.runOver) {
      EXPECT_FALSE(beetle->isActiveAndEnabled());
      EXPECT_TRUE(car->playerInVehicle);
    } else {
      EXPECT_FALSE(car->playerInVehicle);
      EXPECT_TRUE(beetle->isActiveAndEnabled());
      EXPECT_LT((Pos() - beetle->transform()->position()).magnitude(), 2.5f);  // dropped at the enemy
    }
  }
}

TEST_F(Vehicle, SpawnerBringsTheLastDrivenBikeBack) {
  PlayBike(Attack(0.5f) + R"(, {"t": 1.0, "axis": "Vehicle", "value": 1}, {"t": 3.0, "axis": "Vehicle", "value": 0})" +
               "," + Attack(5.0f),
           R"({"name": "Spawner", "position": [-10, 0, 0], "components": [
                {"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2], "center": [0, 1, 0]},
                {"type": "VehicleSpawner"}]})");
  auto* spawner = SceneManager::GetActiveScene()->Find("Spawner")->GetComponent<VehicleSpawner>();
  Run(1.0f);
  EXPECT_EQ(spawner->vehicle.get(), car->transform());
  Run(5.0f);
  ASSERT_FALSE(car->playerInVehicle);
  ASSERT_GT(car->transform()->position().z, 10);  // driven away
  // The bear walks into the spawner.
  player->body->SetPosition(Vector3(-10, 0.93f, 0));
  player->transform()->SetPosition(Vector3(-10, 0.93f, 0));
  Run(0.1f);
  // The expected place is the spawner's own position plus (0, 1, 3). The slack leaves room for the
  // bike to drop a little during the 0.1 s.
  EXPECT_LT((car->transform()->position() - Vector3(-10, 1, 3)).magnitude(), 0.3f);
  EXPECT_LT(car->body->velocity().magnitude(), 1);
}

TEST_F(Vehicle, ATeleportTakesTheBearAndLeavesTheBikeAtRest) {
  PlayBike(Attack(0.5f) + R"(, {"t": 1.0, "axis": "Vehicle", "value": 1})",
           R"({"name": "Portal", "position": [0, 0, 14], "components": [
                {"type": "BoxCollider", "isTrigger": true, "size": [6, 3, 1], "center": [0, 1.5, 0]},
                {"type": "Teleport", "absolute": true, "playerPos": [50, 1, 50], "cameraPos": [50, 4, 44]}]})");
  Run(1.0f);
  ASSERT_TRUE(car->playerInVehicle);
  // The portal's near side is at z 13.5 and the bike starts at 2.2, so it steps until contact
  // throws the bear out, at most 300 times.
  for (int i = 0; i < 300 && car->playerInVehicle; ++i) Step();
  EXPECT_FALSE(car->playerInVehicle);
  EXPECT_FALSE(player->inVehicle);
  EXPECT_LT(car->transform()->position().z, 16);  // stopped at the portal
  Run(0.2f);
  EXPECT_LT(Speed(), 2);
}

TEST_F(Vehicle, RecordedCommandsDriveTheBikeAndGetOut) {
  // The bear's controller drives whatever it sits in: two seconds of full
  // throttle, then an attack that gets out.
  PlayBike(Attack(0.5f));
  Run(1.0f);
  ASSERT_TRUE(car->playerInVehicle);
  // With 100 commands for two seconds, one lasts 0.02 s. The last keeps the throttle and adds the
  // attack that gets out.
  std::vector<BearCommands> steps(100);
  for (BearCommands& c : steps) c.drive = Vector2(0, 1);
  steps.back().attack = true;
  player->SetController(std::make_unique<CommandReplay>(steps));
  const float z0 = car->transform()->position().z;
  // 1.5 s ends inside the recording; the next 0.6 s reaches 2.1 s, past the attack at 2 s.
  Run(1.5f);
  EXPECT_TRUE(car->playerInVehicle);
  EXPECT_GT(car->transform()->position().z - z0, 4);
  Run(0.6f);
  EXPECT_FALSE(car->playerInVehicle);
  EXPECT_FALSE(player->inVehicle);
}

TEST_F(Vehicle, ABikeWithoutWheelsOrSoundsSaysSoAndStaysParked) {
  // Capture starts before Play so that messages logged while the scene loads are kept.
  Log::StartCapture();
  // Built from bare parts instead of the prefab: a body, a box and the controller, but no wheels
  // and no sounds.
  Play(BikeScene("", "[0, 0.15, 2.2]",
                 R"({"name": "Quad Bike", "tag": "Vehicle", "layer": 10, "components": [
                      {"type": "Rigidbody", "mass": 20}, {"type": "BoxCollider", "center": [0, 0.5, 0], "size": [1, 0.5, 2]},
                      {"type": "VehicleController"}], "position": )"),
       Attack(0.5f));
  car = SceneManager::GetActiveScene()->Find("Quad Bike")->GetComponent<VehicleController>();
  Run(1.0f);
  EXPECT_FALSE(car->ready());
  EXPECT_FALSE(car->playerInVehicle);
  std::string log;
  for (const std::string& line : Log::StopCapture()) log += line + "\n";
  EXPECT_NE(log.find("Quad Bike: VehicleController needs"), std::string::npos) << log;
  EXPECT_NE(log.find("four wheels"), std::string::npos);
  EXPECT_NE(log.find("engine AudioSource"), std::string::npos);
}

}  // namespace
}  // namespace bt
