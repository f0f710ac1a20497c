// The game's side of the web page: it tells the page when the first scene is
// on screen (the loading panel goes) and which scene runs, and keeps the
// settings store written. A browser tab can close at any moment without a
// quit, so changed settings (the save slots among them) are written within a
// frame or two of the change, and again when the page is hidden.
#include <emscripten/emscripten.h>

#include "engine/core/App.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/io/Settings.h"
#include "engine/render/RenderSettings.h"

namespace bt {
namespace {

void SaveIfChanged() {
  if (Settings::IsDirty() && Settings::Writable()) Settings::Save();
}

class WebPageSystem final : public EngineSystem {
 public:
  const char* Name() const override { return "webpage"; }

  void OnSceneLoaded(Scene& scene) override {
    EM_ASM({ Module.brambletonScene = UTF8ToString($0); }, scene.name().c_str());
    shown_ = 0;
  }

  void BeginFrame() override { frameStart_ = emscripten_get_now(); }

  void EndFrame() override {
    // For the page's frame-time measurement: the game's own share of the
    // frame (the browser's drawing of it comes on top), the 3D scale in use
    // and whether the GL underneath is a software one.
    EM_ASM(
        {
          var f = Module.brambletonFrame || (Module.brambletonFrame = {});
          f.busyMs = $0;
          f.renderScale = $1;
          f.software = $2 != 0;
        },
           emscripten_get_now() - frameStart_, QualitySettings::CurrentRenderScale(), QualitySettings::softwareRenderer ? 1 : 0);
    // Two frames drawn: the scene is on screen, not only loaded.
    if (++shown_ == 2 && !ready_) {
      ready_ = true;
      EM_ASM({
        if (Module.onGameReady) Module.onGameReady();
      });
    }
    SaveIfChanged();
  }

 private:
  int shown_ = 0;
  double frameStart_ = 0;
  bool ready_ = false;
};

[[maybe_unused]] const bool kRegistered = [] {
  SystemRegistry::Register("webpage", 990, [](const AppOptions& o, std::string*) -> std::unique_ptr<EngineSystem> {
    // A page on a touch screen (a phone, a tablet, a touch laptop) shows the
    // on-screen controls from the start; elsewhere they wait for a touch.
    if (EM_ASM_INT({
          return ((navigator.maxTouchPoints || 0) > 0 ||
                  (window.matchMedia && window.matchMedia("(pointer: coarse)").matches)) ? 1 : 0;
        }))
      Input::SetTouchFirst();
    EM_ASM({
      var save = function() { if (Module._bt_web_save) Module._bt_web_save(); };
      document.addEventListener("visibilitychange", function() { if (document.visibilityState === "hidden") save(); });
      window.addEventListener("pagehide", save);
    });
    return std::make_unique<WebPageSystem>();
  });
  return true;
}();

}  // namespace
}  // namespace bt

extern "C" EMSCRIPTEN_KEEPALIVE void bt_web_save() { bt::SaveIfChanged(); }
