#pragma once
// Floats are written as the shortest text that reads back to the same float,
// but the JSON reader parses every number as a double. Rounding that double
// to float gives the written float for all but a few values (7.038531e-26 is
// one): the text rounds to a double that sits on the other side of a float
// midpoint. This picks the float whose shortest text gives that same double.
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace bt::io_detail {

inline bool ShortestReadsAs(float f, double d) {
  char buf[48];
  auto r = std::to_chars(buf, buf + sizeof buf - 1, f);
  *r.ptr = '\0';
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
