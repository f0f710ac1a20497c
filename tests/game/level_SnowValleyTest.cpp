// Snow Valley's own pieces: the snow lift, started and stopped by its lever,
// carries the bear from the valley floor up to the plateau; the race's lap
// coins land on open snow.
#include <gtest/gtest.h>

#include <string>

#include "engine/anim/Animator.h"
#include "engine/core/Math.h"
#include "engine/core/Scene.h"
#include "engine/physics/Physics.h"
#include "game/level/Lever.h"
#include "game/level/RaceController.h"
#include "engine/world/Terrain.h"
#include "tests/support/EngineFixture.h"

namespace bt {
namespace {

class SnowValley : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    testing::CreateHeadlessSystems();
    std::string err;
    ASSERT_TRUE(SceneManager::LoadSceneNow("level_2", &err)) << err;
    Step(2);
    bear = scene().Find("Bear")->GetComponent<Rigidbody>();
    gondola = scene().Find("level_2_lift/Gondola")->transform();
    lever = scene().Find("Village/Lift Lever");
  }
  void Seconds(float s) { Step((int)(s * 60 + 0.5f)); }
  // The bear walks into the lever and away again.
  void ThrowLever() {
    const Vector3 away = lever->transform()->position() + Vector3(0, 1, -5);
    bear->SetPosition(lever->transform()->position() + Vector3(0, 1, 0));
    Step(3);
    bear->SetPosition(away);
    Step(3);
  }
  Rigidbody* bear = nullptr;
  Transform* gondola = nullptr;
  GameObject* lever = nullptr;
};

TEST_F(SnowValley, TheLiftsLeverStartsAndStopsTheGondola) {
  ASSERT_NE(lever, nullptr);
  ASSERT_NE(lever->GetComponent<Lever>(), nullptr);
  const Vector3 foot = gondola->position();
  Seconds(6);
  EXPECT_LT((gondola->position() - foot).magnitude(), 0.01f) << "the lift waits for its lever";
  ThrowLever();
  EXPECT_TRUE(lever->GetComponent<Lever>()->isActive);
  Seconds(3.9f);
  EXPECT_LT((gondola->position() - foot).magnitude(), 0.01f) << "started, it waits 4 s at the foot, standing still";
  Seconds(7);  // and rides up for 12 s
  const Vector3 riding = gondola->position();
  EXPECT_GT(riding.y, foot.y + 5) << "on its way up";

  ThrowLever();
  EXPECT_FALSE(lever->GetComponent<Lever>()->isActive);
  const Vector3 held = gondola->position();
  Seconds(3);
  EXPECT_LT((gondola->position() - held).magnitude(), 0.01f) << "stopped where it was";

  ThrowLever();
  Seconds(7);  // the rest of the ride: it waits 4 s at the top
  EXPECT_GT(gondola->position().y, 24) << "running again, up at the plateau";
}

TEST_F(SnowValley, ABearOnTheGondolaRidesUpToThePlateau) {
  ThrowLever();
  bear->SetPosition(gondola->position() + Vector3(0, 1, 0));
  Seconds(17);  // 4 s waiting, 12 s up (and the few frames of the lever)
  const Vector3 b = bear->position();
  const Vector3 g = gondola->position();
  EXPECT_GT(g.y, 24);
  EXPECT_NEAR(b.x, g.x, 1.8f);
  EXPECT_NEAR(b.z, g.z, 1.8f);
  EXPECT_GT(b.y, g.y) << "the bear stayed on the deck all the way up";
}

// The lap's coins drop in pairs north of the race object, inside the loop:
// they do drop (the level's many coins do not count against a lap's), on
// open snow, none in the ground or out of reach.
TEST_F(SnowValley, AFastLapsCoinsLandOnOpenSnowInsideTheTrack) {
  auto* race = scene().Find("Race")->GetComponent<RaceController>();
  ASSERT_NE(race, nullptr);
  ASSERT_NE(race->vehicle.get(), nullptr) << "the quad bike is found by name";
  ASSERT_NE(race->coinsHolder.get(), nullptr);
  Transform* coins = race->coinsHolder.get();
  const int before = coins->childCount();
  const int checkpoints = race->waypoints->childCount();
  ASSERT_GE(checkpoints, 4);
  // Round once from the start line and over it again, fast.
  for (int i = 0; i < checkpoints; ++i) race->WaypointTriggered();
  race->time = 15;
  race->WaypointTriggered();
  Step(1);
  const int dropped = coins->childCount() - before;
  EXPECT_EQ(dropped, 30);
  auto* terrain = scene().Find("Terrain")->GetComponent<Terrain>();
  const int solid = ~((1 << LayerMask::NameToLayer("Player")) | (1 << LayerMask::NameToLayer("Water")));
  for (int i = before; i < coins->childCount(); ++i) {
    const Vector3 p = coins->GetChild(i)->position();
    EXPECT_GT(p.y, terrain->HeightAt(p.x, p.z) + 0.5f) << "coin " << i << " at " << p.x << ", " << p.z;
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(p, Vector3::down(), hit, 10, solid, QueryTriggerInteraction::Ignore));
    EXPECT_LE(hit.distance, 3.2f) << "within a jump of the snow";
  }
}

}  // namespace
}  // namespace bt
