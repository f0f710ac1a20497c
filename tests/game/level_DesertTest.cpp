// Desert Beemothep's own pieces, run in the level itself: the two levers that
// raise the Ruins Circle and the Big Stairs and the camera shots that show
// them, the temple's hidden path, the ball that alone fetches the tower's key,
// the maze whose turning gate is its one way in and whose dark the torch and
// the view from above light, and the rams that are the Guardian's only bane
// and the bridge it leaves.
#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <string>
#include <utility>

#include "engine/core/Math.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSettings.h"
#include "game/camera/CameraController.h"
#include "game/enemies/GuardianBoss.h"
#include "game/meta/CinematicManager.h"
#include "game/level/Lever.h"
#include "game/level/TemplePath.h"
#include "game/player/PlayerController.h"
#include "tests/support/EngineFixture.h"

namespace bt {
namespace {

using Mode = CameraController::CameraMode;

class Desert : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    testing::CreateHeadlessSystems();
    std::string err;
    ASSERT_TRUE(SceneManager::LoadSceneNow("level_3", &err)) << err;
    Step(2);
    // The level's introduction starts with the bear on its trigger: it is
    // seen elsewhere, and here it would hold the zones and cameras still.
    if (CinematicManager* cm = CinematicManager::instance) cm->EndCinematic();
    Step(1);
    bear = PlayerController::instance;
    ASSERT_NE(bear, nullptr);
  }
  void Seconds(float s) { Step((int)(s * 60 + 0.5f)); }
  GameObject* Obj(const std::string& path) {
    GameObject* go = scene().Find(path);
    if (!go) ADD_FAILURE() << "no " << path;
    return go;
  }
  void PutBear(Vector3 p) {
    bear->body->SetPosition(p);
    bear->body->SetVelocity(Vector3::zero());
  }
  // The bear walks into the lever and away again.
  void ThrowLever(GameObject* lever) {
    PutBear(lever->transform()->position() + Vector3(0, 1, 0));
    Step(3);
    PutBear(lever->transform()->position() + Vector3(4, 1, 0));
    Step(3);
  }
  // Solid things (not the bear, not water) overlapping a bear-sized ball at `p`.
  static bool Blocked(Vector3 p) {
    const int solid = ~((1 << LayerMask::NameToLayer("Player")) | (1 << LayerMask::NameToLayer("Water")));
    return Physics::CheckSphere(p, 0.45f, solid, QueryTriggerInteraction::Ignore);
  }
  // Whether a bear could walk on the maze's floor, a unit a step, from `from` to `to`.
  bool WalkableWay(Vector3 from, Vector3 to) {
    Transform* maze = Obj("Maze Grounds/Dark Maze")->transform();
    const Vector3 o = maze->position();
    const float y = o.y + 1.0f;
    auto key = [&](int x, int z) { return std::make_pair(x, z); };
    auto at = [&](std::pair<int, int> c) { return Vector3(o.x + c.first * 0.5f, y, o.z + c.second * 0.5f); };
    auto cell = [&](Vector3 p) { return key((int)std::lround((p.x - o.x) * 2), (int)std::lround((p.z - o.z) * 2)); };
    const auto goal = cell(to);
    std::set<std::pair<int, int>> seen{cell(from)};
    std::deque<std::pair<int, int>> open{cell(from)};
    while (!open.empty()) {
      const auto c = open.front();
      open.pop_front();
      if (std::abs(c.first - goal.first) <= 1 && std::abs(c.second - goal.second) <= 1) return true;
      const std::pair<int, int> next[] = {{c.first + 1, c.second}, {c.first - 1, c.second}, {c.first, c.second + 1}, {c.first, c.second - 1}};
      for (const auto& n : next) {
        if (std::abs(n.first) > 46 || std::abs(n.second) > 56 || seen.count(n)) continue;  // the maze and its doorstep
        seen.insert(n);
        if (!Blocked(at(n))) open.push_back(n);
      }
    }
    return false;
  }
  PlayerController* bear = nullptr;
};

TEST_F(Desert, EachLeverRaisesItsRuinsWhileItsShotFramesThemAndSinksThemAgain) {
  struct Case {
    const char* lever;
    const char* moving;  // the group that rises
    const char* top;     // a piece that must be in the shot
    Vector3 shotAt;
    float seconds;
  };
  const Case cases[] = {
      {"Ruins/Ruins Lever", "Ruins/Ruins Circle/Pillars", "Ruins/Ruins Circle/Pillars/Pillar 6", {-145, 28, -30}, 3},
      {"Mesa/Stairs Lever", "Mesa/Big Stairs/Steps", "Mesa/Big Stairs/Steps/Step 8", {130, 35, 16}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lever);
    GameObject* lever = Obj(c.lever);
    Transform* moving = Obj(c.moving)->transform();
    const float sunk = moving->localPosition().y;
    EXPECT_LT(sunk, -10) << "under the sand at first";
    ThrowLever(lever);
    EXPECT_TRUE(lever->GetComponent<Lever>()->isActive);
    Seconds(0.5f);
    Camera* cam = Camera::main();
    EXPECT_EQ(CameraController::main()->mode, Mode::Wait);
    EXPECT_LT((cam->transform()->position() - c.shotAt).magnitude(), 1.5f) << "there, shaken by the stones";
    const Vector3 v = cam->WorldToViewportPoint(Obj(c.top)->transform()->position() + Vector3(0, -sunk, 0));
    EXPECT_TRUE(v.z > 0 && v.x > 0.1f && v.x < 0.9f && v.y > 0.1f && v.y < 0.9f)
        << "the risen piece is in the shot at " << v.x << ", " << v.y;
    Seconds(c.seconds + 0.5f);
    EXPECT_NEAR(moving->localPosition().y, 0, 0.05f) << "risen";
    EXPECT_EQ(CameraController::main()->mode, Mode::Free) << "the shot is over";
    ThrowLever(lever);
    Seconds(c.seconds + 4);
    EXPECT_NEAR(moving->localPosition().y, sunk, 0.05f) << "sunk again";
  }
}

TEST_F(Desert, TheRisenRuinsMakeAStairOfStepsTheBearCanJump) {
  struct Case {
    const char* lever;
    const char* group;
    int pieces;
    const char* piece;  // printf pattern of the piece names
  };
  const Case cases[] = {{"Ruins/Ruins Lever", "Ruins/Ruins Circle/Pillars", 8, "Pillar %d"},
                        {"Mesa/Stairs Lever", "Mesa/Big Stairs/Steps", 12, "Step %d"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lever);
    ThrowLever(Obj(c.lever));
    Seconds(4);
    Transform* group = Obj(c.group)->transform();
    float lastTop = 0;
    for (int i = 1; i <= c.pieces; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, c.piece, i);
      Transform* t = group->Find(name);
      ASSERT_NE(t, nullptr) << name;
      RaycastHit hit;
      ASSERT_TRUE(Physics::Raycast(t->position() + Vector3(0, 30, 0), Vector3::down(), hit, 40, ~0, QueryTriggerInteraction::Ignore));
      EXPECT_EQ(hit.collider->gameObject(), t->gameObject()) << name << " is solid on top";
      if (i > 1) EXPECT_LE(hit.point.y - lastTop, 2.0f) << name << " is a jump above the last";
      lastTop = hit.point.y;
    }
  }
}

TEST_F(Desert, TheTemplesHiddenPathShowsWhileTheBearHoldsItsButtonAndIsSolidAllTheTime) {
  GameObject* button = Obj("Temple Grounds/Temple/Temple Button");
  std::vector<TemplePath*> path;
  for (int i = 1; i <= 6; ++i) {
    GameObject* piece = Obj("Temple Grounds/Temple/Temple Path " + std::to_string(i));
    path.push_back(piece->GetComponent<TemplePath>());
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(piece->transform()->position() + Vector3(0, 3, 0), Vector3::down(), hit, 5, ~0, QueryTriggerInteraction::Ignore));
    EXPECT_EQ(hit.collider->gameObject(), piece) << "slab " << i << " holds the bear";
  }
  for (TemplePath* p : path) EXPECT_LT(p->mat->color().a, 0.01f) << "unseen at first";
  PutBear(button->transform()->position() + Vector3(0, 0.9f, 0));
  Seconds(1);
  for (TemplePath* p : path) EXPECT_GT(p->mat->color().a, 0.5f) << "shown while the bear stands on the button";
  PutBear(button->transform()->position() + Vector3(3, 0.9f, 0));
  Seconds(5.5f);
  for (TemplePath* p : path) EXPECT_LT(p->mat->color().a, 0.01f) << "faded 5 s after";
}

TEST_F(Desert, TheBallFromThePadRollsDownTheTowerIntoThePitAndSendsKey21ToTheBear) {
  GameObject* pad = Obj("Ball Puzzle/Ball Pad");
  const Vector3 stand = pad->transform()->position() + Vector3(0, 0.95f, -3);
  PutBear(pad->transform()->position() + Vector3(0, 0.95f, 0));
  Step(3);
  PutBear(stand);
  for (int i = 0; i < 60 * 20 && bear->currentKey != 21; ++i) {
    PutBear(stand);  // the bear waits by the pad
    Step(1);
  }
  EXPECT_EQ(bear->currentKey, 21) << "the ball reached the key and the key came to the bear";
}

TEST_F(Desert, TheMazesOneWayInIsItsTurningGateWhichALeverSetsTurning) {
  Transform* maze = Obj("Maze Grounds/Dark Maze")->transform();
  const Vector3 entrance = Obj("Maze Grounds/Dark Maze/Maze Entrance")->transform()->position();
  const Vector3 heart = Obj("Maze Grounds/Dark Maze/Maze Heart")->transform()->position();
  Transform* gate = Obj("Maze Grounds/Dark Maze/Rotating Cube")->transform();
  EXPECT_FALSE(WalkableWay(entrance, heart)) << "the resting gate shuts the way in";
  EXPECT_TRUE(WalkableWay(heart, Obj("Keys/Key Maze")->transform()->position())) << "the key's corner is reached from the heart";
  ThrowLever(Obj("Maze Grounds/Dark Maze/Gate Lever"));
  // Turning, its passage lines up every 8 s.
  bool through = false;
  for (int i = 0; i < 60 * 9 && !through; i += 5) {
    Step(5);
    const float yaw = std::fmod(gate->eulerAngles().y - maze->eulerAngles().y + 360, 180.0f);
    if (yaw < 4 || yaw > 176) through = WalkableWay(entrance, heart);
  }
  EXPECT_TRUE(through) << "the turning gate lines up with the way through to the heart";
}

TEST_F(Desert, InTheMazeTheLightGoesOutTheCameraLooksDownAndTheTorchFollowsTheBear) {
  Light* sun = Obj("Directional Light")->GetComponent<Light>();
  Light* torch = Obj("Maze Grounds/Dark Maze/Torch Light")->GetComponent<Light>();
  const Vector3 heart = Obj("Maze Grounds/Dark Maze/Maze Heart")->transform()->position();
  EXPECT_FALSE(torch->enabled());
  PutBear(heart + Vector3(0, 0.95f, 0));
  Seconds(1);
  EXPECT_TRUE(torch->enabled());
  EXPECT_FALSE(sun->enabled()) << "the sun is out of the maze";
  EXPECT_LT(RenderSettings::ambientSkyColor.r + RenderSettings::ambientGroundColor.r, 0.01f) << "dark";
  EXPECT_EQ(CameraController::main()->mode, Mode::Fixed);
  const Vector3 b = bear->Position();
  EXPECT_LT((Camera::main()->transform()->position() - (b + Vector3(0, 15, 3))).magnitude(), 0.3f) << "from almost straight above";
  EXPECT_LT((torch->transform()->position() - (b + Vector3(0, 2.5f, 0))).magnitude(), 0.3f);
  PutBear(Obj("Maze Grounds/Dark Maze/Maze Entrance")->transform()->position() + Vector3(0, 0.95f, 0));
  Seconds(1);
  EXPECT_FALSE(torch->enabled());
  EXPECT_TRUE(sun->enabled());
  EXPECT_EQ(CameraController::main()->mode, Mode::Free);
}

// A bear thrown from the Guardian's head at a wall stays in the court: it
// once came down outside, where the fight could not reach it and the way
// round fell into the canyon. The way out under the south gate stays open.
TEST_F(Desert, ABearThrownOverTheCourtsWallsStaysInTheCourt) {
  struct Case {
    const char* wall;
    Vector3 from, push;
  } cases[] = {
      {"east", {142, 11, -75}, {20, 10, 0}},
      {"west", {58, 11, -80}, {-20, 10, 0}},
      {"north", {80, 11, -33}, {0, 10, 20}},
      {"south", {90, 11, -117}, {0, 10, -20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wall);
    PutBear(c.from);
    bear->SetDash(c.push);  // the Guardian's knock-back throws the bear like this
    Seconds(1.5f);
    const Vector3 p = bear->transform()->position();
    EXPECT_TRUE(p.x > 55 && p.x < 145 && p.z < -30 && p.z > -120) << p.x << ", " << p.z;
  }
  EXPECT_FALSE(Blocked({120, 3.5f, -120})) << "the south gateway";
}

// The canyon under the bridge is too deep to climb out of: a bear that falls
// in comes back up beside the court for a heart instead of waiting there.
TEST_F(Desert, ABearThatFallsIntoTheCanyonIsBroughtBackUpForAHeart) {
  PutBear({120, -20, -133});
  Seconds(2);
  const Vector3 p = bear->transform()->position();
  EXPECT_GT(p.y, 0) << "out of the canyon";
  EXPECT_GT(p.x, 145) << "beside the court, not in it";
  EXPECT_EQ(bear->health, 2);
  // Where it is put is ground.
  Seconds(2);
  EXPECT_TRUE(bear->isGrounded);
  EXPECT_GT(bear->transform()->position().y, 0);
}

TEST_F(Desert, TheRamsAreTheGuardiansBaneAndItsFallOpensTheBridge) {
  GuardianBoss* guardian = Obj("Guardian Boss")->GetComponent<GuardianBoss>();
  PutBear(Obj("Guardian Boss/Enable Trigger")->transform()->position());
  for (int i = 0; i < 60 * 15 && !guardian->activated; ++i) Step(1);
  ASSERT_TRUE(guardian->activated);
  EXPECT_TRUE(Obj("Arena Gates")->activeSelf()) << "the court shuts during the fight";
  const char* rams[] = {"Guardian Court/Ram West", "Guardian Court/Ram East", "Guardian Court/Ram South"};
  for (const char* ram : rams) {
    SCOPED_TRACE(ram);
    Transform* station = Obj(ram)->transform();
    Transform* plate = Obj(std::string(ram) + "/Button")->transform();
    // The Guardian stands eight beyond the plate when the bear steps on it.
    const Vector3 before = plate->position() + station->forward() * 8;
    guardian->body()->SetPosition(before);
    const int health = guardian->health;
    bear->health = 3;
    PutBear(plate->position() + Vector3(0, 0.95f, 0));
    Seconds(0.6f);
    EXPECT_EQ(guardian->health, health - 1) << "the ram struck it";
    PutBear(plate->position() + station->forward() * -3 + Vector3(0, 0.95f, 0));
    for (int i = 0; i < 60 * 5 && guardian->hitAnim; ++i) {
      bear->health = 3;
      Step(1);
    }
    if (guardian->health == 0) break;
  }
  Seconds(1.5f);
  EXPECT_EQ(scene().Find("Guardian Boss"), nullptr) << "beaten by three rams";
  EXPECT_FALSE(Obj("Arena Gates")->activeSelf());
  ASSERT_TRUE(Obj("Guardian Bridge")->activeSelf());
  // The bridge carries the bear over the canyon to bear 16's cage.
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({120, 10, -132}, Vector3::down(), hit, 20, ~0, QueryTriggerInteraction::Ignore));
  EXPECT_EQ(hit.collider->gameObject()->name(), "Deck");
  EXPECT_LT(Obj("Cages/Cage Bridge")->transform()->position().z, -140);
}

}  // namespace
}  // namespace bt
