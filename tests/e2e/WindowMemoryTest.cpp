// The window comes back as the player left it: its size (unless --size says
// otherwise) and full screen, kept in the settings store between runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "tests/support/RunBinary.h"

namespace bt {
namespace {

using testing::BuiltProgram;
using testing::ReadWholeFile;
using testing::RunProgram;

// An offscreen window: no display is needed.
const std::map<std::string, std::string> kWindowEnv = {
    {"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}, {"ALSOFT_DRIVERS", "null"}};

// Width and height of a PNG file from its header.
std::pair<int, int> PngSize(const std::string& path) {
  const std::string b = ReadWholeFile(path);
  if (b.size() < 24) return {0, 0};
  auto be = [&](size_t i) {
    return ((unsigned char)b[i] << 24) | ((unsigned char)b[i + 1] << 16) | ((unsigned char)b[i + 2] << 8) | (unsigned char)b[i + 3];
  };
  return {(int)be(16), (int)be(20)};
}

// Under the leak checker (scripts/test.sh --sanitize) the GL driver that the
// window loads is unloaded before the report, so the little it keeps for the
// life of the process shows as leaks in "<unknown module>", which no
// suppression can match by name. Such a report is the driver's; a leak with a
// frame anywhere else (the game, a library still loaded) is not.
bool OnlyLeaksOfUnloadedModules(const std::string& output) {
  if (output.find("LeakSanitizer: detected memory leaks") == std::string::npos) return false;
  if (output.find("ERROR: AddressSanitizer") != std::string::npos) return false;
  std::istringstream lines(output);
  bool any = false;
  for (std::string line; std::getline(lines, line);) {
    const size_t hash = line.find_first_not_of(' ');
    if (hash == std::string::npos || line[hash] != '#' || line.compare(hash, 3, "#0 ") == 0) continue;
    if (line.find("(<unknown module>)") == std::string::npos) return false;
    any = true;
  }
  return any;
}

TEST(WindowMemory, TheNextRunOpensTheWindowAtTheSizeItWasLeftAt) {
  const std::string dir = testing::MakeTempDir("window");
  auto run = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = {"--scene", "test", "--frames", "3", "--data-dir", dir, "--screenshot", dir + "/s.png"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto r = RunProgram(BuiltProgram("brambleton"), args, kWindowEnv);
    if (r.status != 0 && OnlyLeaksOfUnloadedModules(r.output)) r.status = 0;
    return r;
  };
  auto first = run({"--size", "960x540"});
  // Only the game's own word that it has no window skips; any other failure
  // (a sanitizer's report, a crash) is one.
  const bool noWindow = first.status == 1 && (first.output.find("cannot open a window") != std::string::npos ||
                                              first.output.find("OpenGL 3.3 core is needed") != std::string::npos);
  if (noWindow) {
    std::filesystem::remove_all(dir);
    GTEST_SKIP() << "no window could be opened here: " << first.output;
  }
  ASSERT_EQ(first.status, 0) << first.output;
  EXPECT_EQ(PngSize(dir + "/s.png"), std::make_pair(960, 540));
  ASSERT_EQ(run({}).status, 0);
  EXPECT_EQ(PngSize(dir + "/s.png"), std::make_pair(960, 540)) << "remembered";
  ASSERT_EQ(run({"--size", "800x450"}).status, 0);
  EXPECT_EQ(PngSize(dir + "/s.png"), std::make_pair(800, 450)) << "--size wins over the remembered size";
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace bt
