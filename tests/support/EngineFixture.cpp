/*
 * Gives each test a blank engine and drives it frame by frame without a window. SetUp and TearDown
 * both reset the engine, while the systems made by CreateHeadlessSystems sit in one program-wide
 * list until TearDown empties it. Replay searches the engine's registered systems, so
 * CreateHeadlessSystems has to come first in the same test.
 */
#include "tests/support/EngineFixture.h"

#include <memory>

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/input/InputSystem.h"
#include "engine/io/Settings.h"

namespace bt::testing {

namespace {
std::vector<std::unique_ptr<EngineSystem>>& Systems() {
  static std::vector<std::unique_ptr<EngineSystem>> s;
  return s;
}
// The engine is given raw pointers, so each system is unregistered before clear() frees it.
void RemoveSystems() {
  for (auto& s : Systems()) {
    s->Shutdown();
    Engine::RemoveSystem(s.get());
  }
  Systems().clear();
}
}  // namespace

void CreateHeadlessSystems() {
  RemoveSystems();
  AppOptions o;
  o.headless = true;
  o.mixHeadlessAudio = true;  // the sound tests listen to the mix
  App::SetOptions(o);
  Engine::SetHeadless(true);
  std::string err;
  ASSERT_TRUE(SystemRegistry::CreateAll(o, Systems(), &err)) << err;
}

void EngineTest::SetUp() {
  Settings::ResetForTests();  // never the player's real store
  Engine::SetHeadless(true);
  Engine::ResetForTests();
  Log::ResetOnce();
  Log::ClearErrors();
}

void EngineTest::TearDown() {
  Input::SetSource({});  // a test's player never drives the next test
  SceneManager::UnloadAll();
  RemoveSystems();
  Engine::ResetForTests();
}

// The frame count is cut to a whole number: 0.5 seconds allows 30 steps. `done` is asked before
// each step, so a condition that already holds costs no frame, and once more after the last.
bool EngineTest::StepUntil(const std::function<bool()>& done, float seconds) {
  for (int i = 0; i < (int)(seconds * 60); ++i) {
    if (done()) return true;
    Step(1);
  }
  return done();
}

void EngineTest::Replay(const std::string& events) {
  for (EngineSystem* s : Engine::Systems())
    if (auto* in = dynamic_cast<InputSystem*>(s)) {
      std::string err;
      ASSERT_TRUE(in->LoadReplayText(R"({"events": [)" + events + "]}", "test", &err)) << err;
      return;
    }
  FAIL() << "no input system: call CreateHeadlessSystems first";
}

Scene& EngineTest::NewScene(const std::string& name) {
  SceneManager::SetActiveScene(std::make_unique<Scene>(name));
  return *SceneManager::GetActiveScene();
}

Scene& EngineTest::LoadJson(const std::string& json, const std::string& name) {
  std::vector<std::string> errors;
  auto s = SceneLoader::LoadText(json, name, errors);
  std::string all;
  for (auto& e : errors) all += e + "\n";
  EXPECT_TRUE(errors.empty()) << all;
  // EXPECT_TRUE does not stop the test, so a failed load still needs a scene to return.
  if (!s) s = std::make_unique<Scene>(name);
  SceneManager::SetActiveScene(std::move(s));
  return *SceneManager::GetActiveScene();
}

void EngineTest::Step(int n, float dt) {
  for (int i = 0; i < n; ++i) Engine::Frame(dt, false);
}

}  // namespace bt::testing
