#include "engine/io/Paths.h"

#include "engine/core/Assets.h"
#include "engine/core/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif

extern char** environ;

namespace bt::Paths {
namespace {

std::mutex g_mutex;
std::string g_dataOverride;

std::string WithSlash(std::string p) {
  if (!p.empty() && p.back() != '/') p.push_back('/');
  return p;
}

std::string EnvOr(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

bool IsDir(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string ExecutableDir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path().string();
}

// Runs a program (found on PATH, no shell) and returns what it printed.
bool RunAndCapture(const char* const argv[], std::string& out) {
#ifdef __EMSCRIPTEN__
  return false;  // a web page starts no programs
#else
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return false;
  }
  char buf[512];
  for (;;) {
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n > 0) {
      out.append(buf, (size_t)n);
      if (out.size() > 65536) break;  // a path is never this long
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
#endif
}

bool WriteAll(int fd, std::string_view data) {
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= (size_t)n;
  }
  return true;
}

}  // namespace

void SetDataDir(const std::string& path) {
  std::lock_guard lock(g_mutex);
  g_dataOverride = path;
}

std::string DataDir(bool create) {
  std::string dir;
  {
    std::lock_guard lock(g_mutex);
    dir = g_dataOverride;
  }
  if (dir.empty()) {
    std::string xdg = EnvOr("XDG_DATA_HOME");
    // The XDG rules say a relative value is invalid and must be ignored.
    if (!xdg.empty() && xdg[0] == '/') {
      dir = WithSlash(xdg) + "brambleton";
    } else {
      const char* home = std::getenv("HOME");
      dir = std::string(home && *home ? home : ".") + "/.local/share/brambleton";
    }
  }
  dir = WithSlash(dir);
  // A folder that cannot be made is reported by whoever fails to write into
  // it (the settings store says once that progress will not be kept).
  if (create) MakeDirs(dir);
  return dir;
}

std::string AssetsDir() {
  std::vector<std::string> candidates;
  std::string env = EnvOr("BRAMBLETON_ASSETS");
  if (!env.empty()) candidates.push_back(env);
  // An installed game: <prefix>/bin/brambleton and <prefix>/share/brambleton/assets.
  std::string exeDir = ExecutableDir();
  if (!exeDir.empty()) candidates.push_back(WithSlash(ParentOf(exeDir)) + "share/brambleton/assets");
#ifdef BRAMBLETON_SOURCE_DIR
  candidates.push_back(WithSlash(BRAMBLETON_SOURCE_DIR) + "assets");
#endif
  // An installed or copied build: assets/ beside the program or a few levels
  // up (build/brambleton, build/tests/tests_io).
  std::string dir = ExecutableDir();
  for (int i = 0; i < 3 && !dir.empty(); ++i) {
    candidates.push_back(WithSlash(dir) + "assets");
    std::string up = ParentOf(dir);
    if (up == dir) break;
    dir = up;
  }
  candidates.push_back("./assets");
  for (const auto& c : candidates)
    if (IsDir(c)) return WithSlash(c);
  Log::Once(LogLevel::Warning, "assetsdir", Cat("no assets folder found; tried ", candidates.front()));
  return WithSlash(candidates.front());
}

std::string UserPicturesDir() {
  // Asked each time (a screenshot is rare): the player may change the folder.
  auto usable = [](const std::string& d) { return !d.empty() && d[0] == '/' && d.find('\n') == std::string::npos; };
  if (const char* env = std::getenv("XDG_PICTURES_DIR"); env && usable(env)) return WithSlash(env);
  std::string out;
  const char* argv[] = {"xdg-user-dir", "PICTURES", nullptr};
  if (!RunAndCapture(argv, out)) return {};
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
  return usable(out) ? WithSlash(out) : std::string();
}

std::string PicturesDir() {
  std::string dir = UserPicturesDir();
  return !dir.empty() && MakeDirs(dir) ? dir : DataDir();
}

std::string DatedPictureName(const std::string& dir, const std::string& stem) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "-%Y%m%d-%H%M%S", &tm);
  const std::string base = dir + stem + stamp;
  std::string path = base + ".png";
  for (int i = 2; Exists(path) && i < 100; ++i) path = base + "-" + std::to_string(i) + ".png";
  return path;
}

bool MakeDirs(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return IsDir(path);
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

ReadStatus ReadFileStatus(const std::string& path, std::string& out, std::string* why, size_t maxBytes) {
  return Files::ReadRegular(path, out, maxBytes, why);
}

bool ReadFile(const std::string& path, std::string& out, size_t maxBytes) {
  return ReadFileStatus(path, out, nullptr, maxBytes) == ReadStatus::Ok;
}

bool WriteFileAtomic(const std::string& path, std::string_view data, std::string* error,
                     const std::string& backupPath) {
  auto fail = [&](const std::string& what) {
    if (error) *error = Cat(what, " ", path, ": ", std::strerror(errno));
    return false;
  };
  std::string dir = ParentOf(path);
  std::string tmpl = path + ".tmp.XXXXXX";
  int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return fail("cannot create a temporary file for");
  ::fchmod(fd, 0644);
  if (!WriteAll(fd, data) || ::fsync(fd) != 0) {
    int saved = errno;
    ::close(fd);
    ::unlink(tmpl.c_str());
    errno = saved;
    return fail("cannot write");
  }
  if (::close(fd) != 0) {
    int saved = errno;
    ::unlink(tmpl.c_str());
    errno = saved;
    return fail("cannot write");
  }
  if (!backupPath.empty() && Exists(path)) {
    // A second name for the current file, moved over the old backup: the
    // target keeps existing throughout. Where hard links are not supported
    // the current file is moved instead (briefly only the backup exists,
    // which loading falls back to).
    std::string linkTmp = backupPath + ".tmp";
    ::unlink(linkTmp.c_str());
    bool moved = ::link(path.c_str(), linkTmp.c_str()) == 0 && ::rename(linkTmp.c_str(), backupPath.c_str()) == 0;
    ::unlink(linkTmp.c_str());  // left over when both names were already one file
    if (!moved) {
      if (::rename(path.c_str(), backupPath.c_str()) != 0) {
        int saved = errno;
        ::unlink(tmpl.c_str());
        errno = saved;
        return fail("cannot keep the backup of");
      }
    }
  }
  if (::rename(tmpl.c_str(), path.c_str()) != 0) {
    int saved = errno;
    ::unlink(tmpl.c_str());
    errno = saved;
    return fail("cannot replace");
  }
  // The rename is durable only once the folder entry is on disk.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
#ifdef __EMSCRIPTEN__
  // In the browser the data folder is memory over IndexedDB: the file is
  // kept only once the page has copied it there (at once, so closing the tab
  // loses nothing; the page reports storage that is full or blocked).
  EM_ASM({
    if (Module.brambletonFlush) Module.brambletonFlush();
  });
#endif
  return true;
}

namespace {
// The assets folder the rest of the engine loads from is the one found here.
[[maybe_unused]] const bool kAssetsFinder = [] {
  Assets::SetRootFinder([] { return AssetsDir(); });
  return true;
}();
}  // namespace

std::string KeepCopy(const std::string& path, const std::string& text, const char* kind) {
  constexpr int kKeep = 5;
  std::filesystem::path p(path);
  const std::string stem = p.filename().string() + "." + kind + ".";
  auto dir = p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
  std::vector<long> numbers;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() <= stem.size() || name.compare(0, stem.size(), stem) != 0) continue;
    std::string digits = name.substr(stem.size());
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    numbers.push_back(std::stol(digits));
  }
  std::sort(numbers.begin(), numbers.end());
  auto nameOf = [&](long n) { return (dir / (stem + std::to_string(n))).string(); };
  if (!numbers.empty()) {
    std::string last;
    if (ReadFile(nameOf(numbers.back()), last, std::max<size_t>(text.size() + 1, 1)) && last == text)
      return nameOf(numbers.back());
  }
  long next = numbers.empty() ? 1 : numbers.back() + 1;
  std::string err;
  if (!WriteFileAtomic(nameOf(next), text, &err)) {
    Log::Warn("could not keep a copy of ", path, ": ", err);
    return {};
  }
  numbers.push_back(next);
  for (size_t i = 0; i + kKeep < numbers.size(); ++i) {
    std::error_code rm;
    std::filesystem::remove(nameOf(numbers[i]), rm);
  }
  return nameOf(next);
}

void KeepDamagedCopy(const std::string& path, const std::string& text) {
  std::string copy = KeepCopy(path, text, "damaged");
  if (!copy.empty()) Log::Warn("kept the damaged ", path, " as ", copy);
}

}  // namespace bt::Paths
