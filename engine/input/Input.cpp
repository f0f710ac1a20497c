// The input manager's per-frame state and its reading side.
#include "engine/input/Input.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/core/Log.h"
#include "engine/core/StaticReset.h"
#include "engine/input/InputInternal.h"
#include "engine/io/Settings.h"

namespace bt {
namespace input {

namespace {
// Touch key of the mouse acting as a finger (SDL finger ids are non-negative
// in practice; replay pointers use their own range).
constexpr int64_t kMouseFinger = -1;

// Returns target itself once it is within one step, so the result never overshoots and lands
// exactly on it: from 0.98 towards 1 with step 0.05 gives 1, not 1.03.
float MoveTowards(float v, float target, float step) {
  if (std::fabs(target - v) <= step) return target;
  return v + (target > v ? step : -step);
}

// Rescales what lies beyond the dead zone so the output grows from 0 at its edge instead of
// jumping. With dead 0.19, an input of 0.595 gives (0.595 - 0.19) / 0.81 = 0.5, and -0.595 gives
// -0.5. The result is capped at magnitude 1.
float DeadZone(float v, float dead) {
  float a = std::fabs(v);
  if (a < dead || a == 0) return 0;
  float scaled = std::min(1.0f, (a - dead) / (1.0f - dead));
  return v < 0 ? -scaled : scaled;
}

// Edges are the events BeginFrame lets through at most once per control and frame. TouchMove is
// left out, so several moves of one finger can add up within a frame.
bool IsEdge(const RawEvent& e) {
  using T = RawEvent::Type;
  return e.type == T::Key || e.type == T::MouseButton || e.type == T::PadButton || e.type == T::TouchDown ||
         e.type == T::TouchUp || e.type == T::VirtualButton;
}

// Identity of the control an event changes, for spreading a press and a
// release that arrive in one frame over two frames. Empty for analog events.
std::string ControlId(const RawEvent& e) {
  using T = RawEvent::Type;
  // The prefixes keep equal numbers of different device types apart, and the device id keeps the
  // same button on two pads independent. TouchMove has an id although it is no edge, so a move
  // cannot overtake a down or up of its finger that was put off to the next frame.
  switch (e.type) {
    case T::Key: return Cat("k", e.code);
    case T::MouseButton: return Cat("m", e.code);
    case T::PadButton: return Cat("p", e.device, ":", e.code);
    case T::TouchDown:
    case T::TouchUp:
    case T::TouchMove: return Cat("t", e.device);
    case T::VirtualButton: return "v" + e.name;
    default: return {};
  }
}

void AddPointer(PointerEvent::Kind kind, int id, Vector2 pos, Vector2 delta) {
  PointerEvent p;
  p.kind = kind;
  p.pointerId = id;
  p.position = pos;
  p.delta = delta;
  S().pointerEvents.push_back(p);
}

// Gives the device's key a small finger id: the preferred one if it is free, else the lowest
// unused. With ids 0 and 2 taken, a new finger gets 1.
void TouchBegin(int64_t key, Vector2 pos, int preferred) {
  auto& s = S();
  auto it = s.touches.find(key);
  if (it != s.touches.end()) return;  // a repeated down of a finger already down
  std::set<int> used;
  for (auto& [k, t] : s.touches) used.insert(t.touch.fingerId);
  int id = 0;
  if (preferred >= 0 && !used.count(preferred)) id = preferred;
  else
    while (used.count(id)) ++id;
  TouchState t;
  t.touch.fingerId = id;
  t.touch.position = pos;
  t.touch.phase = TouchPhase::Began;
  s.touches[key] = t;
  AddPointer(PointerEvent::Kind::Down, id, pos, {});
}

void TouchMove(int64_t key, Vector2 pos) {
  auto& s = S();
  auto it = s.touches.find(key);
  // An ended touch stays in the map until the next BeginFrame, so late moves must not alter its
  // final position or phase.
  if (it == s.touches.end() || it->second.endedThisFrame) return;
  Touch& t = it->second.touch;
  Vector2 d = pos - t.position;
  if (d.x == 0 && d.y == 0) return;
  // The touch sums up all movement of the frame, while each pointer event carries just its own
  // part.
  t.deltaPosition = t.deltaPosition + d;
  t.position = pos;
  // A finger that lands and moves in one frame still reads Began, so the start of the touch is not
  // hidden from readers.
  if (t.phase != TouchPhase::Began) t.phase = TouchPhase::Moved;
  AddPointer(PointerEvent::Kind::Move, t.fingerId, pos, d);
}

// Only marks the touch as ended; BeginFrame erases it a frame later, so readers get to see the
// Ended or Canceled phase. Because nothing is erased here, Apply can call this while looping over
// the touches. A canceled touch also sends a pointer Up.
void TouchEnd(int64_t key, Vector2 pos, bool canceled) {
  auto& s = S();
  auto it = s.touches.find(key);
  if (it == s.touches.end() || it->second.endedThisFrame) return;
  Touch& t = it->second.touch;
  Vector2 d = pos - t.position;
  t.deltaPosition = t.deltaPosition + d;
  t.position = pos;
  t.phase = canceled ? TouchPhase::Canceled : TouchPhase::Ended;
  it->second.endedThisFrame = true;
  AddPointer(PointerEvent::Kind::Up, t.fingerId, pos, d);
}

// The pointer goes into s.inputs and is invalid after InstallBindings rebuilds that vector. An
// unknown name gives null without a log entry; Lookup is the variant that warns.
NamedInput* FindInput(const std::string& name) {
  auto& s = S();
  auto it = s.byName.find(name);
  return it == s.byName.end() ? nullptr : &s.inputs[it->second];
}

// Updates the device state only. The held flags and axis values that Input reads are derived from
// it by BeginFrame once all events of the frame are in.
void Apply(const RawEvent& e) {
  auto& s = S();
  using T = RawEvent::Type;
  switch (e.type) {
    case T::Key:
      // Mouse and pad codes start at Mouse0 and have their own storage, so the keyboard array
      // takes only codes below that, and not None.
      if (e.code > 0 && e.code < (int)KeyCode::Mouse0) s.keyboard[e.code] = e.down;
      if (e.down) s.lastDevice = DeviceKind::KeyboardMouse;
      break;
    case T::MouseButton:
      if (e.code < 0 || e.code > 2) break;
      s.mouseButtons[e.code] = e.down;
      s.mousePos = e.pos;
      if (e.down) s.lastDevice = DeviceKind::KeyboardMouse;
      if (e.code == 0) {
        // Starting a touch depends on mouseAsTouch but ending one does not, so a touch in progress
        // still ends if the option is switched off while the button is down. Without such a touch,
        // TouchEnd does nothing.
        if (e.down && s.mouseAsTouch) TouchBegin(kMouseFinger, e.pos, 0);
        else if (!e.down) TouchEnd(kMouseFinger, e.pos, false);
      }
      break;
    case T::MouseMove:
      s.mouseDelta = s.mouseDelta + e.delta;
      s.mousePos = e.pos;
      // Tiny movements do not count as using the mouse: a delta of (1, 0) leaves the last device
      // alone, (1, 1) switches it.
      if (std::fabs(e.delta.x) + std::fabs(e.delta.y) >= 2) s.lastDevice = DeviceKind::KeyboardMouse;
      if (s.mouseButtons[0]) TouchMove(kMouseFinger, e.pos);
      break;
    case T::Wheel:
      s.scroll = s.scroll + e.delta;
      s.lastDevice = DeviceKind::KeyboardMouse;
      break;
    // Creates the pad's entry if there is none. Button and axis events of a pad without an entry
    // are ignored, so this has to come before them.
    case T::PadAdded: s.pads[e.device]; break;
    // The pad's buttons go with it, so those no other pad holds read as released when the held
    // flags are rebuilt.
    case T::PadRemoved: s.pads.erase(e.device); break;
    case T::PadButton: {
      auto it = s.pads.find(e.device);
      if (it == s.pads.end() || e.code < 0 || e.code >= kPadButtons) break;
      it->second.buttons[e.code] = e.down;
      if (e.down) s.lastDevice = DeviceKind::Gamepad;
      break;
    }
    case T::PadAxis: {
      auto it = s.pads.find(e.device);
      if (it == s.pads.end() || e.code < 0 || e.code >= kPadAxes) break;
      it->second.axes[e.code] = e.value;
      // Needs more than half deflection, so a slightly off-centre stick does not take over as the
      // last device.
      if (std::fabs(e.value) > 0.5f) s.lastDevice = DeviceKind::Gamepad;
      break;
    }
    case T::TouchDown:
      TouchBegin(e.device, e.pos, e.preferredFinger);
      s.lastDevice = DeviceKind::Touch;
      s.touchSeen = true;
      break;
    case T::TouchMove: TouchMove(e.device, e.pos); break;
    case T::TouchUp: TouchEnd(e.device, e.pos, false); break;
    case T::TouchCancelAll:
      for (auto& [k, t] : s.touches) TouchEnd(k, t.touch.position, true);
      break;
    case T::ReleaseAll:
      // Pad buttons and virtual inputs keep their state here; just keys, mouse buttons and touches
      // are let go.
      for (bool& k : s.keyboard) k = false;
      for (bool& b : s.mouseButtons) b = false;
      for (auto& [k, t] : s.touches) TouchEnd(k, t.touch.position, true);
      break;
    case T::VirtualButton:
      if (auto* in = FindInput(e.name)) in->virtualHeld = e.down;
      break;
    case T::VirtualAxis:
      if (auto* in = FindInput(e.name)) {
        in->hasVirtualAxis = true;
        in->virtualAxis = e.value;
      }
      break;
    case T::Tilt:
      s.hasScriptedTilt = true;
      s.scriptedTilt = e.value;
      break;
    case T::Accel:
      s.hasSensor = true;
      s.sensorAccel = e.vec;
      break;
    case T::VirtualPad:
      if (e.down) ++s.virtualPads;
      else s.virtualPads = std::max(0, s.virtualPads - 1);
      break;
  }
}

// The strongest deflection among all pads wins, with its sign: -0.7 on one and 0.4 on another give
// -0.7. The axis must be within 0 to kPadAxes - 1.
float PadAxisValue(int axis) {
  float best = 0;
  for (auto& [id, p] : S().pads)
    if (std::fabs(p.axes[axis]) > std::fabs(best)) best = p.axes[axis];
  return best;
}

// The name is part of the log key, so a wrong name polled each frame is logged once, and another
// wrong name still gets its own warning.
bool WarnUnknown(std::string_view name) {
  Log::Once(LogLevel::Warning, Cat("input.unknown.", name), Cat("input: no axis or button named '", name, "'"));
  return false;
}

NamedInput* Lookup(std::string_view name) {
  auto* in = FindInput(std::string(name));
  if (!in) WarnUnknown(name);
  return in;
}

}  // namespace

// A function-local static is built on first use, so the registrar below can reach it during static
// initialisation.
State& S() {
  static State s;
  return s;
}

// Builds every input anew with its runtime state cleared; StoreAndInstall copies that state back
// after a rebinding.
void InstallBindings(const std::vector<InputBinding>& defaults, const std::vector<InputBinding>& current) {
  auto& s = S();
  s.defaults = defaults;
  s.inputs.clear();
  s.byName.clear();
  for (auto& b : current) {
    NamedInput in;
    in.binding = b;
    auto parse = [&](const std::vector<std::string>& list, std::vector<int>* keys) {
      for (auto& c : list) {
        bool analog = false;
        int key = 0, axis = 0;
        float sign = 1;
        std::string e;
        // A malformed control is logged and skipped, and the input keeps its other controls.
        if (!ParseControl(c, analog, key, axis, sign, &e)) {
          Log::Warn("input: '", b.name, "': ", e);
          continue;
        }
        // Analog controls go to the axes whichever list they stand in. A digital control in the
        // axes list, where keys is null, is dropped without a message.
        if (analog) in.axes.push_back({axis, sign});
        else if (keys) keys->push_back(key);
      }
    };
    parse(b.positive, &in.positive);
    parse(b.negative, &in.negative);
    parse(b.axes, nullptr);
    // Stores an index rather than a pointer, since the vector may move its elements as it grows.
    // For a repeated name the last entry is the one found.
    s.byName[b.name] = s.inputs.size();
    s.inputs.push_back(std::move(in));
  }
}

// Drops everything in State, including queued events, known pads and the source. The tilt scale
// lives outside State and so needs its own reset.
void ResetState() {
  S() = State{};
  Input::tiltEmulationScale = 0.5f;
  auto b = BuiltinBindings();
  InstallBindings(b, b);
}

void Enqueue(RawEvent e) { S().queue.push_back(std::move(e)); }

void BeginFrame(float dt) {
  // The source runs before the queue is read, so what it sets can take effect in this same frame.
  if (S().source) {
    InputSourceFrame frame;
    S().source(frame);
  }
  auto& s = S();
  s.resetThisFrame = false;
  // Must happen before the held flags are rebuilt below, as down and up are found by comparing the
  // two arrays.
  std::copy(std::begin(s.held), std::end(s.held), std::begin(s.prevHeld));
  for (auto& in : s.inputs) {
    in.wasHeld = in.held;
    in.virtualPressUsed = false;
  }
  std::fill(std::begin(s.pressUsed), std::end(s.pressUsed), false);

  // Touches that ended last frame have been readable for a whole frame and go now. The rest count
  // as Stationary until an event of this frame says otherwise.
  for (auto it = s.touches.begin(); it != s.touches.end();) {
    if (it->second.endedThisFrame) {
      it = s.touches.erase(it);
    } else {
      it->second.touch.phase = TouchPhase::Stationary;
      it->second.touch.deltaPosition = {};
      ++it;
    }
  }
  s.mouseDelta = {};
  s.scroll = {};
  s.pointerEvents.clear();

  // Carried events are older than the queued ones, so they go first to keep each control's order.
  std::vector<RawEvent> events = std::move(s.carried);
  s.carried.clear();
  for (auto& e : s.queue) events.push_back(std::move(e));
  s.queue.clear();
  std::set<std::string> changed, blocked;
  for (auto& e : events) {
    std::string id = ControlId(e);
    // The first edge of a control is applied; a second one is carried over and blocks all later
    // events with the same id, so their order holds. Down, up, down of one key in a single frame
    // thus takes three frames: held, released, held.
    if (!id.empty() && (blocked.count(id) || (IsEdge(e) && changed.count(id)))) {
      blocked.insert(id);
      s.carried.push_back(std::move(e));
      continue;
    }
    Apply(e);
    if (!id.empty() && IsEdge(e)) changed.insert(id);
  }

  // Held state per key code: keyboard, mouse, and any pad.
  for (int k = 0; k < (int)KeyCode::Mouse0; ++k) s.held[k] = s.keyboard[k];
  for (int i = 0; i < 3; ++i) s.held[(int)KeyCode::Mouse0 + i] = s.mouseButtons[i];
  for (int b = 0; b < kPadButtons; ++b) {
    bool any = false;
    // The button reads held while at least one pad holds it.
    for (auto& [id, p] : s.pads) any = any || p.buttons[b];
    int key = PadButtonKey(b);
    if (key) s.held[key] = any;
  }
  s.anyDown = false;
  // Compares key codes only, from 1 to skip None, so a virtual button does not count as any key
  // going down.
  for (int k = 1; k < (int)KeyCode::Count; ++k) s.anyDown = s.anyDown || (s.held[k] && !s.prevHeld[k]);

  s.touchList.clear();
  for (auto& [k, t] : s.touches) s.touchList.push_back(t.touch);
  // The map is ordered by device key, which says nothing about the finger ids given out, so the
  // list is sorted for GetTouch.
  std::sort(s.touchList.begin(), s.touchList.end(), [](const Touch& a, const Touch& b) { return a.fingerId < b.fingerId; });

  for (auto& in : s.inputs) {
    bool pos = in.virtualHeld, neg = false;
    for (int k : in.positive) pos = pos || s.held[k];
    for (int k : in.negative) neg = neg || s.held[k];
    // Opposite directions held together cancel out to 0.
    float digital = (pos ? 1.0f : 0.0f) - (neg ? 1.0f : 0.0f);
    float analog = 0;
    for (auto& a : in.axes) {
      // Each axis passes the dead zone on its own before the strongest is chosen. The sign is
      // applied first, so an inverted axis competes with its final direction.
      float v = DeadZone(PadAxisValue(a.axis) * a.sign, in.binding.dead);
      if (std::fabs(v) > std::fabs(analog)) analog = v;
    }
    // Virtual values skip the dead zone and replace the pad's value only when larger in magnitude.
    if (in.hasVirtualAxis && std::fabs(in.virtualAxis) > std::fabs(analog)) analog = in.virtualAxis;
    const auto& b = in.binding;
    if (digital != 0) {
      // A negative product means the value still points the other way. At 0.8, pressing the
      // opposite direction with sensitivity 3 and dt 0.1 gives -0.3 in this frame; without snap it
      // would be 0.5.
      if (b.snap && in.keyValue * digital < 0) in.keyValue = 0;
      in.keyValue = MoveTowards(in.keyValue, digital, b.sensitivity * dt);
    } else {
      in.keyValue = MoveTowards(in.keyValue, 0, b.gravity * dt);
    }
    // On equal magnitude the key part wins.
    in.value = std::fabs(analog) > std::fabs(in.keyValue) ? analog : in.keyValue;
    in.raw = std::fabs(analog) > std::fabs(digital) ? analog : digital;
    // Negative controls move the axis but do not make the input read as a held button.
    in.held = pos;
  }
}

namespace {
// Installs the built-in bindings at program start, so lookups work before others are installed,
// and registers the same reset with StaticReset.
struct Registrar {
  Registrar() {
    StaticReset::Add([] { ResetState(); });
    ResetState();
  }
} registrar;
}  // namespace

}  // namespace input

using input::S;

float Input::GetAxis(std::string_view name) {
  auto* in = input::Lookup(name);
  return in && !S().resetThisFrame ? in->value : 0.0f;
}
float Input::GetAxisRaw(std::string_view name) {
  auto* in = input::Lookup(name);
  return in && !S().resetThisFrame ? in->raw : 0.0f;
}
bool Input::GetButton(std::string_view name) {
  auto* in = input::Lookup(name);
  return in && !S().resetThisFrame && in->held;
}
bool Input::GetButtonDown(std::string_view name) {
  auto* in = input::Lookup(name);
  // The edge belongs to the named input as a whole: pressing a second control while the first is
  // held is no new press.
  if (!in || S().resetThisFrame || !in->held || in->wasHeld) return false;
  // A virtual press has no key code, so its own flag decides whether it was taken.
  if (in->virtualHeld) return !in->virtualPressUsed;
  // Down through a control whose press was taken: only when another one of
  // its controls went down as well.
  for (int k : in->positive)
    if (S().held[k] && !S().prevHeld[k] && !S().pressUsed[k]) return true;
  return false;
}

// Marks the key codes rather than the name, which is how the press also disappears for GetKeyDown
// and for other inputs bound to the same control. Controls held since an earlier frame are not
// marked.
void Input::UsePress(std::string_view name) {
  auto* in = input::Lookup(name);
  if (!in) return;
  auto& s = S();
  for (int k : in->positive)
    if (s.held[k] && !s.prevHeld[k]) s.pressUsed[k] = true;
  if (in->virtualHeld && !in->wasHeld) in->virtualPressUsed = true;
}
// With several controls held, this turns true only after the last of them is released.
bool Input::GetButtonUp(std::string_view name) {
  auto* in = input::Lookup(name);
  return in && !S().resetThisFrame && !in->held && in->wasHeld;
}
bool Input::HasInput(std::string_view name) { return input::FindInput(std::string(name)) != nullptr; }

// Guards the array accesses below. None fails the test, so unknown key names and mouse buttons
// outside 0 to 2, which map to None, simply read false.
static bool KeyValid(KeyCode k) { return k > KeyCode::None && k < KeyCode::Count; }
bool Input::GetKey(KeyCode k) { return KeyValid(k) && !S().resetThisFrame && S().held[(int)k]; }
bool Input::GetKeyDown(KeyCode k) {
  return KeyValid(k) && !S().resetThisFrame && S().held[(int)k] && !S().prevHeld[(int)k] && !S().pressUsed[(int)k];
}
bool Input::GetKeyUp(KeyCode k) {
  return KeyValid(k) && !S().resetThisFrame && !S().held[(int)k] && S().prevHeld[(int)k];
}
static KeyCode NamedKey(std::string_view name) {
  KeyCode k = KeyFromName(name);
  if (k == KeyCode::None) Log::Once(LogLevel::Warning, Cat("input.key.", name), Cat("input: no key named '", name, "'"));
  return k;
}
bool Input::GetKey(std::string_view n) { return GetKey(NamedKey(n)); }
bool Input::GetKeyDown(std::string_view n) { return GetKeyDown(NamedKey(n)); }
bool Input::GetKeyUp(std::string_view n) { return GetKeyUp(NamedKey(n)); }

static KeyCode MouseKey(int b) { return b >= 0 && b <= 2 ? (KeyCode)((int)KeyCode::Mouse0 + b) : KeyCode::None; }
bool Input::GetMouseButton(int b) { return GetKey(MouseKey(b)); }
bool Input::GetMouseButtonDown(int b) { return GetKeyDown(MouseKey(b)); }
bool Input::GetMouseButtonUp(int b) { return GetKeyUp(MouseKey(b)); }
Vector3 Input::mousePosition() { return {S().mousePos.x, S().mousePos.y, 0}; }
Vector2 Input::mouseDelta() { return S().mouseDelta; }
Vector2 Input::mouseScrollDelta() { return S().scroll; }

int Input::touchCount() { return (int)S().touchList.size(); }
// An index out of range gives a default Touch, whose phase is Began and finger id 0, so callers
// should stay below touchCount.
Touch Input::GetTouch(int i) {
  auto& l = S().touchList;
  if (i < 0 || i >= (int)l.size()) {
    Log::Once(LogLevel::Warning, "input.touch.index", Cat("input: GetTouch(", i, ") with ", l.size(), " touches"));
    return {};
  }
  return l[i];
}
// Refers to the live list, which the next BeginFrame clears and refills; copy it to keep events
// longer.
const std::vector<PointerEvent>& Input::pointerEvents() { return S().pointerEvents; }

Vector3 Input::acceleration() {
  auto& s = S();
  float x = 0;
  // Uses FindInput so that bindings without TiltX cause no warning. A full axis value of 1 at
  // scale 0.5 gives 0.5 g.
  if (auto* tilt = input::FindInput("TiltX")) x = (s.resetThisFrame ? 0.0f : tilt->value) * tiltEmulationScale;
  if (s.hasScriptedTilt && std::fabs(s.scriptedTilt) > std::fabs(x)) x = s.scriptedTilt;
  if (s.hasSensor) {
    Vector3 a = s.sensorAccel;
    // With a sensor, y and z come from it, and x yields only to a stronger emulated or scripted
    // tilt.
    if (std::fabs(x) > std::fabs(a.x)) a.x = x;
    return a;
  }
  return {x, 0, -1};
}

bool Input::anyKey() {
  if (S().resetThisFrame) return false;
  for (int k = 1; k < (int)KeyCode::Count; ++k)
    if (S().held[k]) return true;
  return false;
}
bool Input::anyKeyDown() { return !S().resetThisFrame && S().anyDown; }

// The held flags stay as they are and the flag just hides them. The next BeginFrame copies them to
// prevHeld, so a key held throughout reads as held again but not as newly pressed.
void Input::ResetInputAxes() {
  auto& s = S();
  s.resetThisFrame = true;
  for (auto& in : s.inputs) {
    in.keyValue = 0;
    in.value = 0;
    in.raw = 0;
  }
}

void InputSourceFrame::SetAxis(std::string_view name, float value) {
  auto& s = input::S();
  std::string n(name);
  // Remembers each name once, so SetSource can return the axis to 0 when the source is removed.
  if (std::find(s.sourceAxes.begin(), s.sourceAxes.end(), n) == s.sourceAxes.end()) s.sourceAxes.push_back(n);
  input::RawEvent e;
  e.type = input::RawEvent::Type::VirtualAxis;
  e.name = std::move(n);
  // NaN and infinities become 0, since clamp would let a NaN through into the axis value; 1.7
  // becomes 1.
  e.value = std::isfinite(value) ? std::clamp(value, -1.0f, 1.0f) : 0.0f;
  input::Enqueue(std::move(e));
}

// Keeps the list of buttons still held, for SetSource to release. Two calls for one name within a
// frame take effect in successive frames, as both are edges of the same control.
void InputSourceFrame::SetButton(std::string_view name, bool held) {
  auto& s = input::S();
  std::string n(name);
  auto it = std::find(s.sourceButtons.begin(), s.sourceButtons.end(), n);
  if (held && it == s.sourceButtons.end()) s.sourceButtons.push_back(n);
  if (!held && it != s.sourceButtons.end()) s.sourceButtons.erase(it);
  input::RawEvent e;
  e.type = input::RawEvent::Type::VirtualButton;
  e.name = std::move(n);
  e.down = held;
  input::Enqueue(std::move(e));
}

void Input::SetSource(Source source) {
  auto& s = input::S();
  if (!source) {
    // Nothing stays held by a source that has gone.
    InputSourceFrame frame;
    // Both loops run over copies, because SetAxis and SetButton work on the lists themselves. The
    // releases are queued and take effect in the next BeginFrame.
    for (auto axes = s.sourceAxes; auto& a : axes) frame.SetAxis(a, 0);
    for (auto buttons = s.sourceButtons; auto& b : buttons) frame.SetButton(b, false);
    // Only the axes need clearing; each SetButton call above has already removed its button from
    // the other list.
    s.sourceAxes.clear();
  }
  s.source = std::move(source);
}

bool Input::HasSource() { return (bool)input::S().source; }

bool Input::IsGamepadConnected() { return GamepadCount() > 0; }
int Input::GamepadCount() { return (int)S().pads.size() + S().virtualPads; }
DeviceKind Input::LastDeviceKind() { return S().lastDevice; }
bool Input::TouchSeen() { return S().touchSeen; }
void Input::SetTouchFirst() { S().touchSeen = true; }
bool Input::mouseAsTouch() { return S().mouseAsTouch; }
void Input::SetMouseAsTouch(bool on) { S().mouseAsTouch = on; }

std::vector<std::string> Input::Names() {
  std::vector<std::string> n;
  for (auto& in : S().inputs) n.push_back(in.binding.name);
  return n;
}

InputBinding Input::GetBinding(std::string_view name) {
  auto* in = input::Lookup(name);
  return in ? in->binding : InputBinding{};
}

InputBinding Input::GetDefaultBinding(std::string_view name) {
  for (auto& b : S().defaults)
    if (b.name == name) return b;
  input::WarnUnknown(name);
  return {};
}

bool Input::IsValidControl(std::string_view control, std::string* error) {
  bool analog = false;
  int key = 0, axis = 0;
  float sign = 1;
  return input::ParseControl(control, analog, key, axis, sign, error);
}

namespace {
// Stores every binding that differs from its default, then reinstalls.
void StoreAndInstall(std::vector<InputBinding> current) {
  auto& s = S();
  std::vector<InputBinding> changed;
  // Only differences from the defaults are stored, so a binding the player never changed follows
  // the defaults if those change.
  for (auto& b : current)
    for (auto& d : s.defaults)
      if (d.name == b.name && !input::SameBinding(d, b)) changed.push_back(b);
  // With nothing left to store the key is removed altogether.
  if (changed.empty()) Settings::DeleteKey(input::kSettingsKey);
  else Settings::SetString(input::kSettingsKey, input::OverridesToText(changed));
  Settings::Save();
  // Keep the runtime state of each input (smoothed value, held) across the swap.
  std::vector<input::NamedInput> old = s.inputs;
  // Passes the stored defaults back in, so they stay the same while the inputs are rebuilt.
  input::InstallBindings(s.defaults, current);
  for (auto& o : old)
    if (auto* in = input::FindInput(o.binding.name)) {
      in->keyValue = o.keyValue;
      in->value = o.value;
      in->raw = o.raw;
      in->held = o.held;
      // Copying held and wasHeld keeps a button held during the rebinding from reading as a new
      // press.
      in->wasHeld = o.wasHeld;
      in->virtualHeld = o.virtualHeld;
      in->hasVirtualAxis = o.hasVirtualAxis;
      in->virtualAxis = o.virtualAxis;
    }
}
std::vector<InputBinding> CurrentBindings() {
  std::vector<InputBinding> v;
  for (auto& in : S().inputs) v.push_back(in.binding);
  return v;
}
}  // namespace

bool Input::SetBinding(const InputBinding& binding, std::string* error) {
  std::string e;
  if (!input::FindInput(binding.name)) e = Cat("no input named '", binding.name, "'");
  else input::CheckBinding(binding, &e);
  // The message decides, not the return value of CheckBinding. A refused binding leaves the
  // current bindings and the settings untouched.
  if (!e.empty()) {
    if (error) *error = e;
    Log::Warn("input: rebinding refused: ", e);
    return false;
  }
  auto current = CurrentBindings();
  for (auto& b : current)
    if (b.name == binding.name) b = binding;
  StoreAndInstall(std::move(current));
  return true;
}

// An unknown name changes no binding, though the settings are still saved and the bindings
// reinstalled.
void Input::ResetBinding(std::string_view name) {
  auto current = CurrentBindings();
  for (auto& b : current)
    if (b.name == name)
      for (auto& d : S().defaults)
        if (d.name == name) b = d;
  StoreAndInstall(std::move(current));
}

// The defaults are passed by value, so the installation works from its own copy; as nothing
// differs from them, the stored changes are deleted.
void Input::ResetAllBindings() { StoreAndInstall(S().defaults); }

}  // namespace bt
