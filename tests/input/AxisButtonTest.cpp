// Key axes ramp and snap; buttons and keys report their edges for exactly one frame.
#include <vector>

#include "engine/input/InputInternal.h"
#include "tests/input/InputFixture.h"

namespace bt::testinput {
namespace {

// Feeds synthetic key, window, finger and sensor events to the input system and checks what the
// Input queries report after stepped frames. Events are queued first and take effect when Frame
// runs, so several calls to Key before one Frame fall into the same frame. SetUp builds a system
// with the default bindings; the ramp test rebuilds it for each case, so that no ramp value or
// rebinding carries over.
class AxisButtonTest : public InputFixture {
 protected:
  void SetUp() override {
    InputFixture::SetUp();
    Make();
  }
};

// With framesAfter at 0 the next change lands in the same frame, which is how a direct reversal
// from D to A is described.
struct Step {
  SDL_Scancode key;
  bool down;
  int framesAfter;  // frames of 1/60 s stepped after this change
};
// One scripted key sequence with the smoothed and raw axis values expected at its end.
struct RampCase {
  const char* what;
  bool snap;
  std::vector<Step> steps;
  float value;  // GetAxis("Horizontal") afterwards
  float raw;
};

// Ten frames give 10 x 0.05 = 0.5, and forty would give 2 but stop at 1. After a full hold, one
// frame the other way gives 0 - 0.05 with snap and 1 - 0.05 = 0.95 without. The raw value ignores
// the ramp and follows the keys held, so two opposite keys read 0.
TEST_F(AxisButtonTest, KeyAxisRampsWithSensitivityGravityAndSnap) {
  // Sensitivity and gravity are 3 per second: 0.05 per frame at 60 Hz.
  const std::vector<RampCase> cases = {
      {"one frame of D", true, {{SDL_SCANCODE_D, true, 1}}, 0.05f, 1},
      {"ten frames of D", true, {{SDL_SCANCODE_D, true, 10}}, 0.5f, 1},
      {"held past full", true, {{SDL_SCANCODE_D, true, 40}}, 1, 1},
      {"left arrow", true, {{SDL_SCANCODE_LEFT, true, 10}}, -0.5f, -1},
      {"released for ten frames", true, {{SDL_SCANCODE_D, true, 40}, {SDL_SCANCODE_D, false, 10}}, 0.5f, 0},
      {"released until rest", true, {{SDL_SCANCODE_D, true, 40}, {SDL_SCANCODE_D, false, 30}}, 0, 0},
      {"reversal snaps to 0 first", true,
       {{SDL_SCANCODE_D, true, 40}, {SDL_SCANCODE_D, false, 0}, {SDL_SCANCODE_A, true, 1}}, -0.05f, -1},
      {"reversal without snap ramps through", false,
       {{SDL_SCANCODE_D, true, 40}, {SDL_SCANCODE_D, false, 0}, {SDL_SCANCODE_A, true, 1}}, 0.95f, -1},
      {"both directions cancel and fall back", true,
       {{SDL_SCANCODE_D, true, 40}, {SDL_SCANCODE_A, true, 10}}, 0.5f, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // SetBinding keeps its change in Settings and a new system reads it back, so the store is
    // cleared before Make. Otherwise the snap of one case would leak into the next.
    Settings::ResetForTests();
    Make();
    InputBinding b = Input::GetBinding("Horizontal");
    b.snap = c.snap;
    ASSERT_TRUE(Input::SetBinding(b));
    for (const auto& s : c.steps) {
      Key(s.key, s.down);
      Frame(1.0f / 60.0f, s.framesAfter);
    }
    // Many small float steps add up to a rounding error, hence the tolerance; the raw value is a
    // plain -1, 0 or 1 and is compared exactly.
    EXPECT_NEAR(Input::GetAxis("Horizontal"), c.value, 1e-4f);
    EXPECT_EQ(Input::GetAxisRaw("Horizontal"), c.raw);
  }
}

TEST_F(AxisButtonTest, RampFollowsUnscaledTimeSoMenusWorkWhilePaused) {
  // Scaled time stands still, yet 0.1 s at 3 per second must still move the axis to 0.3.
  Time::timeScale = 0;
  Key(SDL_SCANCODE_W, true);
  Frame(0.1f);
  EXPECT_NEAR(Input::GetAxis("Vertical"), 0.3f, 1e-4f);
}

TEST_F(AxisButtonTest, ButtonEdgesLastExactlyOneFrame) {
  Key(SDL_SCANCODE_SPACE, true);
  Frame();
  EXPECT_TRUE(Input::GetButtonDown("Jump"));
  EXPECT_TRUE(Input::GetButton("Jump"));
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Space));
  EXPECT_TRUE(Input::anyKeyDown());
  // No new event is queued: the press edge disappears while the held state stays.
  Frame();
  EXPECT_FALSE(Input::GetButtonDown("Jump"));
  EXPECT_TRUE(Input::GetButton("Jump"));
  EXPECT_TRUE(Input::GetKey(KeyCode::Space));
  EXPECT_TRUE(Input::anyKey());
  EXPECT_FALSE(Input::anyKeyDown());
  Key(SDL_SCANCODE_SPACE, false);
  Frame();
  EXPECT_TRUE(Input::GetButtonUp("Jump"));
  EXPECT_FALSE(Input::GetButton("Jump"));
  EXPECT_TRUE(Input::GetKeyUp(KeyCode::Space));
  Frame();
  EXPECT_FALSE(Input::GetButtonUp("Jump"));
  EXPECT_FALSE(Input::GetKeyUp(KeyCode::Space));
  EXPECT_FALSE(Input::anyKey());
}

// Four changes of one key are queued before the first frame. They come out one per frame, so no
// press is lost and down and up are not reported together; the fifth frame is quiet.
TEST_F(AxisButtonTest, TapWithinOneFrameIsSpreadOverTwoFrames) {
  Key(SDL_SCANCODE_SPACE, true);
  Key(SDL_SCANCODE_SPACE, false);
  Key(SDL_SCANCODE_SPACE, true);
  Key(SDL_SCANCODE_SPACE, false);
  std::vector<std::pair<bool, bool>> seen;  // (down, up) per frame
  for (int i = 0; i < 5; ++i) {
    Frame();
    seen.push_back({Input::GetButtonDown("Jump"), Input::GetButtonUp("Jump")});
  }
  std::vector<std::pair<bool, bool>> want = {{true, false}, {false, true}, {true, false}, {false, true}, {false, false}};
  EXPECT_EQ(seen, want);
}

// Return and Space are both bound to Submit. The button counts as held while either is down, and
// its edges belong to that combined state, so handing over from one key to the other produces
// neither a press nor a release.
TEST_F(AxisButtonTest, SecondKeyOfAHeldButtonGivesNoNewPress) {
  Key(SDL_SCANCODE_RETURN, true);
  Frame();
  EXPECT_TRUE(Input::GetButtonDown("Submit"));
  Key(SDL_SCANCODE_SPACE, true);
  Frame();
  EXPECT_FALSE(Input::GetButtonDown("Submit"));
  Key(SDL_SCANCODE_RETURN, false);
  Frame();
  EXPECT_FALSE(Input::GetButtonUp("Submit"));
  EXPECT_TRUE(Input::GetButton("Submit"));
}

TEST_F(AxisButtonTest, FixedKeysAndKeyNames) {
  Key(SDL_SCANCODE_ESCAPE, true);
  Frame();
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
  EXPECT_TRUE(Input::GetKeyDown("escape"));
  EXPECT_TRUE(Input::GetButtonDown("Pause"));
  EXPECT_TRUE(Input::GetButtonDown("Cancel"));
  EXPECT_EQ(KeyFromName("left ctrl"), KeyCode::LeftControl);
  // "Enter" is an alias for Return and its capital letter does not matter. A name that is not
  // known gives KeyCode::None.
  EXPECT_EQ(KeyFromName("Enter"), KeyCode::Return);
  EXPECT_EQ(KeyFromName("joystick button 10"), KeyCode::PadStart);
  EXPECT_EQ(KeyFromName("banana"), KeyCode::None);
  EXPECT_STREQ(KeyName(KeyCode::Space), "space");
}

TEST_F(AxisButtonTest, KeyRepeatIsNotAPress) {
  Key(SDL_SCANCODE_SPACE, true);
  Frame();
  // Built by hand because the repeat flag has to be set, as the operating system does for a key
  // that stays down.
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = SDL_SCANCODE_SPACE;
  e.key.repeat = 1;
  Send(e);
  Frame();
  EXPECT_FALSE(Input::GetButtonDown("Jump"));
  EXPECT_TRUE(Input::GetButton("Jump"));
}

TEST_F(AxisButtonTest, UnknownNamesReadNothingAndAreLoggedOnce) {
  // Jump really is held, so a misspelt name that fell through to it would show up as true.
  Key(SDL_SCANCODE_SPACE, true);
  Frame();
  Log::StartCapture();
  EXPECT_EQ(Input::GetAxis("Jmup"), 0);
  EXPECT_EQ(Input::GetAxisRaw("Jmup"), 0);
  EXPECT_FALSE(Input::GetButton("Jmup"));
  EXPECT_FALSE(Input::GetButtonDown("Jmup"));
  EXPECT_FALSE(Input::GetKey("banana"));
  EXPECT_FALSE(Input::GetKey("banana"));
  auto lines = Log::StopCapture();
  int jmup = 0, banana = 0;
  for (auto& l : lines) {
    // The comparison adds 1 for a line that mentions the name. Four queries for one name and two
    // for the other must leave one line apiece.
    jmup += l.find("Jmup") != std::string::npos;
    banana += l.find("banana") != std::string::npos;
  }
  EXPECT_EQ(jmup, 1);
  EXPECT_EQ(banana, 1);
}

TEST_F(AxisButtonTest, ResetInputAxesClearsThisFrameAndRestartsSmoothing) {
  Key(SDL_SCANCODE_D, true);
  Key(SDL_SCANCODE_SPACE, true);
  Frame(1.0f / 60.0f, 40);
  ASSERT_EQ(Input::GetAxis("Horizontal"), 1);
  // Works at once, without a frame in between: held keys read as released for the rest of this
  // frame.
  Input::ResetInputAxes();
  EXPECT_EQ(Input::GetAxis("Horizontal"), 0);
  EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 0);
  EXPECT_FALSE(Input::GetButton("Jump"));
  EXPECT_FALSE(Input::anyKey());
  // The keys are still down, so they read as held again, but the ramp starts over at 0.05 and Jump
  // gets no second press edge.
  Frame();
  EXPECT_NEAR(Input::GetAxis("Horizontal"), 0.05f, 1e-4f);
  EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 1);
  EXPECT_TRUE(Input::GetButton("Jump"));
  EXPECT_FALSE(Input::GetButtonDown("Jump"));
}

TEST_F(AxisButtonTest, FocusLossReleasesHeldKeys) {
  Key(SDL_SCANCODE_D, true);
  Frame();
  SDL_Event e{};
  // A window without focus may never see the key-up, so losing focus has to end the hold itself,
  // with a normal release edge.
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  Send(e);
  Frame();
  EXPECT_FALSE(Input::GetKey(KeyCode::D));
  EXPECT_TRUE(Input::GetKeyUp(KeyCode::D));
  EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 0);
}

TEST_F(AxisButtonTest, TiltIsEmulatedByKeys) {
  EXPECT_EQ(Input::acceleration().x, 0);
  Key(SDL_SCANCODE_E, true);
  // Sixty frames at 2/60 would reach 2, which stops at the full tilt of 1.
  Frame(1.0f / 60.0f, 60);
  // Full key tilt is scaled to half a g, a comfortable phone tilt.
  EXPECT_NEAR(Input::acceleration().x, 0.5f, 1e-4f);
  Key(SDL_SCANCODE_E, false);
  Key(SDL_SCANCODE_Q, true);
  Frame(1.0f / 60.0f, 15);
  EXPECT_NEAR(Input::acceleration().x, -0.25f, 1e-4f);  // snapped to 0, then 15 frames x 2/60 = -0.5, scaled by 0.5
}

TEST_F(AxisButtonTest, AccelerometerReadsTheWayTheEmulatedTiltDoes) {
  // SDL gives the push holding the device up (+g away from the ground); the
  // game reads where gravity pulls, in g, so tilt steering turns the same way
  // on a phone as with Q/E.
  const float g = SDL_STANDARD_GRAVITY;
  // The conversion flips the sign and divides by g: a push of -0.25 g on x becomes a tilt of
  // +0.25.
  struct Case {
    const char* pose;
    float sdl[3];
    Vector3 tilt;
  } cases[] = {
      {"lying face up", {0, 0, g}, {0, 0, -1}},
      {"upright", {0, g, 0}, {0, -1, 0}},
      {"right edge dipped", {-0.25f * g, 0, 0.97f * g}, {0.25f, 0, -0.97f}},
  };
  for (auto& c : cases) {
    Vector3 t = input::TiltFromSensor(c.sdl);
    EXPECT_NEAR(t.x, c.tilt.x, 1e-4f) << c.pose;
    EXPECT_NEAR(t.y, c.tilt.y, 1e-4f) << c.pose;
    EXPECT_NEAR(t.z, c.tilt.z, 1e-4f) << c.pose;
  }
  // A device with a sensor: its reading is the tilt, and Q/E can still lean
  // further than a device held flat.
  input::RawEvent e;
  e.type = input::RawEvent::Type::Accel;
  // The raw event carries the converted tilt, not SDL's own values, so the conversion has to be
  // done before it is queued.
  e.vec = input::TiltFromSensor(cases[2].sdl);
  input::Enqueue(e);
  Frame();
  EXPECT_NEAR(Input::acceleration().x, 0.25f, 1e-4f);
  EXPECT_NEAR(Input::acceleration().z, -0.97f, 1e-4f);
  Key(SDL_SCANCODE_Q, true);
  Frame(1.0f / 60.0f, 60);
  // The full key tilt of -0.5 replaces the sensor's 0.25. Adding the two would give -0.25.
  EXPECT_NEAR(Input::acceleration().x, -0.5f, 1e-4f);
}

TEST_F(AxisButtonTest, LastDeviceFollowsTheKeyboard) {
  EXPECT_EQ(Input::LastDeviceKind(), DeviceKind::KeyboardMouse);
  // A finger event makes touch the last device, so the key press afterwards has a change to show.
  SDL_Event f{};
  f.type = SDL_FINGERDOWN;
  f.tfinger.fingerId = 7;
  f.tfinger.x = 0.5f;
  f.tfinger.y = 0.5f;
  Send(f);
  Frame();
  EXPECT_EQ(Input::LastDeviceKind(), DeviceKind::Touch);
  Key(SDL_SCANCODE_A, true);
  Frame();
  EXPECT_EQ(Input::LastDeviceKind(), DeviceKind::KeyboardMouse);
}

}  // namespace
}  // namespace bt::testinput
