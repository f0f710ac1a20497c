// Every jump press a player makes counts, whatever the phase of the physics
// step it falls in: standing just after a stop, a moment before landing, late
// in a swipe and just after walking off an edge. Frames are 1/60 s and
// physics steps 0.02 s, so a press falls in one of six frame phases.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "game/player/PlayerController.h"
#include "tests/game/PlayerFixture.h"

namespace bt {
namespace {

// A floor with a raised block to walk off, the on-screen controls (which
// read the keys) and the bear.
std::string Scene(const std::string& bear) {
  return R"({"name": "t", "objects": [
    {"name": "Floor", "static": true, "position": [0, -0.5, 0], "scale": [200, 1, 200],
     "components": [{"type": "BoxCollider"}]},
    {"name": "Block", "static": true, "position": [0, 1, 30], "scale": [10, 2, 10],
     "components": [{"type": "BoxCollider"}]},
    {"name": "Controls", "components": [{"type": "Joystick"}, {"type": "TouchButton", "buttonType": 0},
                                         {"type": "TouchButton", "buttonType": 1}]},
    {"prefab": "bear", "name": "Bear", "position": )" + bear + "}]}";
}

std::string Press(const char* button, double t) {
  return Cat(R"({"t": )", t, R"(, "button": ")", button, R"(", "down": true}, {"t": )", t + 0.05, R"(, "button": ")", button,
             R"(", "down": false})");
}

class JumpPress : public testing::PlayerFixture {};

TEST_F(JumpPress, EveryPressJumpsAtEveryPhaseOfTheStep) {
  using Bear = PlayerController;
  struct Situation {
    const char* name;
    const char* bear;                       // where the bear starts
    std::string moves;                      // what the player does first
    std::function<bool(const Bear&)> mark;  // the moment the press is timed from
    double offset;                          // seconds from that moment to the press
  } situations[] = {
      {"just after a stop", "[0, 0.93, 0]",
       R"({"t": 0.3, "axis": "Vertical", "value": 1}, {"t": 1.2, "axis": "Vertical", "value": 0})",
       [](const Bear& b) { return Time::time >= 1.2; }, 0},
      // The jump and the air jump are used; the press comes just before touching down.
      {"a moment before landing", "[0, 0.93, 0]", Press("Jump", 0.5) + "," + Press("Jump", 0.75),
       [](const Bear& b) { return Time::time > 0.8 && b.yVelocity < 0 && b.transform()->position().y < 2.2f; }, 0},
      // The swipe lasts 0.45 s; the press comes in its second half.
      {"late in a swipe", "[0, 0.93, 0]", Press("Attack", 0.5), [](const Bear& b) { return Time::time >= 0.75; }, 0},
      {"just off an edge", "[0, 2.93, 31]",
       R"({"t": 0.3, "axis": "Vertical", "value": -1}, {"t": 2.0, "axis": "Vertical", "value": 0})",
       [](const Bear& b) { return Time::time > 0.35 && !b.isGrounded; }, 0},
  };
  for (const Situation& s : situations) {
    for (int phase = 0; phase < 6; ++phase) {
      SCOPED_TRACE(Cat(s.name, ", frame phase ", phase));
      Engine::ResetForTests();
      SetUp();
      Play(Scene(s.bear), s.moves);
      for (int i = 0; i < 240 && !s.mark(*player); ++i) Step();
      ASSERT_TRUE(s.mark(*player)) << "the situation never came";
      // Presses a frame apart land on every phase of the 0.02 s step.
      Step(phase);
      Replay(Press("Jump", Time::time + s.offset + 0.001));
      bool jumped = false;
      for (int i = 0; i < 30 && !jumped; ++i) {
        Step();
        jumped = player->yVelocity > player->jumpForce - 1.0f;
      }
      EXPECT_TRUE(jumped) << "the press made no jump";
      EXPECT_FALSE(player->doubleJumped) << "a jump from the ground keeps the air jump";
    }
  }
}

}  // namespace
}  // namespace bt
