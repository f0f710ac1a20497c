// The bear in water, on walls and on ledges, in small headless scenes and
// steered through the input replay: entering and leaving water, diving and
// oxygen, jumping out, currents, climbing and hanging.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "engine/anim/Animator.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/physics/Physics.h"
#include "engine/render/Material.h"
#include "engine/core/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Widgets.h"
#include "game/controls/Joystick.h"
#include "game/controls/TouchButton.h"
#include "game/level/Climbable.h"
#include "game/level/WaterController.h"
#include "game/player/PlayerController.h"
#include "tests/game/PlayerFixture.h"
#include "tests/support/EngineFixture.h"

namespace bt {
namespace {

using State = PlayerController::PlayerState;

// A shore (top at 0, z below 5), a pool 4 deep from z 5 to 15 with a far
// bank behind it, the on-screen controls, an oxygen gauge where the bear
// looks for it, and the bear on the shore unless placed elsewhere.
std::string PoolScene(const std::string& waterFields, const std::string& bearPos = "[0, 0.93, 0]",
                      const std::string& extra = "") {
  return Cat(R"({"name": "t", "objects": [
    {"name": "Shore", "static": true, "position": [0, -2, -5], "scale": [20, 4, 20], "components": [{"type": "BoxCollider"}]},
    {"name": "Bottom", "static": true, "position": [0, -5, 10], "scale": [20, 2, 10], "components": [{"type": "BoxCollider"}]},
    {"name": "Far Bank", "static": true, "position": [0, -2, 17], "scale": [20, 4, 4], "components": [{"type": "BoxCollider"}]},
    {"name": "Water", "tag": "Swim", "layer": 4, "position": [0, 0, 10],
     "components": [{"type": "BoxCollider", "isTrigger": true, "size": [10, 4, 10], "center": [0, -2, 0]},
                    {"type": "WaterController")",
             waterFields.empty() ? "" : ", " + waterFields, R"(}]},
    {"name": "Controls", "components": [{"type": "Joystick"}, {"type": "TouchButton", "buttonType": 0},
                                         {"type": "TouchButton", "buttonType": 1}]},
    {"name": "GameManager", "children": [{"name": "Canvas", "children": [{"name": "Player UI", "children": [
      {"name": "Oxygen", "components": [{"type": "RectTransform"}, {"type": "Slider", "maxValue": 20, "value": 20}]}]}]}]},
    {"prefab": "bear", "name": "Bear", "position": )",
             bearPos, "}", extra.empty() ? "" : ",\n" + extra, "]}");
}

// Presses of a button at the given times, each held for 0.05 s.
std::string Presses(const char* button, std::initializer_list<float> times) {
  std::string s;
  for (float t : times)
    s += Cat(s.empty() ? "" : ", ", R"({"t": )", t, R"(, "button": ")", button, R"(", "down": true}, {"t": )", t + 0.05f,
             R"(, "button": ")", button, R"(", "down": false})");
  return s;
}
std::string Join(std::initializer_list<std::string> parts) {
  std::string s;
  for (const std::string& p : parts)
    if (!p.empty()) s += (s.empty() ? "" : ", ") + p;
  return s;
}

class PlayerWater : public testing::PlayerFixture {
 protected:
  // Steps until `done` holds or `seconds` have passed; whether it held.
  bool RunUntil(const std::function<bool()>& done, float seconds) {
    for (int i = 0, n = (int)std::lround(seconds * 60); i < n; ++i) {
      if (done()) return true;
      Step();
    }
    return done();
  }
  bool In(State s) const { return player->playerState == s; }
  GameObject* Gauge() { return scene().Find("GameManager/Canvas/Player UI/Oxygen"); }
  bool ChildActive(const char* name) { return player->transform()->Find(name)->gameObject()->activeSelf(); }
  int Splashes() {
    int n = 0;
    for (GameObject* go : scene().allObjects())
      if (go->name().rfind("Water Splash", 0) == 0 && !go->IsDestroyed()) ++n;
    return n;
  }
};

void ExpectRow(const PlayerController* p, int speed, int jump, int gravity) {
  EXPECT_EQ(p->speed, speed);
  EXPECT_EQ(p->jumpForce, jump);
  EXPECT_EQ(p->gravity, gravity);
}

TEST_F(PlayerWater, EnteringWaterSwimsAtTheSurfaceAndOnlyAFallSplashes) {
  struct Case {
    const char* name;
    const char* bearPos;
    const char* events;
    const char* extra;
    bool splash;
  } cases[] = {
      // Dropped from above the pool: it hits the water falling fast.
      {"fall", "[0, 4, 10]", "", "", true},
      // Walked down a beach into the water: it never falls.
      {"wade", "[0, 0.93, 3]", R"({"t": 0.2, "axis": "Vertical", "value": 0.6})",
       R"({"name": "Beach", "static": true, "position": [0, -1.214, 7.75], "rotation": [20, 0, 0], "scale": [6, 0.4, 6],
           "components": [{"type": "BoxCollider"}]})",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine::ResetForTests();
    SetUp();
    Play(PoolScene("", c.bearPos, c.extra), c.events);
    Step();
    ASSERT_FALSE(Gauge()->activeSelf());
    ASSERT_TRUE(RunUntil([&] { return In(State::Swimming); }, 3));
    EXPECT_NEAR(Pos().y, 0.0f, 0.02f);  // on the surface
    ExpectRow(player, 5, 12, 0);
    EXPECT_EQ(Splashes() > 0, c.splash);
    EXPECT_FLOAT_EQ(player->oxygen, 20);
    EXPECT_TRUE(Gauge()->activeSelf());
    EXPECT_TRUE(player->anim->GetBool("swimming"));
    EXPECT_FALSE(player->canAttack);
    EXPECT_TRUE(player->doubleJumped);
    EXPECT_TRUE(ChildActive("Swim Ripples"));
    EXPECT_FLOAT_EQ(PlayerController::waterBounds.max().y, 0.0f);
    // Floating: no sinking without a dive.
    Run(1);
    EXPECT_NEAR(Pos().y, 0.0f, 0.02f);
  }
}

TEST_F(PlayerWater, DivingSinksSlowlyBreathesAndSurfacingRefills) {
  Play(PoolScene("", "[0, -0.5, 10]"),
       Join({Presses("Attack", {0.5f}), Presses("Jump", {4.0f, 4.3f})}));
  ASSERT_TRUE(RunUntil([&] { return In(State::Underwater); }, 1));
  ExpectRow(player, 5, 5, 5);
  EXPECT_TRUE(ChildActive("Dive Bubbles"));
  EXPECT_FALSE(ChildActive("Swim Ripples"));
  float y0 = Pos().y;
  Run(1.5);
  // Sinking speeds up to 5 per second at most, then rests on the bottom.
  float vy = player->body->velocity().y;
  EXPECT_GE(vy, -5.05f);
  EXPECT_LT(Pos().y, y0 - 1.5f);
  Run(1.5);
  EXPECT_NEAR(Pos().y, -4 + 0.925f, 0.1f);
  float breathed = 20 - player->oxygen;
  EXPECT_NEAR(breathed, 3.0f, 0.1f);  // one second of air per second since the dive
  EXPECT_NEAR(Gauge()->GetComponent<Slider>()->value(), player->oxygen, 1e-4f);
  // Strokes up reach the surface.
  ASSERT_TRUE(RunUntil([&] { return In(State::Swimming); }, 4));
  EXPECT_NEAR(Pos().y, 0.0f, 0.02f);
  EXPECT_FALSE(ChildActive("Dive Bubbles"));
  float before = player->oxygen;
  ASSERT_LT(before, 17.0f);
  Run(0.5);
  EXPECT_NEAR(player->oxygen - before, 4.0f, 0.25f);  // 8 per second
  Run(3);
  EXPECT_FLOAT_EQ(player->oxygen, 20);  // never above the gauge
}

TEST_F(PlayerWater, RunningOutOfAirCostsAHeartThenOneEveryFiveSeconds) {
  struct Case {
    bool invulnerable;
    int after20, after25;
  } cases[] = {{false, 2, 1}, {true, 3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.invulnerable ? "invulnerable" : "vulnerable");
    Engine::ResetForTests();
    SetUp();
    Play(PoolScene("", "[0, -0.5, 10]"), Presses("Attack", {0.5f}));
    ASSERT_TRUE(RunUntil([&] { return In(State::Underwater); }, 1));
    player->isInvulnerable = c.invulnerable;
    Run(19.8f);
    EXPECT_EQ(player->health, 3);
    Run(0.4f);
    EXPECT_EQ(player->health, c.after20);
    if (!c.invulnerable) {
      EXPECT_NEAR(player->oxygen, 5 - 0.2f, 0.1f);
    }
    Run(5);
    EXPECT_EQ(player->health, c.after25);
  }
}

TEST_F(PlayerWater, JumpLeavesTheWaterOnlyFacingAShoreOrWithTheStickReleased) {
  struct Case {
    const char* name;
    const char* bearPos;
    const char* stick;  // held from the start
    bool leaves;
  } cases[] = {
      {"stick released", "[0, -0.5, 10]", "", true},
      // Swimming on towards the far bank until it is right ahead.
      {"facing the bank", "[0, -0.5, 12]", R"({"t": 0.1, "axis": "Vertical", "value": 1})", true},
      // Pushing sideways into open water: nothing within reach ahead.
      {"open water", "[0, -0.5, 10]", R"({"t": 0.1, "axis": "Horizontal", "value": 1})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine::ResetForTests();
    SetUp();
    Play(PoolScene("", c.bearPos), Join({c.stick, Presses("Jump", {1.0f})}));
    ASSERT_TRUE(RunUntil([&] { return In(State::Swimming); }, 0.5f));
    Run(0.95f);
    ASSERT_TRUE(In(State::Swimming));
    bool left = RunUntil([&] { return In(State::Normal); }, 0.3f);
    EXPECT_EQ(left, c.leaves);
    if (left) {
      EXPECT_FALSE(player->doubleJumped);  // the air jump is there again
      EXPECT_TRUE(Physics::GetIgnoreLayerCollision(4, 9));  // briefly
      EXPECT_FALSE(Gauge()->activeSelf());
      Run(0.3f);
      EXPECT_FALSE(Physics::GetIgnoreLayerCollision(4, 9));
    } else {
      EXPECT_NEAR(Pos().y, 0.0f, 0.02f);
    }
  }
}

TEST_F(PlayerWater, TheCurrentCarriesAStillBearAndTheDriftOutlastsTheWater) {
  Play(PoolScene(R"("swimMovement": [2, 0])", "[-2, -0.5, 10]"), Presses("Jump", {1.5f}));
  ASSERT_TRUE(RunUntil([&] { return In(State::Swimming); }, 0.5f));
  Run(0.2f);
  float x0 = Pos().x;
  Run(1.0f);
  EXPECT_NEAR(Pos().x - x0, 2.0f, 0.15f);
  EXPECT_NEAR(Pos().z, 10.0f, 0.05f);
  // Out of the water by a jump: twice the current, fading.
  ASSERT_TRUE(RunUntil([&] { return In(State::Normal); }, 0.5f));
  EXPECT_NEAR(player->dashDirection.x, 4.0f, 0.3f);
  EXPECT_NEAR(player->dashDirection.z, 0.0f, 1e-4f);
}

TEST_F(PlayerWater, TheSurfaceWavesOnItsOwnCopyOfThePlane) {
  std::string pool = PoolScene("", "[0, 0.93, -5]",
                               R"({"name": "Surface", "position": [20, 0, 0], "components": [
        {"type": "MeshRenderer", "mesh": "plane", "material": "pool_water"},
        {"type": "BoxCollider", "isTrigger": true, "size": [10, 2, 10], "center": [0, -1, 0]},
        {"type": "WaterController", "uvAnim": true, "speed": 0.5}]},
      {"name": "Other Plane", "position": [40, 0, 0], "components": [{"type": "MeshRenderer", "mesh": "plane"}]})");
  Play(pool, "");
  Run(0.5f);
  auto* water = scene().Find("Surface")->GetComponent<WaterController>();
  auto* mine = scene().Find("Surface")->GetComponent<MeshRenderer>();
  auto* other = scene().Find("Other Plane")->GetComponent<MeshRenderer>();
  ASSERT_NE(mine->sharedMesh(), other->sharedMesh());
  EXPECT_FLOAT_EQ(water->surface, 0.0f);
  std::vector<Vector2> a = mine->sharedMesh()->uv();
  Run(0.5f);
  std::vector<Vector2> b = mine->sharedMesh()->uv();
  ASSERT_EQ(a.size(), 121u);
  EXPECT_NE(a[5].x, b[5].x);  // moving
  // Vertex 12 is row 1, column 1 of the grid: about one tenth of the way.
  EXPECT_NEAR(b[12].x, 1.0f / 11, 0.01f);
  EXPECT_NEAR(b[12].y, 1.0f / 11, 0.01f);
  // The shared built-in plane is untouched.
  EXPECT_FLOAT_EQ(other->sharedMesh()->uv()[12].x, 0.1f);
  EXPECT_NEAR(mine->material()->mainTextureOffset().y, 0.5f, 0.02f);
}

// ---- climbing ----

// A wall from z 5 to 7 and 10 high; vines in front of it, facing it, from
// `vinesLow` up to 8.
std::string WallScene(float vinesLow, const std::string& bearPos, const std::string& extra = "") {
  float h = 8 - vinesLow;
  return Cat(R"({"name": "t", "objects": [
    {"name": "Floor", "static": true, "position": [0, -0.5, 0], "scale": [40, 1, 40], "components": [{"type": "BoxCollider"}]},
    {"name": "Wall", "static": true, "position": [0, 5, 6], "scale": [6, 10, 2], "components": [{"type": "BoxCollider"}]},
    {"name": "Vines", "position": [0, )",
             vinesLow + h / 2, R"(, 4.6], "components": [{"type": "BoxCollider", "isTrigger": true, "size": [3, )", h,
             R"(, 0.8]}, {"type": "Climbable"}]},
    {"name": "Controls", "components": [{"type": "Joystick"}, {"type": "TouchButton", "buttonType": 0},
                                         {"type": "TouchButton", "buttonType": 1}]},
    {"prefab": "bear", "name": "Bear", "position": )",
             bearPos, "}", extra.empty() ? "" : ",\n" + extra, "]}");
}

TEST_F(PlayerWater, WalkingIntoVinesClimbsThemAndClimbingOffTheSideLetsGo) {
  // Turned away at first: the bear takes the wall's facing when it sticks.
  Play(WallScene(0, "[0, 0.93, 1]"),
       R"({"t": 0.2, "axis": "Vertical", "value": 1}, {"t": 1.5, "axis": "Vertical", "value": 0.6},
          {"t": 2.5, "axis": "Vertical", "value": 0}, {"t": 2.6, "axis": "Horizontal", "value": 1})");
  ASSERT_TRUE(RunUntil([&] { return In(State::Climbing); }, 1.5f));
  ExpectRow(player, 4, 10, 0);
  EXPECT_TRUE(player->anim->GetBool("climbing"));
  EXPECT_NEAR(player->transform()->eulerAngles().y, 0.0f, 0.5f);
  auto* vines = scene().Find("Vines")->GetComponent<Climbable>();
  EXPECT_TRUE(vines->playerIn);
  EXPECT_EQ(player->climbSurface, vines);
  Run(1.0f);
  float y1 = Pos().y;
  Run(0.5f);
  EXPECT_GT(Pos().y - y1, 0.6f * 4 * 0.5f * 0.8f);  // climbing up at 4 per second times the stick
  EXPECT_NEAR(Pos().z, 4.65f, 0.1f);                 // pressed against the wall
  // Sideways off the end of the vines.
  ASSERT_TRUE(RunUntil([&] { return In(State::Normal); }, 2));
  EXPECT_FALSE(player->anim->GetBool("climbing"));
  EXPECT_EQ(player->climbSurface, nullptr);
  EXPECT_FALSE(vines->playerIn);
  EXPECT_FALSE(player->doubleJumped);
}

TEST_F(PlayerWater, JumpingUpFastThroughVinesDoesNotAttach) {
  // The vines begin above the bear's head: a jump from below enters them
  // rising fast.
  Play(WallScene(1.6f, "[0, 0.93, 4.6]"), Presses("Jump", {0.5f}));
  Run(0.45f);
  float fastest = 0;
  bool attachedWhileFast = false;
  for (int i = 0; i < 40; ++i) {
    Step();
    float vy = player->body->velocity().y;
    fastest = std::max(fastest, vy);
    if (In(State::Climbing) && player->yVelocity >= 1) attachedWhileFast = true;
    if (In(State::Climbing)) break;
  }
  EXPECT_GT(fastest, 5.0f);
  EXPECT_FALSE(attachedWhileFast);
}

TEST_F(PlayerWater, JumpOffAndLetGoAfterTheCooldown) {
  struct Case {
    const char* button;
    float push;    // away from the wall
    float rising;  // vertical speed right after
  } cases[] = {{"Jump", 4, 10}, {"Attack", 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    Engine::ResetForTests();
    SetUp();
    Play(WallScene(0, "[0, 0.93, 3.5]"),
         Join({R"({"t": 0.1, "axis": "Vertical", "value": 1}, {"t": 0.6, "axis": "Vertical", "value": 0})",
               Presses(c.button, {1.5f})}));
    ASSERT_TRUE(RunUntil([&] { return In(State::Climbing); }, 1));
    ASSERT_TRUE(RunUntil([&] { return !In(State::Climbing); }, 2));
    EXPECT_NEAR(player->dashDirection.z, -c.push, 0.3f);
    EXPECT_NEAR(player->dashDirection.x, 0.0f, 0.05f);
    EXPECT_NEAR(player->yVelocity, c.rising, 0.6f);
    EXPECT_FALSE(player->canAttack);
    EXPECT_FALSE(player->doubleJumped);
    // The vines rest half a second, then catch again.
    Collider* vines = scene().Find("Vines")->GetComponent<Collider>();
    EXPECT_FALSE(vines->enabled());
    Run(0.6f);
    EXPECT_TRUE(vines->enabled());
  }
}

TEST_F(PlayerWater, TheClimbCooldownHoldsTheBearOnTheWall) {
  Play(WallScene(0, "[0, 0.93, 3.5]"), R"({"t": 0.1, "axis": "Vertical", "value": 1})");
  ASSERT_TRUE(RunUntil([&] { return In(State::Climbing); }, 1));
  EXPECT_FALSE(player->canJumpClimb);
  // A jump straight after sticking is not taken.
  TouchButton::jump = true;
  Run(0.1f);
  EXPECT_TRUE(In(State::Climbing));
  EXPECT_FALSE(player->canJumpClimb);
  Run(0.15f);
  EXPECT_TRUE(player->canJumpClimb);
}

// ---- ledges ----

// A block from z 1 to 8 with its top at 3.4 (on `layer`), the bear in front
// of it facing it.
std::string LedgeScene(int layer, const std::string& extra = "") {
  return Cat(R"({"name": "t", "objects": [
    {"name": "Floor", "static": true, "position": [0, -0.5, 0], "scale": [40, 1, 40], "components": [{"type": "BoxCollider"}]},
    {"name": "Block", "layer": )",
             layer, R"(, "position": [0, 1.7, 4.5], "scale": [6, 3.4, 7], "components": [{"type": "BoxCollider"}]},
    {"name": "Controls", "components": [{"type": "Joystick"}, {"type": "TouchButton", "buttonType": 0},
                                         {"type": "TouchButton", "buttonType": 1}]},
    {"prefab": "bear", "name": "Bear", "position": [0, 0.93, -1.5]})",
             extra.empty() ? "" : ",\n" + extra, "]}");
}
const char* kRunAndJump = R"({"t": 0.2, "axis": "Vertical", "value": 1}, {"t": 0.7, "button": "Jump", "down": true},
                              {"t": 0.75, "button": "Jump", "down": false})";

TEST_F(PlayerWater, LedgesAreGrabbedOnlyWhereBothRaysAgree) {
  struct Case {
    const char* name;
    int layer;
    const char* extra;
    bool grabs;
  } cases[] = {
      {"plain ledge", 0, "", true},
      {"moving platform", 9, "", false},
      // Something hangs out over the ledge: no room above it.
      {"no room above", 0,
       R"({"name": "Overhang", "static": true, "position": [0, 4.25, 2.3], "scale": [6, 1.6, 2.6], "components": [{"type": "BoxCollider"}]})",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine::ResetForTests();
    SetUp();
    Play(LedgeScene(c.layer, c.extra), kRunAndJump);
    bool grabbed = RunUntil([&] { return player->grabLedge; }, 2.5f);
    EXPECT_EQ(grabbed, c.grabs);
    if (!grabbed) continue;
    EXPECT_NEAR(Pos().y, 3.4f - 0.3f, 0.01f);
    EXPECT_NEAR(player->transform()->eulerAngles().y, 0.0f, 0.5f);
    EXPECT_TRUE(player->anim->GetBool("grabLedge"));
    EXPECT_TRUE(player->doubleJumped);
    EXPECT_FALSE(player->canAttack);
  }
}

TEST_F(PlayerWater, HangingStillThenClimbingUpOrDropping) {
  struct Case {
    const char* button;
    bool endsOnTop;
  } cases[] = {{"Jump", true}, {"Attack", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    Engine::ResetForTests();
    SetUp();
    // The stick stays pushed towards the wall until the bear is up or down.
    Play(LedgeScene(0),
         Join({kRunAndJump, Presses(c.button, {3.0f}), R"({"t": 3.6, "axis": "Vertical", "value": 0})"}));
    ASSERT_TRUE(RunUntil([&] { return player->grabLedge; }, 2.5f));
    Vector3 hang = Pos();
    Run(0.5f);
    EXPECT_LT((Pos() - hang).magnitude(), 0.01f);  // hangs still, stick held or not
    EXPECT_TRUE(player->grabLedge);
    ASSERT_TRUE(RunUntil([&] { return !player->grabLedge; }, 2.5f));
    if (!c.endsOnTop) {
      EXPECT_NEAR(Pos().y, hang.y - 0.55f, 0.1f);
    }
    Run(1.5f);
    EXPECT_FALSE(player->grabLedge);
    EXPECT_TRUE(player->isGrounded);
    EXPECT_NEAR(Pos().y, c.endsOnTop ? 3.4f + 0.93f : 0.93f, 0.1f);
    if (c.endsOnTop) {
      EXPECT_GT(Pos().z, 1.0f);
    }
  }
}

TEST_F(PlayerWater, TheLedgeIsLetGoWhenTheWallGoes) {
  Play(LedgeScene(0), kRunAndJump);
  ASSERT_TRUE(RunUntil([&] { return player->grabLedge; }, 2.5f));
  scene().Find("Block")->SetActive(false);
  Run(0.1f);
  EXPECT_FALSE(player->grabLedge);
  Run(1.5f);
  EXPECT_NEAR(Pos().y, 0.93f, 0.1f);
}

// The water, wall or ledge a state belongs to can go from under the bear (the
// arcade's reset removes its water blocks), and a reset, a death or a revive
// puts the bear elsewhere: each ends the state, so the bear neither stays
// "underwater" on dry land losing hearts nor rises forever.
TEST_F(PlayerWater, AResetADeathOrTheWatersEndLeavesTheWaterTheWallAndTheLedge) {
  enum class Where { Swimming, Underwater, Climbing, Ledge };
  enum class How { Reset, DeathAndRevive, ItGoes };
  struct Case {
    const char* name;
    Where where;
    How how;
  } cases[] = {
      {"swimming, reset", Where::Swimming, How::Reset},
      {"underwater, reset", Where::Underwater, How::Reset},
      {"underwater, death and revive", Where::Underwater, How::DeathAndRevive},
      {"swimming, the water is removed", Where::Swimming, How::ItGoes},
      {"underwater, the water is removed", Where::Underwater, How::ItGoes},
      {"climbing, reset", Where::Climbing, How::Reset},
      {"climbing, the vines are removed", Where::Climbing, How::ItGoes},
      {"on a ledge, reset", Where::Ledge, How::Reset},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine::ResetForTests();
    SetUp();
    switch (c.where) {
      case Where::Swimming: Play(PoolScene("", "[0, -0.5, 10]"), ""); break;
      case Where::Underwater: Play(PoolScene("", "[0, -0.5, 10]"), Presses("Attack", {0.5f})); break;
      case Where::Climbing:
        Play(WallScene(0, "[0, 0.93, 1]"), R"({"t": 0.2, "axis": "Vertical", "value": 1}, {"t": 1.4, "axis": "Vertical", "value": 0})");
        break;
      case Where::Ledge: Play(LedgeScene(0), kRunAndJump); break;
    }
    auto there = [&] {
      switch (c.where) {
        case Where::Swimming: return In(State::Swimming);
        case Where::Underwater: return In(State::Underwater);
        case Where::Climbing: return In(State::Climbing);
        case Where::Ledge: return player->grabLedge;
      }
      return false;
    };
    ASSERT_TRUE(RunUntil(there, 2.5f));
    player->startPos = Vector3(0, 0.93f, -5);  // dry ground, away from it all
    switch (c.how) {
      case How::Reset: player->ResetPos(); break;
      case How::DeathAndRevive:
        player->Death();
        player->deathPos = Vector3(0, 0.93f, -5);
        player->Revive();
        break;
      case How::ItGoes:
        Destroy(scene().Find(c.where == Where::Climbing ? "Vines" : "Water"));
        break;
    }
    Run(0.2f);
    EXPECT_TRUE(In(State::Normal));
    EXPECT_FALSE(player->grabLedge);
    EXPECT_FALSE(player->anim->GetBool("swimming"));
    EXPECT_FALSE(player->anim->GetBool("climbing"));
    const int health = player->health;
    const float y = Pos().y;
    Run(20);
    EXPECT_EQ(player->health, health) << "no drowning on dry land";
    EXPECT_LT(Pos().y, y + 0.5f) << "no endless rise";
    EXPECT_TRUE(player->isGrounded);
  }
}

}  // namespace
}  // namespace bt
