// The SDL2 window backend: a resizable, high-DPI aware window with a GL 3.3
// core context, the event pump and frame pacing.
#include <SDL2/SDL.h>

#include <string>

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif

#include "engine/render/GLInternal.h"

#include "engine/core/App.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/StaticReset.h"
#include "engine/platform/Display.h"
#include "engine/render/RenderSystem.h"

namespace bt {

namespace {

SDL_Window* g_window = nullptr;

bool Unset(const char* name) {
  const char* v = SDL_getenv(name);
  return !v || !*v;
}
bool g_wantFullscreen = false;
bool g_fullscreenDirty = false;

class SdlPlatform final : public Platform {
 public:
  bool Init(const AppOptions& o, std::string* error) override {
#ifndef __EMSCRIPTEN__
    // --offscreen asks for the EGL offscreen driver (captures with no
    // display; it needs SDL_VIDEODRIVER set before init). With no display
    // and no driver asked for, a window would open nowhere: say so.
    if (o.offscreen) {
      SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
    } else if (Unset("SDL_VIDEODRIVER") && Unset("DISPLAY") && Unset("WAYLAND_DISPLAY")) {
      *error = "no display found (DISPLAY and WAYLAND_DISPLAY are unset): run with --headless for no window, "
               "or --offscreen for an invisible one";
      return false;
    }
#endif
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
      *error = std::string("cannot open a window: ") + SDL_GetError();
      return false;
    }
    inited_ = true;
    // The browser gives WebGL 2 (OpenGL ES 3.0); a desktop gives OpenGL 3.3
    // core, or ES 3.0 with BRAMBLETON_GL=es, which runs the browser's shader
    // dialect on the desktop.
#ifdef __EMSCRIPTEN__
    const bool es = true;
    // An opaque canvas: the page must not show through the frame's alpha.
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
#else
    const char* gl = SDL_getenv("BRAMBLETON_GL");
    const bool es = gl && std::string(gl) == "es";
#endif
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow("Brambleton", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height, flags);
    if (!window_) {
      *error = std::string("cannot open a window: ") + SDL_GetError();
      return false;
    }
    ctx_ = SDL_GL_CreateContext(window_);
    if (!ctx_) {
      // Ask what the driver does offer, for the message.
      std::string why = SDL_GetError();
      SDL_GL_ResetAttributes();
      SDL_GLContext any = SDL_GL_CreateContext(window_);
      std::string found = "none";
      if (any) {
        const char* v = (const char*)glGetString(GL_VERSION);
        found = v ? v : "unknown";
        SDL_GL_DeleteContext(any);
      }
      *error = std::string(es ? "OpenGL ES 3.0" : "OpenGL 3.3 core") + " is needed; the driver offers OpenGL " + found +
               " (" + why + ")";
      return false;
    }
    SDL_GL_MakeCurrent(window_, ctx_);
    ApplyVsync();
    g_window = window_;
    g_wantFullscreen = o.fullscreen;
    Screen::fullScreen = o.fullscreen;
    UpdateSize();
    float ddpi = 0;
    if (SDL_GetDisplayDPI(0, &ddpi, nullptr, nullptr) == 0 && ddpi > 0) Screen::dpi = ddpi;
    pacer_.frameStart = Now();
    return true;
  }

  bool PumpEvents() override {
    if (g_fullscreenDirty) {
      g_fullscreenDirty = false;
      SDL_SetWindowFullscreen(window_, g_wantFullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
      Screen::fullScreen = g_wantFullscreen;
    }
    // A quit event only clears this flag; the rest of the queue is still handled and dispatched
    // before the caller hears of it.
    bool alive = true;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT: alive = false; break;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) UpdateSize();
          if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            bool focused = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
            for (Scene* s : SceneManager::LoadedScenes()) s->SendApplicationFocus(focused);
          }
          break;
        case SDL_KEYDOWN:
          // Key repeats are skipped, or holding F11 would keep flipping the mode.
          if (!e.key.repeat) {
            if (e.key.keysym.sym == SDLK_F11) Display::SetFullScreen(!g_wantFullscreen);
            if (e.key.keysym.sym == SDLK_F3) DebugOverlay::visible = !DebugOverlay::visible;
            if (!Display::screenshotKey.empty() && e.key.keysym.sym == SDL_GetKeyFromName(Display::screenshotKey.c_str()))
              SaveShot();
          }
          break;
        default: break;
      }
      // Handlers get every event, including those already acted on above.
      PlatformEvents::Dispatch(&e);
    }
    return alive;
  }

  void Present() override {
#ifdef __EMSCRIPTEN__
    // The browser shows the frame when the animation-frame callback returns
    // and paces it to the screen; a wait here would stall the page.
    Display::lastPresentWaitMs = 0;
    {
      const double now = Now();
      const double interval = (now - lastShown_) * 1000.0;
      lastShown_ = now;
      // More than a frame and a half of a 60 Hz screen: frames are dropped.
      Display::browserFrameMs = interval > 25.0 && interval < 2000.0 ? interval : 0.0;
    }
    return;
#endif
    if (vsync_ != Display::vSync) ApplyVsync();
    if (RenderSystem* rs = RenderSystem::Instance()) rs->FramePresented();
    SDL_GL_SwapWindow(window_);
    // Frame-rate cap: wait out the rest of the frame's share of a second.
    int fps = Display::targetFrameRate;
    double wait = pacer_.WaitFor(Now(), fps);
    Display::lastPresentWaitMs = wait > 0 ? wait * 1000.0 : 0.0;
    if (wait > 0) {
      double until = Now() + wait;
      SDL_Delay((Uint32)(wait * 1000.0));
      // Busy-finish the last fraction of a millisecond.
      while (Now() < until) {
      }
    }
    pacer_.Shown(Now(), fps);
  }

  double Now() override { return (double)SDL_GetPerformanceCounter() / (double)SDL_GetPerformanceFrequency(); }

  // The context goes before its window, and the window before the video subsystem. Handles are
  // cleared as they are released, so the destructor can call this again after an explicit
  // Shutdown.
  void Shutdown() override {
    if (ctx_) SDL_GL_DeleteContext(ctx_);
    ctx_ = nullptr;
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    g_window = nullptr;
    if (inited_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    inited_ = false;
  }

  ~SdlPlatform() override { Shutdown(); }

#ifdef __EMSCRIPTEN__
  // One frame per animation frame of the page; main() does not return.
  void Run(const std::function<bool()>& frame, const std::function<void()>& finish) override {
    static std::function<bool()> s_frame;
    static std::function<void()> s_finish;
    s_frame = frame;
    s_finish = finish;
    emscripten_set_main_loop(
        [] {
          if (s_frame()) return;
          emscripten_cancel_main_loop();
          s_finish();
        },
        0, 1);
  }
#endif

 private:
  void UpdateSize() {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    if (w > 0 && h > 0) {
      Screen::width = w;
      Screen::height = h;
      int pw = 0, ph = 0;
      SDL_GetWindowSize(window_, &pw, &ph);
      if (pw > 0) Screen::pixelsPerPoint = (float)w / (float)pw;
    }
  }
  void ApplyVsync() {
    vsync_ = Display::vSync;
#ifdef __EMSCRIPTEN__
    return;  // the page's animation frames follow the screen
#endif
    // Adaptive first, then plain; Xvfb ignores both.
    if (!vsync_ || SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(vsync_ ? 1 : 0);
  }
  void SaveShot() {
    std::string path, err;
    if (ScreenCapture::SaveToPictures(&path, &err)) Log::Info("screenshot saved to ", path);
    else Log::Error("screenshot failed: ", err);
  }

  SDL_Window* window_ = nullptr;
  SDL_GLContext ctx_ = nullptr;
  bool inited_ = false;
  bool vsync_ = true;
  FramePacer pacer_;
  double lastShown_ = 0;
};

// Runs during static initialisation and only stores the factory; SDL is not touched until Init.
[[maybe_unused]] const bool kRegistered = [] {
  PlatformRegistry::SetFactory([] { return std::unique_ptr<Platform>(new SdlPlatform()); });
  return true;
}();

}  // namespace

// Only records the request; the next PumpEvents makes the SDL call, so this may be called before
// the window exists, though Init then overwrites the wanted state.
void Display::SetFullScreen(bool on) {
  g_wantFullscreen = on;
  g_fullscreenDirty = true;
}
// Reports the requested mode, which can run ahead of Screen::fullScreen until the next PumpEvents.
bool Display::IsFullScreen() { return g_wantFullscreen; }

}  // namespace bt
