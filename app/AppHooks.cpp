#include "app/AppHooks.h"

#include <cmath>

#include "engine/io/Paths.h"
#include "engine/io/Settings.h"
#include "engine/io/Web.h"
#include "engine/platform/Display.h"
#include "game/meta/GameSettings.h"

namespace bt::AppHooks {

namespace {
// The window as the player left it, in window points.
const char* kWidth = "windowWidth";
const char* kHeight = "windowHeight";
const char* kFullscreen = "fullscreen";
}  // namespace

void BeforeSystems(AppOptions& o) {
  // The store loads itself on first use, so its folder is set before anything runs.
  if (!o.dataDir.empty()) Paths::SetDataDir(o.dataDir);
  if (o.validate) return;
  // Opened at start, not at the first save: the store's lock tells a second
  // copy of the game and the save tool that this one is running.
  Settings::Load();
  if (o.headless) return;
  if (!o.sizeSet && Settings::HasKey(kWidth) && Settings::HasKey(kHeight)) {
    o.width = GameSettings::StoredInt(kWidth, o.width, 160, 16384);
    o.height = GameSettings::StoredInt(kHeight, o.height, 120, 16384);
  }
  if (!o.fullscreen) o.fullscreen = GameSettings::StoredInt(kFullscreen, 0, 0, 1) == 1;
}

void AfterShutdown(const AppOptions& o) {
  Web::Shutdown();
  if (!o.headless) {
    const bool full = Display::IsFullScreen();
    Settings::SetInt(kFullscreen, full ? 1 : 0);
    // A full-screen size is the desktop's, not a window size to come back to.
    const float ppp = Screen::pixelsPerPoint > 0 ? Screen::pixelsPerPoint : 1;
    if (!full && Screen::width > 0 && Screen::height > 0) {
      Settings::SetInt(kWidth, (int)std::lround(Screen::width / ppp));
      Settings::SetInt(kHeight, (int)std::lround(Screen::height / ppp));
    }
  }
  Settings::Save();
}

}  // namespace bt::AppHooks
