// The on-screen stick and buttons: the arithmetic of the stick and the rules
// of the button requests, without a canvas.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/StaticReset.h"
#include "game/controls/Joystick.h"
#include "game/controls/TouchButton.h"

namespace bt {
namespace {

// NaN fails every ordered comparison, so a plain range check can let it through. The cases below
// feed it in as a broken pointer, axis or frame time.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct KnobCase {
  const char* name;
  // start is where the finger went down and p where it is now. Only their difference counts: (320,
  // 180) to (320, 240) gives a knob of (0, 60).
  Vector2 start, p;
  Vector2 knob;   // expected knob offset, pixels
  Vector2 raw;    // expected raw input
};

TEST(StickMath, KnobAndRawInputFromFinger) {
  const float R = 100;
  // The dead zone works on the knob's length in pixels, while the snap to zero works on each raw
  // component: (60, 8) keeps its knob but gives raw (0.6, 0). Past the rim the direction is kept:
  // (300, 400) has length 500 and shrinks to (60, 80).
  const KnobCase cases[] = {
      {"inside dead zone", {500, 200}, {509, 200}, {0, 0}, {0, 0}},
      {"just outside dead zone", {500, 200}, {511, 200}, {11, 0}, {0.11f, 0}},
      {"half way right", {500, 200}, {550, 200}, {50, 0}, {0.5f, 0}},
      {"small component snaps to zero", {500, 200}, {500 + 60, 200 + 8}, {60, 8}, {0.6f, 0}},
      {"component of exactly 0.1 snaps", {500, 200}, {500 + 60, 200 + 10}, {60, 10}, {0.6f, 0}},
      {"far outside clamps to rim", {500, 200}, {900, 200}, {100, 0}, {1, 0}},
      {"far diagonal stays on rim", {0, 0}, {300, 400}, {60, 80}, {0.6f, 0.8f}},
      {"measured from finger, not base", {320, 180}, {320, 240}, {0, 60}, {0, 0.6f}},
      {"NaN pointer gives nothing", {0, 0}, {kNaN, 5}, {0, 0}, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Vector2 k = StickMath::KnobOffset(c.start, c.p, R);
    EXPECT_NEAR(k.x, c.knob.x, 1e-3f);
    EXPECT_NEAR(k.y, c.knob.y, 1e-3f);
    // Takes the computed knob, not the expected one, so the two steps are tested as a chain.
    Vector2 r = StickMath::RawFromKnob(k, R);
    EXPECT_NEAR(r.x, c.raw.x, 1e-4f);
    EXPECT_NEAR(r.y, c.raw.y, 1e-4f);
  }
}

TEST(StickMath, KeyDirectionIsFullLength) {
  struct Case { float h, v; Vector2 want; };
  // Each component of a unit vector at 45 degrees, about 0.707.
  const float s = std::sqrt(0.5f);
  // Tilt strength is dropped and only direction remains. A NaN axis counts as 0 and leaves the
  // other one working. The square of 1e30 overflows a float, so that case catches a length taken
  // without care.
  const Case cases[] = {
      {0, 0, {0, 0}},        {1, 0, {1, 0}},   {0.5f, 0, {1, 0}},  // half-tilted pad = full tilt
      {0.3f, 0.3f, {s, s}},  {-1, 1, {-s, s}}, {kNaN, 1, {0, 1}},
      {1e30f, 0, {1, 0}},
  };
  for (const auto& c : cases) {
    Vector2 d = StickMath::KeyDirection(c.h, c.v);
    EXPECT_NEAR(d.x, c.want.x, 1e-5f) << c.h << "," << c.v;
    EXPECT_NEAR(d.y, c.want.y, 1e-5f) << c.h << "," << c.v;
  }
}

TEST(StickMath, SmoothingRatesAndSnap) {
  const float dt = 1.0f / 60;
  // Towards a target at rate 5 per second.
  Vector2 in = StickMath::Smooth({0, 0}, {1, 0}, dt);
  // The step is the gap times rate times dt: 1 * 5 / 60, about 0.083.
  EXPECT_NEAR(in.x, 5 * dt, 1e-6f);
  // Back to zero at rate 8 per second.
  Vector2 back = StickMath::Smooth({1, 0}, {0, 0}, dt);
  EXPECT_NEAR(back.x, 1 - 8 * dt, 1e-6f);
  // Snaps to zero below length 0.1 only when released.
  EXPECT_EQ(StickMath::Smooth({0.105f, 0}, {0, 0}, dt), Vector2(0, 0));
  EXPECT_GT(StickMath::Smooth({0.05f, 0}, {1, 0}, dt).x, 0.05f);
  // A long frame cannot overshoot.
  EXPECT_EQ(StickMath::Smooth({0, 0}, {1, 0}, 1.0f), Vector2(1, 0));
  // Garbage in stays bounded.
  Vector2 g = StickMath::Smooth({kNaN, 1e9f}, {1, 0}, kNaN);
  EXPECT_TRUE(std::isfinite(g.x) && std::isfinite(g.y));
  EXPECT_LE(std::fabs(g.y), 1.0f);
}

class JoystickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The smoothed input and the button requests are static, so values from an earlier test would
    // leak into this one.
    StaticReset::RunAll();
    // With a size of 100 a pixel is a hundredth of full tilt: 60 pixels read as 0.6.
    stick.stickSize = 100;
    stick.anchoredStickSize = 100;
  }
  Joystick stick;
};

TEST_F(JoystickTest, KeysApproachAndReleaseAtTheirRates) {
  const float dt = 1.0f / 60;
  float expect = 0;
  for (int i = 0; i < 30; ++i) {
    stick.Tick(dt, 1, 0);
    // Repeats the smoothing by hand: each frame closes a twelfth of the gap, so 30 frames reach 1
    // - (11/12)^30, about 0.93.
    expect += (1 - expect) * 5 * dt;
  }
  EXPECT_NEAR(Joystick::input.x, expect, 1e-4f);
  EXPECT_NEAR(Joystick::input.y, 0, 1e-6f);
  int frames = 0;
  // The loop can end on exact zero because of the snap below 0.1; the cap of 600 stops it if that
  // snap is ever lost.
  while (Joystick::input.x != 0 && frames < 600) { stick.Tick(dt, 0, 0); ++frames; }
  // From about 0.92 at 8 per second, below 0.1 after about 16 frames.
  EXPECT_GT(frames, 10);
  EXPECT_LT(frames, 25);
}

TEST_F(JoystickTest, TouchWinsOverKeysWhileHeld) {
  stick.PointerDown({200, 200});
  stick.Drag({200, 260});
  // 120 frames leave about 0.00003 of the gap, well inside the tolerance. Any influence of the
  // keys would show up in x.
  for (int i = 0; i < 120; ++i) stick.Tick(1.0f / 60, 1, 0);  // keys say right
  EXPECT_NEAR(Joystick::input.x, 0, 1e-4f);
  EXPECT_NEAR(Joystick::input.y, 0.6f, 1e-3f);
  stick.PointerUp();
  EXPECT_EQ(stick.rawInput, Vector2(0, 0));
  EXPECT_EQ(stick.knobOffset(), Vector2(0, 0));
  stick.Tick(1.0f / 60, 1, 0);  // now the keys count
  // rawInput takes the key direction at once; only the static input is smoothed.
  EXPECT_EQ(stick.rawInput, Vector2(1, 0));
}

TEST_F(JoystickTest, SecondFingerIsIgnored) {
  stick.PointerDown({200, 200});
  stick.Drag({260, 200});
  stick.PointerDown({900, 900});
  // The second press must not move the start point, or the held finger's offset would jump.
  EXPECT_EQ(stick.fingerStartPos, Vector2(200, 200));
  EXPECT_NEAR(stick.rawInput.x, 0.6f, 1e-4f);
}

class TouchButtonTest : public ::testing::Test {
 protected:
  void SetUp() override { StaticReset::RunAll(); }
};

TEST_F(TouchButtonTest, PressesSetRequestsThatStayUntilConsumed) {
  using T = TouchButton::ButtonType;
  TouchButton jump; jump.type = T::Jump;
  TouchButton attack; attack.type = T::Attack;
  TouchButton cam; cam.type = T::Camera;
  // Pressed and released before anything reads it: a request outlives the finger.
  jump.PointerDown(); jump.PointerUp();
  attack.PointerDown(); attack.PointerUp();
  cam.PointerDown();
  EXPECT_TRUE(TouchButton::jump);
  EXPECT_TRUE(TouchButton::attack);
  EXPECT_TRUE(TouchButton::_camera);
  // The camera request lasts one frame, while jump and attack wait to be consumed.
  jump.EndFrame(); attack.EndFrame(); cam.EndFrame();
  EXPECT_TRUE(TouchButton::jump);    // a frame without a physics step keeps it
  EXPECT_TRUE(TouchButton::attack);
  EXPECT_FALSE(TouchButton::_camera);
}

TEST_F(TouchButtonTest, VehicleButtonsHoldTheirAxisOnly) {
  using T = TouchButton::ButtonType;
  TouchButton fwd; fwd.type = T::VehicleForward;
  TouchButton left; left.type = T::VehicleLeft;
  fwd.PointerDown();
  left.PointerDown();
  // Left is -x and forward is +y. Each release clears its own axis, so letting go of left keeps
  // the drive forward.
  EXPECT_EQ(TouchButton::vehicleDir, Vector2(-1, 1));
  left.PointerUp();
  EXPECT_EQ(TouchButton::vehicleDir, Vector2(0, 1));
  fwd.PointerUp();
  EXPECT_EQ(TouchButton::vehicleDir, Vector2(0, 0));
}

TEST_F(TouchButtonTest, CameraDragFromPointerAndStick) {
  using T = TouchButton::ButtonType;
  TouchButton drag; drag.type = T::CameraDrag;
  drag.Drag({1280, 0}, 1280, 720);
  EXPECT_FLOAT_EQ(TouchButton::cameraDrag.x, 360);  // full width = full turn
  drag.Drag({0, 720}, 1280, 720);
  EXPECT_FLOAT_EQ(TouchButton::cameraDrag.y, 10);   // vertical is clamped
  // Each drag replaces the last value instead of adding to it. The bad x becomes 0 and y still
  // counts: 36 of 720 pixels is 0.05 of the height and gives 7.
  drag.Drag({kNaN, 36}, 1280, 720);
  EXPECT_FLOAT_EQ(TouchButton::cameraDrag.x, 0);
  EXPECT_FLOAT_EQ(TouchButton::cameraDrag.y, 7);
  drag.EndFrame();
  EXPECT_EQ(TouchButton::cameraDrag, Vector2(0, 0));
  // Stick input scales with frame time: 1 * 0.1 s gives 15 and -0.5 * 0.1 s gives -7.5, so 150 per
  // second at full tilt.
  drag.ApplyKeys(false, 1, -0.5f, 0.1f);
  EXPECT_FLOAT_EQ(TouchButton::cameraDrag.x, 15);
  EXPECT_FLOAT_EQ(TouchButton::cameraDrag.y, -7.5f);
  // Other buttons ignore drags.
  TouchButton jump; jump.type = T::Jump;
  // Clears the 15 and -7.5 from above, so the zero below can only mean that the jump button
  // ignored its drag.
  drag.EndFrame();
  jump.Drag({500, 0}, 1280, 720);
  EXPECT_EQ(TouchButton::cameraDrag, Vector2(0, 0));
}

TEST_F(TouchButtonTest, KeysAreIgnoredWhileBlocked) {
  TouchButton jump; jump.type = TouchButton::ButtonType::Jump;
  bool paused = true;
  // Asked again at each ApplyKeys, so flipping paused takes effect without setting the hook anew.
  TouchButton::keysBlocked = [&] { return paused; };
  jump.ApplyKeys(true, 0, 0, 0.016f);
  EXPECT_FALSE(TouchButton::jump);
  paused = false;
  jump.ApplyKeys(true, 0, 0, 0.016f);
  EXPECT_TRUE(TouchButton::jump);
  // The hook is static but refers to the local paused, so it must be gone before this test
  // returns.
  TouchButton::keysBlocked = nullptr;
}

TEST(TouchButtonMerge, KeyAxisWinsFromATenth) {
  struct Case { float key, touch, want; };
  // At 0.09 the touch value stands, at 0.1 the key takes over, even against an opposite touch. A
  // NaN key falls back to touch, and a key of 5 is limited to 1.
  const Case cases[] = {{0, 1, 1}, {0.09f, -1, -1}, {0.1f, -1, 0.1f}, {-1, 1, -1}, {kNaN, 1, 1}, {5, 0, 1}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(TouchButton::MergeVehicleAxis(c.key, c.touch), c.want) << c.key;
}

}  // namespace
}  // namespace bt
