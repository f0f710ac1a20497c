#include "game/meta/GameSettings.h"

#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdlib>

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
#if defined(__cpp_lib_to_chars)
  const char* end = text.data() + text.size();
  auto r = std::from_chars(text.data(), end, v);
  if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v)) return def;
#else
  // The browser build's C++ library has no floating-point from_chars: strtof
  // under the same rules (no spaces, no '+', no hexadecimal).
  if (text.empty() || text[0] == '+' || std::isspace((unsigned char)text[0]) || text.find_first_of("xX") != std::string::npos)
    return def;
  char* stop = nullptr;
  v = std::strtof(text.c_str(), &stop);
  if (stop != text.c_str() + text.size() || !std::isfinite(v)) return def;
#endif
  return v;
}

}  // namespace bt::GameSettings
