// Cost of a headless frame of the hub, the biggest scene so far: a started
// slot with half the bears freed and some trophies, the bear walking.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/App.h"
#include "bench/HeadlessSystems.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "game/controls/Joystick.h"
#include "game/save/SaveManager.h"

using namespace bt;
using bt::bench::HeadlessSystems;

namespace {

void BM_HubFrame(benchmark::State& state) {
  HeadlessSystems sys;
  SaveGame& game = SaveManager::GetCurrentSave();
  game.emptySave = false;
  game.tutorial = false;
  for (int i = 0; i < 24; i += 2) {
    game.savedBears[(size_t)i] = true;
    game.bestTimes[(size_t)i] = 1000;  // 10 s: a gold time for every freed bear
  }
  std::string err;
  if (!SceneManager::LoadSceneNow("hub", &err)) {
    state.SkipWithError(err.c_str());
    return;
  }
  for (int i = 0; i < 10; ++i) Engine::Frame(1.0f / 60.0f, false);
  int i = 0;
  for (auto _ : state) {
    float a = (float)(i++) * 0.01f;
    Joystick::input = Vector2(std::sin(a), std::cos(a));
    Engine::Frame(1.0f / 60.0f, false);
  }
  state.counters["objects"] = (double)SceneManager::GetActiveScene()->objectCount();
}
BENCHMARK(BM_HubFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
