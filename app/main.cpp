// Brambleton: command line, then the windowed or the headless loop.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "engine/core/App.h"
#include "engine/core/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Memory.h"
#include "engine/core/Random.h"
#include "engine/core/Report.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/Time.h"
#include "engine/platform/Display.h"
#include "engine/render/RenderSettings.h"
#include "app/AppHooks.h"

using namespace bt;

namespace {

// On failure fills err, which must not be null, and returns false; on success err is left as it
// was. An existing file is replaced.
bool WriteText(const std::string& path, const std::string& text, std::string* err) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    *err = "cannot write " + path;
    return false;
  }
  out << text;
  // Closing flushes the buffer, so a write that only fails then (a full disk, say) is still caught
  // by the check below.
  out.close();
  if (!out) {
    *err = "cannot write " + path;
    return false;
  }
  return true;
}

// SIGTERM or SIGINT (a logout, a service manager, Ctrl+C in a terminal) ends
// a headless run the way quitting does, so the store is written at exit.
// (In a window SDL turns them into its quit event.)
std::atomic<bool> g_stopSignal{false};
// Only sets the flag, as little else is allowed inside a signal handler; the frame lambda in main
// reads it before its next frame.
extern "C" void OnStopSignal(int) { g_stopSignal = true; }

// Nearest-rank percentile, on a copy because it sorts. With 150 values and p = 0.99, ceil(148.5) -
// 1 gives index 148, the second largest. p must be above 0, or the index would fall below the
// first element.
double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = (size_t)std::min<double>((double)v.size() - 1, std::ceil(p * (double)v.size()) - 1);
  return v[i];
}

}  // namespace

int main(int argc, char** argv) {
  AppOptions opt;
  std::string err;
  if (!App::ParseArgs(argc, argv, opt, &err)) {
    // A request for help comes back as a failed parse with "help" as its error, yet it prints to
    // standard output and exits 0; real mistakes exit 2.
    if (err == "help") {
      std::cout << App::Usage();
      return 0;
    }
    std::cerr << "brambleton: " << err << "\n" << App::Usage();
    return 2;
  }
  if (!opt.viewerScene.empty() && opt.scene.empty()) opt.scene = opt.viewerScene;
  if (opt.verbose) Log::SetLevel(LogLevel::Debug);
  // Has to come before the options are published and the screen size is copied, since it may
  // change the width, height and fullscreen fields.
  AppHooks::BeforeSystems(opt);
  App::SetOptions(opt);
  Screen::width = opt.width;
  Screen::height = opt.height;
  Engine::SetHeadless(opt.headless);

  // Validation ends here, before a window or any engine system is created.
  if (opt.validate) {
    auto problems = SceneLoader::ValidateAll();
    for (auto& p : problems) std::cerr << p << "\n";
    if (!problems.empty()) {
      std::cerr << problems.size() << " problem(s) found\n";
      return 1;
    }
    std::cout << "all scenes, prefabs and data files are valid\n";
    return 0;
  }

  Random::InitState(opt.seed);
  // Zero selects the automatic scale and a positive value forces that scale; a negative one leaves
  // both settings alone.
  if (opt.renderScale == 0) QualitySettings::renderScaleMode = RenderScaleMode::Automatic;
  if (opt.renderScale > 0) QualitySettings::forcedRenderScale = opt.renderScale;

  std::unique_ptr<Platform> platform;
  // In a headless run platform stays null, and the code below uses that null to tell the two kinds
  // of run apart.
  if (!opt.headless) {
    platform = PlatformRegistry::Create();
    if (!platform) {
      std::cerr << "brambleton: this build has no window backend; use --headless\n";
      return 1;
    }
    if (!platform->Init(opt, &err)) {
      std::cerr << "brambleton: " << err << "\n";
      return 1;
    }
  }

  std::vector<std::unique_ptr<EngineSystem>> systems;
  if (!SystemRegistry::CreateAll(opt, systems, &err)) {
    std::cerr << "brambleton: " << err << "\n";
    return 1;
  }

  std::string scene = opt.scene;
  if (scene.empty()) {
    scene = "save_select";
    if (!std::filesystem::exists(Assets::PathOf("scenes/save_select.json"))) scene = "test";
  }
  if (!SceneManager::LoadSceneNow(scene, &err)) {
    // The loader has logged what is wrong, once.
    Engine::Shutdown();
    return 1;
  }

  // The loop's state lives here, not on the stack of a loop, because a
  // browser calls the frame and the end from its own event loop.
  struct Run {
    std::vector<double> frameMs;
    double last = 0;
    int frames = 0;
    // The heap once the first scene has settled, and at the end: a long run
    // whose heap grows is leaking.
    size_t heapStart = 0;
    int status = 0;
  };
  static Run run;
  if (!platform) {
    std::signal(SIGTERM, OnStopSignal);
    std::signal(SIGINT, OnStopSignal);
  }
  run.frameMs.reserve(opt.frames > 0 ? (size_t)opt.frames : 1024);
  run.last = platform ? platform->Now() : 0;
  static std::unique_ptr<Platform> s_platform;
  static std::vector<std::unique_ptr<EngineSystem>> s_systems;
  // From here the local platform is null; the lambdas reach it through s_platform, so the uses of
  // the local above must stay above.
  s_platform = std::move(platform);
  s_systems = std::move(systems);

  auto frame = [opt]() -> bool {
    Platform* platform = s_platform.get();
    // A negative frame limit means no limit. With a limit of 3, frames 0, 1 and 2 run and the
    // fourth call returns false.
    if (Engine::QuitRequested() || g_stopSignal || (opt.frames >= 0 && run.frames >= opt.frames)) return false;
    // A limit of 1000 samples the heap at frame 600; a limit of 300 would never get there, so it
    // samples before its first frame. An unlimited run that stops sooner reports 0.
    if (run.frames == 600 || (run.frames == 0 && opt.frames >= 0 && opt.frames <= 600)) run.heapStart = Memory::LiveHeapBytes();
    float dt = opt.frameTime;
    if (platform) {
      if (!platform->PumpEvents()) return false;
      double now = platform->Now();
      // A stall of two seconds advances the game by only 0.25, and a clock that steps back gives
      // 0. A frame time set in the options overrides the measured one.
      if (!opt.frameTimeSet) dt = (float)std::clamp(now - run.last, 0.0, 0.25);
      run.last = now;
    }
    auto t0 = std::chrono::steady_clock::now();
    Engine::Frame(dt, platform != nullptr);
    auto t1 = std::chrono::steady_clock::now();
    run.frameMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    if (platform) {
      platform->Present();
      // The frame's work (update, render, swap) without the cap's wait:
      // what the automatic render scale keeps under the frame budget.
      double busy = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() - Display::lastPresentWaitMs;
      busy = std::max(busy, Display::browserFrameMs);
      QualitySettings::ReportFrameTime(busy, Display::targetFrameRate);
    }
    ++run.frames;
    return true;
  };

  // Writes the requested outputs while the scene still exists, then shuts down. A failed output
  // sets the exit status to 1 but does not stop the later steps.
  auto finish = [opt]() {
    Platform* platform = s_platform.get();
    int& status = run.status;
    const int frames = run.frames;
    const std::vector<double>& frameMs = run.frameMs;
    const size_t heapStart = run.heapStart;
    if (!opt.screenshotFile.empty()) {
      std::string e;
      if (!Screenshot::Write(opt.screenshotFile, &e)) {
        std::cerr << "brambleton: screenshot failed: " << e << "\n";
        status = 1;
      }
    }

    Scene* active = SceneManager::GetActiveScene();
    if (!opt.dumpFile.empty() && active) {
      std::string e;
      if (!WriteText(opt.dumpFile, SceneLoader::Dump(*active), &e)) {
        std::cerr << "brambleton: " << e << "\n";
        status = 1;
      }
    }

    if (!opt.reportFile.empty()) {
      nlohmann::ordered_json r;
      r["scene"] = active ? active->name() : "";
      r["frames"] = frames;
      // Headless frames all advance by the same frameTime, so 500 frames of 0.02 make 10 seconds;
      // windowed steps vary, so the engine's clock is read instead.
      r["sim_seconds"] = platform ? (double)Time::unscaledTime : frames * (double)opt.frameTime;
      double mean = 0;
      for (double m : frameMs) mean += m;
      r["frame_ms_mean"] = frameMs.empty() ? 0 : mean / (double)frameMs.size();
      r["frame_ms_p99"] = Percentile(frameMs, 0.99);
      r["objects"] = active ? active->objectCount() : 0;
      r["draw_calls"] = platform ? FrameStats::drawCalls : 0;
      r["seed"] = opt.seed;
      r["heap_live_bytes_start"] = heapStart;
      r["heap_live_bytes_end"] = Memory::LiveHeapBytes();
      r["errors"] = Log::Errors();
      // Parsed back from text so that it nests as JSON in the report instead of appearing as one
      // quoted string.
      r["game"] = nlohmann::ordered_json::parse(Report::ToJsonText());
      std::string e;
      if (!WriteText(opt.reportFile, r.dump(2) + "\n", &e)) {
        std::cerr << "brambleton: " << e << "\n";
        status = 1;
      }
    }

    Engine::Shutdown();
    // Runs before the platform shuts down because it still asks the display for its full-screen
    // state and size.
    AppHooks::AfterShutdown(opt);
    s_systems.clear();
    if (platform) platform->Shutdown();
  };

  if (s_platform) {
    s_platform->Run(frame, finish);
    s_platform.reset();
  } else {
    while (frame()) {
    }
    finish();
  }
  return run.status;
}

