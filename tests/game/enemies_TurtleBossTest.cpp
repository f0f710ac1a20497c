// The Turtle Golem's fight run headless in a small walled arena: the drop-in
// start, wall hits per charge and the stuns they lead to, hits only while
// stunned, the rocks, the bear's death and revival, and the key at the end.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "game/enemies/Projectiles.h"
#include "game/enemies/TurtleBoss.h"
#include "game/level/Collectible.h"
#include "game/player/PlayerController.h"
#include "tests/support/EngineFixture.h"

namespace bt {
namespace {

class TurtleBossTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    testing::CreateHeadlessSystems();
  }
  // A 60 x 60 arena walled on layer 0, the bear, the turtle facing south.
  void Load(const std::string& bearAt = "[0, 0.93, -26]", const std::string& turtleFields = "{}") {
    LoadJson(R"({"name": "t", "objects": [
      {"name": "Floor", "static": true, "position": [0, -0.5, 0], "scale": [62, 1, 62], "components": [{"type": "BoxCollider"}]},
      {"name": "Wall N", "static": true, "position": [0, 1.75, 31], "scale": [64, 3.5, 2], "components": [{"type": "BoxCollider"}]},
      {"name": "Wall S", "static": true, "position": [0, 1.75, -31], "scale": [64, 3.5, 2], "components": [{"type": "BoxCollider"}]},
      {"name": "Wall E", "static": true, "position": [31, 1.75, 0], "scale": [2, 3.5, 60], "components": [{"type": "BoxCollider"}]},
      {"name": "Wall W", "static": true, "position": [-31, 1.75, 0], "scale": [2, 3.5, 60], "components": [{"type": "BoxCollider"}]},
      {"name": "Arena Centre", "position": [0, 0, 0]},
      {"prefab": "boss_turtle_dead", "name": "Remains", "active": false},
      {"prefab": "bear", "name": "Bear", "position": )" + bearAt + R"(},
      {"prefab": "boss_turtle", "name": "Turtle Boss", "rotation": [0, 180, 0], "overrides": [
        {"path": ".", "type": "TurtleBoss", "fields": )" + Merge(turtleFields) + "}]}]}");
    turtle = scene().Find("Turtle Boss")->GetComponent<TurtleBoss>();
    bear = PlayerController::instance;
    ASSERT_NE(turtle, nullptr);
    ASSERT_NE(bear, nullptr);
  }
  static std::string Merge(const std::string& fields) {
    std::string base = R"("fallingRocksHolder": "Arena Centre", "deadBody": "Remains")";
    return fields == "{}" ? "{" + base + "}" : "{" + base + ", " + fields.substr(1);
  }
  // Starts the fight directly and lets the turtle get up (2 s).
  void Fight() {
    Step(2);
    turtle->StartBoss();
    Step(2 * 60 + 5);
    ASSERT_FALSE(turtle->stun);
  }
  // Feeds one solid contact with the north wall, as the physics would.
  void WallHit() {
    Collision c;
    c.gameObject = scene().Find("Wall N");
    c.transform = c.gameObject->transform();
    c.contacts.push_back({Vector3(0, 1.5f, 29), Vector3(0, 0, -1), 0});
    turtle->OnCollisionEnter(c);
  }
  // A bump of the floor under the shell: the contact faces up.
  void FloorBump() {
    Collision c;
    c.gameObject = scene().Find("Floor");
    c.transform = c.gameObject->transform();
    c.contacts.push_back({Vector3(0, 0, 0), Vector3(0.2f, 0.98f, 0), 0});
    turtle->OnCollisionEnter(c);
  }
  // The bear's paw striking the turtle's trigger contact.
  void Paw() {
    GameObject* paw = scene().Find("Bear/Player Attack");
    ASSERT_NE(paw, nullptr);
    turtle->OnTriggerEnter(paw->GetComponent<Collider>());
  }
  int Rocks() {
    int n = 0;
    for (Transform* c : scene().Find("Arena Centre")->transform()->children()) n += !c->gameObject()->IsDestroyed();
    return n;
  }
  TurtleBoss* turtle = nullptr;
  PlayerController* bear = nullptr;
};

TEST_F(TurtleBossTest, TheBearsArrivalDropsItOnTheShellAndTheFightStartsBehindTheTurtle) {
  Load("[0, 0.93, -16]");
  Step(2);
  EXPECT_FALSE(turtle->activated);
  bear->GetComponent<Rigidbody>()->SetPosition({0, 0.93f, -10});  // into the wake-up volume
  Step(3);
  // No cinematic manager or camera flight here: the start follows at once.
  EXPECT_TRUE(turtle->activated || turtle->isInCinmeratic);
  EXPECT_GT(bear->transform()->position().y, 30);  // dropped from 50 above the turtle
  EXPECT_FALSE(scene().Find("Turtle Boss/Enable Trigger")->activeSelf());
  Step(5);
  EXPECT_TRUE(turtle->activated);
  EXPECT_FALSE(turtle->isInCinmeratic);
  // 22 units backwards: the turtle faces south, so it moved north.
  EXPECT_NEAR(turtle->transform()->position().z, 22, 0.5f);
  EXPECT_TRUE(turtle->stun);  // getting up
  EXPECT_TRUE(turtle->invulnerable);
  Step(2 * 60);
  EXPECT_FALSE(turtle->stun);
}

TEST_F(TurtleBossTest, WallHitsPerChargeStunsAndSpeedsFollowTheHitsTaken) {
  Load();
  Fight();
  struct Stage { int health, wallHits, stunSeconds; float speed; } stages[] = {{3, 1, 10, 15}, {2, 3, 8, 20}, {1, 5, 6, 25}};
  for (const Stage& s : stages) {
    SCOPED_TRACE(s.health);
    ASSERT_EQ(turtle->health, s.health);
    EXPECT_FLOAT_EQ(turtle->speed, s.speed);
    EXPECT_EQ(turtle->StunThreshold(), s.wallHits);
    FloorBump();  // the ground it rolls on is no wall
    EXPECT_EQ(turtle->bounces, 0);
    for (int i = 1; i < s.wallHits; ++i) {
      WallHit();
      EXPECT_EQ(turtle->bounces, i);
      EXPECT_FALSE(turtle->stun);
    }
    WallHit();
    EXPECT_EQ(turtle->bounces, 0);
    EXPECT_TRUE(turtle->stun);
    EXPECT_FALSE(turtle->invulnerable);
    EXPECT_TRUE(turtle->body()->isKinematic);
    WallHit();  // a stunned turtle counts nothing
    EXPECT_EQ(turtle->bounces, 0);
    // The stun lasts its time when nothing hits it...
    float stunned = 0;
    while (!turtle->invulnerable && stunned < 20) {
      Step();
      stunned += 1 / 60.f;
    }
    EXPECT_NEAR(stunned, s.stunSeconds, 0.05f);
    Step(2 * 60 + 5);
    EXPECT_FALSE(turtle->stun);
    // ...and the next stun takes a hit of the paw.
    for (int i = 0; i < s.wallHits; ++i) WallHit();
    ASSERT_TRUE(turtle->stun);
    Paw();
    if (s.health > 1) {
      Step(2 * 60 + 5);
      EXPECT_FALSE(turtle->stun);
    }
  }
  EXPECT_EQ(turtle->health, 0);
}

TEST_F(TurtleBossTest, ThePawHurtsOnlyWhileStunnedAndThrowsTheBearToTheCentre) {
  Load("[10, 0.93, -20]");
  Fight();
  Paw();  // rolling
  EXPECT_EQ(turtle->health, 3);
  WallHit();
  ASSERT_TRUE(turtle->stun);
  Step(30);
  Paw();
  Paw();  // the same swing reaching a second part
  EXPECT_EQ(turtle->health, 2);
  EXPECT_TRUE(turtle->invulnerable);
  Vector3 to = (Vector3(0, 0, 0) - bear->transform()->position());
  to.y = 0;
  to = to.normalized();
  EXPECT_NEAR(bear->dashDirection.x, 20 * to.x, 0.05f);
  EXPECT_NEAR(bear->dashDirection.y, 20, 0.05f);
  EXPECT_NEAR(bear->dashDirection.z, 20 * to.z, 0.05f);
  // Getting up: invulnerable again at once.
  Step(30);
  Paw();
  EXPECT_EQ(turtle->health, 2);
}

TEST_F(TurtleBossTest, RocksFallAroundTheBearAtTheirRateAndVanish) {
  Load("[8, 0.93, -12]");
  Fight();
  const Vector3 p = bear->transform()->position();
  WallHit();
  std::vector<int> counts;
  for (int i = 0; i < 21; ++i) {
    Step(6);  // 0.1 s
    counts.push_back(Rocks());
  }
  // One every 0.1 s, 20 in all, each gone 1.35 s after it appeared: at 2.1 s
  // the seven of the first 0.7 s have gone.
  EXPECT_NEAR(counts[4], 5, 1);
  EXPECT_NEAR(counts[12], 13, 1);
  EXPECT_NEAR(counts[20], 13, 1);
  int seen = 0;
  for (GameObject* g : scene().allObjects()) {
    auto* rock = g->GetComponent<FallingRock>();
    if (!rock || g->IsDestroyed()) continue;
    ++seen;
    Vector3 r = g->transform()->position();
    EXPECT_GE(r.x, p.x - 15.5f);
    EXPECT_LE(r.x, p.x + 14.5f);
    EXPECT_GE(r.z, p.z - 15.5f);
    EXPECT_LE(r.z, p.z + 14.5f);
    EXPECT_LT(r.y, 20);
  }
  EXPECT_GT(seen, 0);
  Step(90);
  EXPECT_EQ(Rocks(), 0);
}

TEST_F(TurtleBossTest, AFallingRockHurtsTheBear) {
  Load("[8, 0.93, -12]");
  Step(5);
  GameObject* tmpl = scene().Find("Turtle Boss")->GetComponent<TurtleBoss>()->fallingRock.get();
  ASSERT_NE(tmpl, nullptr);
  Instantiate(tmpl, Vector3(8, 6, -12), Quaternion::identity());
  Step(40);
  EXPECT_EQ(bear->health, 2);
}

TEST_F(TurtleBossTest, TheBearsDeathPausesTheFightAndTheRevivalResumesFromTheCentre) {
  Load("[10, 0.93, -20]");
  Fight();
  WallHit();
  ASSERT_TRUE(turtle->stun);
  bear->health = 1;
  bear->DamagePlayer(nullptr);
  Step(2);
  EXPECT_TRUE(turtle->paused);
  Step(60 * 12);  // no stun runs out while paused
  EXPECT_TRUE(turtle->stun);
  EXPECT_FALSE(turtle->invulnerable);
  bear->Revive();
  EXPECT_FALSE(turtle->paused);
  EXPECT_NEAR(turtle->transform()->position().x, 0, 1e-3f);
  EXPECT_NEAR(turtle->transform()->position().z, 0, 1e-3f);
  EXPECT_TRUE(turtle->invulnerable);  // getting up
  Step(2 * 60 + 5);
  EXPECT_FALSE(turtle->stun);
}

// Between the third hit and the death shot (4 s) the bear may die and come
// back: the beaten turtle stays down and still goes.
TEST_F(TurtleBossTest, ABeatenTurtleIgnoresTheBearsDeathAndRevival) {
  Load("[10, 0.93, -20]");
  Fight();
  for (int hit = 0; hit < 3; ++hit) {
    for (int i = 0; i < turtle->StunThreshold(); ++i) WallHit();
    ASSERT_TRUE(turtle->stun);
    Paw();
    if (hit < 2) Step(2 * 60 + 5);
  }
  ASSERT_EQ(turtle->health, 0);
  const Vector3 down = turtle->transform()->position();
  Step(30);
  bear->health = 1;
  bear->DamagePlayer(nullptr);
  Step(2);
  EXPECT_FALSE(turtle->paused);
  bear->Revive();
  Step(60);
  EXPECT_FALSE(turtle->paused);
  EXPECT_LT((turtle->transform()->position() - down).magnitude(), 0.5f) << "it does not get up and charge";
  Step(60 * 3);
  EXPECT_EQ(scene().Find("Turtle Boss"), nullptr) << "its death shot still comes";
}

TEST_F(TurtleBossTest, ChargesAtTheBearUnlessAWallIsClose) {
  Load("[0, 0.93, -26]");
  Fight();
  // From the north, the south wall lies 50 away past the bear: charge at it.
  turtle->GetComponent<Rigidbody>()->SetPosition({0, 0, 20});
  Physics::SyncTransforms();
  turtle->SelectDirection();
  EXPECT_NEAR(turtle->direction.x, 0, 1e-3f);
  EXPECT_NEAR(turtle->direction.y, -1, 1e-3f);
  // Against the east wall with the bear beyond it: head for the centre.
  turtle->GetComponent<Rigidbody>()->SetPosition({20, 0, 10});
  bear->GetComponent<Rigidbody>()->SetPosition({29, 0.93f, 10});
  Physics::SyncTransforms();
  turtle->SelectDirection();
  Vector3 c = Vector3(-20, 0, -10).normalized();
  EXPECT_NEAR(turtle->direction.x, c.x, 1e-3f);
  EXPECT_NEAR(turtle->direction.y, c.z, 1e-3f);
}

TEST_F(TurtleBossTest, ChargingIntoARealWallStunsAtFullHealth) {
  Load("[0, 0.93, -26]");
  Fight();
  EXPECT_FALSE(turtle->stun);
  for (int i = 0; i < 6 * 60 && !turtle->stun; ++i) Step();
  EXPECT_TRUE(turtle->stun);
  EXPECT_EQ(turtle->bounces, 0);
}

TEST_F(TurtleBossTest, ThreeHitsLeaveTheKeyAboveTheCentreAndTheRemains) {
  Load("[10, 0.93, -20]");
  Fight();
  for (int hit = 0; hit < 3; ++hit) {
    for (int i = 0; i < turtle->StunThreshold(); ++i) WallHit();
    ASSERT_TRUE(turtle->stun);
    Paw();
    if (hit < 2) Step(2 * 60 + 5);
  }
  ASSERT_EQ(turtle->health, 0);
  Step(60 * 3);
  EXPECT_NE(scene().Find("Turtle Boss"), nullptr);  // dying for 4 s
  Step(60 + 5);
  EXPECT_EQ(scene().Find("Turtle Boss"), nullptr);
  EXPECT_TRUE(scene().Find("Remains")->activeSelf());
  int keys = 0;
  for (GameObject* g : scene().allObjects())
    if (g->CompareTag("Key") && !g->IsDestroyed()) {
      ++keys;
      EXPECT_NEAR(g->transform()->position().y, 1, 0.3f);  // bobbing about one above the centre
      EXPECT_NEAR(g->transform()->position().x, 0, 1e-3f);
      EXPECT_NEAR(g->transform()->position().z, 0, 1e-3f);
    }
  EXPECT_EQ(keys, 1);
}

}  // namespace
}  // namespace bt
