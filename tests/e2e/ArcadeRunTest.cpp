// The arcade played by its autopilot in the real binary: it gets onto the
// course, reaches jump pads (further parts are built) and collects coins, the
// report says so, and the same seed plays the same run.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include "tests/support/RunBinary.h"

using namespace bt::testing;

namespace {
const std::map<std::string, std::string> kHeadlessEnv = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"},
                                                          {"ALSOFT_DRIVERS", "null"}};

TEST(ArcadeRun, TheAutopilotPlaysTheCourseRepeatably) {
  std::string dir = MakeTempDir("arcade");
  auto run = [&](const std::string& tag) {
    auto r = RunProgram(BuiltProgram("brambleton"),
                        {"--headless", "--scene", "arcade", "--autopilot", "--frames", "1500", "--seed", "4",
                         "--data-dir", dir, "--report", dir + "/r" + tag + ".json"},
                        kHeadlessEnv);
    EXPECT_EQ(r.status, 0) << r.output;
    return nlohmann::json::parse(ReadWholeFile(dir + "/r" + tag + ".json"));
  };
  auto r1 = run("1");
  EXPECT_EQ(r1["scene"], "arcade");
  EXPECT_TRUE(r1["errors"].empty()) << r1["errors"].dump();
  const auto& g = r1["game"];
  EXPECT_EQ(g["autopilot"], true);
  EXPECT_GE(g["arcade_best_parts"].get<int>(), 3) << "never reached a jump pad";
  EXPECT_GT(g["coin_count"].get<int>(), 0);
  auto r2 = run("2");
  EXPECT_EQ(r1["game"], r2["game"]);
  std::filesystem::remove_all(dir);
}

}  // namespace
