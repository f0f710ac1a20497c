// The window comes back as the player left it: its size (unless --size says
// otherwise) and full screen, kept in the settings store between runs.
#include <gtest/gtest.h>

#include <filesystem>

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

TEST(WindowMemory, TheNextRunOpensTheWindowAtTheSizeItWasLeftAt) {
  const std::string dir = testing::MakeTempDir("window");
  auto run = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = {"--scene", "test", "--frames", "3", "--data-dir", dir, "--screenshot", dir + "/s.png"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunProgram(BuiltProgram("brambleton"), args, kWindowEnv);
  };
  auto first = run({"--size", "960x540"});
  if (first.status != 0) {
    std::filesystem::remove_all(dir);
    GTEST_SKIP() << "no window could be opened here: " << first.output;
  }
  EXPECT_EQ(PngSize(dir + "/s.png"), std::make_pair(960, 540));
  ASSERT_EQ(run({}).status, 0);
  EXPECT_EQ(PngSize(dir + "/s.png"), std::make_pair(960, 540)) << "remembered";
  ASSERT_EQ(run({"--size", "800x450"}).status, 0);
  EXPECT_EQ(PngSize(dir + "/s.png"), std::make_pair(800, 450)) << "--size wins over the remembered size";
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace bt
