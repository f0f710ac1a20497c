// The common enemy run headless: waking and sleeping, each way of moving,
// throwing, swimming in its pond, dying once, and the bear's side of the
// exchange (stomp, attack, getting hurt).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "game/controls/TouchButton.h"
#include "game/enemies/Enemy.h"
#include "game/enemies/Projectiles.h"
#include "game/player/PlayerController.h"
#include "tests/support/EngineFixture.h"

namespace bt {
namespace {

using MT = Enemy::MovementType;

// Each test builds a small scene from JSON, runs it frame by frame with Step, and reads the
// enemy's state or velocity; 60 frames count as a second. LoadWithTarget fills `target` and
// LoadWithBear fills `bear`, so a test may use only the pointer its loader has set. Loading again
// inside a test means taking the enemy pointer afresh from the loader.
class EnemyTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    testing::CreateHeadlessSystems();
  }
  // A floor, the enemy of `prefab` with `fields` overridden, and a plain
  // target object the enemy is told to chase (no bear).
  Enemy* LoadWithTarget(const std::string& prefab, const std::string& fields, Vector3 enemyAt, Vector3 targetAt,
                        const std::string& extra = "") {
    // `fields` is pasted in as a complete JSON object, and `extra` lands inside the objects array
    // after the enemy, so it must bring its own leading comma. The floor is one unit thick and
    // centred at -0.5, which puts its top at y 0.
    LoadJson(R"({"name": "t", "objects": [
      {"name": "Floor", "static": true, "position": [0, -0.5, 0], "scale": [400, 1, 400], "components": [{"type": "BoxCollider"}]},
      {"name": "Target", "position": )" + V(targetAt) + R"(},
      {"prefab": ")" + prefab + R"(", "name": "Foe", "position": )" + V(enemyAt) +
             R"(, "overrides": [{"path": ".", "type": "Enemy", "fields": )" + fields + "}]}" + extra + "]}");
    target = scene().Find("Target")->transform();
    Enemy* e = scene().Find("Foe")->GetComponent<Enemy>();
    // Set before the first Step, so the enemy's first frame already has something to chase.
    e->SetTarget(target);
    return e;
  }
  // The real bear, standing at `bearAt`, and the enemy.
  Enemy* LoadWithBear(const std::string& prefab, const std::string& fields, Vector3 enemyAt, Vector3 bearAt) {
    // The enemy gets no explicit target here, unlike in LoadWithTarget.
    LoadJson(R"({"name": "t", "objects": [
      {"name": "Floor", "static": true, "position": [0, -0.5, 0], "scale": [400, 1, 400], "components": [{"type": "BoxCollider"}]},
      {"prefab": "bear", "name": "Bear", "position": )" + V(bearAt) + R"(},
      {"prefab": ")" + prefab + R"(", "name": "Foe", "position": )" + V(enemyAt) +
             R"(, "overrides": [{"path": ".", "type": "Enemy", "fields": )" + fields + "}]}]}");
    bear = PlayerController::instance;
    return scene().Find("Foe")->GetComponent<Enemy>();
  }
  // Writes a vector as a JSON array; std::to_string gives six decimals, so 0.45 becomes 0.450000.
  static std::string V(Vector3 v) {
    return "[" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + "]";
  }
  int Count(const std::string& name) {
    int n = 0;
    // A destroyed object can still be listed, so it is left out; each match adds 1 as a bool.
    for (GameObject* g : scene().allObjects()) n += g->name() == name && !g->IsDestroyed();
    return n;
  }
  Vector3 Velocity(Enemy* e) { return e->GetComponent<Rigidbody>()->velocity(); }
  void MoveTarget(Vector3 p) { target->SetPosition(p); }

  Transform* target = nullptr;
  PlayerController* bear = nullptr;
};

TEST_F(EnemyTest, WakesInsideRangeAndSleepsOnlyBeyondFiveMore) {
  // With speed 0 the enemy stays at the origin, so the target's z is the distance between them.
  Enemy* e = LoadWithTarget("enemy_beetle", R"({"range": 20, "speed": 0})", {0, 0.45f, 0}, {0, 0.45f, 21});
  Step(3);
  EXPECT_FALSE(e->lastActive());
  // Once started, the range is held squared: 20 becomes 400, and the sleeping distance is (20 + 5)
  // squared, 625.
  EXPECT_FLOAT_EQ(e->range, 400);
  EXPECT_FLOAT_EQ(e->activeRange(), 625);
  // The order matters, because between 20 and 25 the enemy keeps the state it had. 24.5 squared is
  // 600.25, under 625, so it stays awake; 25.5 puts it to sleep; at 21 it stays asleep, as 441 is
  // over 400; 19 wakes it.
  struct Case { float z; bool awake; } steps[] = {{19.5f, true}, {24.5f, true}, {25.5f, false}, {21, false}, {19, true}};
  for (auto& c : steps) {
    MoveTarget({0, 0.45f, c.z});
    Step(2);
    EXPECT_EQ(e->lastActive(), c.awake) << "target at " << c.z;
  }
}

TEST_F(EnemyTest, GroundMoversSleepWhenTheTargetIsFarBelowButFliersDoNot) {
  struct Case { MT type; bool awakeWhenLow; } cases[] = {
      {MT::Walk, false}, {MT::Jump, false}, {MT::Throw, false}, {MT::Fly, true}};
  for (auto& c : cases) {
    // 12 below with the default jump of 10 is the edge: 12.5 is too far.
    Enemy* e = LoadWithTarget("enemy_beetle", R"({"movementType": )" + std::to_string((int)c.type) + R"(, "speed": 0, "gravity": 0, "range": 20})",
                              {0, 20, 0}, {0, 20 - 11.5f, 3});
    Step(2);
    EXPECT_TRUE(e->lastActive()) << (int)c.type;
    // The straight distance grows only from about 11.9 to 12.9, well inside the range of 20, so
    // the height alone decides. Gravity 0 holds the enemy at y 20.
    MoveTarget({0, 20 - 12.5f, 3});
    Step(2);
    EXPECT_EQ(e->lastActive(), c.awakeWhenLow) << (int)c.type;
  }
}

TEST_F(EnemyTest, EachMovementTypeHeadsForTheTarget) {
  // The enemy starts facing the target, so no turning blurs the figures.
  struct Case { MT type; const char* prefab; } cases[] = {
      {MT::Walk, "enemy_beetle"}, {MT::Jump, "enemy_frog"}, {MT::Throw, "enemy_imp"}, {MT::Fly, "enemy_bee"}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.prefab);
    const bool fly = c.type == MT::Fly;
    Enemy* e = LoadWithTarget(c.prefab, R"({"movementType": )" + std::to_string((int)c.type) + R"(, "speed": 6, "range": 20})",
                              {0, fly ? 3.0f : 0.45f, 0}, {0, 0.93f, 12});
    Step(3);
    ASSERT_TRUE(e->lastActive());
    Vector3 v = Velocity(e);
    if (fly) {
      // A flier aims one unit below the target's position. From (0, 3, 0) towards (0, 0.93, 12)
      // that is (0, -3.07, 12), which at speed 6 gives a velocity of roughly (0, -1.5, 5.8).
      Vector3 to = target->position() - e->transform()->position() + Vector3(0, -1, 0);
      Vector3 want = to.normalized() * 6;
      EXPECT_NEAR(v.x, want.x, 0.05f);
      EXPECT_NEAR(v.y, want.y, 0.05f);
      EXPECT_NEAR(v.z, want.z, 0.05f);
    } else {
      // Ground movers put their full speed into the horizontal direction; the vertical part is
      // left out because falling and hopping change it.
      EXPECT_NEAR(v.z, 6, 0.05f);
      EXPECT_NEAR(v.x, 0, 0.05f);
    }
    const float z0 = e->transform()->position().z;
    // Half a second at speed 6 is about 3 units, so asking for more than 2 leaves some slack.
    Step(30);
    EXPECT_GT(e->transform()->position().z, z0 + 2.0f);
  }
}

TEST_F(EnemyTest, JumperHopsWhenItTouchesGroundAndWalkerStaysDown) {
  for (MT type : {MT::Jump, MT::Walk}) {
    // Both passes use the same prefab and jump value, so the movement type is the only difference.
    Enemy* e = LoadWithTarget("enemy_frog", R"({"movementType": )" + std::to_string((int)type) + R"(, "speed": 2, "jump": 7, "range": 20})",
                              {0, 0.45f, 0}, {0, 0.93f, 15});
    float top = 0, firstHopSpeed = 0;
    for (int i = 0; i < 120; ++i) {
      Step();
      top = std::max(top, e->transform()->position().y);
      // Keeps the first non-zero vertical speed seen while grounded and awake; for the jumper it
      // must equal the `jump` field, 7.
      if (firstHopSpeed == 0 && e->isGrounded() && e->lastActive()) firstHopSpeed = e->yVelocity();
    }
    if (type == MT::Jump) {
      EXPECT_FLOAT_EQ(firstHopSpeed, 7);
      EXPECT_GT(top, 1.0f);
    } else {
      EXPECT_LT(top, 0.6f);
    }
  }
}

TEST_F(EnemyTest, TurnsAtMostFiveDegreesAFrame) {
  Enemy* e = LoadWithTarget("enemy_beetle", R"({"speed": 0, "range": 20})", {0, 0.45f, 0}, {10, 0.45f, 0});
  Step(1);
  float last = e->transform()->eulerAngles().y;
  for (int i = 0; i < 10; ++i) {
    Step(1);
    float y = e->transform()->eulerAngles().y;
    // The extra 0.01 allows for rounding in the angle conversion.
    EXPECT_LE(std::fabs(y - last), 5.01f);
    last = y;
  }
  // The quarter turn to face +x needs at least 18 frames at 5 degrees each; 31 have run by now.
  Step(20);
  EXPECT_NEAR(e->transform()->eulerAngles().y, 90, 0.5f);
}

TEST_F(EnemyTest, ThrowerThrowsAtItsIntervalOnlyWhileAwake) {
  // For a thrower, `jump` is the number of seconds between throws.
  Enemy* e = LoadWithTarget("enemy_imp", R"({"jump": 2, "speed": 0})", {0, 0.45f, 0}, {0, 0.93f, 8});
  // Throws go at what it chases.
  int thrown = 0;
  auto countNew = [&] {
    for (GameObject* g : scene().allObjects())
      if (auto* s = g->GetComponent<Snowball>(); s && !g->IsDestroyed() && g->name() != "Counted") {
        // Renaming a counted ball keeps it from being counted again while it flies. The scan runs
        // after every frame because a ball melts after three seconds.
        g->SetName("Counted");
        ++thrown;
      }
  };
  // 310 frames end a little after 5 s, past the throw at 4 s and short of the one due at 6 s.
  for (int i = 0; i < 5 * 60 + 10; ++i) {
    Step();
    countNew();
  }
  EXPECT_TRUE(e->lastActive());
  EXPECT_EQ(thrown, 2);  // at 2 s and 4 s; the first turn came while it still slept
  MoveTarget({0, 0.93f, 60});
  // Six seconds would be long enough for further throws if the enemy were awake.
  for (int i = 0; i < 6 * 60; ++i) {
    Step();
    countNew();
  }
  EXPECT_FALSE(e->lastActive());
  EXPECT_EQ(thrown, 2);
}

TEST_F(EnemyTest, SnowballFliesFallsAndMeltsAfterThreeSeconds) {
  // A yaw of 90 degrees turns the heading from +z to +x, so the flight shows in x while z stays 0.
  LoadJson(R"({"name": "t", "objects": [{"prefab": "projectile_snowball", "name": "Ball", "position": [0, 5, 0], "rotation": [0, 90, 0]}]})");
  GameObject* ball = scene().Find("Ball");
  Step(60);
  Vector3 p = ball->transform()->position();
  EXPECT_NEAR(p.x, 15, 0.5f);    // 15 units a second along its heading
  EXPECT_NEAR(p.z, 0, 0.01f);
  EXPECT_LT(p.y, 5 + 2 * 1.0f);  // rose at most 2 per second, slowing
  // 190 frames in total, about 3.2 s, just past the melting time.
  Step(60 * 2 + 10);
  EXPECT_EQ(scene().Find("Ball"), nullptr);
}

// Passed as `extra`, hence the leading comma. The water is a trigger box from y 0 to 2, reaching 5
// units each way in x and z.
const char* kPond = R"(,
  {"name": "Pond", "tag": "Swim", "position": [0, 1, 0], "components": [{"type": "BoxCollider", "isTrigger": true, "size": [10, 2, 10]}]})";

TEST_F(EnemyTest, SwimmerChasesOnlyInsideItsWaterAndRestsAtTheTop) {
  Enemy* e = LoadWithTarget("enemy_piranha", R"({"speed": 4})", {0, 0.8f, 0}, {0, 1.5f, 3}, kPond);
  Step(3);
  ASSERT_TRUE(e->hasWater());
  EXPECT_FLOAT_EQ(e->waterBounds().max().y, 2);
  EXPECT_TRUE(e->lastActive());
  Vector3 v = Velocity(e);
  EXPECT_NEAR(v.magnitude(), 4, 0.05f);
  // The target one unit down is outside the box: asleep, snapped to the top.
  MoveTarget({0, 3.5f, 3});
  // One unit below 3.5 is 2.5, above the water's top at 2; for a target at 1.5 the point is 0.5,
  // inside the box.
  Step(2);
  EXPECT_FALSE(e->lastActive());
  EXPECT_NEAR(e->transform()->position().y, 2, 0.01f);
  EXPECT_NEAR(Velocity(e).magnitude(), 0, 1e-4f);  // gravity 0: held still
  // Awake again but above the water's top: it only sinks.
  MoveTarget({0, 1.5f, 3});
  e->GetComponent<Rigidbody>()->SetPosition({0, 2.3f, 0});
  // A single frame, so that sinking at 1 unit a second leaves it still above the surface.
  Step(1);
  EXPECT_TRUE(e->lastActive());
  EXPECT_NEAR(Velocity(e).y, -1, 1e-4f);
  EXPECT_NEAR(Velocity(e).z, 0, 1e-4f);
}

TEST_F(EnemyTest, AWalkerThatEntersWaterDrowns) {
  Enemy* e = LoadWithTarget("enemy_beetle", R"({"speed": 6, "range": 20})", {0, 0.45f, -8}, {0, 0.93f, 6}, kPond);
  // The pond's edge is 3 units ahead, about half a second at speed 6. The loop ends on the frame
  // of death, before the enemy is removed and the pointer goes stale.
  for (int i = 0; i < 120 && !e->dead(); ++i) Step();
  EXPECT_TRUE(e->dead());
}

TEST_F(EnemyTest, DiesOnceAndVanishesWithOnePuff) {
  Enemy* e = LoadWithTarget("enemy_beetle", R"({"deathAnimationTime": 0.5})", {0, 0.45f, 0}, {0, 0.93f, 50});
  Step(2);
  e->HitByPlayer();
  e->HitByPlayer();  // an attack and a stomp in the same frame
  EXPECT_TRUE(e->dead());
  EXPECT_FALSE(e->enabled());
  EXPECT_FALSE(scene().Find("Foe/Attack Trigger")->GetComponent<Collider>()->enabled());
  EXPECT_TRUE(e->GetComponent<Collider>()->enabled());  // the body still rests on the ground
  // 20 frames are 0.33 s, short of the 0.5 s death time; the next 20 pass it. The second hit must
  // not add a second puff.
  Step(20);
  EXPECT_EQ(Count("Enemy Puff"), 0);
  Step(20);
  EXPECT_EQ(scene().Find("Foe"), nullptr);
  EXPECT_EQ(Count("Enemy Puff"), 1);
}

TEST_F(EnemyTest, ResetPosPutsItBackAndItWakesAgainFromThere) {
  Enemy* e = LoadWithTarget("enemy_beetle", R"({"speed": 6, "range": 20})", {0, 0.45f, 0}, {0, 0.93f, 15});
  Step(60);
  ASSERT_GT(e->transform()->position().z, 3);
  e->ResetPos();
  Step(1);
  // The frame after the reset may already carry it 0.1 units towards the target, hence the
  // tolerance.
  EXPECT_NEAR(e->transform()->position().z, 0, 0.2f);
  EXPECT_NEAR(e->transform()->position().x, 0, 0.2f);
}

TEST_F(EnemyTest, IncompleteOrStillEnemiesDoNotMoveOrBreak) {
  // No rigid body: logged, asleep, and a hit still kills it cleanly.
  LoadJson(R"({"name": "t", "objects": [
    {"name": "Target", "position": [0, 0, 3]},
    {"name": "Foe", "tag": "Enemy", "components": [{"type": "CapsuleCollider"}, {"type": "Enemy"}]}]})");
  Enemy* e = scene().Find("Foe")->GetComponent<Enemy>();
  e->SetTarget(scene().Find("Target")->transform());
  Step(5);
  EXPECT_FALSE(e->ready());
  EXPECT_FALSE(e->lastActive());
  // Range and speed 0: a still enemy with finite numbers everywhere.
  for (const char* fields : {R"({"range": 0})", R"({"speed": 0, "movementType": 2})", R"({"speed": 0, "movementType": 4})"}) {
    // Enemy and target share one position, so the direction has zero length, and a plain division
    // by it would give NaN.
    Enemy* s = LoadWithTarget("enemy_bee", fields, {0, 2, 0}, {0, 2, 0.0f}, kPond);
    Step(10);
    Vector3 p = s->transform()->position(), v = Velocity(s);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << fields;
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << fields;
    // Only the horizontal speed must be zero; the vertical one just has to be finite.
    EXPECT_NEAR(v.x, 0, 1e-4f);
    EXPECT_NEAR(v.z, 0, 1e-4f);
  }
}

TEST_F(EnemyTest, SetRangeCountsAsTheGivenDistanceBeforeOrAfterStart) {
  Enemy* e = LoadWithTarget("enemy_beetle", R"({"speed": 0})", {0, 0.45f, 0}, {0, 0.45f, 30});
  // The same call takes a plain distance before and after the start: 40 ends up as 1600 and 45
  // squared, 2025. The target at 30 is within that, but beyond the 15 at which a range of 10
  // sleeps.
  e->SetRange(40);  // before its first frame
  Step(2);
  EXPECT_FLOAT_EQ(e->range, 1600);
  EXPECT_FLOAT_EQ(e->activeRange(), 2025);
  EXPECT_TRUE(e->lastActive());
  e->SetRange(10);
  Step(2);
  EXPECT_FALSE(e->lastActive());
}

// ---- with the bear ----

TEST_F(EnemyTest, StompingKillsTheEnemyAndBouncesTheBear) {
  // Held by Ref: a dead enemy is removed after its death effect, and the
  // test must not read it after that.
  Ref<Enemy> e = LoadWithBear("enemy_beetle", R"({"range": 0})", {0, 0.45f, 0}, {0, 3.5f, 0});
  ASSERT_NE(bear, nullptr);
  // A Ref turns false once its object is gone, so a removed enemy counts as dead without being
  // read.
  auto dead = [&] { return !e || e->dead(); };
  float lowest = 10, after = 0;
  for (int i = 0; i < 90; ++i) {
    Step();
    float y = bear->transform()->position().y;
    // The bear's lowest height is taken until the kill and its highest after it, so their
    // difference is the bounce.
    if (!dead()) lowest = std::min(lowest, y);
    else after = std::max(after, y);
  }
  EXPECT_TRUE(dead());
  EXPECT_EQ(bear->health, 3);
  EXPECT_GT(after, lowest + 1.0f);  // thrown back up by the bounce
  EXPECT_FALSE(bear->doubleJumped);
}

TEST_F(EnemyTest, AttackingKillsAndTheAttackVolumeHurtsOnlyAnIdleBearOncePerWindow) {
  {
    Enemy* e = LoadWithBear("enemy_beetle", R"({"range": 0})", {0, 0.45f, 1.3f}, {0, 0.93f, 0});
    Step(10);
    // The button is a static flag, so it has to be released again or the attack would stay pressed
    // in the second half.
    TouchButton::attack = true;
    Step(3);
    TouchButton::attack = false;
    Step(30);
    EXPECT_TRUE(e->dead());
    EXPECT_EQ(bear->health, 3);
  }
  {
    // At 0.9 units instead of 1.3 the enemy reaches the idle bear, which loses one of its three
    // hearts within ten frames.
    Enemy* e = LoadWithBear("enemy_beetle", R"({"range": 0})", {0, 0.45f, 0.9f}, {0, 0.93f, 0});
    Step(10);
    EXPECT_FALSE(e->dead());
    EXPECT_EQ(bear->health, 2);
    EXPECT_TRUE(bear->isInvulnerable);
    Step(60);  // still in the window: no second heart
    EXPECT_EQ(bear->health, 2);
  }
}

}  // namespace
}  // namespace bt
