#pragma once
// A headless scene with the bear in it, played with scripted input: the
// shared base of the bear's movement and water tests.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "game/player/PlayerController.h"
#include "tests/support/EngineFixture.h"

namespace bt::testing {

class PlayerFixture : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    CreateHeadlessSystems();
  }
  // Loads the scene, queues the replay events and finds the bear.
  void Play(const std::string& sceneJson, const std::string& events) {
    LoadJson(sceneJson);
    Replay(events);
    player = PlayerController::instance;
    ASSERT_NE(player, nullptr);
  }
  // Frames of 1/60 s until `seconds` of game time have passed.
  void Run(float seconds) { Step((int)std::lround(seconds * 60)); }
  Vector3 Pos() const { return player->transform()->position(); }
  PlayerController* player = nullptr;
};

}  // namespace bt::testing
