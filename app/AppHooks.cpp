#include "app/AppHooks.h"

#include "engine/io/Paths.h"
#include "engine/io/Settings.h"
#include "engine/io/Web.h"

namespace bt::AppHooks {

void BeforeSystems(const AppOptions& o) {
  // The store loads itself on first use, so its folder is set before anything runs.
  if (!o.dataDir.empty()) Paths::SetDataDir(o.dataDir);
}

void AfterShutdown(const AppOptions& o) {
  Web::Shutdown();
  Settings::Save();
}

}  // namespace bt::AppHooks
