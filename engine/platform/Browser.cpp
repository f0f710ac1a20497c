#include "engine/platform/Browser.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>
#endif

#include <sys/stat.h>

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
std::function<bool(const std::string&)>& FileOpener() {
  static std::function<bool(const std::string&)> f;
  return f;
}

#ifdef __EMSCRIPTEN__
// In the browser: a new tab, with no way back to the game's page.
bool SpawnOpener(const std::string& url) {
  return EM_ASM_INT({ return window.open(UTF8ToString($0), "_blank", "noopener") !== undefined ? 1 : 0; }, url.c_str()) != 0;
}
// A file of the page's memory folder is handed to the player as a download.
bool SpawnFileOpener(const std::string& path) {
  return EM_ASM_INT({
    try {
      var path = UTF8ToString($0);
      var data = FS.readFile(path);
      var blob = new Blob([data], {type: "image/png"});
      var a = document.createElement("a");
      a.href = URL.createObjectURL(blob);
      a.download = path.split("/").pop();
      document.body.appendChild(a);
      a.click();
      setTimeout(function() { URL.revokeObjectURL(a.href); a.remove(); }, 1000);
      return 1;
    } catch (e) {
      return 0;
    }
  }, path.c_str()) != 0;
}
// A page of the packed data has no address the browser can reach: it opens
// from a copy of the file in a new tab.
bool SpawnPageOpener(const std::string& path) {
  return EM_ASM_INT({
    try {
      var data = FS.readFile(UTF8ToString($0));
      var url = URL.createObjectURL(new Blob([data], {type: "text/html"}));
      setTimeout(function() { URL.revokeObjectURL(url); }, 60000);
      return window.open(url, "_blank", "noopener") !== undefined ? 1 : 0;
    } catch (e) {
      return 0;
    }
  }, path.c_str()) != 0;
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
// An absolute path never starts with '-', so the opener cannot take it for an option.
bool SpawnFileOpener(const std::string& path) { return SpawnOpener(path); }
#endif
}  // namespace

bool IsOpenableURL(const std::string& url) {
  const bool scheme = url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
  if (!scheme || url.size() > 2048) return false;
  // Unsigned, so that bytes from 0x80 up do not compare as negative and get refused.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  return true;
}

namespace {
// What both openers share once the target passed its check: a test's
// stand-in, the headless log line, or the real opener.
bool Hand(const std::string& target, const std::function<bool(const std::string&)>& standIn,
          bool (*spawn)(const std::string&), const char* who) {
  if (standIn) return standIn(target);
  if (Engine::IsHeadless()) {
    Log::Info(who, ": would open ", target);
    return true;
  }
  if (!spawn(target)) {
    Log::Warn(who, ": could not open ", target);
    return false;
  }
  return true;
}
}  // namespace

bool OpenURL(const std::string& url) {
  if (!IsOpenableURL(url)) {
    Log::Warn("browser: not opening '", url, "' (only http and https addresses are opened)");
    return false;
  }
  return Hand(url, Opener(), SpawnOpener, "browser");
}

void SetOpener(std::function<bool(const std::string&)> opener) { Opener() = std::move(opener); }

bool IsOpenableFile(const std::string& path) {
  if (path.empty() || path[0] != '/' || path.size() > 4096) return false;
  for (unsigned char c : path)
    if (c < 0x20 || c == 0x7f) return false;
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string FileURL(const std::string& path) {
  if (!IsOpenableFile(path)) return {};
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (plain || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      url += (char)c;
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

bool OpenPage(const std::string& path) {
  const std::string url = FileURL(path);
  if (url.empty()) {
    Log::Warn("browser: not opening the page '", path, "' (only absolute paths of existing files are opened)");
    return false;
  }
#ifdef __EMSCRIPTEN__
  if (!Opener() && !Engine::IsHeadless()) return SpawnPageOpener(path);
#endif
  return Hand(url, Opener(), SpawnOpener, "browser");
}

bool OpenFile(const std::string& path) {
  if (!IsOpenableFile(path)) {
    Log::Warn("opener: not opening '", path, "' (only absolute paths of existing files are opened)");
    return false;
  }
  return Hand(path, FileOpener(), SpawnFileOpener, "opener");
}

void SetFileOpener(std::function<bool(const std::string&)> opener) { FileOpener() = std::move(opener); }

}  // namespace bt::Browser
