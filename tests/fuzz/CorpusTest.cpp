// Replays the fuzz targets' seeds and found inputs in the normal test run.
// Shipped assets and the committed seeds (seed_*) must be accepted; every
// other committed input (one a fuzzer found) must run without a fault, and so
// must a few hundred cheap mutations of each seed, so a target that crashes on
// ordinary damage is caught here, not only by a long fuzzing session.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "engine/core/Assets.h"
#include "engine/core/Log.h"
#include "tests/fuzz/targets/FuzzTargets.h"
#include "tests/support/EngineFixture.h"

namespace bt::fuzz {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Bytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::vector<fs::path> FilesIn(const fs::path& dir, const std::string& ext) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(dir, ec))
    if (e.is_regular_file() && (ext.empty() || e.path().extension() == ext)) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// Byte-level damage of the kind libFuzzer starts from: flips, cuts, repeats.
std::vector<uint8_t> Mutate(std::vector<uint8_t> b, std::mt19937& r) {
  int edits = 1 + (int)(r() % 4);
  for (int i = 0; i < edits && !b.empty(); ++i) {
    size_t at = r() % b.size();
    switch (r() % 5) {
      case 0: b[at] ^= (uint8_t)(1u << (r() % 8)); break;
      case 1: b.resize(at); break;
      case 2: b.erase(b.begin() + (long)at, b.begin() + (long)std::min(b.size(), at + 1 + r() % 16)); break;
      case 3: b.insert(b.begin() + (long)at, b.begin() + (long)at, b.begin() + (long)std::min(b.size(), at + 1 + r() % 16)); break;
      default: b[at] = (uint8_t)"{}[]\",:0\x00\xff"[r() % 11]; break;
    }
  }
  return b;
}

class FuzzCorpus : public bt::testing::EngineTest, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    InitOnce();
    Log::SetLevel(LogLevel::Off);
  }
  void TearDown() override {
    Log::SetLevel(LogLevel::Info);
    EngineTest::TearDown();
  }
};

TEST_P(FuzzCorpus, SeedsAreAcceptedAndFoundInputsRunClean) {
  const Target* t = FindTarget(GetParam());
  ASSERT_TRUE(t);
  std::vector<fs::path> seeds;
  for (auto& dir : t->seedDirs)
    for (auto& p : FilesIn(Assets::PathOf(dir), t->ext))
      if (p.stem() != "build_order") seeds.push_back(p);
  std::vector<fs::path> found;
  for (auto& p : FilesIn(fs::path(BRAMBLETON_SOURCE_DIR) / "tests/fuzz/corpus" / t->name, ""))
    (p.filename().string().rfind("seed_", 0) == 0 ? seeds : found).push_back(p);
  ASSERT_FALSE(seeds.empty()) << "target " << t->name << " has no seeds";

  for (auto& p : seeds) {
    auto b = Bytes(p);
    EXPECT_TRUE(t->run(b.data(), b.size())) << p << " is a seed and must be accepted";
  }
  for (auto& p : found) {
    SCOPED_TRACE(p.string());
    auto b = Bytes(p);
    t->run(b.data(), b.size());  // a fault here is a sanitizer report or a crash
  }
  // Cheap mutations; the large seeds (scenes) get fewer.
  std::mt19937 r(1234);
  const int perSeed = std::max(8, 400 / (int)seeds.size());
  for (auto& p : seeds) {
    auto b = Bytes(p);
    const int n = b.size() > 20000 ? perSeed / 4 : perSeed;
    for (int i = 0; i < n; ++i) {
      auto m = Mutate(b, r);
      t->run(m.data(), m.size());
    }
  }
}

std::vector<std::string> TargetNames() {
  std::vector<std::string> names;
  for (const Target& t : Targets()) names.push_back(t.name);
  return names;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus, ::testing::ValuesIn(TargetNames()),
                         [](const auto& info) { return info.param; });

// A reader nobody fuzzes is where the next crash hides: every kind of asset a
// loader is registered for has a target, and every target can be fuzzed
// (scripts/fuzz.sh and the libFuzzer build both know it).
TEST(FuzzTargets, EveryAssetLoaderAndEveryTargetIsFuzzed) {
  for (const std::string& kind : Assets::LoaderKinds()) {
    bool covered = false;
    for (const Target& t : Targets()) covered |= t.assetKind == kind;
    EXPECT_TRUE(covered) << "the \"" << kind << "\" loader has no fuzz target (tests/fuzz/targets/FuzzTargets.cpp)";
  }
  auto read = [](const char* rel) {
    std::ifstream f(fs::path(BRAMBLETON_SOURCE_DIR) / rel);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  };
  // The words between `open` and the next `close` in a file.
  auto list = [&](const char* rel, const std::string& open, char close) {
    const std::string text = read(rel);
    size_t at = text.find(open);
    std::vector<std::string> words;
    if (at == std::string::npos) return words;
    std::istringstream in(text.substr(at + open.size(), text.find(close, at + open.size()) - at - open.size()));
    for (std::string w; in >> w;) words.push_back(w);
    std::sort(words.begin(), words.end());
    return words;
  };
  std::vector<std::string> names = TargetNames();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(list("scripts/fuzz.sh", "TARGETS=\"", '"'), names) << "TARGETS in scripts/fuzz.sh";
  EXPECT_EQ(list("cmake/Fuzz.cmake", "foreach(target ", ')'), names) << "the target list in cmake/Fuzz.cmake";
}

}  // namespace
}  // namespace bt::fuzz
