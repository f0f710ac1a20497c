/*
 * Reads stored options and numbers given as text, handing back the caller's default whenever a
 * check fails.
 */
#include "game/meta/GameSettings.h"

#include <charconv>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/io/Settings.h"

namespace bt::GameSettings {

int StoredInt(const std::string& key, int def, int lo, int hi) {
  if (!Settings::HasKey(key)) return def;
  // A key of another type reads as the default given, whichever it is.
  const int a = Settings::GetInt(key, lo - 1), b = Settings::GetInt(key, hi + 1);
  // For the range 0 to 3, a mistyped value reads as -1 and 4, which differ.
  if (a == b && a >= lo && a <= hi) return a;
  Log::Once(LogLevel::Warning, "stored-option:" + key,
            Cat("settings: the stored \"", key, "\" is not a whole number from ", lo, " to ", hi, "; using ", def));
  return def;
}

float ParseFloat(const std::string& text, float def) {
  float v = 0;
  const char* end = text.data() + text.size();
  auto r = std::from_chars(text.data(), end, v);
  // The whole text must parse, so "2x", empty text and "inf" all give the default.
  if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v)) return def;
  return v;
}

}  // namespace bt::GameSettings
