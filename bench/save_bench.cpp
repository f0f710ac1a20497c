// Cost of loading the save record at the slot screen: a good stored text, and
// a damaged one that is read member by member.
#include <benchmark/benchmark.h>

#include "engine/core/Log.h"
#include "engine/io/Settings.h"
#include "game/save/SaveManager.h"
#include "game/save/SaveService.h"

namespace {

std::string FullRecordText() {
  bt::Engine::Get<bt::SaveService>().catalogue = 60;
  bt::SaveFile f;
  for (int i = 0; i < 3; ++i) {
    bt::SaveGame& g = f.Slot(i);
    g.emptySave = false;
    g.savedBears.assign(24, true);
    g.bestTimes.assign(24, 12345);
    g.coins = 4321;
  }
  return bt::ToJson(f);
}

void Load(benchmark::State& state, const std::string& text) {
  bt::Settings::ResetForTests();
  bt::Engine::Get<bt::SaveService>().catalogue = 60;
  for (auto _ : state) {
    bt::SaveManager::ResetStatics();
    bt::Settings::SetString("data.json", text);
    if (!bt::SaveManager::InitSave("")) state.SkipWithError("not loaded");
    benchmark::DoNotOptimize(bt::SaveManager::save.get());
  }
  bt::SaveManager::ResetStatics();
  bt::Engine::Get<bt::SaveService>().catalogue = bt::SaveContent::kCatalogue;
  bt::Settings::ResetForTests();
}

void BM_SaveLoadStored(benchmark::State& state) { Load(state, FullRecordText()); }
BENCHMARK(BM_SaveLoadStored)->Unit(benchmark::kMicrosecond);

// One wrong-typed member forces the member-by-member read of the whole text.
void BM_SaveLoadDamaged(benchmark::State& state) {
  std::string text = FullRecordText();
  text.replace(text.find("\"coins\":4321"), 12, "\"coins\":\"x\"");
  const bt::LogLevel level = bt::Log::GetLevel();
  bt::Log::SetLevel(bt::LogLevel::Error);  // one warning per load otherwise
  Load(state, text);
  bt::Log::SetLevel(level);
}
BENCHMARK(BM_SaveLoadDamaged)->Unit(benchmark::kMicrosecond);

// The import's check of a record with very many junk members: it grew with
// the square of their number when objects kept their members in file order.
void BM_ImportCheckJunkMembers(benchmark::State& state) {
  std::string text = "{";
  for (int64_t i = 0; i < state.range(0); ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  text += "}";
  for (auto _ : state) {
    bt::SaveFile f;
    std::vector<std::string> problems;
    if (bt::ReadOutsideRecord(text, f, problems)) state.SkipWithError("junk accepted");
    benchmark::DoNotOptimize(problems.data());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ImportCheckJunkMembers)->Arg(80000)->Arg(500000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
