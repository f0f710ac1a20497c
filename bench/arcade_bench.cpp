// The arcade: the cost of building one part of the course, and of a headless
// frame with the autopilot playing while N parts stand (the course is never
// trimmed behind the bear, so a frame must not grow with what was built).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/HeadlessSystems.h"
#include "engine/core/App.h"
#include "engine/core/Engine.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneLoader.h"
#include "game/level/ArcadeAutopilot.h"
#include "game/level/InfiniteParkour.h"

using namespace bt;
using bt::bench::HeadlessSystems;

namespace {
struct ArcadeScene {
  HeadlessSystems sys;
  InfiniteParkour* course = nullptr;
  std::string error;
  explicit ArcadeScene(bool autopilot) {
    error = sys.error;
    Random::InitState(5);
    ArcadeAutopilot::forceOn = autopilot;
    if (!SceneManager::LoadSceneNow("arcade", &error)) return;
    Engine::Frame(1.0f / 60.0f, false);
    if (GameObject* p = SceneManager::GetActiveScene()->Find("Parkour")) course = p->GetComponent<InfiniteParkour>();
    if (!course) error = "no course in the arcade scene";
  }
  void GrowTo(int parts) {
    while ((int)course->parts().size() < parts) course->GenerateNextPart();
  }
};

// One part of 15 pieces with its coins and pad, on a course of a few parts
// (rebuilt from the start now and then, outside the timing).
void BM_ArcadeGenerate(benchmark::State& state) {
  ArcadeScene a(false);
  if (!a.course) {
    state.SkipWithError(a.error.c_str());
    return;
  }
  for (auto _ : state) {
    a.course->GenerateNextPart();
    if (a.course->parts().size() >= 12) {
      state.PauseTiming();
      a.course->Reset();
      Engine::Frame(1.0f / 60.0f, false);  // the old pieces go
      state.ResumeTiming();
    }
  }
  state.SetLabel("one part");
}
BENCHMARK(BM_ArcadeGenerate)->Unit(benchmark::kMicrosecond);

// A fall rebuilds the course, and the frame it happens in removes all that
// was built (a one-off cost that grows with the run); such frames are timed
// apart (fall_frame_ms) and count at the mean of the others.
void BM_ArcadeFrame(benchmark::State& state) {
  const int parts = (int)state.range(0);
  ArcadeScene a(true);
  if (!a.course) {
    state.SkipWithError(a.error.c_str());
    return;
  }
  a.GrowTo(parts);
  for (int i = 0; i < 30; ++i) Engine::Frame(1.0f / 60.0f, false);
  double normal = 0, fall = 0;
  int normalFrames = 0, falls = 0;
  for (auto _ : state) {
    const int resets = a.course->resets();
    auto t0 = std::chrono::steady_clock::now();
    Engine::Frame(1.0f / 60.0f, false);
    double dt = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (a.course->resets() == resets) {
      normal += dt;
      ++normalFrames;
      state.SetIterationTime(dt);
      continue;
    }
    fall += dt;
    ++falls;
    state.SetIterationTime(normalFrames ? normal / normalFrames : dt);
    // Grown back to N parts (the builder's cost is BM_ArcadeGenerate's).
    a.GrowTo(parts);
    Engine::Frame(1.0f / 60.0f, false);
  }
  state.counters["objects"] = (double)SceneManager::GetActiveScene()->objectCount();
  state.counters["falls"] = falls;
  state.counters["fall_frame_ms"] = falls ? fall / falls * 1000 : 0;
}
BENCHMARK(BM_ArcadeFrame)->Arg(2)->Arg(20)->Arg(100)->UseManualTime()->Unit(benchmark::kMicrosecond);
}  // namespace
