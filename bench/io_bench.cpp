// Cost of writing the settings store: the app saves at every checkpoint, and
// each save is a full atomic rewrite (temp file, fsync, rename, backup).
#include "engine/io/Record.h"
#include "engine/io/Settings.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string MakeTempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "bt_bench_XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) return "/tmp";
  return tmpl;
}

struct BenchGame {
  bool emptySave = false;
  std::vector<bool> savedBears = std::vector<bool>(24, true);
  std::vector<int> bestTimes = std::vector<int>(24, 12345);
  std::vector<bool> unlockCosmetics = std::vector<bool>(60, false);
  std::vector<int> equipedCosmetics{1, 2, 3, 4};
  std::vector<int> bestCoins{150, 140, 120};
  std::vector<bool> coinDoors{true, true, false};
  int coins = 4321;
  bool finalBoss = true;
  bool tutorial = false;
};
BT_RECORD(BenchGame, emptySave, savedBears, bestTimes, unlockCosmetics, equipedCosmetics, bestCoins, coinDoors,
          coins, finalBoss, tutorial)
struct BenchSave {
  std::string gameVersion = "1.0";
  int playTime = 3600;
  BenchGame saveA, saveB, saveC;
};
BT_RECORD(BenchSave, gameVersion, playTime, saveA, saveB, saveC)

// 200 keys of the three kinds plus the save record, then a full Save().
void BM_SettingsSave(benchmark::State& state) {
  std::string dir = MakeTempDir();
  bt::Settings::SetFile(dir + "/settings.json");
  bt::Settings::DeleteAll();
  for (int i = 0; i < 200; ++i) {
    std::string key = "key" + std::to_string(i);
    switch (i % 3) {
      case 0: bt::Settings::SetInt(key, i * 7); break;
      case 1: bt::Settings::SetFloat(key, i * 0.37f); break;
      default: bt::Settings::SetString(key, "value number " + std::to_string(i)); break;
    }
  }
  bt::Settings::SetString("data.json", bt::ToJson(BenchSave{}));
  int n = 0;
  for (auto _ : state) {
    bt::Settings::SetInt("key0", n++);
    if (!bt::Settings::Save()) state.SkipWithError("save failed");
  }
  bt::Settings::ResetForTests();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_SettingsSave)->Unit(benchmark::kMicrosecond);

// Writing the save record to its JSON text, which every save does first.
void BM_SaveRecordToJson(benchmark::State& state) {
  BenchSave save;
  for (auto _ : state) benchmark::DoNotOptimize(bt::ToJson(save));
}
BENCHMARK(BM_SaveRecordToJson)->Unit(benchmark::kMicrosecond);

}  // namespace

// Reading a long recorded input file (--input): the cost per event must not
// grow with the length of the recording.
#include "engine/input/InputInternal.h"

static void BM_ReplayParse(benchmark::State& state) {
  const int n = (int)state.range(0);
  std::string text = "{\"events\": [";
  for (int i = 0; i < n; ++i) {
    if (i) text += ',';
    text += "{\"t\": " + std::to_string(i * 0.01) + ", \"axis\": \"Horizontal\", \"value\": " + (i % 2 ? "1" : "0") + "}";
  }
  text += "]}";
  for (auto _ : state) {
    std::vector<bt::input::ReplayEvent> events;
    std::string error;
    bool ok = bt::input::ParseReplay(text, "bench.json", events, &error);
    benchmark::DoNotOptimize(ok);
  }
  state.counters["ns_per_event"] =
      benchmark::Counter((double)n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReplayParse)->Arg(10000)->Arg(80000)->Arg(320000)->Unit(benchmark::kMillisecond);
