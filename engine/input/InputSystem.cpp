#include "engine/input/InputSystem.h"

#include <SDL2/SDL.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "engine/core/App.h"
#include "engine/core/Assets.h"
#include "engine/core/Log.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/Time.h"
#include "engine/input/InputInternal.h"
#include "engine/io/Paths.h"
#include "engine/io/Settings.h"

namespace bt {

using input::RawEvent;

namespace {

// The platform's listener list has no removal, so one listener forwards to
// whichever input system is alive.
InputSystem* gCurrent = nullptr;
void (*gForward)(InputSystem*, const void*) = nullptr;

// The bindings and a replay: regular files only (a FIFO or a device would
// block or never end), and a replay of hours of play is a few megabytes.
bool ReadFile(const std::string& path, std::string& out) {
  constexpr size_t kMaxBytes = size_t(64) << 20;
  return Paths::ReadFile(path, out, kMaxBytes);
}

// Window coordinates (top-left origin, window points) to drawable pixels
// with the origin at the bottom left.
Vector2 FromWindow(Uint32 windowId, float x, float y, float* scaleX = nullptr, float* scaleY = nullptr) {
  float sx = 1, sy = 1;
  if (SDL_WasInit(SDL_INIT_VIDEO)) {
    if (SDL_Window* w = SDL_GetWindowFromID(windowId)) {
      int ww = 0, wh = 0;
      SDL_GetWindowSize(w, &ww, &wh);
      if (ww > 0 && wh > 0) {
        sx = (float)Screen::width / (float)ww;
        sy = (float)Screen::height / (float)wh;
      }
    }
  }
  if (scaleX) *scaleX = sx;
  if (scaleY) *scaleY = sy;
  return {x * sx, (float)Screen::height - y * sy};
}

int MouseIndex(Uint8 sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
  }
}

// The GUID that SDL itself prints for a pad (and that players copy into a
// mapping) carries a checksum of the pad's name in hex digits 4-7. SDL 2.26
// accepts a mapping with that checksum but never matches it to the pad; with
// those digits zeroed it matches the pad whatever its name, as the entries
// of the controller database do.
std::string WithoutNameChecksum(std::string line) {
  size_t comma = line.find(',');
  if (comma != 32) return line;
  for (size_t i = 0; i < 32; ++i)
    if (!std::isxdigit((unsigned char)line[i])) return line;
  line.replace(4, 4, "0000");
  return line;
}

// Adds mapping lines, reporting the ones SDL refuses; a refused line leaves
// the pad on its database mapping.
void AddMappings(const std::vector<std::string>& lines, const std::string& where) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string l = WithoutNameChecksum(lines[i]);
    if (l.empty() || l[0] == '#') continue;
    if (SDL_GameControllerAddMapping(l.c_str()) < 0)
      Log::Warn("input: ", where, " mapping ", i + 1, " is not a valid game-controller mapping (", SDL_GetError(),
                "); that pad keeps its default mapping");
  }
}

std::vector<std::string> SplitLines(const std::string& s) {
  std::vector<std::string> out;
  std::string line;
  std::istringstream in(s);
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    out.push_back(line);
  }
  return out;
}

}  // namespace

struct InputSystem::Impl {
  bool devices = false;
  Uint32 initFlags = 0;
  std::map<SDL_JoystickID, SDL_GameController*> pads;
  std::map<SDL_SensorID, SDL_Sensor*> sensors;
  std::vector<input::ReplayEvent> replay;
  size_t next = 0;
  bool cursorHidden = false;

  // Nobody points with a pad: the mouse pointer hides while a pad is in use
  // and comes back as soon as the mouse or the keyboard is used.
  void UpdateCursor() {
    if (!devices || !SDL_WasInit(SDL_INIT_VIDEO)) return;
    bool hide = Input::LastDeviceKind() == DeviceKind::Gamepad;
    if (hide == cursorHidden) return;
    SDL_ShowCursor(hide ? SDL_DISABLE : SDL_ENABLE);
    cursorHidden = hide;
  }

  void OpenPad(int deviceIndex) {
    SDL_GameController* gc = SDL_GameControllerOpen(deviceIndex);
    if (!gc) {
      Log::Warn("input: cannot open game pad ", deviceIndex, ": ", SDL_GetError());
      return;
    }
    SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gc));
    if (pads.count(id)) {
      SDL_GameControllerClose(gc);  // already open; SDL counts opens
      return;
    }
    pads[id] = gc;
    const char* name = SDL_GameControllerName(gc);
    Log::Info("input: game pad connected: ", name ? name : "(unnamed)");
    RawEvent e;
    e.type = RawEvent::Type::PadAdded;
    e.device = id;
    input::Enqueue(e);
    // A stick or button already held when the pad is opened sends no event.
    for (int a = 0; a < input::kPadAxes; ++a) {
      Sint16 v = SDL_GameControllerGetAxis(gc, (SDL_GameControllerAxis)a);
      if (v == 0) continue;
      RawEvent m;
      m.type = RawEvent::Type::PadAxis;
      m.device = id;
      m.code = a;
      m.value = std::max(-1.0f, (float)v / 32767.0f);
      input::Enqueue(m);
    }
    for (int b = 0; b < input::kPadButtons; ++b) {
      if (!SDL_GameControllerGetButton(gc, (SDL_GameControllerButton)b)) continue;
      RawEvent m;
      m.type = RawEvent::Type::PadButton;
      m.device = id;
      m.code = b;
      m.down = true;
      input::Enqueue(m);
    }
  }
  void ClosePad(SDL_JoystickID id) {
    auto it = pads.find(id);
    if (it == pads.end()) return;
    SDL_GameControllerClose(it->second);
    pads.erase(it);
    Log::Info("input: game pad disconnected");
    RawEvent e;
    e.type = RawEvent::Type::PadRemoved;
    e.device = id;
    input::Enqueue(e);
  }
  void OpenSensors() {
    for (int i = 0; i < SDL_NumSensors(); ++i) {
      if (SDL_SensorGetDeviceType(i) != SDL_SENSOR_ACCEL) continue;
      if (SDL_Sensor* s = SDL_SensorOpen(i)) {
        sensors[SDL_SensorGetInstanceID(s)] = s;
        Log::Info("input: accelerometer found: tilt reads from it");
      }
    }
  }
  void CloseAll() {
    if (cursorHidden && SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(SDL_ENABLE);
    cursorHidden = false;
    for (auto& [id, gc] : pads) SDL_GameControllerClose(gc);
    pads.clear();
    for (auto& [id, s] : sensors) SDL_SensorClose(s);
    sensors.clear();
    if (initFlags) SDL_QuitSubSystem(initFlags);
    initFlags = 0;
    devices = false;
  }
};

InputSystem::InputSystem() : impl_(std::make_unique<Impl>()) {}

InputSystem::~InputSystem() {
  impl_->CloseAll();
  if (gCurrent == this) gCurrent = nullptr;
}

InputSystem::Config InputSystem::ConfigFor(const AppOptions& o) {
  Config c;
  c.openDevices = !o.headless;
  c.replayFile = o.inputFile;
  return c;
}

std::unique_ptr<InputSystem> InputSystem::Create(const Config& config, std::string* error) {
  std::unique_ptr<InputSystem> sys(new InputSystem());

  // Bindings: the file, else the built-in defaults; stored changes on top.
  std::string path = config.bindingsFile.empty() ? Assets::PathOf("input.json") : config.bindingsFile;
  input::BindingsFile file;
  std::string text, e;
  if (!ReadFile(path, text)) {
    Log::Error("input: cannot read ", path, "; using the built-in bindings");
    file.inputs = input::BuiltinBindings();
  } else if (!input::ParseBindingsFile(text, file, &e)) {
    Log::Error("input: ", path, ": ", e, "; using the built-in bindings");
    file = input::BindingsFile{};
    file.inputs = input::BuiltinBindings();
  }
  // Every input the game reads must exist: one left out of the file keeps
  // its built-in binding rather than leaving, say, the pause key dead.
  for (auto& builtin : input::BuiltinBindings()) {
    bool listed = false;
    for (auto& b : file.inputs) listed = listed || b.name == builtin.name;
    if (listed) continue;
    Log::Warn("input: ", path, " has no '", builtin.name, "'; it keeps its built-in binding");
    file.inputs.push_back(builtin);
  }
  std::vector<InputBinding> current = file.inputs;
  std::string stored = Settings::GetString(input::kSettingsKey);
  if (!stored.empty()) {
    std::vector<InputBinding> withChanges = file.inputs;
    std::string oe;
    if (input::ApplyOverrides(stored, withChanges, &oe)) current = std::move(withChanges);
    else Log::Warn("input: stored key bindings are damaged (", oe, "); using the defaults");
  }
  input::ResetState();
  input::InstallBindings(file.inputs, current);
  Input::SetMouseAsTouch(file.mouseAsTouch);
  Input::tiltEmulationScale = file.tiltScale;

  if (!config.replayFile.empty()) {
    std::string rtext;
    if (!ReadFile(config.replayFile, rtext)) {
      *error = Cat(config.replayFile, ": cannot read the input replay file");
      return nullptr;
    }
    if (!sys->LoadReplayText(rtext, config.replayFile, error)) return nullptr;
  }

  if (config.openDevices) {
    Uint32 want = SDL_INIT_GAMECONTROLLER;
    if (SDL_InitSubSystem(want) == 0) {
      sys->impl_->initFlags |= want;
      sys->impl_->devices = true;
      AddMappings(file.mappings, path);
      if (const char* env = std::getenv("SDL_GAMECONTROLLERCONFIG")) AddMappings(SplitLines(env), "SDL_GAMECONTROLLERCONFIG");
      // Pads already plugged in announce themselves with added events; open
      // any that an earlier event pump has already reported.
      for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_IsGameController(i)) sys->impl_->OpenPad(i);
    } else {
      Log::Warn("input: no game-pad support (", SDL_GetError(), "); keyboard, mouse and touch still work");
    }
    if (SDL_InitSubSystem(SDL_INIT_SENSOR) == 0) {
      sys->impl_->initFlags |= SDL_INIT_SENSOR;
      sys->impl_->OpenSensors();
    }
  }

  static bool listening = false;
  gForward = [](InputSystem* s, const void* ev) { s->OnEvent(ev); };
  if (!listening) {
    listening = true;
    PlatformEvents::AddListener([](const void* ev) {
      if (gCurrent && gForward) gForward(gCurrent, ev);
    });
  }
  gCurrent = sys.get();
  return sys;
}

bool InputSystem::LoadReplayText(const std::string& text, const std::string& source, std::string* error) {
  std::vector<input::ReplayEvent> events;
  if (!input::ParseReplay(text, source, events, error)) return false;
  impl_->replay = std::move(events);
  impl_->next = 0;
  return true;
}

bool InputSystem::DevicesOpen() const { return impl_->devices; }

void InputSystem::BeginFrame() {
  // "Reaches its t": the clock is a float sum of frame times, so allow a
  // sliver of rounding (30 frames of 1/60 s may add up to 0.49999994).
  const double now = (double)Time::unscaledTime + 1e-4;
  auto& r = impl_->replay;
  while (impl_->next < r.size() && r[impl_->next].t <= now) input::EnqueueReplay(r[impl_->next++]);
  input::BeginFrame(Time::unscaledDeltaTime);
  impl_->UpdateCursor();
}

void InputSystem::Shutdown() { impl_->CloseAll(); }

void InputSystem::OnEvent(const void* p) {
  const SDL_Event& ev = *static_cast<const SDL_Event*>(p);
  using T = RawEvent::Type;
  RawEvent e;
  switch (ev.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (ev.key.repeat) return;
      KeyCode k = input::KeyFromScancode(ev.key.keysym.scancode);
      if (k == KeyCode::None) return;
      e.type = T::Key;
      e.code = (int)k;
      e.down = ev.type == SDL_KEYDOWN;
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (ev.button.which == SDL_TOUCH_MOUSEID) return;  // touches arrive as touches
      int b = MouseIndex(ev.button.button);
      if (b < 0) return;
      e.type = T::MouseButton;
      e.code = b;
      e.down = ev.type == SDL_MOUSEBUTTONDOWN;
      e.pos = FromWindow(ev.button.windowID, (float)ev.button.x, (float)ev.button.y);
      break;
    }
    case SDL_MOUSEMOTION: {
      if (ev.motion.which == SDL_TOUCH_MOUSEID) return;
      float sx = 1, sy = 1;
      e.type = T::MouseMove;
      e.pos = FromWindow(ev.motion.windowID, (float)ev.motion.x, (float)ev.motion.y, &sx, &sy);
      e.delta = {(float)ev.motion.xrel * sx, -(float)ev.motion.yrel * sy};
      break;
    }
    case SDL_MOUSEWHEEL: {
      if (ev.wheel.which == SDL_TOUCH_MOUSEID) return;
      float flip = ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      e.type = T::Wheel;
      e.delta = {ev.wheel.preciseX * flip, ev.wheel.preciseY * flip};
      break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
      e.type = ev.type == SDL_FINGERDOWN ? T::TouchDown : ev.type == SDL_FINGERUP ? T::TouchUp : T::TouchMove;
      e.device = (int64_t)ev.tfinger.fingerId;
      e.pos = {ev.tfinger.x * (float)Screen::width, (1.0f - ev.tfinger.y) * (float)Screen::height};
      break;
    case SDL_CONTROLLERDEVICEADDED:
      if (impl_->devices) impl_->OpenPad(ev.cdevice.which);
      return;
    case SDL_CONTROLLERDEVICEREMOVED:
      impl_->ClosePad(ev.cdevice.which);
      return;
    case SDL_JOYDEVICEADDED:
      if (impl_->devices && !SDL_IsGameController(ev.jdevice.which)) {
        const char* n = SDL_JoystickNameForIndex(ev.jdevice.which);
        Log::Once(LogLevel::Info, Cat("input.nomapping.", n ? n : ""),
                  Cat("input: '", n ? n : "joystick", "' has no game-controller mapping; add one to SDL_GAMECONTROLLERCONFIG"));
      }
      return;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      if (!impl_->pads.count(ev.cbutton.which)) return;
      e.type = T::PadButton;
      e.device = ev.cbutton.which;
      e.code = ev.cbutton.button;
      e.down = ev.type == SDL_CONTROLLERBUTTONDOWN;
      break;
    case SDL_CONTROLLERAXISMOTION: {
      if (!impl_->pads.count(ev.caxis.which)) return;
      e.type = T::PadAxis;
      e.device = ev.caxis.which;
      e.code = ev.caxis.axis;
      e.value = std::max(-1.0f, (float)ev.caxis.value / 32767.0f);
      break;
    }
    case SDL_SENSORUPDATE:
      if (!impl_->sensors.count(ev.sensor.which)) return;
      e.type = T::Accel;
      e.vec = input::TiltFromSensor(ev.sensor.data);
      break;
    case SDL_WINDOWEVENT:
      // Keys released while another window has focus never send their up
      // events: let go of everything rather than leave a key stuck.
      if (ev.window.event != SDL_WINDOWEVENT_FOCUS_LOST) return;
      e.type = T::ReleaseAll;
      break;
    default: return;
  }
  input::Enqueue(std::move(e));
}

namespace input {
Vector3 TiltFromSensor(const float data[3]) {
  return Vector3{data[0], data[1], data[2]} * (-1.0f / SDL_STANDARD_GRAVITY);
}
}  // namespace input

namespace {
struct Register {
  Register() {
    SystemRegistry::Register("input", 100, [](const AppOptions& o, std::string* error) -> std::unique_ptr<EngineSystem> {
      return InputSystem::Create(InputSystem::ConfigFor(o), error);
    });
    // The game falls back to its built-in bindings on a bad file; --validate
    // says what is wrong with it.
    SceneLoader::RegisterValidator([](std::vector<std::string>& errors) {
      std::string text, e;
      input::BindingsFile file;
      if (!ReadFile(Assets::PathOf("input.json"), text)) errors.push_back("assets/input.json: cannot be read");
      else if (!input::ParseBindingsFile(text, file, &e)) errors.push_back("assets/input.json: " + e);
    });
  }
} reg;
}  // namespace

}  // namespace bt
