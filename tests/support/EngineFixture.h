#pragma once
// Shared helpers for tests that run scenes headless.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneLoader.h"

namespace bt::testing {

// Resets the engine before and after each test (an input source a test set
// goes too); the active scene is empty until a test loads one.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Makes a fresh empty live scene active and returns it.
  Scene& NewScene(const std::string& name = "test_scene");
  // Loads inline scene JSON as the active scene; fails the test on errors.
  Scene& LoadJson(const std::string& json, const std::string& name = "inline");
  // Steps `n` frames of `dt` seconds (headless, no rendering).
  void Step(int n = 1, float dt = 1.0f / 60.0f);
  // Steps frames until `done` holds or `seconds` of them have gone by; what
  // `done` says at the end.
  bool StepUntil(const std::function<bool()>& done, float seconds);
  Scene& scene() { return *SceneManager::GetActiveScene(); }
  // Hands timed input events (what goes inside a replay file's "events" list)
  // to the input system of CreateHeadlessSystems; fails the test if they do
  // not read.
  void Replay(const std::string& events);
};

// Creates the engine systems a headless run would have (physics, input, ...),
// for tests that need them; they are removed again in TearDown.
void CreateHeadlessSystems();

}  // namespace bt::testing
