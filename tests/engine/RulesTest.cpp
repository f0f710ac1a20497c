// The written rules of talking (docs/ARCHITECTURE.md), checked over the
// sources and the data: no new static instance pointers, no std::function
// fields in game headers, no component looked up by a type name in a string,
// layers named in scene and prefab files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
const std::string kSource = BRAMBLETON_SOURCE_DIR;

// "file:line: text" for every line of the files below `dir` (with one of
// `exts`) that matches `pattern`, the match's first group in `names`.
std::string Matches(const std::string& dir, const std::set<std::string>& exts, const std::regex& pattern,
                    std::set<std::string>* names = nullptr) {
  std::string out;
  for (auto& e : fs::recursive_directory_iterator(kSource + "/" + dir)) {
    if (!exts.count(e.path().extension().string())) continue;
    std::ifstream in(e.path());
    int n = 0;
    for (std::string line; std::getline(in, line);) {
      ++n;
      std::smatch m;
      if (!std::regex_search(line, m, pattern)) continue;
      if (names && m.size() > 1) {
        names->insert(m[1].str());
        continue;
      }
      out += fs::relative(e.path(), kSource).string() + ":" + std::to_string(n) + ": " + line + "\n";
    }
  }
  return out;
}

TEST(Rules, NoStaticInstancePointersBeyondTheNamedSingletons) {
  // The scene's own managers are found through the scene (`Of(this)`); these
  // three pointers stay only for code that still reads them.
  const std::set<std::string> named = {"GameManager", "PlayerController", "CinematicManager"};
  std::set<std::string> found;
  Matches("game", {".h"}, std::regex(R"(static\s+(?:inline\s+)?(\w+)\s*\*\s*instance\b)"), &found);
  for (const std::string& type : found) EXPECT_TRUE(named.count(type)) << type << " adds a static instance pointer";
}

TEST(Rules, NoFunctionFieldsInGameHeaders) {
  // Fields that hold a function only break an include cycle; talk through an
  // event, an action or a service instead. The on-screen buttons' key gate is
  // the last of them, on its way out: none may join it.
  const std::set<std::string> leaving = {"keysBlocked"};
  std::set<std::string> fields;
  Matches("game", {".h"}, std::regex(R"(std::function<.*>\s+(\w+)\s*(?:=[^;(]*|\{\})?;)"), &fields);
  for (const std::string& f : fields) EXPECT_TRUE(leaving.count(f)) << "game header field '" << f << "' holds a std::function";
}

TEST(Rules, NoComponentLookedUpByAStringTypeName) {
  EXPECT_EQ(Matches("game", {".h", ".cpp"}, std::regex(R"(GetComponent\s*\(\s*")")), "")
      << "look components up by type (GetComponent<T>()), so a rename is a compile error";
}

TEST(Rules, SceneAndPrefabFilesNameTheirLayers) {
  std::string numbered;
  for (const char* dir : {"assets/scenes", "assets/prefabs"})
    numbered += Matches(dir, {".json"}, std::regex(R"re("layer"\s*:\s*\d)re"));
  EXPECT_EQ(numbered, "") << "write \"layer\": \"Enemy\" (the names are in assets/physics.json)";
}

}  // namespace
