// Progress across runs of the game binary: visits of the playground that
// share one data folder add their banked coins to the same stored slot.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "tests/support/RunBinary.h"

namespace bt {
namespace {

using namespace bt::testing;

const std::map<std::string, std::string> kHeadlessEnv = {
    {"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}, {"ALSOFT_DRIVERS", "null"}};

// The stored record of a data folder, as the settings store holds it.
nlohmann::json StoredRecord(const std::string& dir) {
  auto store = nlohmann::json::parse(ReadWholeFile(dir + "/settings.json"), nullptr, false);
  if (store.is_discarded() || !store["values"].contains("data.json")) return {};
  return nlohmann::json::parse(store["values"]["data.json"]["s"].get<std::string>(), nullptr, false);
}

// One visit: walk forward into the first coin of the course, then quit
// (quitting banks the visit's coins and writes the record).
nlohmann::json Visit(const std::string& dir) {
  std::ofstream(dir + "/input.json") << R"({"events": [
    {"t": 0.3, "axis": "Horizontal", "value": 0.3}, {"t": 0.3, "axis": "Vertical", "value": 1},
    {"t": 0.75, "axis": "Vertical", "value": 0}, {"t": 0.75, "axis": "Horizontal", "value": 0}]})";
  auto r = RunProgram(BuiltProgram("brambleton"),
                      {"--headless", "--scene", "playground", "--frames", "150", "--input", dir + "/input.json",
                       "--report", dir + "/r.json", "--data-dir", dir},
                      kHeadlessEnv);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("progress of this run is not written"), std::string::npos) << r.output;
  return nlohmann::json::parse(ReadWholeFile(dir + "/r.json"), nullptr, false)["game"];
}

TEST(PlayProgress, TwoVisitsOnOneDataFolderBankBothCoins) {
  const std::string dir = MakeTempDir("progress");
  for (int visit = 1; visit <= 2; ++visit) {
    SCOPED_TRACE(visit);
    auto game = Visit(dir);
    ASSERT_EQ(game["coin_count"], 1) << "the walk picks up one coin";
    auto record = StoredRecord(dir);
    ASSERT_TRUE(record.is_object());
    EXPECT_EQ(record["saveA"]["coins"], visit);
    EXPECT_EQ(record["saveA"]["unlockCosmetics"].size(), 47u) << "sized by the whole catalogue";
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace bt
