// Cost of the bear: one physics step of the controller with its ground
// checks (on foot and driving the quad bike), and a whole headless frame of
// the movement playground.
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
#include "engine/physics/Physics.h"
#include "game/controls/Joystick.h"
#include "game/controls/TouchButton.h"
#include "game/level/VehicleController.h"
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

// The same for a driven quad bike on rolling ground built like a level's
// (a terrain height field): its ground and roof rays, grip, drag and steering,
// the physics step with its wheel spheres against the terrain, the frame work.
void BM_VehicleStep(benchmark::State& state) {
  HeadlessSystems sys;
  std::vector<std::string> errors;
  auto scene = SceneLoader::LoadText(R"({"name": "bench", "objects": [
    {"name": "Terrain", "position": [-110, 0, -110], "components": [{"type": "Terrain", "size": [220, 220], "cellSize": 1.25,
      "chunkCells": 32, "seed": 11, "baseHeight": 0, "noiseAmplitude": 0.7, "noiseScale": 16}]},
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 4, -8], "components": [{"type": "Camera"}]},
    {"prefab": "bear", "name": "Bear", "position": [0, 3, -2]},
    {"prefab": "quad_bike", "name": "Quad Bike", "position": [0, 2, 0]}]})", "bench", errors);
  if (!scene) {
    state.SkipWithError(errors.empty() ? "scene" : errors[0].c_str());
    return;
  }
  SceneManager::SetActiveScene(std::move(scene));
  auto* car = SceneManager::GetActiveScene()->Find("Quad Bike")->GetComponent<VehicleController>();
  for (int i = 0; i < 100; ++i) Engine::Frame(0.02f, false);  // both settle on the ground
  // The bear gets in as a player's would: an attack that touches the bike.
  PlayerController::instance->transform()->SetPositionAndRotation(car->transform()->position() + Vector3(0, 0.9f, -1.2f),
                                                                  Quaternion::identity());
  for (int i = 0; i < 60 && !car->playerInVehicle; ++i) {
    TouchButton::attack = true;
    Engine::Frame(0.02f, false);
  }
  if (!car->playerInVehicle) {
    state.SkipWithError("the bear did not get onto the bike");
    return;
  }
  int i = 0, resets = 0;
  for (auto _ : state) {
    // Full throttle over the bumps, weaving.
    TouchButton::vehicleDir = Vector2(0.6f * std::sin((float)(i++) * 0.01f), 1);
    Engine::Frame(0.02f, false);
    const Vector3 p = car->transform()->position();
    if (p.x * p.x + p.z * p.z > 90 * 90 || !car->playerInVehicle) {
      // Near the edge of the ground, or tipped over a bump and thrown off:
      // back to the middle with the bear on, untimed.
      state.PauseTiming();
      car->body->SetPosition(Vector3(0, 2, 0));
      car->body->SetRotation(Quaternion::identity());
      car->body->SetVelocity(Vector3::zero());
      car->body->SetAngularVelocity(Vector3::zero());
      if (!car->playerInVehicle) car->EnterVehicle();
      ++resets;
      state.ResumeTiming();
    }
  }
  state.counters["resets"] = resets;
  state.counters["speed"] = car->body->velocity().magnitude();
  state.SetLabel("one fixed step per frame");
}
BENCHMARK(BM_VehicleStep)->Unit(benchmark::kMicrosecond);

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
BENCHMARK_CAPTURE(BM_LevelLoad, level_3, "level_3")->Name("BM_LevelLoad/level_3")->Unit(benchmark::kMillisecond);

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
BENCHMARK_CAPTURE(BM_LevelFrame, level_3, "level_3")->Name("BM_LevelFrame/level_3")->Unit(benchmark::kMicrosecond);
}  // namespace
