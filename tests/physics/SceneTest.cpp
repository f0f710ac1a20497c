// The physics fixture scene: bodies dropped on slopes and through triggers,
// checked through what its probes publish, in process and through the game
// binary (headless runs repeat bit for bit).
#include "engine/core/Report.h"
#include "tests/physics/PhysicsTestUtil.h"
#include "tests/support/RunBinary.h"

#include <filesystem>

#include <nlohmann/json.hpp>

namespace bt::testing {
namespace {

class PhysicsSceneTest : public EngineTest {
 protected:
  void RunScene() {
    CreateHeadlessSystems();
    std::string err;
    ASSERT_TRUE(SceneManager::LoadSceneNow("test_physics", &err)) << err;
    Step(300);
  }
};

TEST_F(PhysicsSceneTest, SlopesAndTriggersGiveTheRightEvents) {
  RunScene();
  // Both ice bodies slid down and crossed the gate once each.
  EXPECT_EQ(Report::GetNumber("gate_trigger_enter"), 2);
  EXPECT_EQ(Report::GetNumber("gate_trigger_exit"), 2);
  std::string gate = Report::GetString("gate_events");
  for (const char* e : {"trigger_enter:Ball", "trigger_exit:Ball", "trigger_enter:Slider", "trigger_exit:Slider"})
    EXPECT_NE(gate.find(e), std::string::npos) << e << " in " << gate;
  EXPECT_LT(gate.find("trigger_enter:Ball"), gate.find("trigger_exit:Ball"));
  EXPECT_EQ(Report::GetString("ball_events").rfind("collision_enter:Ice Ramp", 0), 0u);
  EXPECT_LT(Report::GetVector("ball_position").x, -10);
  EXPECT_LT(Report::GetVector("slider_position").x, -10);
  // The sticky box stays where it landed on its slope.
  Vector3 s = Report::GetVector("sticker_position");
  EXPECT_NEAR(s.x, 1.5f, 0.1f);
  EXPECT_EQ(Report::GetString("sticker_events"), "collision_enter:Sticky Ramp");
  // So does the box on the grip ramp, held by static friction alone (its dynamic friction is icy).
  EXPECT_NEAR(Report::GetVector("holder_position").x, 1.5f, 0.1f);
  EXPECT_EQ(Report::GetString("holder_events"), "collision_enter:Grip Ramp");
  // The sled glides on its icy runners although its first collider, the knob, is sticky;
  // its body's object hears of both runners landing.
  EXPECT_NEAR(Report::GetVector("sled_position").x, 5 + 2 * 5.0f, 0.2f);
  EXPECT_EQ(Report::GetString("sled_events"), "collision_enter:Floor;collision_enter:Floor");
  // The dropped ball passes the cloud and lands on the floor.
  EXPECT_EQ(Report::GetString("dropper_events"), "trigger_enter:Cloud;trigger_exit:Cloud;collision_enter:Floor");
  EXPECT_EQ(Report::GetString("cloud_events"), "trigger_enter:Dropper;trigger_exit:Dropper");
  EXPECT_NEAR(Report::GetVector("dropper_position").y, 0.5f, 0.02f);
  EXPECT_NEAR(Report::GetVector("dropper_contact_normal").y, 1, 1e-3f);
}

TEST_F(PhysicsSceneTest, HeadlessRunsRepeatBitForBit) {
  std::string dir = MakeTempDir("physics_scene");
  std::string reports[2];
  for (int i = 0; i < 2; ++i) {
    std::string path = dir + "/r" + std::to_string(i) + ".json";
    auto r = RunProgram(BuiltProgram("brambleton"),
                        {"--headless", "--scene", "test_physics", "--frames", "300", "--seed", "7", "--report", path,
                         "--data-dir", dir});
    ASSERT_EQ(r.status, 0) << r.output;
    auto j = nlohmann::json::parse(ReadWholeFile(path));
    ASSERT_TRUE(j["errors"].empty()) << j["errors"].dump();
    reports[i] = j["game"].dump();
  }
  EXPECT_EQ(reports[0], reports[1]);
  EXPECT_NE(reports[0].find("ball_position"), std::string::npos);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace bt::testing
