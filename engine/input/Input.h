#pragma once
// The input manager: named axes and buttons bound to keys, mouse and game-pad
// controls (assets/input.json, with the player's rebindings from the settings
// store on top), raw keys and mouse buttons, pointer and touch state, tilt.
//
// State changes once per frame, in the input system's BeginFrame: a control
// that went down (or up) reads so for exactly that frame. A press and release
// that both happen within one frame are spread over two frames, so a quick
// tap is never lost.
//
// Coordinates: mousePosition, touches and pointer events are in pixels of the
// drawable area with the origin at the BOTTOM-LEFT corner, y up (the usual
// engine convention). Replay files give pointers from the top-left of a
// 1280x720 screen; they are scaled to Screen::width/height and flipped.
//
// Keys are physical positions (scancodes): "w" is the key where W sits on a
// US keyboard, so WASD stays WASD on other layouts.
//
// Game pads: buttons are named by position (south = A on an Xbox pad, Cross on
// a PlayStation pad). KeyCode::JoystickButton10 is the Start button, which is
// what the game's "pad button 10" pause key means on every pad.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace bt {

enum class KeyCode : int {
  None = 0,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
  Space, Return, Escape, Tab, Backspace, Delete, Insert, Home, End, PageUp, PageDown,
  LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
  UpArrow, DownArrow, LeftArrow, RightArrow,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Minus, Equals, Comma, Period, Slash, Semicolon, Quote, LeftBracket, RightBracket, Backslash, BackQuote,
  Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9, KeypadEnter,
  // Mouse buttons, so GetKey(KeyCode::Mouse0) works as it does elsewhere.
  Mouse0, Mouse1, Mouse2,
  // Game-pad buttons of any connected pad, by position.
  PadSouth, PadEast, PadWest, PadNorth, PadBack, PadGuide, PadStart, PadLeftStick, PadRightStick,
  PadLeftShoulder, PadRightShoulder, PadDpadUp, PadDpadDown, PadDpadLeft, PadDpadRight,
  Count,
  JoystickButton10 = PadStart,
};

// Lower-case name of a key ("space", "left ctrl", "escape", "a", "pad start");
// KeyCode::None for a name that is not a key.
KeyCode KeyFromName(std::string_view name);
const char* KeyName(KeyCode key);

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  Vector2 position;       // pixels, bottom-left origin
  Vector2 deltaPosition;  // movement since last frame
  TouchPhase phase = TouchPhase::Began;
};

// One pointer event of this frame, in the order they happened (the UI layer
// routes these). Pointer 0 is the mouse's left button when mouse-as-touch is
// on; touch fingers have their own ids.
struct PointerEvent {
  enum class Kind { Down, Move, Up };
  Kind kind = Kind::Down;
  int pointerId = 0;
  Vector2 position;  // pixels, bottom-left origin
  Vector2 delta;     // movement since this pointer's previous event
};

enum class DeviceKind { KeyboardMouse, Touch, Gamepad };

// One named input's binding. Controls are strings:
//   "key:space", "key:left ctrl"           a key (see KeyFromName)
//   "mouse:0".."mouse:2"                   a mouse button
//   "pad:south", "pad:dpleft", "pad:start" a game-pad button (south/east/west/north,
//                                          back, guide, start, leftstick, rightstick,
//                                          leftshoulder, rightshoulder, dpup, dpdown,
//                                          dpleft, dpright; a/b/x/y are accepted too)
//   "pad:leftx", "-pad:lefty"              a game-pad axis (leftx, lefty, rightx, righty,
//                                          lefttrigger, righttrigger); "-" inverts it
// `positive` and `negative` hold digital controls (keys and buttons); `axes`
// holds analog ones. A button reads held while any positive control is held.
struct InputBinding {
  std::string name;
  std::vector<std::string> positive;
  std::vector<std::string> negative;
  std::vector<std::string> axes;
  float dead = 0.19f;        // analog values below this read 0; the rest is rescaled to 0..1
  float sensitivity = 3.0f;  // key axes move towards the pressed direction at this rate per second
  float gravity = 3.0f;      // ... and back to 0 at this rate when released
  bool snap = true;          // pressing the opposite direction jumps to 0 first
};

// What an input source holds this frame (see Input::SetSource). Axes read
// like a pad stick (exact values, no dead zone) and stay until changed;
// buttons stay held until released, and go down and up exactly as a pressed
// key would.
class InputSourceFrame {
 public:
  void SetAxis(std::string_view name, float value);  // -1..1
  void SetButton(std::string_view name, bool held);
};

class Input {
 public:
  // Named axes: -1..1. GetAxis smooths key input (sensitivity, gravity, snap);
  // GetAxisRaw gives -1/0/1 for keys. Analog controls (sticks, triggers) give
  // their dead-zoned value in both; the control with the larger magnitude wins.
  // An unknown name reads 0 and is logged once.
  static float GetAxis(std::string_view name);
  static float GetAxisRaw(std::string_view name);
  static bool GetButton(std::string_view name);
  static bool GetButtonDown(std::string_view name);
  static bool GetButtonUp(std::string_view name);
  static bool HasInput(std::string_view name);
  // The press of `name` that went down this frame has been taken (a menu
  // acted on it): for the rest of the frame no key or named button sharing
  // the controls that made it reads as gone down, so one press does one
  // thing. Held states are unchanged.
  static void UsePress(std::string_view name);

  static bool GetKey(KeyCode key);
  static bool GetKeyDown(KeyCode key);
  static bool GetKeyUp(KeyCode key);
  static bool GetKey(std::string_view keyName);
  static bool GetKeyDown(std::string_view keyName);
  static bool GetKeyUp(std::string_view keyName);

  // 0 left, 1 right, 2 middle.
  static bool GetMouseButton(int button);
  static bool GetMouseButtonDown(int button);
  static bool GetMouseButtonUp(int button);
  static Vector3 mousePosition();     // pixels, bottom-left origin, z = 0
  static Vector2 mouseDelta();        // movement this frame, y up
  static Vector2 mouseScrollDelta();  // wheel this frame, y = away from the user

  static int touchCount();
  static Touch GetTouch(int index);  // 0 <= index < touchCount
  static const std::vector<PointerEvent>& pointerEvents();

  // Device tilt in g, the way gravity pulls: lying face up reads (0, 0, -1),
  // dipping the right edge makes x positive. From the accelerometer where there is
  // one; otherwise the "TiltX" named axis (Q/E, right stick) scaled by
  // tiltEmulationScale, or a replayed tilt.
  static Vector3 acceleration();

  static bool anyKey();      // a key, mouse button or pad button is held
  static bool anyKeyDown();  // one went down this frame

  // For the rest of this frame every axis reads 0 and no button or key is
  // held, went down or went up; smoothed axes restart from 0. Controls still
  // held read again from the next frame on.
  static void ResetInputAxes();

  static bool IsGamepadConnected();
  static int GamepadCount();
  static DeviceKind LastDeviceKind();
  // Whether a touch screen has been used in this run: a finger (or a replayed
  // pointer) went down, or the platform said at start that touch comes first
  // (a phone or a touch browser). The mouse does not count.
  static bool TouchSeen();
  static void SetTouchFirst();

  // Mouse left button acts as touch 0 (on by default on desktop).
  static bool mouseAsTouch();
  static void SetMouseAsTouch(bool on);

  // Bindings: defaults from assets/input.json, the player's changes from the
  // settings store (key "input.bindings") on top.
  static std::vector<std::string> Names();
  static InputBinding GetBinding(std::string_view name);
  static InputBinding GetDefaultBinding(std::string_view name);
  // Replaces a binding, stores it in the settings store and saves the store.
  // False (and *error) if a control string is malformed or the name unknown.
  static bool SetBinding(const InputBinding& binding, std::string* error = nullptr);
  // Back to the default; the stored change is removed.
  static void ResetBinding(std::string_view name);
  static void ResetAllBindings();
  // Checks a control string ("key:space", "-pad:lefty").
  static bool IsValidControl(std::string_view control, std::string* error = nullptr);

  static inline float tiltEmulationScale = 0.5f;

  // A program that plays through the named inputs as a player would (an
  // autopilot, a soak run): called once a frame, before that frame's input
  // state is built, alongside the devices and any replay. An empty function
  // removes it, and whatever it still held is released.
  using Source = std::function<void(InputSourceFrame&)>;
  static void SetSource(Source source);
  static bool HasSource();
};

}  // namespace bt
