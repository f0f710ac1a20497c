/*
 * Parses the command line into an `AppOptions` and holds the process-wide slots through which
 * other parts plug in: system factories, the platform factory, event listeners and the screenshot
 * handler. `ParseArgs` only fills the caller's struct; `SetOptions` publishes one for `Options` to
 * return. Each slot is a static inside a function, created on first use, so a static constructor
 * in another file, such as the audio system's, can register before this file's own statics would
 * be ready. `CreateAll` builds from what is registered by then, so later registrations are not
 * picked up.
 */
#include "engine/core/App.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace bt {

namespace App {
namespace {
AppOptions& Opts() {
  static AppOptions o;
  return o;
}
// Accepts the whole string or nothing: "12x" parses 12 but stops at the x, so the end test fails.
// Empty text, a leading space or plus sign, and values too big for `long long` fail too. `out` may
// already be changed on failure.
bool ParseInt(const char* s, long long& out) {
  auto r = std::from_chars(s, s + std::strlen(s), out);
  return r.ec == std::errc() && *r.ptr == 0;
}
}  // namespace
// Hands out the live object, so a reference kept by a caller sees a later `SetOptions`.
const AppOptions& Options() { return Opts(); }
void SetOptions(const AppOptions& o) { Opts() = o; }

std::string Usage() {
  return "usage: brambleton [options]\n"
         "  --scene NAME         start in a scene (default save_select)\n"
         "  --headless           no window, no sound device, fixed frame time\n"
         "  --offscreen          an invisible window (no display needed), for screenshots and captures\n"
         "  --mix-audio          headless: mix the sound as a device would (slower; for checking sound)\n"
         "  --frames N           stop after N frames\n"
         "  --frame-time S       fixed frame time in seconds (headless default 1/60; in a window it\n"
         "                       replaces the clock, for repeatable captures)\n"
         "  --seed S             seed of the random source\n"
         "  --input FILE         replay scripted input (JSON)\n"
         "  --autopilot          let the built-in player drive where a scene supports it\n"
         "  --report FILE        write a JSON report at exit\n"
         "  --screenshot FILE    write a PNG of the last frame\n"
         "  --dump FILE          write every object of the active scene as JSON at exit\n"
         "  --size WxH           window size (default: as the window was left, else 1280x720)\n"
         "  --fullscreen         start in fullscreen (default: as the window was left)\n"
         "  --render-scale S     size of the 3D pass against the window: 0.25..1, or 'auto'\n"
         "  --data-dir DIR       folder of the settings store and saves\n"
         "  --viewer SCENE       free-fly viewer of a scene (mouse look, WASD)\n"
         "  --validate           check every scene, prefab and language file and exit\n"
         "  --verbose            debug log lines\n"
         "  --news-host HOST     the news server for the hub's boards (host or host:port; over the stored newsHost)\n"
         "  --services-host HOST the community leaderboard server (brambleton-services; over the stored servicesHost)\n"
         "  --player-name NAME   your name on that server (over the stored playerName)\n"
         "  --cloud-folder DIR   the sync folder cloud saves are written to and loaded from (over the stored cloudFolder)\n";
}

// Options are written as they are read: a repeated flag takes its last value, and after a failure
// `o` keeps those set before it. `error` must not be null. Help also returns false, with the bare
// text "help", so the caller has to tell it from a real error.
bool ParseArgs(int argc, char** argv, AppOptions& o, std::string* error) {
  // Takes `i` by reference and steps it onto the value, so the loop's own increment then passes
  // it. The next argument is taken as it stands, even if it starts with dashes.
  auto need = [&](int& i, const char* flag) -> const char* {
    if (i + 1 >= argc) {
      *error = std::string(flag) + " needs a value";
      return nullptr;
    }
    return argv[++i];
  };
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    const char* v = nullptr;
    long long n = 0;
    if (a == "--headless") o.headless = true;
    else if (a == "--offscreen") o.offscreen = true;
    else if (a == "--autopilot") o.autopilot = true;
    else if (a == "--mix-audio") o.mixHeadlessAudio = true;
    else if (a == "--validate") o.validate = true;
    else if (a == "--fullscreen") o.fullscreen = true;
    else if (a == "--verbose") o.verbose = true;
    else if (a == "--help" || a == "-h") { *error = "help"; return false; }
    else if (a == "--scene") { if (!(v = need(i, "--scene"))) return false; o.scene = v; }
    else if (a == "--viewer") { if (!(v = need(i, "--viewer"))) return false; o.viewerScene = v; }
    else if (a == "--input") { if (!(v = need(i, "--input"))) return false; o.inputFile = v; }
    else if (a == "--report") { if (!(v = need(i, "--report"))) return false; o.reportFile = v; }
    else if (a == "--screenshot") { if (!(v = need(i, "--screenshot"))) return false; o.screenshotFile = v; }
    else if (a == "--dump") { if (!(v = need(i, "--dump"))) return false; o.dumpFile = v; }
    else if (a == "--data-dir") { if (!(v = need(i, "--data-dir"))) return false; o.dataDir = v; }
    else if (a == "--frames") {
      if (!(v = need(i, "--frames"))) return false;
      if (!ParseInt(v, n) || n < 0 || n > 100000000) { *error = std::string("--frames: expected a whole number >= 0, got '") + v + "'"; return false; }
      // The upper limit checked above keeps this cast within `int`.
      o.frames = (int)n;
    } else if (a == "--seed") {
      if (!(v = need(i, "--seed"))) return false;
      if (!ParseInt(v, n)) { *error = std::string("--seed: expected a whole number, got '") + v + "'"; return false; }
      // A negative seed wraps: -1 becomes 2^64 - 1.
      o.seed = (uint64_t)n;
      o.seedSet = true;
    } else if (a == "--frame-time") {
      if (!(v = need(i, "--frame-time"))) return false;
      char* end = nullptr;
      // The range test below is a negated "inside" test, so "nan", which fails every comparison,
      // is refused as well.
      double d = std::strtod(v, &end);
      // Checked as the float it is kept in: 1e-50 would become a zero step.
      if (!end || *end || !(d > 0 && d <= 1 && (float)d > 0)) { *error = std::string("--frame-time: expected seconds in (0, 1], got '") + v + "'"; return false; }
      o.frameTime = (float)d;
      o.frameTimeSet = true;
    } else if (a == "--services-host") {
      if (!(v = need(i, "--services-host"))) return false;
      o.servicesHost = v;
    } else if (a == "--player-name") {
      if (!(v = need(i, "--player-name"))) return false;
      o.playerName = v;
    } else if (a == "--cloud-folder") {
      if (!(v = need(i, "--cloud-folder"))) return false;
      o.cloudFolder = v;
    } else if (a == "--news-host") {
      if (!(v = need(i, "--news-host"))) return false;
      o.newsHost = v;
    } else if (a == "--size") {
      if (!(v = need(i, "--size"))) return false;
      std::string s = v;
      // Splits at the first x: "1280x720" gives "1280" and "720", while "1280x720x2" leaves
      // "720x2", which `ParseInt` refuses.
      auto x = s.find('x');
      long long w = 0, h = 0;
      if (x == std::string::npos || !ParseInt(s.substr(0, x).c_str(), w) || !ParseInt(s.substr(x + 1).c_str(), h) ||
          w < 160 || h < 120 || w > 16384 || h > 16384) {
        *error = "--size: expected WxH such as 1280x720, got '" + s + "'";
        return false;
      }
      o.width = (int)w;
      o.height = (int)h;
      o.sizeSet = true;
    } else if (a == "--render-scale") {
      if (!(v = need(i, "--render-scale"))) return false;
      char* end = nullptr;
      double d = std::strtod(v, &end);
      // Zero stands for auto. A typed 0 falls below 0.25 and is refused, so the two can't be
      // confused.
      if (std::string(v) == "auto") o.renderScale = 0;
      else if (end && !*end && d >= 0.25 && d <= 1) o.renderScale = (float)d;
      else { *error = std::string("--render-scale: expected 0.25..1 or 'auto', got '") + v + "'"; return false; }
    } else {
      *error = "unknown argument '" + a + "'";
      return false;
    }
  }
  return true;
}
}  // namespace App

namespace SystemRegistry {
namespace {
struct Entry {
  std::string name;
  int order;
  Factory factory;
};
std::vector<Entry>& Entries() {
  static std::vector<Entry> e;
  return e;
}
}  // namespace
void Register(const char* name, int order, Factory factory) { Entries().push_back({name, order, std::move(factory)}); }
bool CreateAll(const AppOptions& o, std::vector<std::unique_ptr<EngineSystem>>& out, std::string* error) {
  // Sorts a copy, so the list keeps its registration order and a factory that registers something
  // can't disturb this loop.
  auto entries = Entries();
  // Lower orders are created first; the stable sort leaves equal orders as they were registered.
  std::stable_sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.order < b.order; });
  for (auto& e : entries) {
    std::string err;
    auto sys = e.factory(o, &err);
    // A null system with no message means the factory opted out and is skipped; with a message it
    // ends startup. Systems made before that stay in `out` and in the engine.
    if (!sys) {
      if (!err.empty()) {
        *error = e.name + ": " + err;
        return false;
      }
      continue;
    }
    // The engine gets a raw pointer while `out` owns the system. Moving the `unique_ptr` leaves
    // the object's address unchanged.
    Engine::AddSystem(sys.get(), e.order);
    out.push_back(std::move(sys));
  }
  return true;
}
}  // namespace SystemRegistry

namespace PlatformRegistry {
namespace {
std::function<std::unique_ptr<Platform>()>& F() {
  static std::function<std::unique_ptr<Platform>()> f;
  return f;
}
}  // namespace
void SetFactory(std::function<std::unique_ptr<Platform>()> f) { F() = std::move(f); }
// Gives null until a factory is set; the last one set wins.
std::unique_ptr<Platform> Create() { return F() ? F()() : nullptr; }
}  // namespace PlatformRegistry

namespace PlatformEvents {
namespace {
std::vector<Listener>& L() {
  static std::vector<Listener> l;
  return l;
}
}  // namespace
void AddListener(Listener l) { L().push_back(std::move(l)); }
// Listeners run in the order they were added, and must not add another from inside a call, since
// growing the vector would invalidate this loop. The audio listener casts `e` to an `SDL_Event`,
// so callers must pass one.
void Dispatch(const void* e) {
  for (auto& l : L()) l(e);
}
}  // namespace PlatformEvents

namespace Screenshot {
namespace {
Handler& H() {
  static Handler h;
  return h;
}
}  // namespace
void SetHandler(Handler h) { H() = std::move(h); }
// Without a handler this fails with a message, and `error` may be null. Otherwise the handler
// receives `error` unchanged and its result is returned.
bool Write(const std::string& path, std::string* error) {
  if (!H()) {
    if (error) *error = "no renderer to capture from";
    return false;
  }
  return H()(path, error);
}
}  // namespace Screenshot

}  // namespace bt
