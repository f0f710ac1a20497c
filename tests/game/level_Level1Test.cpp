// Turtle Village's own pieces, and the level rules' messages for a broken
// level (every level's rules and reach are checked in level_LevelsTest).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/Assets.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneLoader.h"
#include "engine/physics/Physics.h"
#include "engine/core/Math.h"
#include "game/camera/ZoneCameras.h"
#include "game/core/GameManager.h"
#include "game/enemies/Critters.h"
#include "game/enemies/Enemy.h"
#include "game/level/LevelRules.h"
#include "game/meta/HubManager.h"
#include "game/save/SaveManager.h"
#include "tests/support/EngineFixture.h"

namespace bt {
namespace {

// Runs three tests over one fixture that boots the engine without a window and loads no level
// itself. The first builds a small faulty scene from JSON text, hands it to the rule checker and
// searches the joined messages for each planted fault. The other two load the shipped level_1 and
// step it two frames before reading objects. One measures where creatures and cameras stand; the
// other puts the bear on a moving platform and compares positions over time.
class Level1 : public testing::EngineTest {
 protected:
  // The engine fixture must be up before the headless systems are created. The scene is left to
  // each test, since one builds its own from text.
  void SetUp() override {
    EngineTest::SetUp();
    testing::CreateHeadlessSystems();
  }
};

TEST_F(Level1, RulesNameEachFaultOfABrokenLevel) {
  std::vector<std::string> errors;
  std::string cages;
  // Bear ids come out as 9, 9, 10, 11, 12, 8, 20. That one list plants three faults: bear 9 twice,
  // a first cage that does not hold 8, and 20 outside the level's 8 to 15.
  for (int i = 0; i < 7; ++i)
    cages += std::string(i ? "," : "") + R"({"prefab": "bear_cage", "position": [)" + std::to_string(i * 4) +
             R"(, 0, 0], "overrides": [{"path": ".", "type": "BearCage", "fields": {"bearID": )" + std::to_string(i == 6 ? 20 : i == 0 ? 9 : 8 + i % 5) + "}}]}";
  // The coins sit close to the solids' edges on purpose. The crate fills y 0 to 2 and x -1 to 1,
  // so the coin at (0.5, 1.2, 10) is inside. The hut's capsule tops out at 2 + 4.5 = 6.5, with its
  // upper cap centred at y 3.5. The coin at (21, 5.5, 1) is about 2.45 from that centre, within
  // the radius of 3, while the one at y 6.8 clears the roof by 0.3.
  auto scene = SceneLoader::LoadText(R"({"name": "level_2", "objects": [
      {"name": "Cages", "children": [)" + cages + R"(]},
      {"name": "Crate", "position": [0, 1, 10], "components": [{"type": "BoxCollider", "size": [2, 2, 2]}]},
      {"name": "Hut", "position": [20, 0, 0], "components": [{"type": "CapsuleCollider", "radius": 3, "height": 9, "center": [0, 2, 0]}]},
      {"name": "Coins", "children": [{"prefab": "coin", "name": "Buried", "position": [0.5, 1.2, 10]},
                                     {"prefab": "coin", "name": "In Hut", "position": [21, 5.5, 1]},
                                     {"prefab": "coin", "name": "On Hut", "position": [20, 6.8, 0]}]},
      {"prefab": "key", "name": "Stray Key", "overrides": [{"path": ".", "type": "Collectible", "fields": {"keyID": 15}}]}]})",
                                     "level_2", errors, false);
  ASSERT_NE(scene, nullptr);
  auto problems = LevelRules::Check(*scene, 2, "f");
  std::string all;
  for (auto& p : problems) all += p + "\n";
  // Each entry is matched as a substring of the joined text, so the order of the messages does not
  // matter, and extra messages do not fail the test.
  for (const char* expected : {"holds 7 cages", "bear 20, not one of level 2's (8..15)", "bear 9 has two cages", "holds bear 9; it must hold the level's first bear, 8",
                               "one coin door; found 0", "opens cage 15, which is not in the level", "only 3 coins",
                               "\"Coins/In Hut\" at (21, 5.5, 1) is inside \"Hut\"",
                               "\"Coins/Buried\" at (0.5, 1.2, 10) is inside \"Crate\"", "no \"Speedrun Start\"", "no intro trigger"})
    EXPECT_NE(all.find(expected), std::string::npos) << expected << "\n" << all;
  EXPECT_EQ(all.find("On Hut"), std::string::npos) << "a coin above the roof is fine\n" << all;
}

// What lives in the valley is met on the way: a flock on a meadow, fish and a
// piranha under the lake, a mole under its patch, a camera that stands back at
// the cliff climb; and the first enemy leaves a new player a moment.
TEST_F(Level1, TheValleyHasItsCrittersAndTheFirstEnemyKeepsItsDistance) {
  std::string err;
  ASSERT_TRUE(SceneManager::LoadSceneNow("level_1", &err)) << err;
  Step(2);
  // This is an axis-aligned box, so the checks against it show that a swimmer is within the lake's
  // extent and depth, not that it keeps clear of the shore or bed.
  const Bounds lake = scene().Find("Lake Water")->GetComponent<Collider>()->bounds();
  auto birds = scene().FindObjectsOfType<BirdsAI>();
  ASSERT_EQ(birds.size(), 1u);
  EXPECT_GE(birds[0]->transform()->childCount(), 5);
  auto schools = scene().FindObjectsOfType<FishAI>();
  ASSERT_EQ(schools.size(), 1u);
  for (Transform* fish : schools[0]->transform()->children()) {
    EXPECT_TRUE(lake.Contains(fish->position())) << fish->gameObject()->name() << " swims in the lake";
    EXPECT_LT(fish->position().y, schools[0]->waterHeight);
  }
  int swimmers = 0;
  for (Enemy* e : scene().FindObjectsOfType<Enemy>())
    if (e->movementType == Enemy::MovementType::Swim) {
      ++swimmers;
      EXPECT_TRUE(lake.Contains(e->transform()->position())) << "the piranha is under the lake";
    }
  // The count guards the loop above, which would pass without checking anything if no enemy swam.
  EXPECT_EQ(swimmers, 1);
  auto moles = scene().FindObjectsOfType<UndergroundEnemy>();
  ASSERT_EQ(moles.size(), 1u);
  // Must stop the test when unset, because the next check reads the collider's bounds.
  ASSERT_TRUE(moles[0]->areaCollider) << "the mole has its patch of ground";
  // The patch's top face is compared with the mole's own height, and a gap of half a unit or more
  // either way fails.
  EXPECT_LT(std::fabs(moles[0]->areaCollider->bounds().max().y - moles[0]->transform()->position().y), 0.5f)
      << "the patch lies on the ground, not under it";
  // The two kinds of camera are added together, so either one satisfies the check, but having both
  // does not.
  EXPECT_EQ(scene().FindObjectsOfType<FixCamera>().size() + scene().FindObjectsOfType<TowerCamera>().size(), 1u);

  // The bear runs 9 units a second: no enemy within 4 s of the start.
  const Vector3 start = scene().Find("Speedrun Start")->transform()->position();
  for (Enemy* e : scene().FindObjectsOfType<Enemy>()) {
    // Height is dropped before measuring, so an enemy on a cliff above the start counts as near as
    // one on the level. The limit is 9 units a second times 4 s, which is 36.
    Vector3 d = e->transform()->position() - start;
    d.y = 0;
    EXPECT_GT(d.magnitude(), 36.0f) << e->gameObject()->name() << " waits too close to the start";
  }
}

TEST_F(Level1, TheBearRidesTheMillPlatformUpToTheSwayingOne) {
  std::string err;
  ASSERT_TRUE(SceneManager::LoadSceneNow("level_1", &err)) << err;
  Step(2);
  GameObject* bear = scene().Find("Bear");
  GameObject* plat = scene().Find("Travel Platform");
  ASSERT_NE(bear, nullptr);
  ASSERT_NE(plat, nullptr) << "the teleport action ResetTravel finds it by this name from the root";
  // Kept as a copy taken before the ride, because both the climb and the return are measured from
  // it.
  Vector3 start = plat->transform()->position();
  // Placed a little above the platform's origin so the bear settles onto the deck; from here
  // nothing steers it, and the platform alone must carry it.
  bear->GetComponent<Rigidbody>()->SetPosition(start + Vector3(0, 1.2f, 0));
  Step(8 * 60);
  Vector3 end = plat->transform()->position();
  // The far stop is 10 along z and 4 up from the start. The tight tolerance means the platform
  // must have arrived within the 480 frames stepped.
  EXPECT_NEAR(end.z - start.z, 10, 0.05f);
  EXPECT_NEAR(end.y - start.y, 4, 0.05f);
  Vector3 b = bear->transform()->position();
  // The bear may drift up to 1.5 units from the platform's centre. A bear left behind would miss
  // by far more in z, as the ride covers 10.
  EXPECT_NEAR(b.x, end.x, 1.5f);
  EXPECT_NEAR(b.z, end.z, 1.5f);
  EXPECT_GT(b.y, end.y) << "the bear stayed on the deck all the way";
  // A bear that falls off the swaying platform walks back up the hill: the
  // mill platform has come back for it by then.
  bear->GetComponent<Rigidbody>()->SetPosition(Vector3(-62, 16, 20));
  // The bear has been moved away, so the platform must come home within these 720 frames with no
  // rider on it.
  Step(12 * 60);
  EXPECT_LT((plat->transform()->position() - start).magnitude(), 0.3f) << "the platform returned to the hilltop";
}

}  // namespace
}  // namespace bt
