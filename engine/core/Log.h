#pragma once
// Levelled logging to stderr. Once() keeps a set of keys so that a fault that
// repeats every frame is reported a single time.
#include <string>
#include <string_view>
#include <vector>
#include <type_traits>

namespace bt {

// Joins strings and numbers: Cat("speed ", 3.5f, " at ", path).
namespace detail {
inline void CatOne(std::string& s, std::string_view v) { s.append(v); }
inline void CatOne(std::string& s, const char* v) { s.append(v ? v : "(null)"); }
inline void CatOne(std::string& s, const std::string& v) { s.append(v); }
inline void CatOne(std::string& s, char v) { s.push_back(v); }
inline void CatOne(std::string& s, bool v) { s.append(v ? "true" : "false"); }
void CatNumber(std::string& s, double v);
template <class T>
  requires std::is_arithmetic_v<T>
inline void CatOne(std::string& s, T v) {
  if constexpr (std::is_integral_v<T>) s.append(std::to_string(v));
  else CatNumber(s, (double)v);
}
}  // namespace detail
template <class... A> std::string Cat(const A&... a) {
  std::string s;
  (detail::CatOne(s, a), ...);
  return s;
}

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3, Off = 4 };

namespace Log {
void SetLevel(LogLevel level);
LogLevel GetLevel();
void Write(LogLevel level, std::string_view message);
// Reports `message` only the first time `key` is seen (until ResetOnce).
void Once(LogLevel level, std::string_view key, std::string_view message);
void ResetOnce();
// Errors seen during the run, listed in the exit report.
const std::vector<std::string>& Errors();
void ClearErrors();
// While capturing, messages are also kept (tests look at them).
void StartCapture();
std::vector<std::string> StopCapture();

template <class... A> void Debug(const A&... a) { if (GetLevel() <= LogLevel::Debug) Write(LogLevel::Debug, Cat(a...)); }
template <class... A> void Info(const A&... a) { if (GetLevel() <= LogLevel::Info) Write(LogLevel::Info, Cat(a...)); }
template <class... A> void Warn(const A&... a) { Write(LogLevel::Warning, Cat(a...)); }
template <class... A> void Error(const A&... a) { Write(LogLevel::Error, Cat(a...)); }
}  // namespace Log

}  // namespace bt
