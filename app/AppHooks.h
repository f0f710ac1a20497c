#pragma once
// Start-up and shut-down steps of the app that belong to other layers
// (settings store location, saving at quit).
#include "engine/core/App.h"

namespace bt::AppHooks {
void BeforeSystems(const AppOptions& o);
void AfterShutdown(const AppOptions& o);
}  // namespace bt::AppHooks
