// Every level against the rules every level keeps, and against what the bear
// can reach: each coin and key hangs over walkable ground within a double
// jump, or in water the bear can swim and dive to; each cage, lever and the
// boss arena's way in stands on ground the bear can walk to. Leaving a level
// for the hub banks the visit's coins and lands the bear before the level's
// pad.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/core/Assets.h"
#include "engine/core/Math.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneLoader.h"
#include "engine/physics/Physics.h"
#include "game/core/GameManager.h"
#include "game/level/LevelRules.h"
#include "game/meta/HubManager.h"
#include "game/player/PlayerController.h"
#include "game/save/SaveManager.h"
#include "tests/support/EngineFixture.h"

namespace bt {
namespace {

struct LevelCase {
  const char* scene;
  int level;
  int placedKeys;     // keys lying about at the start (bosses and puzzles drop the others)
  int minSwum;        // pickups reached by swimming and diving
  const char* arenaWayIn;  // a point on the boss arena's floor, inside its way in
};
void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.scene; }
const LevelCase kLevels[] = {
    {"level_1", 1, 6, 6, "Boss Arena/Arena Centre"},
    {"level_2", 2, 5, 0, "Yeti Boss/Enable Trigger"},
    {"level_3", 3, 6, 0, "Guardian Boss/Enable Trigger"},
};

class Levels : public testing::EngineTest, public ::testing::WithParamInterface<LevelCase> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    testing::CreateHeadlessSystems();
  }
};

TEST_P(Levels, KeepTheRulesOfALevel) {
  const LevelCase& c = GetParam();
  std::vector<std::string> errors;
  const std::string file = std::string(c.scene) + ".json";
  auto scene = SceneLoader::LoadFile(Assets::PathOf("scenes/" + file), file, c.scene, -1, errors, false);
  ASSERT_NE(scene, nullptr);
  std::string all;
  for (auto& e : errors) all += e + "\n";
  EXPECT_TRUE(errors.empty()) << all;
  for (auto& p : LevelRules::Check(*scene, c.level, file)) ADD_FAILURE() << p;
  EXPECT_GE(LevelRules::CoinCount(*scene), LevelRules::kMinCoins);
  EXPECT_GE(SceneManager::BuildIndexOf(c.scene), 0) << "in the build order";
}

// The bear's reach: a double jump rises a little over three units, and it
// walks slopes up to about 45 degrees.
constexpr float kJumpReach = 3.2f;
constexpr float kWalkableNormalY = 0.7f;

TEST_P(Levels, EveryPickupCageLeverAndTheArenaWayInAreWithinTheBearsReach) {
  const LevelCase& c = GetParam();
  std::string err;
  ASSERT_TRUE(SceneManager::LoadSceneNow(c.scene, &err)) << err;
  Step(2);
  Scene& s = scene();
  std::vector<Collider*> water;
  for (GameObject* go : s.FindGameObjectsWithTag("Swim"))
    for (Collider* col : go->GetComponents<Collider>())
      if (col->isTrigger) water.push_back(col);
  Transform* coins = s.Find("Coins")->transform();
  ASSERT_GE(coins->childCount(), LevelRules::kMinCoins);
  std::vector<Transform*> pickups(coins->children().begin(), coins->children().end());
  for (GameObject* key : s.FindGameObjectsWithTag("Key")) pickups.push_back(key->transform());
  ASSERT_GE(pickups.size(), coins->children().size() + c.placedKeys) << "the placed keys";
  // Things that stand on the ground: reached if there is walkable ground just below them.
  std::vector<Transform*> standing;
  for (Transform* cage : s.Find("Cages")->transform()->children()) standing.push_back(cage);
  for (GameObject* lever : s.FindGameObjectsWithTag("Lever")) standing.push_back(lever->transform());
  GameObject* wayIn = s.Find(c.arenaWayIn);
  ASSERT_NE(wayIn, nullptr) << c.arenaWayIn;
  standing.push_back(wayIn->transform());

  const int solid = ~((1 << LayerMask::NameToLayer("Player")) | (1 << LayerMask::NameToLayer("Water")));
  auto groundBelow = [&](Transform* t, Vector3 from, float reach) {
    RaycastHit hit;
    bool ground = Physics::Raycast(from, Vector3::down(), hit, 50, solid, QueryTriggerInteraction::Ignore);
    ASSERT_TRUE(ground) << t->gameObject()->Path() << " hangs over nothing";
    EXPECT_LE(hit.distance, reach) << t->gameObject()->Path() << " is out of reach above " << hit.collider->DebugName();
    EXPECT_GE(hit.normal.y, kWalkableNormalY) << t->gameObject()->Path() << " is over ground too steep to stand on ("
                                              << hit.collider->DebugName() << ")";
  };
  int swum = 0;
  for (Transform* p : pickups) {
    const Vector3 at = p->position();
    bool inWater = false;
    for (Collider* w : water)
      if ((w->ClosestPoint(at) - at).sqrMagnitude() < 1e-6f) inWater = true;
    if (inWater) {
      ++swum;
      continue;
    }
    groundBelow(p, at, kJumpReach);
  }
  EXPECT_GE(swum, c.minSwum) << "pickups reached by swimming and diving";
  for (Transform* t : standing) {
    // From a little above the object's base, past its own colliders: the
    // ground it stands on lies within a step below.
    const Vector3 base = t->position();
    RaycastHit hit;
    const bool ground = Physics::Raycast(base + Vector3(0, 0.5f, 0), Vector3::down(), hit, 50, solid, QueryTriggerInteraction::Ignore);
    ASSERT_TRUE(ground) << t->gameObject()->Path() << " stands over nothing";
    EXPECT_LE(hit.distance, 0.5f + kJumpReach) << t->gameObject()->Path() << " floats above " << hit.collider->DebugName();
    EXPECT_GE(hit.normal.y, kWalkableNormalY) << t->gameObject()->Path() << " stands on ground too steep ("
                                              << hit.collider->DebugName() << ")";
  }
}

TEST_P(Levels, LeavingForTheHubKeepsTheVisitsCoinsAndArrivesAtTheLevelsReturnPoint) {
  const LevelCase& c = GetParam();
  std::string err;
  ASSERT_TRUE(SceneManager::LoadSceneNow(c.scene, &err)) << err;
  Step(2);
  ASSERT_NE(GameManager::instance, nullptr);
  EXPECT_EQ(GameManager::GetLevelSuffix(), c.level);
  SaveGame& save = SaveManager::GetCurrentSave();
  save.emptySave = false;
  save.tutorial = false;  // a played save: the hub places a returning bear, not a newcomer
  const int before = save.coins;
  GameManager::coinCount = 12;
  GameManager::instance->GoToHub();
  for (int i = 0; i < 5 && SceneManager::GetActiveScene()->name() != "hub"; ++i) Step(1);
  ASSERT_EQ(SceneManager::GetActiveScene()->name(), "hub");
  EXPECT_EQ(HubManager::respawnPoint, c.level);
  EXPECT_EQ(SaveManager::GetCurrentSave().coins, before + 12);
  Step(2);
  GameObject* point = scene().Find("Respawn Points");
  ASSERT_NE(point, nullptr);
  ASSERT_GE(point->transform()->childCount(), c.level);
  const Vector3 pad = point->transform()->GetChild(c.level - 1)->position();
  ASSERT_NE(PlayerController::t, nullptr);
  EXPECT_LT((PlayerController::t->position() - pad).magnitude(), 0.5f) << "before the level's pad";
}

INSTANTIATE_TEST_SUITE_P(, Levels, ::testing::ValuesIn(kLevels),
                         [](const ::testing::TestParamInfo<LevelCase>& i) { return std::string(i.param.scene); });

}  // namespace
}  // namespace bt
