// Damaged command lines: every argument list either parses to options in
// their ranges or is refused with a message that names the argument.
#include <cmath>

#include "engine/core/App.h"
#include "tests/fuzz/Mutate.h"

namespace bt::fuzz {
namespace {

const std::vector<std::string> kFlags = {"--scene", "--headless", "--frames", "--frame-time", "--seed", "--input",
                                         "--autopilot", "--report", "--screenshot", "--dump", "--size",
                                         "--fullscreen", "--data-dir", "--viewer", "--validate", "--verbose",
                                         "--help", "-h", "--", "-", "--frames=3", "--SCENE", "--sizes"};
const std::vector<std::string> kValues = {
    "", "0", "1", "-1", "3", "60", "100000000", "100000001", "9223372036854775807", "9223372036854775808",
    "-9223372036854775809", "1e3", "0x10", " 5", "5 ", "+5", "0.5", "1", "1.0000001", "1e-50", "1e-45", "nan",
    "inf", "-0", "0.016666", "1280x720", "160x120", "159x120", "16384x16384", "16385x10", "x", "1280x", "x720",
    "1280X720", "-1280x-720", "1280x720x3", "99999999999999999999x1", "test", "../../etc/passwd", "/tmp/r.json",
    std::string(5000, 'a'), "\xff\xfe", "--headless"};

TEST(ArgsFuzz, ArgumentListsParseInRangeOrNameTheArgument) {
  int parsed = 0;
  ForEachCase("args", 20000, 91, [&](int, Rng& r, Watchdog&) {
    std::vector<std::string> args = {"brambleton"};
    size_t n = r.Below(7);
    for (size_t i = 0; i < n; ++i) {
      args.push_back(r.Chance(60) ? r.Pick(kFlags) : r.Pick(kValues));
      if (r.Chance(50)) args.push_back(r.Pick(kValues));
    }
    if (r.Chance(10) && args.size() > 1) args.back() = MutateBytes(args.back(), r, 2);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    AppOptions o;
    std::string error;
    if (!App::ParseArgs((int)args.size(), argv.data(), o, &error)) {
      ASSERT_FALSE(error.empty());
      if (error == "help") return;
      // The message quotes the argument or the flag it belongs to.
      bool named = error.find("''") != std::string::npos;  // an empty argument
      for (size_t i = 1; i < args.size() && !named; ++i)
        // As the program sees it: a C string ends at its first NUL.
        named = !args[i].empty() && error.find(std::string(args[i].c_str()).substr(0, 40)) != std::string::npos;
      EXPECT_TRUE(named) << error.substr(0, 200);
      return;
    }
    ++parsed;
    EXPECT_TRUE(o.frames == -1 || (o.frames >= 0 && o.frames <= 100000000)) << o.frames;
    EXPECT_TRUE(o.frameTime > 0 && o.frameTime <= 1 && std::isfinite(o.frameTime)) << o.frameTime;
    EXPECT_TRUE(o.width >= 160 && o.width <= 16384 && o.height >= 120 && o.height <= 16384);
  });
  EXPECT_GT(parsed, 0);
}

}  // namespace
}  // namespace bt::fuzz
