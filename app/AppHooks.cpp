#include "app/AppHooks.h"

namespace bt::AppHooks {
void BeforeSystems(const AppOptions& o) {}
void AfterShutdown(const AppOptions& o) {}
}  // namespace bt::AppHooks
