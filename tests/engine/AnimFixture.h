#pragma once
// A fresh scene with the animation system stepping it, for the animation tests.
#include <memory>

#include "engine/anim/AnimationSystem.h"
#include "engine/core/Engine.h"
#include "tests/support/EngineFixture.h"

namespace bt::testing {

class AnimTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    system_ = AnimationSystem::Create();
    Engine::AddSystem(system_.get(), 400);
    NewScene();
  }
  void TearDown() override {
    Engine::RemoveSystem(system_.get());
    EngineTest::TearDown();
  }

 private:
  std::unique_ptr<EngineSystem> system_;
};

}  // namespace bt::testing
