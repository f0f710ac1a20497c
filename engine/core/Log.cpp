/*
 * Keeps one process-wide log state behind a mutex and writes levelled lines to stderr. Write does
 * the work: it stores the message for the error list and the capture first, and applies the level
 * filter after that. Once hands a message on to Write when its key is new. The state is built on
 * first use, so logging also works during static initialisation.
 */
#include "engine/core/Log.h"

#include <cstdio>
#include <mutex>
#include <unordered_set>

namespace bt {

namespace detail {
void CatNumber(std::string& s, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v);
  s.append(buf);
}
}  // namespace detail

namespace {
struct LogState {
  std::mutex mutex;
  LogLevel level = LogLevel::Info;
  std::unordered_set<std::string> once;
  std::vector<std::string> errors;
  bool capturing = false;
  std::vector<std::string> captured;
};
LogState& State() {
  static LogState s;
  return s;
}
const char* LevelName(LogLevel l) {
  switch (l) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
    default: return "";
  }
}
}  // namespace

namespace Log {
void SetLevel(LogLevel level) { State().level = level; }
LogLevel GetLevel() { return State().level; }

void Write(LogLevel level, std::string_view message) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  // Past 1000 entries errors are still printed but no longer stored, which bounds memory in a long
  // run.
  if (level == LogLevel::Error && s.errors.size() < 1000) s.errors.emplace_back(message);
  if (s.capturing) s.captured.emplace_back(message);
  if (level < s.level) return;
  std::fprintf(stderr, "[%s] %.*s\n", LevelName(level), (int)message.size(), message.data());
}

void Once(LogLevel level, std::string_view key, std::string_view message) {
  {
    // This block frees the lock before Write takes the same mutex; std::mutex is not recursive, so
    // holding it would deadlock.
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (!s.once.emplace(key).second) return;
  }
  Write(level, message);
}

void ResetOnce() {
  std::lock_guard lock(State().mutex);
  State().once.clear();
}
const std::vector<std::string>& Errors() { return State().errors; }
void ClearErrors() {
  std::lock_guard lock(State().mutex);
  State().errors.clear();
}
void StartCapture() {
  std::lock_guard lock(State().mutex);
  State().capturing = true;
  State().captured.clear();
}
std::vector<std::string> StopCapture() {
  std::lock_guard lock(State().mutex);
  State().capturing = false;
  return std::move(State().captured);
}
}  // namespace Log
}  // namespace bt
