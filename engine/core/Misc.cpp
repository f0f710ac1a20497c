// Small pieces of the core: static resets, the time reset, the report map.
#include <nlohmann/json.hpp>

#include <map>
#include <mutex>

#include "engine/core/Report.h"
#include "engine/core/StaticReset.h"
#include "engine/core/Time.h"

namespace bt {

namespace StaticReset {
namespace {
// A static inside the function is built on first use, so Add works from static initializers in
// other files, whatever order they run in.
std::vector<std::function<void()>>& Resets() {
  static std::vector<std::function<void()>> r;
  return r;
}
}  // namespace
void Add(std::function<void()> reset) { Resets().push_back(std::move(reset)); }
// Runs the resets in the order they were added and keeps them for the next call. A reset must not
// call Add, since growing the vector would invalidate this loop.
void RunAll() {
  for (auto& r : Resets()) r();
}
}  // namespace StaticReset

void Time::Reset() {
  // Clocks return to zero and settings to their defaults; a fixed step of 0.02 makes 50 steps per
  // unit of fixed time.
  time = deltaTime = unscaledTime = unscaledDeltaTime = fixedTime = realtimeSinceStartup = 0;
  fixedDeltaTime = 0.02f;
  timeScale = 1;
  maximumDeltaTime = 0.3333333f;
  maxFixedStepsPerFrame = 8;
  frameCount = 0;
  inFixedStep = false;
}

namespace Report {
namespace {
// The ordered variant keeps keys in the order they were first set, so the text comes out in that
// order.
nlohmann::ordered_json& Map() {
  static nlohmann::ordered_json m = nlohmann::ordered_json::object();
  return m;
}
std::string Key(std::string_view k) { return std::string(k); }
}  // namespace
// JSON has no NaN or infinity, so these are stored as null, and GetNumber then returns its
// default.
void SetNumber(std::string_view k, double v) { Map()[Key(k)] = std::isfinite(v) ? nlohmann::ordered_json(v) : nlohmann::ordered_json(nullptr); }
void SetInt(std::string_view k, long long v) { Map()[Key(k)] = v; }
void SetBool(std::string_view k, bool v) { Map()[Key(k)] = v; }
void SetString(std::string_view k, std::string_view v) { Map()[Key(k)] = std::string(v); }
void SetVector(std::string_view k, const Vector3& v) { Map()[Key(k)] = {v.x, v.y, v.z}; }
void SetNumbers(std::string_view k, const std::vector<double>& v) { Map()[Key(k)] = v; }
// A missing or non-numeric entry counts as 0, and a fraction is cut: 2.7 incremented by 1 becomes
// 3.
void Increment(std::string_view k, long long by) {
  auto& m = Map();
  auto key = Key(k);
  long long cur = m.contains(key) && m[key].is_number() ? m[key].get<long long>() : 0;
  m[key] = cur + by;
}
void Clear() { Map() = nlohmann::ordered_json::object(); }
bool Has(std::string_view k) { return Map().contains(Key(k)); }
double GetNumber(std::string_view k, double def) {
  auto& m = Map();
  auto key = Key(k);
  // contains comes first because operator[] would insert a null entry for an unknown key.
  return m.contains(key) && m[key].is_number() ? m[key].get<double>() : def;
}
std::string GetString(std::string_view k) {
  auto& m = Map();
  auto key = Key(k);
  return m.contains(key) && m[key].is_string() ? m[key].get<std::string>() : std::string();
}
Vector3 GetVector(std::string_view k) {
  auto& m = Map();
  auto key = Key(k);
  if (!m.contains(key) || !m[key].is_array() || m[key].size() != 3) return {};
  return {m[key][0].get<float>(), m[key][1].get<float>(), m[key][2].get<float>()};
}
std::string ToJsonText() { return Map().dump(); }
}  // namespace Report

}  // namespace bt
