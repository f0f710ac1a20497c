#pragma once
// Start-up and shut-down steps of the app that belong to other layers
// (settings store location, the remembered window, saving at quit).
#include "engine/core/App.h"

namespace bt::AppHooks {
// May change the window options: a windowed run without --size or
// --fullscreen opens the window as the player left it.
void BeforeSystems(AppOptions& o);
void AfterShutdown(const AppOptions& o);
}  // namespace bt::AppHooks
