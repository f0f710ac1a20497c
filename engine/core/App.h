#pragma once
// What the command line sets, the registry through which subsystems create
// their engine systems, and the hooks of the window backend.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bt {

class EngineSystem;

struct AppOptions {
  bool headless = false;
  // A window no one sees (EGL pbuffer): for captures on a machine with no
  // display. Without it, no display is an error, not a silent fallback.
  bool offscreen = false;
  // Headless runs keep every sound's timing and the mixer's state but decode
  // and mix nothing; with this they mix through a silent device, as the
  // sound tests need.
  bool mixHeadlessAudio = false;
  int frames = -1;  // run until quit when < 0
  uint64_t seed = 1;
  bool seedSet = false;
  std::string scene;
  std::string inputFile;
  std::string reportFile;
  std::string screenshotFile;
  std::string dumpFile;
  std::string dataDir;
  std::string viewerScene;
  int width = 1280;
  int height = 720;
  bool sizeSet = false;  // --size given (a remembered window size does not apply)
  bool fullscreen = false;
  bool autopilot = false;
  float frameTime = 1.0f / 60.0f;  // headless frame time
  float renderScale = -1;          // --render-scale: -1 not given, 0 automatic, else fixed
  bool frameTimeSet = false;       // --frame-time given: windowed runs step by it too (repeatable screenshots)
  bool validate = false;
  bool verbose = false;
  std::string newsHost;      // --news-host: the news server, over the stored "newsHost"
  std::string servicesHost;  // --services-host: the community leaderboard server, over the stored "servicesHost"
  std::string playerName;    // --player-name: the name shown there, over the stored "playerName"
  std::string cloudFolder;   // --cloud-folder: the sync folder of cloud saves, over the stored "cloudFolder"
};

namespace App {
const AppOptions& Options();
void SetOptions(const AppOptions& o);
// Parses argv; false with a message for a bad argument.
bool ParseArgs(int argc, char** argv, AppOptions& out, std::string* error);
std::string Usage();
}  // namespace App

// Subsystems register a factory from a static initialiser in their .cpp.
namespace SystemRegistry {
using Factory = std::function<std::unique_ptr<EngineSystem>(const AppOptions&, std::string* error)>;
void Register(const char* name, int order, Factory factory);
// Creates every registered system in order and adds it to the engine. A
// factory may return null with no error to sit a run out (no window, say).
bool CreateAll(const AppOptions& o, std::vector<std::unique_ptr<EngineSystem>>& out, std::string* error);
}  // namespace SystemRegistry

// The window backend (SDL2) registers itself here; headless runs have none.
class Platform {
 public:
  virtual ~Platform() = default;
  virtual bool Init(const AppOptions& o, std::string* error) = 0;
  // Pumps window and device events; false once the window has been closed.
  virtual bool PumpEvents() = 0;
  virtual void Present() = 0;
  virtual double Now() = 0;  // seconds, monotonic
  virtual void Shutdown() = 0;
  // Runs `frame` until it returns false, then `finish`. A browser drives the
  // loop itself (one call per animation frame, never a blocking wait), so
  // this may return before the loop has ended: everything after the loop
  // belongs in `finish`.
  virtual void Run(const std::function<bool()>& frame, const std::function<void()>& finish) {
    while (frame()) {
    }
    finish();
  }
};
namespace PlatformRegistry {
void SetFactory(std::function<std::unique_ptr<Platform>()> f);
std::unique_ptr<Platform> Create();
}  // namespace PlatformRegistry

// Raw window events (SDL_Event*) fanned out to whoever listens (input, UI).
namespace PlatformEvents {
using Listener = std::function<void(const void* sdlEvent)>;
void AddListener(Listener l);
void Dispatch(const void* sdlEvent);
}  // namespace PlatformEvents

// Capture of the last rendered frame, provided by the renderer.
namespace Screenshot {
using Handler = std::function<bool(const std::string& path, std::string* error)>;
void SetHandler(Handler h);
bool Write(const std::string& path, std::string* error);
}  // namespace Screenshot

// Counters the renderer and others fill for the report and the overlay.
struct FrameStats {
  static inline int drawCalls = 0;
  static inline int triangles = 0;
};

}  // namespace bt

namespace bt {
// Size of the drawable area in pixels (headless: the --size value).
struct Screen {
  static inline int width = 1280;
  static inline int height = 720;
  static inline float dpi = 96;
  static inline bool fullScreen = false;
  // Drawable pixels per window point (2 on a high-DPI screen): SDL mouse and
  // touch positions come in points, width/height in pixels.
  static inline float pixelsPerPoint = 1;
};
}  // namespace bt
