/*
 * Checks the random source and the way one scene replaces another. The random test replays a seed
 * and draws many samples to check the bounds of the ranges. The scene tests write a small assets
 * folder of their own, point the assets root at it and drive SceneManager through immediate and
 * deferred loads. A deferred load needs a Step before its result can be seen, so the tests
 * request, step and then look at the active scene, its objects and a static count of destroyed
 * components. That count is shared, so it is reset once the first scene is in place.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "engine/core/Assets.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Report.h"
#include "engine/core/SceneLoader.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/RunBinary.h"

using namespace bt;

TEST(RandomSource, RangesAndRepeatability) {
  Random::InitState(42);
  std::vector<float> first;
  for (int i = 0; i < 5; ++i) first.push_back(Random::value());
  Random::InitState(42);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Random::value(), first[i]) << "same seed, same sequence";

  std::set<int> seen;
  bool sawMinF = false, sawHighF = false;
  // With evenly spread draws, each outer band of 0.1 in a range 4 wide is hit about 2.5% of the
  // time, some 500 of 20000 draws, so missing one is no matter of luck.
  for (int i = 0; i < 20000; ++i) {
    int n = Random::Range(3, 7);
    ASSERT_GE(n, 3);
    ASSERT_LT(n, 7) << "the int range excludes its end";
    seen.insert(n);
    float f = Random::Range(-2.0f, 2.0f);
    ASSERT_GE(f, -2.0f);
    ASSERT_LE(f, 2.0f) << "the float range includes its end";
    sawMinF |= f < -1.9f;
    sawHighF |= f > 1.9f;
    ASSERT_LE(Random::insideUnitSphere().sqrMagnitude(), 1.0f + 1e-5f);
    ASSERT_NEAR(Random::onUnitSphere().magnitude(), 1.0f, 1e-4f);
    ASSERT_LE(Random::insideUnitCircle().sqrMagnitude(), 1.0f + 1e-5f);
  }
  EXPECT_EQ(seen, (std::set<int>{3, 4, 5, 6}));
  EXPECT_TRUE(sawMinF && sawHighF);
  EXPECT_EQ(Random::Range(5, 5), 5) << "an empty range gives its start";
  // A reversed range counts as empty and gives its first argument; the ends are not swapped.
  EXPECT_EQ(Random::Range(5, 2), 5);
}

namespace {
struct Counter : Behaviour {
  BT_COMPONENT(Counter)
 public:
  static inline int destroyed = 0;
  void OnDestroy() override { ++destroyed; }
};
BT_REGISTER(Counter, Behaviour) {}

class SceneLoads : public bt::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The root must be saved before SetRoot replaces it, as TearDown puts it back for the tests
    // that follow.
    oldRoot_ = Assets::Root();
    dir_ = bt::testing::MakeTempDir("scenes");
    std::filesystem::create_directories(dir_ + "/scenes");
    // The position in this list is the build index: first is 0 and second is 1, which is what
    // LoadScene(1) relies on.
    std::ofstream(dir_ + "/scenes/build_order.json") << R"(["first", "second"])";
    std::ofstream(dir_ + "/scenes/first.json") << R"({"objects": [{"name": "A", "components": [{"type": "Counter"}]},
                                                                  {"name": "Keep"}]})";
    std::ofstream(dir_ + "/scenes/second.json") << R"({"objects": [{"name": "B"}]})";
    Assets::SetRoot(dir_);
  }
  void TearDown() override {
    // The engine is torn down while the root still points at the temporary folder, and the folder
    // is removed last.
    EngineTest::TearDown();
    Assets::SetRoot(oldRoot_);
    std::filesystem::remove_all(dir_);
  }
  std::string oldRoot_, dir_;
};
}  // namespace

TEST_F(SceneLoads, LoadTakesEffectAtTheEndOfTheFrameAndUnloadsTheOldScene) {
  ASSERT_TRUE(SceneManager::LoadSceneNow("first"));
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "first");
  EXPECT_EQ(SceneManager::GetActiveScene()->buildIndex(), 0);
  DontDestroyOnLoad(FindObject("Keep"));
  // Reset after the first load, so that the 1 expected below can come from A alone, the one object
  // here with a Counter.
  Counter::destroyed = 0;
  Report::SetBool("paused", true);  // what the first scene published
  SceneManager::LoadScene(1);
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "first") << "nothing changes before the frame ends";
  Step(1);
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "second");
  EXPECT_FALSE(Report::Has("paused")) << "the report starts afresh with the new scene";
  EXPECT_EQ(SceneManager::GetActiveScene()->buildIndex(), 1);
  EXPECT_EQ(Counter::destroyed, 1) << "the old scene's objects were torn down";
  EXPECT_EQ(FindObject("A"), nullptr);
  EXPECT_NE(FindObject("B"), nullptr);
  EXPECT_NE(FindObject("Keep"), nullptr) << "kept objects survive the load";
  EXPECT_EQ(SceneManager::sceneCountInBuildSettings(), 2);
  // A failed load leaves a message and no crash.
  std::string err;
  // The name is neither in the build order nor a file in the folder, so the call returns false and
  // fills err.
  EXPECT_FALSE(SceneManager::LoadSceneNow("third", &err));
  EXPECT_NE(err.find("no scene named 'third'"), std::string::npos);
}

TEST_F(SceneLoads, ADamagedSceneKeepsTheOldSceneRunning) {
  ASSERT_TRUE(SceneManager::LoadSceneNow("first"));
  Scene* before = SceneManager::GetActiveScene();
  Counter::destroyed = 0;
  // The cases fail in different places: while parsing, in a component field and in the scene's
  // settings. The last one has a valid object C, which still must not appear.
  struct Case {
    const char* what;
    const char* text;
    const char* place;  // what the message must name besides the file
  } cases[] = {
      {"unreadable JSON", R"({"objects": [{"name": "C",)", "damaged.json:1:"},
      {"a bad field", R"({"objects": [{"name": "C", "components": [{"type": "Counter", "nope": 1}]}]})",
       "/objects/0/components/0/nope"},
      {"a bad setting", R"({"physics": {"gravity": "down"}, "objects": [{"name": "C"}]})", "/physics/gravity"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same file is rewritten for each case. It is not in the build order, so the scene is
    // found by its file name.
    std::ofstream(dir_ + "/scenes/damaged.json", std::ios::trunc) << c.text;
    // Clearing here keeps a message from the previous case from satisfying the checks of this one.
    Log::ClearErrors();
    SceneManager::LoadScene("damaged");
    Step(1);
    EXPECT_EQ(SceneManager::GetActiveScene(), before);
    EXPECT_NE(FindObject("A"), nullptr);
    EXPECT_EQ(FindObject("C"), nullptr);
    EXPECT_EQ(Counter::destroyed, 0) << "nothing of the running scene was torn down";
    std::string all;
    for (auto& e : Log::Errors()) all += e + "\n";
    EXPECT_NE(all.find("assets/scenes/damaged.json"), std::string::npos) << all;
    EXPECT_NE(all.find(c.place), std::string::npos) << all;
  }
  Step(3);  // and it goes on running
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "first");
}
