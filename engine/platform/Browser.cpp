#include "engine/platform/Browser.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>
#endif

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

#ifndef __EMSCRIPTEN__
extern char** environ;
#endif

namespace bt::Browser {

namespace {
std::function<bool(const std::string&)>& Opener() {
  static std::function<bool(const std::string&)> f;
  return f;
}

#ifdef __EMSCRIPTEN__
// In the browser: a new tab, with no way back to the game's page.
bool SpawnOpener(const std::string& url) {
  return EM_ASM_INT({ return window.open(UTF8ToString($0), "_blank", "noopener") !== undefined ? 1 : 0; }, url.c_str()) != 0;
}
#else
bool SpawnOpener(const std::string& url) {
  const char* argv[] = {"xdg-open", url.c_str(), nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return false;
  // Reaped off the main thread: the opener may wait for the browser.
  std::thread([pid] {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }).detach();
  return true;
}
#endif
}  // namespace

bool IsOpenableURL(const std::string& url) {
  const bool scheme = url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
  if (!scheme || url.size() > 2048) return false;
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  return true;
}

bool OpenURL(const std::string& url) {
  if (!IsOpenableURL(url)) {
    Log::Warn("browser: not opening '", url, "' (only http and https addresses are opened)");
    return false;
  }
  if (Opener()) return Opener()(url);
  if (Engine::IsHeadless()) {
    Log::Info("browser: would open ", url);
    return true;
  }
  if (!SpawnOpener(url)) {
    Log::Warn("browser: could not start xdg-open for ", url);
    return false;
  }
  return true;
}

void SetOpener(std::function<bool(const std::string&)> opener) { Opener() = std::move(opener); }

}  // namespace bt::Browser
