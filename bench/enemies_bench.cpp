// Cost of enemies: whole headless frames of a level-sized field with the bear
// and N awake enemies chasing it (walkers, hoppers, fliers and throwers in
// turn), reported per enemy.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/App.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "bench/HeadlessSystems.h"
#include "engine/core/SceneLoader.h"
#include "game/controls/Joystick.h"
#include "game/enemies/Enemy.h"

using namespace bt;
using bt::bench::HeadlessSystems;

namespace {
// Writes the scene as JSON text. Each foe starts with its own comma, so the list stays valid when
// n is 0, because the floor and the bear come before it.
std::string EnemiesScene(int n) {
  static const char* kinds[] = {"enemy_beetle", "enemy_frog", "enemy_bee", "enemy_imp"};
  std::string s = R"({"name": "bench", "objects": [
    {"name": "Floor", "static": true, "position": [0, -0.5, 0], "scale": [400, 1, 400], "components": [{"type": "BoxCollider"}]},
    {"prefab": "bear", "name": "Bear", "position": [0, 0.93, 0]})";
  // With n = 100, foe 0 stands at distance 12 and foe 25 at 12 + 48 * 0.5 = 36. As i stays below
  // n, 60 is never reached, and the overridden range of 100 covers them.
  for (int i = 0; i < n; ++i) {
    // Rings around the bear, 12 to 60 units out, all inside their range.
    float a = (float)i * 2.39996f, d = 12 + 48 * std::sqrt((float)i / (float)std::max(n, 1));
    // Index 2 of kinds is the bee, which starts 2.5 up while the others start at 0.45. Reordering
    // kinds means changing this test too.
    bool fly = i % 4 == 2;
    s += R"(, {"prefab": ")" + std::string(kinds[i % 4]) + R"(", "name": "Foe )" + std::to_string(i) + R"(", "position": [)" +
         std::to_string(std::sin(a) * d) + ", " + (fly ? "2.5" : "0.45") + ", " + std::to_string(std::cos(a) * d) +
         R"(], "overrides": [{"path": ".", "type": "Enemy", "fields": {"range": 100}}]})";
  }
  return s + "]}";
}

void BM_EnemiesFrame(benchmark::State& state) {
  HeadlessSystems sys;
  const int n = (int)state.range(0);
  std::vector<std::string> errors;
  auto scene = SceneLoader::LoadText(EnemiesScene(n), "bench", errors);
  if (!scene) {
    state.SkipWithError(errors.empty() ? "scene" : errors[0].c_str());
    return;
  }
  SceneManager::SetActiveScene(std::move(scene));
  // Ten untimed frames let the enemies run before their lastActive() is summed below.
  for (int i = 0; i < 10; ++i) Engine::Frame(1.0f / 60.0f, false);
  int awake = 0;
  for (Enemy* e : SceneManager::GetActiveScene()->FindObjectsOfType<Enemy>()) awake += e->lastActive();
  double seconds = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    Joystick::input = Vector2(0.3f, 1.0f);
    auto t0 = std::chrono::steady_clock::now();
    Engine::Frame(1.0f / 60.0f, false);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++frames;
  }
  state.counters["awake"] = awake;
  // The whole frame is divided by n, so the bear and the floor are shared out too: a 500 us frame
  // with 10 enemies reports 50. That fixed part weighs less as n grows.
  state.counters["us_per_enemy"] = frames ? seconds / (double)frames * 1e6 / std::max(n, 1) : 0;
}
BENCHMARK(BM_EnemiesFrame)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);
}  // namespace
