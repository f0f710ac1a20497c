#pragma once
// Shared state of the input manager (Input.cpp reads it, the input system
// fills it). Device-free: SDL events are turned into RawEvents before they
// get here, so tests and replays go through the same path as devices.
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/input/Input.h"

namespace bt::input {

// Game-pad buttons and axes in SDL_GameController order.
constexpr int kPadButtons = 15;
constexpr int kPadAxes = 6;
enum PadAxis { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger };

struct RawEvent {
  enum class Type {
    Key,            // code = KeyCode, down
    MouseButton,    // code = 0..2, down, pos
    MouseMove,      // pos (bottom-left pixels), delta
    Wheel,          // delta
    PadAdded,       // device = instance id, handle
    PadRemoved,     // device
    PadButton,      // device, code = button, down
    PadAxis,        // device, code = axis, value
    TouchDown,      // device = finger key, pos
    TouchMove,      // device, pos, delta
    TouchUp,        // device, pos
    TouchCancelAll,
    ReleaseAll,     // focus lost: every key and mouse button goes up
    VirtualButton,  // name, down (replay)
    VirtualAxis,    // name, value (replay)
    Tilt,           // value (replay)
    Accel,          // vec (sensor)
    VirtualPad,     // down = connect
  };
  Type type = Type::Key;
  int code = 0;
  int64_t device = 0;
  bool down = false;
  float value = 0;
  Vector2 pos;
  Vector2 delta;
  Vector3 vec;
  std::string name;
  void* handle = nullptr;   // SDL_GameController* for PadAdded
  int preferredFinger = -1; // TouchDown from a replay keeps its pointer number
};

struct Pad {
  void* controller = nullptr;  // SDL_GameController*, null for a simulated pad
  bool buttons[kPadButtons] = {};
  float axes[kPadAxes] = {};
};

struct TouchState {
  Touch touch;
  bool endedThisFrame = false;
};

struct NamedInput {
  InputBinding binding;
  // Parsed controls.
  std::vector<int> positive;  // KeyCode values
  std::vector<int> negative;
  struct Analog {
    int axis;
    float sign;
  };
  std::vector<Analog> axes;
  float keyValue = 0;  // smoothed key part
  float value = 0;     // what GetAxis reads
  float raw = 0;
  bool held = false, wasHeld = false;
  bool virtualHeld = false;         // replayed button
  bool virtualPressUsed = false;    // this frame's replayed press was taken
  bool hasVirtualAxis = false;      // replayed axis value, held until changed
  float virtualAxis = 0;
};

struct State {
  std::vector<NamedInput> inputs;
  std::unordered_map<std::string, size_t> byName;
  std::vector<InputBinding> defaults;

  // Per KeyCode: keyboard keys, mouse buttons, and pad buttons of all pads.
  bool keyboard[(int)KeyCode::Count] = {};
  bool held[(int)KeyCode::Count] = {};
  bool prevHeld[(int)KeyCode::Count] = {};
  // Controls whose press of this frame something already took (a menu's
  // submit); they read as not gone down for the rest of the frame.
  bool pressUsed[(int)KeyCode::Count] = {};
  bool mouseButtons[3] = {};

  Vector2 mousePos;
  Vector2 mouseDelta;
  Vector2 scroll;

  std::map<int64_t, Pad> pads;
  int virtualPads = 0;

  // Touches by finger key (SDL finger id, or a key for the mouse / a replay pointer).
  std::map<int64_t, TouchState> touches;
  std::vector<Touch> touchList;  // this frame's touches, in finger-id order
  std::vector<PointerEvent> pointerEvents;
  bool mouseAsTouch = true;

  bool hasSensor = false;
  Vector3 sensorAccel{0, 0, -1};
  bool hasScriptedTilt = false;
  float scriptedTilt = 0;

  DeviceKind lastDevice = DeviceKind::KeyboardMouse;
  bool touchSeen = false;  // a finger (or a replayed pointer) went down in this run
  bool resetThisFrame = false;
  bool anyDown = false;

  // Events waiting for the next BeginFrame, and ones carried over because
  // their control already changed in the frame they arrived.
  std::vector<RawEvent> queue;
  std::vector<RawEvent> carried;

  // The program that plays (Input::SetSource) and what it holds.
  Input::Source source;
  std::vector<std::string> sourceAxes, sourceButtons;
};

State& S();
void ResetState();
// Turns queued events into this frame's state; `dt` drives axis smoothing.
void BeginFrame(float dt);
void Enqueue(RawEvent e);

// Bindings (Bindings.cpp).
std::vector<InputBinding> BuiltinBindings();
// Parses the bindings file text; false with a message on any fault.
struct BindingsFile {
  std::vector<InputBinding> inputs;
  bool mouseAsTouch = true;
  float tiltScale = 0.5f;
  std::vector<std::string> mappings;  // extra SDL game-controller mapping lines
};
bool ParseBindingsFile(const std::string& text, BindingsFile& out, std::string* error);
// Applies stored overrides (JSON text of the settings key) over `inputs`.
bool ApplyOverrides(const std::string& text, std::vector<InputBinding>& inputs, std::string* error);
std::string OverridesToText(const std::vector<InputBinding>& changed);
bool ParseOverrideList(const std::string& text, std::vector<InputBinding>& out, std::string* error);
bool CheckBinding(const InputBinding& b, std::string* error);
bool SameBinding(const InputBinding& a, const InputBinding& b);
// Installs bindings (defaults + current) into the state.
void InstallBindings(const std::vector<InputBinding>& defaults, const std::vector<InputBinding>& current);
constexpr const char* kSettingsKey = "input.bindings";

// Control strings (Bindings.cpp): a digital control gives its KeyCode; an
// analog one its pad axis and sign.
bool ParseControl(std::string_view s, bool& analog, int& key, int& axis, float& sign, std::string* error);

// An SDL accelerometer reading (m/s^2, the push that holds the device up:
// +z when it lies face up) as the game reads tilt: in g, pointing the way
// gravity pulls, so a device lying face up reads (0, 0, -1) and one whose
// right edge dips reads x > 0, as the emulated tilt does.
Vector3 TiltFromSensor(const float data[3]);

int PadButtonKey(int sdlButton);  // KeyCode of an SDL_GameController button
int ScancodeOf(KeyCode k);        // SDL scancode
KeyCode KeyFromScancode(int scancode);

}  // namespace bt::input

namespace bt::input {

// One event of an --input replay file.
struct ReplayEvent {
  enum class Kind { Axis, Button, Key, Pointer, Tilt, Pad };
  enum class Phase { Down, Move, Up };
  Kind kind = Kind::Axis;
  double t = 0;
  std::string name;  // axis or button
  KeyCode key = KeyCode::None;
  bool down = false;  // button, key; pad: connect
  int pointer = 0;
  Phase phase = Phase::Down;
  bool hasPos = false;
  float x = 0, y = 0;  // pixels from the top left of a 1280x720 screen
  float value = 0;     // axis value, tilt
};

// Parses the text of a replay file. Names of axes and buttons are checked
// against the installed bindings. On a fault: false, and *error names
// `source` and the index of the event.
bool ParseReplay(const std::string& text, const std::string& source, std::vector<ReplayEvent>& out, std::string* error);
// Turns one replay event into raw events (pointer positions scaled to the screen).
void EnqueueReplay(const ReplayEvent& e);

constexpr float kReplayWidth = 1280, kReplayHeight = 720;
constexpr int kMaxPointers = 10;

}  // namespace bt::input
