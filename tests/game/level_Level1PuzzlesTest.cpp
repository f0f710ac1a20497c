// Turtle Village's puzzles played with the real bear: the island lever raises
// the lake stair (with its camera shot), the three levers on Heron Rock make
// the pillar stair to the nest, the paw breaks a crate for its coins, and a
// villager looks at the bear that walks up to it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "game/core/GameManager.h"
#include "game/level/Lever.h"
#include "game/meta/CinematicManager.h"
#include "tests/support/EngineFixture.h"

namespace bt {
namespace {

class Level1Puzzles : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    testing::CreateHeadlessSystems();
    std::string err;
    ASSERT_TRUE(SceneManager::LoadSceneNow("level_1", &err)) << err;
    bear = scene().Find("Bear");
    ASSERT_NE(bear, nullptr);
    // Off the start (and its opening story) at once.
    PutBear({0, 3, -30});
    Step(2);
  }
  void PutBear(Vector3 p) { bear->GetComponent<Rigidbody>()->SetPosition(p); }
  Vector3 BearPos() const { return bear->transform()->position(); }
  void Seconds(float s) { Step((int)std::lround(s * 60)); }
  // Walks the bear into an object's trigger, then back off it.
  void Visit(const std::string& path, Vector3 offset = {0, 1, 0}) {
    GameObject* go = scene().Find(path);
    ASSERT_NE(go, nullptr) << path;
    PutBear(go->transform()->position() + offset);
    Step(3);
    PutBear(go->transform()->position() + offset + Vector3(0, 0, -3));
    Step(3);
  }
  GameObject* bear = nullptr;
};

TEST_F(Level1Puzzles, TheIslandLeverRaisesTheLakeStairOnCameraAndAgainSinksIt) {
  Visit("Lake Stair/Lake Lever");
  ASSERT_TRUE(scene().Find("Lake Stair/Lake Lever")->GetComponent<Lever>()->isActive) << "the bear's touch threw it";
  EXPECT_TRUE(CinematicManager::Running());
  EXPECT_NEAR((Camera::main()->transform()->position() - Vector3(-11, 16, 18)).magnitude(), 0, 0.01f);
  Transform* top = scene().Find("Lake Stair/Stone Blocks/Block 5")->transform();
  const float under = top->position().y;
  EXPECT_LT(under, 0) << "under the water before";
  Seconds(2.5f);
  EXPECT_FALSE(CinematicManager::Running()) << "the shot lasts two seconds";
  EXPECT_NEAR(top->position().y, 7.8f, 0.05f);
  // Each block a hop above the last, from the island (3.8) to the rock (8.6).
  float last = 3.8f;
  for (int i = 1; i <= 5; ++i) {
    const float y = scene().Find("Lake Stair/Stone Blocks/Block " + std::to_string(i))->transform()->position().y;
    EXPECT_GT(y, last);
    EXPECT_LT(y - last, 1.5f) << "block " << i;
    last = y;
  }
  EXPECT_LT(8.6f - last, 1.5f);
  // The bear can stand on the top block.
  PutBear(top->position() + Vector3(0, 1.2f, 0));
  Seconds(1);
  EXPECT_NEAR(BearPos().y, top->position().y + 0.9f, 0.4f);
  Visit("Lake Stair/Lake Lever");
  Seconds(2.5f);
  EXPECT_NEAR(top->position().y, under, 0.05f) << "the second pull sinks the stair";
}

TEST_F(Level1Puzzles, AllThreeRockLeversMakeTheGoldStairToTheNest) {
  const float rock = 8.6f;
  auto top = [&](int i) {
    Transform* p = scene().Find("Heron Rock/Pillar Puzzle/Puzzle Plane/Pillar " + std::to_string(i) + "/Cap")->transform();
    return p->position().y;
  };
  const float nest = scene().Find("Heron Rock/Nest")->transform()->position().y;
  // As the level starts the gold row is broken: the nest is out of reach.
  EXPECT_GT(nest - std::max({top(0), top(1), top(2)}), 4.5f);
  EXPECT_LT(top(0), rock) << "the first gold pillar is sunk";
  for (int lever = 1; lever <= 3; ++lever) Visit("Heron Rock/Pillar Puzzle/Pillar Lever " + std::to_string(lever));
  Seconds(1);
  // Rock, then each gold pillar, then the nest: every step within a double jump.
  float from = rock;
  for (int i = 0; i < 3; ++i) {
    EXPECT_GT(top(i), from) << "pillar " << i;
    EXPECT_LT(top(i) - from, 3.1f) << "pillar " << i;
    from = top(i);
  }
  EXPECT_LT(nest - from, 3.1f);
  // Throwing lever 2 back breaks the stair again.
  Visit("Heron Rock/Pillar Puzzle/Pillar Lever 2");
  Seconds(1);
  EXPECT_LT(top(0), rock);
}

TEST_F(Level1Puzzles, ThePawBreaksACrateAndItsCoinsAreThere) {
  GameObject* crate = scene().Find("Breakables/Crate Road 1");
  ASSERT_NE(crate, nullptr);
  const Vector3 at = crate->transform()->position();
  auto coinsNear = [&] {
    int n = 0;
    for (GameObject* go : scene().allObjects())
      if (!go->IsDestroyed() && go->CompareTag("Coin") && go->activeInHierarchy() &&
          (go->transform()->position() - at).magnitude() < 2)
        ++n;
    return n;
  };
  const int before = coinsNear();
  // Stand beside it, facing it, and swing.
  PutBear(at + Vector3(1.3f, 1, 0));
  bear->transform()->SetRotation(Quaternion::Euler(0, -90, 0));
  bear->GetComponent<Rigidbody>()->SetRotation(Quaternion::Euler(0, -90, 0));
  Step(10);
  Replay(R"({"t": 0.1, "button": "Attack", "down": true}, {"t": 0.2, "button": "Attack", "down": false})");
  int frames = 0;
  while (scene().Find("Breakables/Crate Road 1") && frames++ < 60) Step(1);
  ASSERT_EQ(scene().Find("Breakables/Crate Road 1"), nullptr) << "one paw hit breaks a crate";
  EXPECT_EQ(coinsNear() - before, 3) << "three coins where it stood";
}

TEST_F(Level1Puzzles, AVillagerLooksAtTheBearInFrontOfIt) {
  GameObject* villager = scene().Find("Turtle Folk/Villager Well");
  ASSERT_NE(villager, nullptr);
  Transform* head = villager->transform()->Find("Body/Head");
  ASSERT_NE(head, nullptr);
  Seconds(0.2f);
  const Quaternion rest = head->rotation();
  // Three units ahead and a little to its right.
  const Vector3 ahead = villager->transform()->position() + villager->transform()->rotation() * Vector3(1.2f, 0.3f, 3);
  PutBear(ahead);
  Seconds(0.5f);
  const Vector3 toBear = (BearPos() + Vector3(0, 0.7f, 0) - head->position()).normalized();
  EXPECT_GT(Quaternion::Angle(head->rotation(), rest), 5) << "the head turned";
  EXPECT_LT(Vector3::Angle(head->forward(), toBear), Vector3::Angle(rest * Vector3::forward(), toBear));
  PutBear({0, 3, -30});
  Seconds(0.5f);
  EXPECT_LT(Quaternion::Angle(head->rotation(), rest), 6) << "back to its sway once the bear has gone";
}

}  // namespace
}  // namespace bt
