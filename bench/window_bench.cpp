// A whole windowed frame of a real scene at 1280x720 with the default
// quality, the way a player's machine without a graphics card runs it
// (software GL under Xvfb here): the game update, the 3D pass, the HUD and the
// pass to the window, and the swap that shows it, timed as the game loop
// times its busy time (the frame-rate cap's wait left out).
//
// BM_WindowedFrame/<scene>: ms per frame with the default render-scale mode
// (automatic on a software rasteriser), the draw calls and triangles, the
// scale the automatic mode settled on, and then the same frame at a fixed
// scale of 1.0 measured in the same run (ms_per_frame_scale1).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/App.h"
#include "engine/core/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/platform/Display.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/RenderSystem.h"
#include "game/level/ArcadeAutopilot.h"

namespace {

using namespace bt;

// One window and GL context for the whole run: the benchmark library calls a
// benchmark more than once, and the assets keep their GPU copies from the
// context they were first drawn in.
Platform* TheWindow(std::string* error) {
  static std::string why;
  static Platform* window = [] {
    AppOptions o;
    o.width = 1280;
    o.height = 720;
    std::unique_ptr<Platform> p = PlatformRegistry::Create();
    if (!p || !p->Init(o, &why)) {
      why = "no window: " + why;
      return (Platform*)nullptr;
    }
    return p.release();
  }();
  if (!window) *error = why;
  return window;
}

// The engine's systems on that window, made for one benchmark and dropped after it.
struct Windowed {
  Platform* platform = nullptr;
  std::vector<std::unique_ptr<EngineSystem>> systems;
  RenderSystem* rs = nullptr;
  std::string error;
  Windowed() {
    Engine::SetHeadless(false);
    Engine::ResetForTests();
    AppOptions o;
    o.width = 1280;
    o.height = 720;
    App::SetOptions(o);
    platform = TheWindow(&error);
    if (!platform) return;
    Screen::width = 1280;
    Screen::height = 720;
    if (!SystemRegistry::CreateAll(o, systems, &error)) return;
    rs = RenderSystem::Instance();
    if (!rs) error = "no renderer";
  }
  ~Windowed() {
    SceneManager::UnloadAll();
    for (auto& s : systems) {
      s->Shutdown();
      Engine::RemoveSystem(s.get());
    }
    systems.clear();
    Engine::ResetForTests();
    Engine::SetHeadless(true);
  }
};

// CPU time of every thread (the rasteriser's workers too): steadier than
// wall time on a busy machine.
double ProcessMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

double NowMs() { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// One frame as the game loop runs it (app/main.cpp); returns its busy time
// in ms. The swap waits for the rasteriser to finish the frame.
double OneFrame(Windowed& w) {
  double t0 = NowMs();
  Engine::Frame(1.0f / 60.0f, true);
  w.platform->Present();
  double ms = NowMs() - t0 - Display::lastPresentWaitMs;
  QualitySettings::ReportFrameTime(ms, Display::targetFrameRate);
  return ms;
}

void BM_WindowedFrame(benchmark::State& state, std::string scene) {
  Windowed w;
  if (!w.rs) {
    state.SkipWithError(w.error.c_str());
    return;
  }
  Display::targetFrameRate = 60;
  // The arcade runs its course (the autopilot plays), as on the title's attract screen.
  ArcadeAutopilot::forceOn = scene == "arcade";
  std::string err;
  if (!SceneManager::LoadSceneNow(scene, &err)) {
    state.SkipWithError(err.c_str());
    return;
  }
  // Settle: the first frames build shader variants and meshes, then the
  // automatic scale finds its level.
  for (int i = 0; i < 240; ++i) OneFrame(w);
  if (const char* shot = std::getenv("BRAMBLETON_BENCH_SHOT")) {
    // The automatic frame with the F3 panel, which names the scale.
    std::string e;
    ScreenCapture::CaptureScreenshot(std::string(shot) + "_" + scene + "_auto.png", &e);
    DebugOverlay::visible = true;
    OneFrame(w);
    ScreenCapture::CaptureScreenshot(std::string(shot) + "_" + scene + "_auto_f3.png", &e);
    DebugOverlay::visible = false;
  }
  double total = 0, cpu0 = ProcessMs();
  const int redraws0 = w.rs->staticShadowRedraws();
  for (auto _ : state) total += OneFrame(w);
  const double frames = std::max<double>(1, (double)state.iterations());
  state.counters["ms_per_frame"] = total / frames;
  state.counters["cpu_ms_all_threads"] = (ProcessMs() - cpu0) / frames;
  state.counters["draw_calls"] = FrameStats::drawCalls;
  state.counters["triangles"] = FrameStats::triangles;
  state.counters["render_scale"] = w.rs->renderScaleLastFrame();
  state.counters["shadow_map"] = w.rs->shadowMapSizeLastFrame();
  // How often the cached map of the static casters was drawn again, per second of play.
  state.counters["shadow_redraws_per_s"] = (w.rs->staticShadowRedraws() - redraws0) / (frames / 60.0);

  // The same frame at a fixed scale of 1.0, for comparison.
  const auto mode = QualitySettings::renderScaleMode;
  const float fixed = QualitySettings::renderScale;
  QualitySettings::renderScaleMode = RenderScaleMode::Fixed;
  QualitySettings::renderScale = 1;
  for (int i = 0; i < 20; ++i) OneFrame(w);
  if (const char* shot = std::getenv("BRAMBLETON_BENCH_SHOT")) {
    std::string e;
    ScreenCapture::CaptureScreenshot(std::string(shot) + "_" + scene + "_1.0.png", &e);
  }
  double full = 0, fullCpu0 = ProcessMs();
  const int n = 60;
  for (int i = 0; i < n; ++i) full += OneFrame(w);
  state.counters["ms_per_frame_scale1"] = full / n;
  state.counters["cpu_ms_all_threads_scale1"] = (ProcessMs() - fullCpu0) / n;
  state.counters["draw_calls_scale1"] = FrameStats::drawCalls;
  QualitySettings::renderScaleMode = mode;
  QualitySettings::renderScale = fixed;
  ArcadeAutopilot::forceOn = false;
}

[[maybe_unused]] const bool kRegistered = [] {
  // Each scene runs in a window of its own: meshes and textures cached from
  // an earlier window's context are uploaded again into the next.
  for (const char* scene : {"save_select", "hub", "playground", "level_1", "arcade"})
    benchmark::RegisterBenchmark((std::string("BM_WindowedFrame/") + scene).c_str(), BM_WindowedFrame, std::string(scene))
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0)
        ->UseRealTime();
  return true;
}();

}  // namespace
