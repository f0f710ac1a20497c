// The engine's rooms include only the rooms below them, as the build's room
// table (CMakeLists.txt, ROOM_<room>_USES) says; game and app code include
// only the engine's public headers, never a third-party library's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
const std::string kSource = BRAMBLETON_SOURCE_DIR;

// A file that cannot be opened reads as empty text, not as an error; the size check on the room
// table catches that for CMakeLists.txt.
std::string ReadAll(const fs::path& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// room -> the rooms it may include
std::map<std::string, std::set<std::string>> RoomTable() {
  std::map<std::string, std::set<std::string>> table;
  std::string cmake = ReadAll(kSource + "/CMakeLists.txt");
  // The second pattern also takes a pair of quotes, which is how a room that uses no other room
  // may be written.
  std::regex rooms(R"(set\(BRAMBLETON_ROOMS ([a-z ]+)\))"), uses(R"(set\(ROOM_([a-z]+)_USES ?([a-z ]*|"")\))");
  std::smatch m;
  if (std::regex_search(cmake, m, rooms)) {
    std::istringstream in(m[1].str());
    // Each listed room may include itself. With rooms "core io" and ROOM_io_USES core, the table
    // becomes core: {core} and io: {core, io}.
    for (std::string r; in >> r;) table[r].insert(r);
  }
  for (auto it = std::sregex_iterator(cmake.begin(), cmake.end(), uses); it != std::sregex_iterator(); ++it) {
    std::istringstream in((*it)[2].str());
    for (std::string r; in >> r;)
      if (r != "\"\"") table[(*it)[1].str()].insert(r);
  }
  return table;
}

// Every #include "..." and <...> of the sources below `dir`, as "file: header".
std::vector<std::pair<std::string, std::string>> Includes(const std::string& dir) {
  std::vector<std::pair<std::string, std::string>> out;
  // Anchored at the line start, so an include behind a // is not counted, while indentation and
  // spaces around the # are accepted.
  std::regex inc(R"(^\s*#\s*include\s*["<]([^">]+)[">])");
  // The iterator throws when the folder does not exist, so a room listed without its folder fails
  // the test instead of passing with no headers.
  for (auto& e : fs::recursive_directory_iterator(kSource + "/" + dir)) {
    auto ext = e.path().extension();
    if (ext != ".h" && ext != ".cpp" && ext != ".inc") continue;
    std::istringstream in(ReadAll(e.path()));
    for (std::string line; std::getline(in, line);) {
      std::smatch m;
      if (std::regex_search(line, m, inc)) out.emplace_back(fs::relative(e.path(), kSource).string(), m[1].str());
    }
  }
  return out;
}

// Headers of the libraries the engine wraps; only the engine's rooms see them.
bool ThirdParty(const std::string& h) {
  static const char* kPrefixes[] = {"SDL", "epoxy/", "GL/", "GLES", "KHR/", "EGL/", "bt", "Bullet", "bullet/",
                                    "LinearMath", "AL/", "ogg/", "vorbis/", "ft2build", "freetype", "fontconfig/",
                                    "png.h", "jpeglib", "turbojpeg", "httplib", "pugixml"};
  for (const char* p : kPrefixes)
    if (h.rfind(p, 0) == 0) return true;
  return false;
}

}  // namespace

TEST(Layers, EachRoomIncludesOnlyTheRoomsBelowIt) {
  auto table = RoomTable();
  // An empty table would leave the loop below nothing to check and the test would pass, so its
  // size is checked first.
  ASSERT_GE(table.size(), 5u) << "the room table in CMakeLists.txt was not found";
  std::string wrong;
  for (auto& [room, allowed] : table)
    for (auto& [file, header] : Includes("engine/" + room)) {
      if (header.rfind("engine/", 0) != 0) continue;
      // "engine/" is 7 characters: in engine/core/Log.h the next slash is at 11, which leaves the
      // 4 characters "core". A header directly under engine/ yields its file name, which is no
      // room and so is reported.
      std::string target = header.substr(7, header.find('/', 7) - 7);
      if (!allowed.count(target)) wrong += file + " includes " + header + "\n";
    }
  EXPECT_EQ(wrong, "") << "a room reaches above itself; move the piece down or change the table in CMakeLists.txt";
}

// The UI builds its triangles and hands them to the renderer's 2D batches;
// GL state belongs to one room only.
TEST(Layers, TheUIDrawsThroughTheRendererWithoutGL) {
  std::string wrong;
  for (auto& [file, header] : Includes("engine/ui"))
    if (header.rfind("epoxy/", 0) == 0 || header.rfind("GL/", 0) == 0) wrong += file + " includes " + header + "\n";
  EXPECT_EQ(wrong, "");
  std::regex links(R"(target_link_libraries\(bt_ui\b[^)]*EPOXY)");
  EXPECT_FALSE(std::regex_search(ReadAll(kSource + "/CMakeLists.txt"), links)) << "the UI room links epoxy";
}

TEST(Layers, TheEngineKnowsNothingOfTheGame) {
  std::string wrong;
  for (auto& [file, header] : Includes("engine"))
    if (header.rfind("game/", 0) == 0 || header.rfind("app/", 0) == 0) wrong += file + " includes " + header + "\n";
  EXPECT_EQ(wrong, "");
}

// The rooms link their libraries PRIVATE, and the game and the app link only
// the engine, so no library's headers or link flags reach them through the build.
TEST(Layers, TheBuildHandsTheGameAndAppNoThirdPartyLibrary) {
  const std::string cmake = ReadAll(kSource + "/CMakeLists.txt");
  const std::regex link(R"(target_link_libraries\((\S+)\s+(PUBLIC|INTERFACE|PRIVATE)?([^)]*)\))");
  const std::regex library(R"((SDL2::|PkgConfig::|OpenAL::|PNG::|Freetype::|Fontconfig::|libjpeg-turbo::|pugixml::))");
  int rooms = 0;
  for (auto it = std::sregex_iterator(cmake.begin(), cmake.end(), link); it != std::sregex_iterator(); ++it) {
    const std::string target = (*it)[1].str(), how = (*it)[2].str(), what = (*it)[3].str();
    if (target.rfind("bt_", 0) == 0 && std::regex_search(what, library)) {
      ++rooms;
      EXPECT_EQ(how, "PRIVATE") << target << " hands on" << what;
    }
    if (target == "brambleton_game" || target == "brambleton" || target == "brambleton-save")
      EXPECT_FALSE(std::regex_search(what, library)) << target << " links" << what << " directly";
  }
  EXPECT_GE(rooms, 5) << "the rooms' library links were not found in CMakeLists.txt";
}

TEST(Layers, GameAndAppSeeOnlyTheEnginesPublicHeaders) {
  std::string wrong;
  for (const char* dir : {"game", "app"})
    for (auto& [file, header] : Includes(dir)) {
      // An engine header counts as private when "Internal" appears anywhere in its path, so a new
      // private header needs that word to be caught here.
      bool internal = header.rfind("engine/", 0) == 0 && header.find("Internal") != std::string::npos;
      if (internal || ThirdParty(header)) wrong += file + " includes " + header + "\n";
    }
  EXPECT_EQ(wrong, "");
}
