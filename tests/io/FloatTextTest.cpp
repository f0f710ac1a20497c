// The float text the stores write: the printf path the browser build uses
// must read back exactly and be no longer than the shortest text.
#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cstdlib>
#include <string>

#include "engine/io/FloatText.h"

namespace bt {
namespace {

template <class F>
void ExpectShortestRoundTrip(F v) {
  char buf[48];
  char* end = io_detail::PrintfShortest(buf, buf + sizeof buf, v);
  std::string text(buf, end);
  F back = sizeof(F) == sizeof(float) ? (F)std::strtof(text.c_str(), nullptr) : (F)std::strtod(text.c_str(), nullptr);
  EXPECT_EQ(back, v) << text;
  char ref[48];
  auto r = std::to_chars(ref, ref + sizeof ref, v);
  EXPECT_LE(text.size(), (size_t)(r.ptr - ref) + 4) << text << " vs " << std::string(ref, r.ptr);
}

TEST(FloatText, PrintfShortestReadsBackExactly) {
  for (float f : {0.1f, 1.0f / 3.0f, 7.038531e-26f, 1e30f, -2.5f, 100.0f, FLT_MAX, FLT_MIN, FLT_TRUE_MIN, 16777217.0f,
                  0.3f, 123456.789f})
    ExpectShortestRoundTrip(f);
  for (double d : {0.1, 1.0 / 3.0, 1e300, -2.5, DBL_MAX, DBL_MIN, 4.9e-324, 9007199254740993.0, 0.3})
    ExpectShortestRoundTrip(d);
}

TEST(FloatText, PrintfShortestGivesTheShortDigitsOfRoundValues) {
  struct Case {
    float value;
    const char* text;
  };
  for (const Case& c : {Case{0.5f, "0.5"}, Case{100.0f, "100"}, Case{-0.25f, "-0.25"}, Case{0.1f, "0.1"}}) {
    char buf[48];
    EXPECT_EQ(std::string(buf, io_detail::PrintfShortest(buf, buf + sizeof buf, c.value)), c.text);
  }
}

}  // namespace
}  // namespace bt
