// The --input replay file: its faults, its timing, and the inputs it drives.
#include <cstdlib>
#include <fstream>

#include "tests/input/InputFixture.h"
#include "tests/io/TempDir.h"

namespace bt::testinput {
namespace {

class ReplayTest : public InputFixture {
 protected:
  void SetUp() override {
    InputFixture::SetUp();
    Make();
  }
  // Wraps a comma-separated list of event objects in the outer document, so a test writes only its
  // events. It loads into the system that SetUp made, and the events take effect in later calls to
  // Frame.
  void Replay(const std::string& events) {
    std::string err;
    ASSERT_TRUE(sys->LoadReplayText("{\"events\": [" + events + "]}", "replay.json", &err)) << err;
  }
};

// Each text holds one fault, and the message has to contain the given part. Events are counted
// from 0: in the first case event 0 is good, so the stray 'x' is reported for event 1.
TEST_F(ReplayTest, FaultsNameTheFileAndTheEvent) {
  struct Case {
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {R"({"events": [{"t": 0, "axis": "Horizontal", "value": 1}, {"t": 1, "button": "Jump", "down": true, "x": 3}]})",
       "replay.json: event 1: unknown field 'x'"},
      {R"({"events": [{"axis": "Horizontal", "value": 1}]})", "event 0: has no 't'"},
      {R"({"events": [{"t": -1, "key": "escape", "down": true}]})", "event 0: 't' must be"},
      {R"({"events": [{"t": 1, "button": "Jmup", "down": true}]})", "event 0: no button named 'Jmup'"},
      {R"({"events": [{"t": 1, "button": "Jump"}]})", "event 0: a button event needs 'down'"},
      {R"({"events": [{"t": 1, "button": "Jump", "down": 1}]})", "event 0: 'down' must be true or false"},
      {R"({"events": [{"t": 1, "axis": "Horizontal", "value": 2}]})", "event 0: 'value' must be"},
      {R"({"events": [{"t": 1, "key": "banana", "down": true}]})", "event 0: 'key' must name a key"},
      {R"({"events": [{"t": 1, "pointer": 0, "phase": "drag", "x": 1, "y": 1}]})", "event 0: 'phase' must be"},
      {R"({"events": [{"t": 1, "pointer": 0, "phase": "down"}]})", "event 0: a pointer down or move needs 'x' and 'y'"},
      {R"({"events": [{"t": 1, "pointer": 99, "phase": "up"}]})", "event 0: 'pointer' must be"},
      {R"({"events": [{"t": 1, "tilt_x": "left"}]})", "event 0: 'tilt_x' must be"},
      {R"({"events": [{"t": 1, "pad": "plug"}]})", "event 0: 'pad' must be"},
      {R"({"events": [{"t": 1, "pad": "connect", "tilt_x": 0.1}]})", "event 0: has both"},
      {R"({"events": [{"t": 1}]})", "event 0: says nothing to do"},
      {R"({"events": [3]})", "event 0: expected an object"},
      {R"({"events": [{"t": 1, "pad": "connect"}], "speed": 2})", "replay.json: unknown field 'speed'"},
      {R"({"event": []})", "replay.json: expected {\"events\""},
      {R"({"events": [)", "replay.json: not valid JSON"},
      {"{\"events\": [" + std::string(600, '[') + std::string(600, ']') + "]}", "nested deeper than 512"},
  };
  for (auto& c : cases) {
    // A new string for each case keeps one case's message from satisfying the next.
    std::string err;
    EXPECT_FALSE(sys->LoadReplayText(c.text, "replay.json", &err)) << c.text;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.text << "\n  gave: " << err;
  }
}

TEST_F(ReplayTest, BadFileMakesCreationFail) {
  testio::TempDir dir;
  std::string path = dir / "in.json";
  // The temporary stream closes at the end of this statement, so the file is complete on disk
  // before Create reads it.
  std::ofstream(path) << R"({"events": [{"t": 0, "pad": "connect"}, {"t": 1, "key": "escape", "down": "yes"}]})";
  InputSystem::Config c;
  c.replayFile = path;
  std::string err;
  EXPECT_FALSE(InputSystem::Create(c, &err));
  EXPECT_NE(err.find(path + ": event 1"), std::string::npos) << err;
  c.replayFile = dir / "missing.json";
  EXPECT_FALSE(InputSystem::Create(c, &err));
  // The earlier error named in.json, so finding this name shows that the second failure wrote its
  // own message.
  EXPECT_NE(err.find("missing.json"), std::string::npos) << err;
}

TEST_F(ReplayTest, EventAppliesAtTheFirstFrameWhoseClockReachesItsTime) {
  // Time 0.25 falls between the clocks 0.2 and 0.3, so the value shows from the third frame; 0.5
  // is met on the fifth. A replayed axis jumps straight to its value, without the ramp that keys
  // have.
  Replay(R"({"t": 0.25, "axis": "Horizontal", "value": 1}, {"t": 0.5, "axis": "Horizontal", "value": 0})");
  std::vector<float> seen;
  for (int i = 0; i < 6; ++i) {
    Frame(0.1f);
    seen.push_back(Input::GetAxis("Horizontal"));
  }
  // Clock after each frame: 0.1 0.2 0.3 0.4 0.5 0.6.
  EXPECT_EQ(seen, (std::vector<float>{0, 0, 1, 1, 0, 0}));
}

TEST_F(ReplayTest, ExactTimeOnAFrameBoundaryIsReached) {
  // 30 frames of 1/60 s add up to a hair under 0.5 in float.
  Replay(R"({"t": 0.5, "button": "Jump", "down": true})");
  // After 29 frames the clock is near 0.483, clearly too early. The 30th must count as 0.5 even
  // though the float sum falls just short, so the comparison needs some tolerance.
  Frame(1.0f / 60.0f, 29);
  EXPECT_FALSE(Input::GetButton("Jump"));
  Frame();
  EXPECT_TRUE(Input::GetButtonDown("Jump"));
}

TEST_F(ReplayTest, ButtonsKeysTiltAndPadDriveTheNamedInputs) {
  Replay(R"({"t": 0, "button": "Jump", "down": true}, {"t": 0, "button": "Jump", "down": false},
            {"t": 0.1, "key": "escape", "down": true}, {"t": 0.1, "tilt_x": -0.3},
            {"t": 0.1, "pad": "connect"}, {"t": 0.2, "key": "d", "down": true}, {"t": 0.3, "pad": "disconnect"})");
  // The clock is now 0.05, so only the two Jump events at time 0 are due. The press shows in this
  // frame and the release waits for the next one.
  Frame(0.05f);
  EXPECT_TRUE(Input::GetButtonDown("Jump"));
  Frame(0.05f);
  EXPECT_TRUE(Input::GetButtonUp("Jump"));  // a press and release in one frame span two
  // Escape is bound to the Pause button, so one replayed key shows up both as a key and as a named
  // button.
  EXPECT_TRUE(Input::GetButtonDown("Pause"));
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
  EXPECT_FLOAT_EQ(Input::acceleration().x, -0.3f);
  EXPECT_TRUE(Input::IsGamepadConnected());
  // The clock reaches 0.2 and D goes down. The raw axis is 1 at once, while the smoothed one
  // climbs by 3 per second: 3 * 0.1 = 0.3.
  Frame(0.1f);
  EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 1);
  EXPECT_NEAR(Input::GetAxis("Horizontal"), 0.3f, 1e-4f);  // replayed keys ramp like real ones
  Frame(0.1f);
  EXPECT_FALSE(Input::IsGamepadConnected());
}

TEST_F(ReplayTest, PointersAreScaledFlippedAndBecomeTouches) {
  // Replay coordinates are written for a 1280x720 picture with y downwards. A screen of half that
  // size makes both the scaling and the flip visible.
  Screen::width = 640;
  Screen::height = 360;
  Replay(R"({"t": 0, "pointer": 0, "phase": "down", "x": 100, "y": 600},
            {"t": 0.1, "pointer": 0, "phase": "move", "x": 300, "y": 500},
            {"t": 0.1, "pointer": 1, "phase": "down", "x": 1280, "y": 0},
            {"t": 0.2, "pointer": 0, "phase": "up"})");
  // Only the first event is due at 0.05. Its x is 100 / 2 = 50 and its y is (720 - 600) / 2 = 60.
  // Pointer 0 also acts as the left mouse button.
  Frame(0.05f);
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  EXPECT_EQ(Input::GetTouch(0).position, (Vector2{50, 60}));  // 1280x720 top-left -> 640x360 bottom-left
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  EXPECT_EQ(Input::mousePosition(), (Vector3{50, 60, 0}));

  // At 0.1 the move and the second press are both due. The move ends at (150, 110), which is (100,
  // 50) away from (50, 60), and pointerEvents keeps the order of the file.
  Frame(0.05f);
  ASSERT_EQ(Input::touchCount(), 2);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
  EXPECT_EQ(Input::GetTouch(0).deltaPosition, (Vector2{100, 50}));
  EXPECT_EQ(Input::GetTouch(1).fingerId, 1);
  EXPECT_EQ(Input::GetTouch(1).position, (Vector2{640, 360}));
  ASSERT_EQ(Input::pointerEvents().size(), 2u);
  EXPECT_EQ(Input::pointerEvents()[0].kind, PointerEvent::Kind::Move);
  EXPECT_EQ(Input::pointerEvents()[1].kind, PointerEvent::Kind::Down);

  Frame(0.1f);
  ASSERT_EQ(Input::touchCount(), 2);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Stationary);
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  // The ended touch is gone, so finger 1 moves to index 0. An index into the list is not a finger
  // id.
  Frame(0.1f);
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 1);
}

// Runs the real program as a child process, to show that a replay fault reaches its exit status
// and its error output. The test is skipped, not failed, when the program can't be found.
TEST_F(ReplayTest, WholeRunFailsOnABadReplayFile) {
  const char* bin = std::getenv("BRAMBLETON_BIN");
  if (!bin) GTEST_SKIP() << "BRAMBLETON_BIN not set (run through CTest)";
  std::string exe = std::string(bin) + "/brambleton";
  if (!std::ifstream(exe)) GTEST_SKIP() << "the game program is not built in " << bin;
  testio::TempDir dir;
  std::string path = dir / "in.json";
  std::ofstream(path) << R"({"events": [{"t": 0.1, "axis": "Vertical", "value": 0.5, "held": true}]})";
  std::string out = dir / "out.txt";
  // Only stderr goes to the file, so the message has to be written there.
  int rc = std::system((exe + " --headless --scene test --frames 5 --input " + path + " 2> " + out).c_str());
  EXPECT_NE(rc, 0);
  std::ifstream in(out);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("event 0: unknown field 'held'"), std::string::npos) << text;
}

}  // namespace
}  // namespace bt::testinput
