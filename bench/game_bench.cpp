// Cost of the bear: one physics step of the controller with its ground
// checks, and a whole headless frame of the movement playground.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench/HeadlessSystems.h"
#include "engine/core/App.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneLoader.h"
#include "game/controls/Joystick.h"
#include "game/player/PlayerController.h"

using namespace bt;
using bt::bench::HeadlessSystems;

namespace {
// A frame of exactly one fixed step: the controller's step, the physics step
// and the bear's frame work, with the bear running in circles on a floor.
void BM_PlayerStep(benchmark::State& state) {
  HeadlessSystems sys;
  std::vector<std::string> errors;
  auto scene = SceneLoader::LoadText(R"({"name": "bench", "objects": [
    {"name": "Floor", "static": true, "position": [0, -0.5, 0], "scale": [400, 1, 400], "components": [{"type": "BoxCollider"}]},
    {"prefab": "bear", "name": "Bear", "position": [0, 0.93, 0]}]})", "bench", errors);
  if (!scene) {
    state.SkipWithError(errors.empty() ? "scene" : errors[0].c_str());
    return;
  }
  SceneManager::SetActiveScene(std::move(scene));
  Engine::Frame(0.02f, false);
  int i = 0;
  for (auto _ : state) {
    float a = (float)(i++) * 0.01f;
    Joystick::input = Vector2(std::sin(a), std::cos(a));
    Engine::Frame(0.02f, false);
  }
  state.SetLabel("one fixed step per frame");
}
BENCHMARK(BM_PlayerStep)->Unit(benchmark::kMicrosecond);

// Arg 0: a plain headless run (sounds keep time, nothing is decoded); arg 1:
// sound mixed through the silent loopback device, as the sound tests do.
void BM_PlaygroundFrame(benchmark::State& state) {
  HeadlessSystems sys(state.range(0) != 0);
  std::string err;
  if (!SceneManager::LoadSceneNow("playground", &err)) {
    state.SkipWithError(err.c_str());
    return;
  }
  for (int i = 0; i < 10; ++i) Engine::Frame(1.0f / 60.0f, false);
  for (auto _ : state) {
    Joystick::input = Vector2(0.3f, 1.0f);
    Engine::Frame(1.0f / 60.0f, false);
  }
  state.counters["objects"] = (double)SceneManager::GetActiveScene()->objectCount();
}
BENCHMARK(BM_PlaygroundFrame)->ArgName("mixed_audio")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
}  // namespace

namespace {
// Building a level from its file: the terrain, the scattered props,
// the coin rows and every prefab copy, up to its first frame.
void BM_LevelLoad(benchmark::State& state, const char* scene) {
  HeadlessSystems sys;
  for (auto _ : state) {
    std::string err;
    if (!SceneManager::LoadSceneNow(scene, &err)) {
      state.SkipWithError(err.c_str());
      return;
    }
    Engine::Frame(1.0f / 60.0f, false);
    state.PauseTiming();
    state.counters["objects"] = (double)SceneManager::GetActiveScene()->objectCount();
    SceneManager::UnloadAll();
    state.ResumeTiming();
  }
}
BENCHMARK_CAPTURE(BM_LevelLoad, level_1, "level_1")->Name("BM_LevelLoad/level_1")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LevelLoad, level_2, "level_2")->Name("BM_LevelLoad/level_2")->Unit(benchmark::kMillisecond);

// A headless frame of the level with the bear walking a fixed route (ahead
// from the start, weaving as it goes: in Turtle Village north up the road).
void BM_LevelFrame(benchmark::State& state, const char* scene) {
  HeadlessSystems sys;
  std::string err;
  if (!SceneManager::LoadSceneNow(scene, &err)) {
    state.SkipWithError(err.c_str());
    return;
  }
  for (int i = 0; i < 10; ++i) Engine::Frame(1.0f / 60.0f, false);
  int frame = 0;
  for (auto _ : state) {
    float t = (float)(frame++ % 1200) / 1200.0f;
    Joystick::input = Vector2(0.4f * std::sin(t * 6.28f), 1.0f);
    Engine::Frame(1.0f / 60.0f, false);
  }
  state.counters["objects"] = (double)SceneManager::GetActiveScene()->objectCount();
}
BENCHMARK_CAPTURE(BM_LevelFrame, level_1, "level_1")->Name("BM_LevelFrame/level_1")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LevelFrame, level_2, "level_2")->Name("BM_LevelFrame/level_2")->Unit(benchmark::kMicrosecond);
}  // namespace
