// The Turtle Golem in its real home: level 1's Boss Arena behind the coin
// door. The ring must be flat and closed (a charge that rolls out or a bump
// that lifts the shell breaks the fight), the way in must shut behind the
// bear and open again at the end, and the key must be the arena cage's.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/Scene.h"
#include "engine/physics/Physics.h"
#include "engine/world/Terrain.h"
#include "game/enemies/TurtleBoss.h"
#include "game/level/BearCage.h"
#include "game/level/Collectible.h"
#include "game/player/PlayerController.h"
#include "tests/support/EngineFixture.h"

namespace bt {
namespace {

constexpr float kHalf = 27;  // inner half-width of the ring

class TurtleInLevel1 : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    testing::CreateHeadlessSystems();
    std::string err;
    ASSERT_TRUE(SceneManager::LoadSceneNow("level_1", &err)) << err;
    GameObject* go = scene().Find("Turtle Boss");
    ASSERT_NE(go, nullptr);
    turtle = go->GetComponent<TurtleBoss>();
    bear = PlayerController::instance;
    ASSERT_NE(turtle, nullptr);
    ASSERT_NE(bear, nullptr);
    centre = scene().Find("Boss Arena/Arena Centre")->transform()->position();
  }
  void PutBear(const Vector3& at) {
    bear->GetComponent<Rigidbody>()->SetPosition(at);
    bear->GetComponent<Rigidbody>()->SetVelocity(Vector3::zero());
  }
  bool InsideRing(const Vector3& p) const { return std::fabs(p.x - centre.x) < kHalf && std::fabs(p.z - centre.z) < kHalf; }
  // Walks the bear through the way in to the sleeping turtle and lets the
  // introduction play out.
  void StartFight() {
    PutBear(centre + Vector3(-32, 1, 0));  // outside the way in: nothing happens
    Step(30);
    ASSERT_FALSE(turtle->activated || turtle->isInCinmeratic);
    PutBear(centre + Vector3(-24, 1, 0));  // inside the ring, within the turtle's wake-up volume
    Step(3);
    ASSERT_TRUE(turtle->isInCinmeratic || turtle->activated);
    for (int i = 0; i < 60 * 30 && !turtle->activated; ++i) Step();
    ASSERT_TRUE(turtle->activated);
  }
  TurtleBoss* turtle = nullptr;
  PlayerController* bear = nullptr;
  Vector3 centre;
};

TEST_F(TurtleInLevel1, TheArenaIsFlatClosedAndHoldsTheSleepingTurtle) {
  EXPECT_TRUE(InsideRing(turtle->transform()->position()));
  EXPECT_FALSE(turtle->activated);
  // The floor the shell rides over is level all the way to the walls.
  auto* terrain = scene().Find("Terrain")->GetComponent<Terrain>();
  ASSERT_NE(terrain, nullptr);
  for (float x = -kHalf; x <= kHalf; x += 4.5f)
    for (float z = -kHalf; z <= kHalf; z += 4.5f)
      ASSERT_NEAR(terrain->HeightAt(centre.x + x, centre.z + z), centre.y, 1e-3f) << x << ", " << z;
  // Rays from the centre outwards meet a wall of the ground layer in every
  // direction but the way in, which the gate closes during the fight.
  GameObject* gate = scene().Find("Boss Arena/Arena Gate");
  ASSERT_NE(gate, nullptr);
  EXPECT_FALSE(gate->activeSelf());
  for (int deg = 0; deg < 360; deg += 10) {
    float a = deg * kDeg2Rad;
    Vector3 dir(std::cos(a), 0, std::sin(a));
    RaycastHit hit;
    bool wall = Physics::Raycast(centre + Vector3(0, 2, 0), dir, &hit, 60, 1 << 0, QueryTriggerInteraction::Ignore);
    bool wayIn = deg == 180;
    if (wayIn) continue;
    ASSERT_TRUE(wall) << deg;
    EXPECT_LT(hit.distance, kHalf * 1.5f) << deg;
  }
  // The key it leaves opens a cage of this level.
  ASSERT_NE(turtle->keyPrefab.get(), nullptr);
  auto* key = turtle->keyPrefab->GetComponent<Collectible>();
  ASSERT_NE(key, nullptr);
  bool cage = false;
  for (Transform* c : scene().Find("Cages")->transform()->children())
    if (auto* bc = c->gameObject()->GetComponent<BearCage>(); bc && bc->key && bc->bearID == key->keyID) cage = true;
  EXPECT_TRUE(cage) << "no cage takes key " << (int)key->keyID;
}

TEST_F(TurtleInLevel1, TheBearsArrivalStartsTheFightAndShutsTheWayIn) {
  StartFight();
  EXPECT_TRUE(scene().Find("Boss Arena/Arena Gate")->activeSelf());
  // 22 back from its sleeping place, still well inside the ring.
  Vector3 p = turtle->transform()->position();
  EXPECT_TRUE(InsideRing(p));
  EXPECT_LT(std::fabs(p.x - centre.x), kHalf - 5);
}

// The real charges against the real walls: each stun comes from wall hits
// counted on the ring (1, then 3, then 5), and the end opens the way out.
TEST_F(TurtleInLevel1, ChargesEndOnTheRingsWallsAndTheDeathOpensTheWayOut) {
  StartFight();
  // The bear watches from the north wall's top, out of the turtle's way.
  const Vector3 perch = centre + Vector3(0, 5.2f, 28);
  GameObject* paw = scene().Find("Bear/Player Attack");
  ASSERT_NE(paw, nullptr);
  for (int hit = 0; hit < 3; ++hit) {
    SCOPED_TRACE(hit);
    int frames = 0;
    for (; frames < 60 * 60 && !(turtle->stun && !turtle->invulnerable); ++frames) {
      PutBear(perch);
      bear->isInvulnerable = true;
      Step();
      ASSERT_FALSE(turtle->paused);
      ASSERT_TRUE(InsideRing(turtle->transform()->position()));
    }
    ASSERT_TRUE(turtle->stun && !turtle->invulnerable) << "no stun after " << frames << " frames";
    // Stunned against a wall: close to one side of the ring.
    Vector3 p = turtle->transform()->position() - centre;
    EXPECT_GT(std::max(std::fabs(p.x), std::fabs(p.z)), kHalf - 8) << p.x << ", " << p.z;
    turtle->OnTriggerEnter(paw->GetComponent<Collider>());
    EXPECT_EQ(turtle->health, 2 - hit);
    Step(2);
  }
  Step(60 * 5);
  EXPECT_EQ(scene().Find("Turtle Boss"), nullptr);
  EXPECT_FALSE(scene().Find("Boss Arena/Arena Gate")->activeSelf());
  EXPECT_TRUE(scene().Find("Boss Arena/Turtle Remains")->activeSelf());
  int keys = 0;
  for (GameObject* g : scene().allObjects())
    if (g->CompareTag("Key") && !g->IsDestroyed() && g->GetComponent<Collectible>()->keyID == 6) {
      ++keys;
      EXPECT_NEAR(g->transform()->position().x, centre.x, 0.01f);
      EXPECT_NEAR(g->transform()->position().z, centre.z, 0.01f);
    }
  EXPECT_EQ(keys, 1);
}

}  // namespace
}  // namespace bt
