// Cost of the core frame: behaviour updates, routine resumes and scene loading.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/core/Fields.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/Time.h"

using namespace bt;

namespace {
// Measures engine frames that are empty, full of updating behaviours or full of waiting routines,
// and the loading of a scene from JSON text. The two small behaviour classes provide the load: one
// does arithmetic in Update, the other waits in an endless coroutine. The frame benchmarks reset
// the engine, install their own active scene and unload it at the end, so that none inherits
// objects from another.
class BenchSpinner : public Behaviour {
  BT_COMPONENT(BenchSpinner)
 public:
  float speed = 1;
  Vector3 velocity{0, 0, 1};
  void Update() override {
    // A little math, as a typical small behaviour does.
    velocity = Vector3::MoveTowards(velocity, Vector3(speed, 0, 0), Time::deltaTime);
    // At speed 1 a 1/60 s frame adds 1.5 degrees; wrapping at 360 keeps the value small however
    // long the benchmark runs.
    angle_ = Mathf::Repeat(angle_ + speed * Time::deltaTime * 90.0f, 360.0f);
  }
  float angle_ = 0;
};
// BM_SceneLoad names this type and its speed field in its JSON, so both names must stay in step
// with that text.
BT_REGISTER(BenchSpinner, Behaviour) { t.Field("speed", &BenchSpinner::speed); }

class BenchWaiter : public Behaviour {
  BT_COMPONENT(BenchWaiter)
 public:
  long long resumes = 0;
  // Never finishes by itself: it suspends at NextFrame and is resumed again in a later frame, so
  // the timed frames measure resuming rather than starting.
  Routine Loop() {
    for (;;) {
      co_await NextFrame();
      ++resumes;
    }
  }
};
BT_REGISTER(BenchWaiter, Behaviour) {}

// An empty frame, for the ratio: what the engine costs with nothing in it.
void BM_EmptyFrame(benchmark::State& state) {
  Engine::ResetForTests();
  SceneManager::SetActiveScene(std::make_unique<Scene>("bench"));
  for (auto _ : state) Engine::Frame(1.0f / 60.0f, false);
  SceneManager::UnloadAll();
}
BENCHMARK(BM_EmptyFrame);

void BM_FrameBehaviours(benchmark::State& state) {
  Engine::ResetForTests();
  SceneManager::SetActiveScene(std::make_unique<Scene>("bench"));
  Scene* s = SceneManager::GetActiveScene();
  for (int i = 0; i < state.range(0); ++i) s->CreateGameObject("o")->AddComponent<BenchSpinner>()->speed = (float)i;
  // One untimed frame first, so that first-frame work for the new behaviours stays out of the
  // measurement.
  Engine::Frame(1.0f / 60.0f, false);
  for (auto _ : state) Engine::Frame(1.0f / 60.0f, false);
  // Total updates as an inverted rate give the time per update: 100 iterations of 10000 behaviours
  // in 5 ms come to 5 ns. The engine's own frame cost is included, which BM_EmptyFrame shows
  // separately.
  state.counters["ns_per_behaviour"] =
      benchmark::Counter((double)state.iterations() * (double)state.range(0), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  SceneManager::UnloadAll();
}
BENCHMARK(BM_FrameBehaviours)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_RoutinesResume(benchmark::State& state) {
  Engine::ResetForTests();
  SceneManager::SetActiveScene(std::make_unique<Scene>("bench"));
  Scene* s = SceneManager::GetActiveScene();
  for (int i = 0; i < state.range(0); ++i) {
    auto* w = s->CreateGameObject("w")->AddComponent<BenchWaiter>();
    w->StartRoutine(w->Loop());
  }
  for (auto _ : state) Engine::Frame(1.0f / 60.0f, false);
  state.counters["ns_per_routine"] =
      benchmark::Counter((double)state.iterations() * (double)state.range(0), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  SceneManager::UnloadAll();
}
BENCHMARK(BM_RoutinesResume)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_SceneLoad(benchmark::State& state) {
  nlohmann::ordered_json scene;
  scene["name"] = "bench";
  auto& objs = scene["objects"];
  objs = nlohmann::ordered_json::array();
  int n = (int)state.range(0);
  // Each group is one parent with nine children, so 5000 objects make 500 groups. The count should
  // be a multiple of 10, or the objects counter below would not match the scene.
  for (int g = 0; g < n / 10; ++g) {
    nlohmann::ordered_json group = {{"name", "Group " + std::to_string(g)}, {"position", {g, 0, 0}}};
    group["children"] = nlohmann::ordered_json::array();
    for (int i = 0; i < 9; ++i)
      group["children"].push_back({{"name", "Item " + std::to_string(i)},
                                   {"position", {0, i, 0}},
                                   {"rotation", {0, i * 10, 0}},
                                   {"components", {{{"type", "BenchSpinner"}, {"speed", i}}}}});
    objs.push_back(group);
  }
  // Serialised once before the loop, so an iteration pays for reading the text but not for
  // producing it.
  std::string text = scene.dump();
  for (auto _ : state) {
    std::vector<std::string> errors;
    auto s = SceneLoader::LoadText(text, "bench", errors, false);
    s->Activate();
    benchmark::DoNotOptimize(s->objectCount());
  }
  state.counters["objects"] = (double)n;
}
BENCHMARK(BM_SceneLoad)->Arg(5000)->Unit(benchmark::kMillisecond);
}  // namespace
