// Game pads end to end: SDL virtual joysticks (they need no display) plugged
// in and out mid-run, read through the named inputs.
#include <cstdlib>

#include "tests/input/InputFixture.h"

namespace bt::testinput {
namespace {

// Plugs simulated SDL controllers in and out and checks them through the named inputs, from SDL's
// device events to Input's results. Setting a button or axis changes the joystick's state, which
// turns into events when PumpAndFrame pumps SDL; those are dispatched to the input system and a
// frame then applies them. A change therefore shows up after the next PumpAndFrame. Tests that
// need a custom mapping set an environment variable before Make, since the mapping is read while
// the devices are opened.
class VirtualPad {
 public:
  VirtualPad() {
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    // Shifting 1 by the count and subtracting 1 sets that many low bits: a count of 4 would give
    // 15, binary 1111. The pad thus claims to have every standard button.
    d.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    d.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    d.name = "Test Pad";
    int index = SDL_JoystickAttachVirtualEx(&d);
    EXPECT_GE(index, 0) << SDL_GetError();
    joy_ = SDL_JoystickOpen(index);
    EXPECT_TRUE(joy_) << SDL_GetError();
    // Device indexes shift when another pad goes away, while the instance id stays with this one,
    // so the id is what Unplug searches for.
    id_ = SDL_JoystickInstanceID(joy_);
    // Triggers rest at the bottom of the axis range.
    Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    // An axis left at 0 would be the middle of the range and read as a half-pulled trigger.
    Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
  }
  ~VirtualPad() { Unplug(); }
  void Button(SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(joy_, b, down ? 1 : 0); }
  // The cast narrows to 16 bits, so v has to lie between -32768 and 32767.
  void Axis(SDL_GameControllerAxis a, int v) { SDL_JoystickSetVirtualAxis(joy_, a, (Sint16)v); }
  void Unplug() {
    // Makes a second call harmless, since the destructor runs Unplug again after a test has
    // already done so.
    if (!joy_) return;
    // Translates the id back into the current index, because detaching works by index. The handle
    // is closed afterwards.
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == id_) SDL_JoystickDetachVirtual(i);
    SDL_JoystickClose(joy_);
    joy_ = nullptr;
  }

 private:
  SDL_Joystick* joy_ = nullptr;
  SDL_JoystickID id_ = -1;
};

class GamepadTest : public InputFixture {
 protected:
  void SetUp() override {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    // The dummy video driver is chosen before this, so that nothing started from here on needs a
    // display.
    InputFixture::SetUp();
    InputSystem::Config c;
    // Asks the system to open real SDL devices.
    c.openDevices = true;
    Make(c);
    ASSERT_TRUE(sys->DevicesOpen());
  }
  // What the platform does each frame: pump SDL and hand every event on.
  static void PumpAndFrame(int n = 1) {
    for (int i = 0; i < n; ++i) {
      // Pumping polls the joysticks and queues their changes; dispatching them before Frame lets
      // that same frame see them.
      SDL_PumpEvents();
      SDL_Event e;
      while (SDL_PollEvent(&e)) PlatformEvents::Dispatch(&e);
      Frame();
    }
  }
};

TEST_F(GamepadTest, ConnectDriveDisconnectMidRun) {
  EXPECT_FALSE(Input::IsGamepadConnected());
  Key(SDL_SCANCODE_D, true);  // the keyboard is in use all along
  auto pad = std::make_unique<VirtualPad>();
  PumpAndFrame();
  ASSERT_TRUE(Input::IsGamepadConnected());

  pad->Button(SDL_CONTROLLER_BUTTON_A, true);
  // SDL counts up as negative, while the Vertical input reads it as +1.
  pad->Axis(SDL_CONTROLLER_AXIS_LEFTY, -32767);  // stick up
  PumpAndFrame();
  EXPECT_TRUE(Input::GetButtonDown("Jump"));
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::PadSouth));
  EXPECT_FLOAT_EQ(Input::GetAxisRaw("Vertical"), 1);
  EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), 1);  // sticks are not smoothed
  EXPECT_EQ(Input::LastDeviceKind(), DeviceKind::Gamepad);

  // Unplugged with the button held: the press ends, the keyboard carries on.
  pad->Unplug();
  // Unplugging sends no button-up of its own from the test, so the release edge has to come from
  // the removal.
  PumpAndFrame();
  EXPECT_FALSE(Input::IsGamepadConnected());
  EXPECT_TRUE(Input::GetButtonUp("Jump"));
  EXPECT_EQ(Input::GetAxisRaw("Vertical"), 0);
  // D has been down since the start, so losing the pad must not clear the keyboard's share of the
  // axes.
  EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 1);

  // A new pad with a new instance id, so the system has to open it afresh.
  pad = std::make_unique<VirtualPad>();
  PumpAndFrame();
  EXPECT_TRUE(Input::IsGamepadConnected());
  pad->Button(SDL_CONTROLLER_BUTTON_START, true);
  PumpAndFrame();
  EXPECT_TRUE(Input::GetButtonDown("Pause"));
  // JoystickButton10 is the numbered name for the same Start button.
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::JoystickButton10));
}

TEST_F(GamepadTest, StickDeadZoneAndScaling) {
  VirtualPad pad;
  struct Case {
    int value;
    float want;
  };
  // Dead zone 0.19: below it reads 0, above it the rest is stretched to 0..1.
  const Case cases[] = {{0, 0}, {3000, 0}, {-6000, 0}, {16384, (0.5f - 0.19f) / 0.81f}, {32767, 1}, {-32768, -1}};
  // 3000 is about 0.09 and 6000 about 0.18 of full range, both inside the dead zone. 16384 is
  // about 0.5 and gives 0.31 / 0.81, roughly 0.383. The tolerance covers the division by an odd
  // full-scale value.
  for (auto& c : cases) {
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, c.value);
    PumpAndFrame();
    EXPECT_NEAR(Input::GetAxisRaw("Horizontal"), c.want, 1e-3f) << c.value;
  }
}

TEST_F(GamepadTest, RightStickTurnsCameraAndTilts) {
  VirtualPad pad;
  pad.Axis(SDL_CONTROLLER_AXIS_RIGHTX, 32767);
  pad.Axis(SDL_CONTROLLER_AXIS_RIGHTY, 32767);  // down
  PumpAndFrame();
  EXPECT_FLOAT_EQ(Input::GetAxisRaw("RHorizontal"), 1);
  EXPECT_FLOAT_EQ(Input::GetAxisRaw("RVertical"), -1);
  // A full deflection to the right is a tilt of 1 before scaling, so the result equals the scale
  // itself.
  EXPECT_FLOAT_EQ(Input::acceleration().x, Input::tiltEmulationScale);
}

TEST_F(GamepadTest, TriggersDriveTheVehicleThrottle) {
  VirtualPad pad;
  PumpAndFrame();
  // Both triggers rest at the bottom of their range and must not give any throttle.
  EXPECT_EQ(Input::GetAxis("Vehicle"), 0);
  pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  PumpAndFrame();
  EXPECT_FLOAT_EQ(Input::GetAxis("Vehicle"), 1);
  // The right trigger goes back to rest first, so the -1 comes from the left one alone.
  pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
  pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
  PumpAndFrame();
  EXPECT_FLOAT_EQ(Input::GetAxis("Vehicle"), -1);
}

TEST_F(GamepadTest, OtherPadKeepsWorkingWhenOneIsUnplugged) {
  VirtualPad first;
  auto second = std::make_unique<VirtualPad>();
  PumpAndFrame();
  ASSERT_EQ(Input::GamepadCount(), 2);
  // The later pad goes and the earlier one stays; the X press shows that its handle and state
  // survived.
  second->Unplug();
  PumpAndFrame();
  EXPECT_EQ(Input::GamepadCount(), 1);
  first.Button(SDL_CONTROLLER_BUTTON_X, true);
  PumpAndFrame();
  EXPECT_TRUE(Input::GetButtonDown("Attack"));
}

TEST_F(GamepadTest, RebindingSurvivesUnplugAndReplug) {
  InputBinding b = Input::GetBinding("Jump");
  // Moves Jump from the south to the east pad button. Bindings name a control and not a device, so
  // a replacement pad has to follow them too.
  b.positive = {"key:space", "pad:east"};
  ASSERT_TRUE(Input::SetBinding(b));
  auto pad = std::make_unique<VirtualPad>();
  PumpAndFrame();
  pad->Unplug();
  PumpAndFrame();
  pad = std::make_unique<VirtualPad>();
  PumpAndFrame();
  // South is pressed first and must do nothing, which shows that the default did not return with
  // the new pad.
  pad->Button(SDL_CONTROLLER_BUTTON_A, true);
  PumpAndFrame();
  EXPECT_FALSE(Input::GetButton("Jump"));
  pad->Button(SDL_CONTROLLER_BUTTON_B, true);
  PumpAndFrame();
  EXPECT_TRUE(Input::GetButtonDown("Jump"));
}

TEST_F(GamepadTest, MousePointerHidesWhileAPadIsInUse) {
  // Cursor visibility belongs to SDL's video part, which has to be running before it can be
  // queried.
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  VirtualPad pad;
  PumpAndFrame();
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE) << "a pad that is only plugged in is not in use";
  pad.Button(SDL_CONTROLLER_BUTTON_A, true);
  PumpAndFrame();
  EXPECT_EQ(Input::LastDeviceKind(), DeviceKind::Gamepad);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  // Moving the mouse makes it the active device again, which brings the pointer back; the stick
  // then hides it once more.
  MouseMove(300, 200, 12, 4);
  PumpAndFrame();
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
  PumpAndFrame();
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  // Closing the game never leaves the pointer hidden.
  Drop();
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  // Balances the init above, after the last cursor query.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST_F(GamepadTest, UserMappingFromTheEnvironmentMakesAPlainJoystickAPad) {
  // A stick SDL knows no mapping for, whose fire button is button 3. The
  // player writes the GUID exactly as SDL prints it.
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0);
  SDL_VirtualJoystickDesc d{};
  d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  d.type = SDL_JOYSTICK_TYPE_ARCADE_STICK;
  d.naxes = 2;
  d.nbuttons = 4;
  d.name = "Odd Arcade Stick";
  int index = SDL_JoystickAttachVirtualEx(&d);
  ASSERT_GE(index, 0) << SDL_GetError();
  SDL_Joystick* joy = SDL_JoystickOpen(index);
  ASSERT_TRUE(joy);
  char guid[64];
  SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(joy), guid, sizeof guid);
  // Button 3 becomes "a", the south button, and button 0 becomes "y", the north one. An order
  // differing from the usual numbering shows that this mapping is the one in force.
  std::string mapping = std::string(guid) + ",Odd Arcade Stick,a:b3,b:b2,x:b1,y:b0,leftx:a0,lefty:a1,";
  ::setenv("SDL_GAMECONTROLLERCONFIG", mapping.c_str(), 1);
  InputSystem::Config c;
  c.openDevices = true;
  // Reads the variable while opening devices, so it can be removed right after and does not reach
  // later tests.
  Make(c);
  ::unsetenv("SDL_GAMECONTROLLERCONFIG");
  PumpAndFrame();
  EXPECT_TRUE(Input::IsGamepadConnected());
  SDL_JoystickSetVirtualButton(joy, 3, 1);
  PumpAndFrame();
  EXPECT_TRUE(Input::GetButtonDown("Jump")) << "button 3 is mapped to the south button";
  // Button 3 is let go and button 0 pressed in one step, so Jump must end in the same frame in
  // which Camera begins.
  SDL_JoystickSetVirtualButton(joy, 3, 0);
  SDL_JoystickSetVirtualButton(joy, 0, 1);
  PumpAndFrame();
  EXPECT_FALSE(Input::GetButton("Jump"));
  EXPECT_TRUE(Input::GetButtonDown("Camera"));  // north
  SDL_JoystickClose(joy);
  SDL_JoystickDetachVirtual(index);
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

TEST_F(GamepadTest, BrokenUserMappingIsReportedAndPadsKeepTheirDefaultMapping) {
  ::setenv("SDL_GAMECONTROLLERCONFIG", "this is not a mapping", 1);
  Log::StartCapture();
  InputSystem::Config c;
  c.openDevices = true;
  Make(c);
  auto lines = Log::StopCapture();
  ::unsetenv("SDL_GAMECONTROLLERCONFIG");
  bool reported = false;
  // The message gives the position of the bad mapping, counted from 1, so a player with several
  // can find it.
  for (auto& l : lines) reported = reported || l.find("SDL_GAMECONTROLLERCONFIG mapping 1 is not a valid") != std::string::npos;
  EXPECT_TRUE(reported);
  VirtualPad pad;
  pad.Button(SDL_CONTROLLER_BUTTON_A, true);
  PumpAndFrame();
  // The bad text must not stop device opening: the south button still drives Jump through the
  // default mapping.
  EXPECT_TRUE(Input::GetButtonDown("Jump"));
}

}  // namespace
}  // namespace bt::testinput
