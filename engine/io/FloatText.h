#pragma once
// Floats are written as the shortest text that reads back to the same float,
// but the JSON reader parses every number as a double. Rounding that double
// to float gives the written float for all but a few values (7.038531e-26 is
// one): the text rounds to a double that sits on the other side of a float
// midpoint. This picks the float whose shortest text gives that same double.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace bt::io_detail {

// The shortest printf text that reads back to exactly `v` (the fewest
// significant digits, and of "%g" and plain fixed-point the shorter, as
// to_chars picks: "100", not "1e+02"), written at `first` (48 chars are
// enough); returns the end.
template <class F>
char* PrintfShortest(char* first, char* last, F v) {
  static_assert(std::is_floating_point_v<F>);
  constexpr int kMax = std::is_same_v<F, float> ? 9 : 17;
  const size_t room = (size_t)(last - first);
  auto readsBack = [&](const char* text) {
    F back = std::is_same_v<F, float> ? (F)std::strtof(text, nullptr) : (F)std::strtod(text, nullptr);
    return back == v;
  };
  char sci[48], fixed[48];
  int ns = 0, nf = -1;
  for (int digits = 1; digits <= kMax; ++digits) {
    ns = std::snprintf(sci, sizeof sci, "%.*g", digits, (double)v);
    if (readsBack(sci)) break;
  }
  for (int decimals = 0; decimals <= kMax; ++decimals) {
    int n = std::snprintf(fixed, sizeof fixed, "%.*f", decimals, (double)v);
    if (n <= 0 || n >= (int)sizeof fixed) break;
    if (readsBack(fixed)) {
      nf = n;
      break;
    }
  }
  const char* best = nf > 0 && nf <= ns ? fixed : sci;
  size_t n = std::min((size_t)(best == fixed ? nf : ns), room > 0 ? room - 1 : 0);
  std::memcpy(first, best, n);
  return first + n;
}

// The shortest text that reads back to exactly `v`: to_chars, or where the
// C++ library lacks it for floating point (the browser build's), printf.
template <class F>
char* ShortestText(char* first, char* last, F v) {
#if defined(__cpp_lib_to_chars)
  return std::to_chars(first, last, v).ptr;
#else
  return PrintfShortest(first, last, v);
#endif
}

inline bool ShortestReadsAs(float f, double d) {
  char buf[48];
  char* end = ShortestText(buf, buf + sizeof buf - 1, f);
  *end = '\0';
  return std::strtod(buf, nullptr) == d;
}

inline float FloatFromParsedDouble(double d) {
  float f = (float)d;
  if (!std::isfinite(f) || ShortestReadsAs(f, d)) return f;
  float up = std::nextafter(f, INFINITY), down = std::nextafter(f, -INFINITY);
  if (ShortestReadsAs(up, d)) return up;
  if (ShortestReadsAs(down, d)) return down;
  return f;  // not text we wrote: plain rounding is right
}

}  // namespace bt::io_detail
