/*
 * Runs the built game as a separate process and judges it from outside, by its exit status, its
 * printed output and the files it writes. The play tests steer it with command-line arguments and
 * replay files, then read the JSON report back. The validation tests that expect errors copy the
 * assets to a temporary folder, damage the copy and point BRAMBLETON_ASSETS at it, so the source
 * tree is not touched. Throughout, status 0 is a good run, 1 a run that could not be carried out
 * or assets that failed the check, and 2 a bad argument.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "tests/support/RunBinary.h"

using namespace bt::testing;
namespace fs = std::filesystem;

namespace {
// Dummy SDL drivers and OpenAL Soft's null backend let the game start on a machine with neither a
// display nor a sound card.
const std::map<std::string, std::string> kHeadlessEnv = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"},
                                                          {"ALSOFT_DRIVERS", "null"}};
}

TEST(HeadlessRun, TestSceneWritesReportDumpAndIsRepeatable) {
  std::string dir = MakeTempDir("e2e");
  // Both runs share the data folder, while the tag keeps their reports and dumps apart.
  auto run = [&](const std::string& tag) {
    auto r = RunProgram(BuiltProgram("brambleton"),
                        {"--headless", "--scene", "test", "--frames", "120", "--seed", "7", "--data-dir", dir,
                         "--report", dir + "/r" + tag + ".json", "--dump", dir + "/d" + tag + ".json"},
                        kHeadlessEnv);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda has to return
    // one. If the report is missing or damaged, the parse throws and the test fails there.
    EXPECT_EQ(r.status, 0) << r.output;
    return nlohmann::json::parse(ReadWholeFile(dir + "/r" + tag + ".json"));
  };
  auto r1 = run("1");
  EXPECT_EQ(r1["scene"], "test");
  EXPECT_EQ(r1["frames"], 120);
  // 120 frames at 1/60 s each make 2.0 s. The tight tolerance holds only if simulated time
  // advances by fixed steps and not by the wall clock.
  EXPECT_NEAR(r1["sim_seconds"].get<double>(), 2.0, 1e-6);
  EXPECT_EQ(r1["draw_calls"], 0);
  EXPECT_TRUE(r1["errors"].is_array());
  EXPECT_TRUE(r1["errors"].empty()) << r1["errors"].dump();
  for (const char* k : {"frame_ms_mean", "frame_ms_p99", "objects", "game"}) EXPECT_TRUE(r1.contains(k)) << k;
  auto dump = nlohmann::json::parse(ReadWholeFile(dir + "/d1.json"));
  bool foundMover = false;
  for (auto& o : dump["objects"]) {
    EXPECT_TRUE(o.contains("path") && o.contains("tag") && o.contains("layer") && o.contains("position") &&
                o.contains("euler_angles") && o.contains("scale") && o.contains("components"));
    // The dump has to hold the scene's own objects: well-formed entries alone would not prove that
    // the right scene was written out.
    if (o["path"] == "Mover") foundMover = true;
  }
  EXPECT_TRUE(foundMover);
  auto r2 = run("2");
  // Only the game section is compared, since measured values such as frame_ms_mean differ from run
  // to run.
  EXPECT_EQ(r1["game"], r2["game"]) << "same seed and input give the same run";
  fs::remove_all(dir);
}

TEST(HeadlessRun, BadArgumentsAndScenesFailWithAMessage) {
  // Status 2 is for arguments the program cannot accept as written, 1 for a well-formed request it
  // cannot carry out, such as a scene that does not exist.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{"--frames", "ten"}, 2, "--frames: expected a whole number"},
      {{"--bogus"}, 2, "unknown argument '--bogus'"},
      {{"--size", "12x"}, 2, "--size"},
      {{"--headless", "--scene", "no_such_scene", "--frames", "1"}, 1, "no scene named 'no_such_scene'"},
      {{"--headless", "--scene", "../etc/passwd", "--frames", "1"}, 1, "no scene named"},
      // A device given as the replay is refused unread instead of read forever.
      {{"--headless", "--scene", "test", "--frames", "1", "--input", "/dev/zero"}, 1, "cannot read the input replay file"},
      {{"--headless", "--scene", "test", "--frames", "1", "--input", "/dev/urandom"}, 1, "cannot read the input replay file"},
  };
  for (auto& c : cases) {
    auto r = RunProgram(BuiltProgram("brambleton"), c.args, kHeadlessEnv);
    EXPECT_EQ(r.status, c.status) << r.output;
    // The message may stand anywhere in the output, so other log lines around it do not matter.
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
  }
}

// A settings store that is a FIFO or a device neither hangs nor aborts the
// game: it plays on defaults and leaves the file alone.
TEST(HeadlessRun, ASpecialFileAsTheStoreOrReplayNeitherHangsNorAborts) {
  const std::string dir = MakeTempDir("special");
  const std::string fifo = dir + "/fifo";
  // Nothing ever writes to this FIFO, so a plain blocking open for reading would wait forever.
  // /dev/zero is the opposite case: it opens at once but never ends.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  for (const std::string& target : {fifo, std::string("/dev/zero")}) {
    SCOPED_TRACE(target);
    const std::string data = dir + "/data";
    // Both targets use the same folder name, and create_symlink throws if the link is still there
    // from the first pass.
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data);
    std::filesystem::create_symlink(target, data + "/settings.json");
    auto r = RunProgram(BuiltProgram("brambleton"), {"--headless", "--scene", "test", "--frames", "5", "--data-dir", data},
                        kHeadlessEnv);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("not a regular file"), std::string::npos) << r.output;
    // is_symlink looks at the link itself and not at its target, so it fails if the game saved its
    // settings by putting a new file in the link's place.
    EXPECT_TRUE(std::filesystem::is_symlink(data + "/settings.json")) << "left as it was";
    // The replay is the FIFO in both passes; the devices are tried as replays in
    // BadArgumentsAndScenesFailWithAMessage.
    auto replay = RunProgram(BuiltProgram("brambleton"), {"--headless", "--scene", "test", "--frames", "1", "--input", fifo},
                             kHeadlessEnv);
    EXPECT_EQ(replay.status, 1) << replay.output;
  }
  std::filesystem::remove_all(dir);
}

// With no display a window would open nowhere: the game says so and stops,
// unless it was asked for no window or an invisible one.
TEST(HeadlessRun, NoDisplayIsAnErrorUnlessHeadlessOrOffscreenIsAsked) {
  // Unlike kHeadlessEnv this names no dummy video driver, which would stand in for a display.
  // Audio stays on the dummy drivers, so that only the missing display can make a run fail.
  const std::map<std::string, std::string> noDisplay = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""},
                                                        {"SDL_VIDEODRIVER", ""}, {"SDL_AUDIODRIVER", "dummy"},
                                                        {"ALSOFT_DRIVERS", "null"}};
  std::string dir = MakeTempDir("nodisplay");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{"--scene", "test", "--frames", "2"}, 1, "no display found"},
      {{"--headless", "--scene", "test", "--frames", "2"}, 0, ""},
      {{"--offscreen", "--scene", "test", "--frames", "2", "--screenshot", dir + "/shot.png"}, 0, ""},
  };
  for (auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--data-dir", dir});
    auto r = RunProgram(BuiltProgram("brambleton"), args, noDisplay);
    EXPECT_EQ(r.status, c.status) << c.args[0] << ": " << r.output;
    // An empty message marks a case that should succeed, where the status alone is checked.
    if (!c.message.empty()) {
      EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
      EXPECT_NE(r.output.find("--headless"), std::string::npos) << "the message says how to run headless";
    }
  }
  // Only the --offscreen case asks for this file, and it has to be checked before the folder is
  // removed.
  EXPECT_TRUE(fs::exists(dir + "/shot.png")) << "the invisible window still takes screenshots";
  fs::remove_all(dir);
}

TEST(HeadlessRun, UnknownSceneIsReportedOnceWithTheSceneList) {
  auto r = RunProgram(BuiltProgram("brambleton"), {"--headless", "--scene", "no_such_scene", "--frames", "1"},
                      kHeadlessEnv);
  EXPECT_EQ(r.status, 1);
  size_t first = r.output.find("no scene named");
  // Has to stop the test: if nothing was found, first + 1 would wrap round to 0 and the next
  // search would start again from the beginning.
  ASSERT_NE(first, std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("no scene named", first + 1), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(" playground"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(" test"), std::string::npos) << r.output;
}

// The counterpart of the two tests below: the assets pass as shipped, so the errors there come
// from the damage done to the copy.
TEST(Validate, ShippedAssetsAreValid) {
  auto r = RunProgram(BuiltProgram("brambleton"), {"--validate"}, kHeadlessEnv);
  EXPECT_EQ(r.status, 0) << r.output;
}

TEST(Validate, BrokenFixtureIsReportedPrecisely) {
  std::string dir = MakeTempDir("validate");
  // The whole asset tree is copied, so the added scene is the only thing wrong with it.
  fs::copy(std::string(BRAMBLETON_SOURCE_DIR) + "/assets", dir, fs::copy_options::recursive);
  fs::copy_file(std::string(BRAMBLETON_SOURCE_DIR) + "/tests/fixtures/broken_scene.json", dir + "/scenes/broken.json",
                fs::copy_options::overwrite_existing);
  auto r = RunProgram(BuiltProgram("brambleton"), {"--validate"},
                      {{"BRAMBLETON_ASSETS", dir}, {"SDL_VIDEODRIVER", "dummy"}, {"ALSOFT_DRIVERS", "null"}});
  EXPECT_EQ(r.status, 1) << r.output;
  // All four errors must come out of a single run, so the check has to go on after the first one.
  // Each message gives the place as a path into the JSON with indexes from 0:
  // /objects/1/components/0/period is a field of the second object's first component. Paths start
  // with assets/ even though the copy lies in a temporary folder.
  for (const char* want : {"assets/scenes/broken.json: /objects/1/components/0/period: expected number, got string",
                           "assets/scenes/broken.json: /objects/0/colour: unknown field 'colour'",
                           "assets/scenes/broken.json: /objects/1/components/1/type: unknown component type 'Nothing'",
                           "assets/scenes/broken.json: /objects/2/components/0/fieldOfView: value 1e+30 is outside 1..179"})
    EXPECT_NE(r.output.find(want), std::string::npos) << "missing: " << want << "\n" << r.output;
  fs::remove_all(dir);
}

// Every data file the game reads is checked, not only scenes and prefabs:
// the game would start on fallbacks, and --validate must not say "valid".
TEST(Validate, DamagedDataFilesAreReportedWithTheFile) {
  // damage gets the root of a fresh copy of the assets and spoils one thing in it; message is the
  // text that the output must then contain.
  struct Case {
    const char* name;
    std::function<void(const std::string& dir)> damage;
    const char* message;
  };
  // Replaces the file's content or creates the file, but not its folder, which is why the mesh
  // case makes meshes first. The stream closes at the end of the statement, before the program
  // runs.
  auto write = [](const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; };
  // keep is the share of the file that stays: 0.6 of 1000 bytes leaves the first 600, so the
  // beginning is intact and only the end is lost.
  auto truncate = [](const std::string& path, double keep) {
    fs::resize_file(path, (uintmax_t)(fs::file_size(path) * keep));
  };
  const Case cases[] = {
      {"garbage build order", [&](const std::string& d) { write(d + "/scenes/build_order.json", "[\"test\", "); },
       "assets/scenes/build_order.json:1:"},
      {"build order of numbers", [&](const std::string& d) { write(d + "/scenes/build_order.json", "[\"test\", 3]"); },
       "assets/scenes/build_order.json: /1: expected a scene name"},
      {"garbage bindings", [&](const std::string& d) { write(d + "/input.json", "{\"inputs\": [{]}"); },
       "assets/input.json: "},
      {"garbage sound", [&](const std::string& d) { write(d + "/sounds/jump.ogg", "OggS but not really"); },
       "assets/sounds/jump.ogg: "},
      {"truncated music", [&](const std::string& d) { truncate(d + "/music/title.ogg", 0.6); },
       "assets/music/title.ogg: the file is cut short"},
      {"damaged mesh file", [&](const std::string& d) {
         fs::create_directories(d + "/meshes");
         // The vertex has two coordinates where OBJ needs three, and the face refers to vertices 2
         // and 9, which do not exist.
         write(d + "/meshes/rock.obj", "v 1 2\nf 1 2 9\n");
       }, "assets/meshes/rock.obj: "},
      {"missing mesh named by a scene", [&](const std::string& d) {
         std::string t = ReadWholeFile(d + "/scenes/test.json");
         // 15 is the length of the text searched for, quotes and space included. If the scene no
         // longer names a torus, find returns npos and replace throws, so the case cannot pass
         // without its damage.
         t.replace(t.find("\"mesh\": \"torus\""), 15, "\"mesh\": \"nosuch\"");
         write(d + "/scenes/test.json", t);
       }, "assets/scenes/test.json: /objects/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new copy for each case keeps the damage of one from showing up in the next.
    std::string dir = MakeTempDir("validate-data");
    fs::copy(std::string(BRAMBLETON_SOURCE_DIR) + "/assets", dir, fs::copy_options::recursive);
    c.damage(dir);
    auto r = RunProgram(BuiltProgram("brambleton"), {"--validate"},
                        {{"BRAMBLETON_ASSETS", dir}, {"SDL_VIDEODRIVER", "dummy"}, {"ALSOFT_DRIVERS", "null"}});
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    fs::remove_all(dir);
  }
}

// The test scene's cube walks with keys and with a dragged pointer, makes
// footsteps while it moves and switches the underwater sound on its key.
TEST(HeadlessRun, TestSceneWalkerFollowsReplayedInput) {
  std::string dir = MakeTempDir("walker");
  // Times are in seconds of the run. The last event is at 2.5 and 180 frames last 3 s, so the
  // whole replay is played and the cube has been let go before the report is written.
  std::ofstream(dir + "/input.json") << R"({"events": [
    {"t": 0.1, "axis": "Horizontal", "value": 1}, {"t": 1.0, "axis": "Horizontal", "value": 0},
    {"t": 1.2, "key": "u", "down": true}, {"t": 1.3, "key": "u", "down": false},
    {"t": 1.5, "pointer": 0, "phase": "down", "x": 640, "y": 400},
    {"t": 1.6, "pointer": 0, "phase": "move", "x": 640, "y": 250},
    {"t": 2.5, "pointer": 0, "phase": "up", "x": 640, "y": 250}]})";
  auto r = RunProgram(BuiltProgram("brambleton"),
                      {"--headless", "--scene", "test", "--frames", "180", "--input", dir + "/input.json", "--report",
                       dir + "/r.json", "--data-dir", dir},
                      kHeadlessEnv);
  // Stops here on failure, since the report read next may not have been written.
  ASSERT_EQ(r.status, 0) << r.output;
  auto rep = nlohmann::json::parse(ReadWholeFile(dir + "/r.json"));
  auto g = rep["game"];
  ASSERT_TRUE(g.contains("walker_position")) << g.dump();
  // Start (-1.5, 0.5, -6): 0.9 s right at 4 units/s, then about 0.9 s forward from the drag.
  EXPECT_NEAR(g["walker_position"][0].get<double>(), 2.1, 0.3);
  // Both directions cover 0.9 x 4 = 3.6 units: x goes from -1.5 to 2.1 and z from -6 to -2.4. The
  // drag only takes effect between the press at 1.5 s and the move at 1.6 s, and z has the wider
  // tolerance.
  EXPECT_NEAR(g["walker_position"][2].get<double>(), -2.4, 0.5);
  EXPECT_GE(g["walker_footsteps"].get<int>(), 4);
  // The key was released at 1.3 s, so the effect has to outlast the key press.
  EXPECT_EQ(g["walker_underwater"], true);
  std::filesystem::remove_all(dir);
}

// Every engine scene is reachable from the test scene's menu, and Escape goes back
// from the scenes without a pause menu.
TEST(HeadlessRun, TestSceneMenuLinksTheOtherScenes) {
  std::string dir = MakeTempDir("links");
  // Clicks the menu at the given height at 0.2 s, presses Escape at 1.0 s and returns the name of
  // the scene the run ended in. The frame count decides whether Escape is reached: 40 frames end
  // after about 0.67 s, 90 after 1.5 s.
  auto run = [&](int buttonY, int frames) {
    std::ofstream(dir + "/input.json") << "{\"events\": [{\"t\": 0.2, \"pointer\": 0, \"phase\": \"down\", \"x\": 174, \"y\": " << buttonY
                                         << "}, {\"t\": 0.3, \"pointer\": 0, \"phase\": \"up\", \"x\": 174, \"y\": " << buttonY
                                         << "}, {\"t\": 1.0, \"key\": \"escape\", \"down\": true}, {\"t\": 1.1, \"key\": \"escape\", \"down\": false}]}";
    auto r = RunProgram(BuiltProgram("brambleton"),
                        {"--headless", "--scene", "test", "--frames", std::to_string(frames), "--input",
                         dir + "/input.json", "--report", dir + "/r.json", "--data-dir", dir},
                        kHeadlessEnv);
    EXPECT_EQ(r.status, 0) << r.output;
    return nlohmann::json::parse(ReadWholeFile(dir + "/r.json"))["scene"].get<std::string>();
  };
  EXPECT_EQ(run(111, 40), "playground") << "the first menu button opens the bear's playground";
  EXPECT_EQ(run(172, 40), "test_physics");
  EXPECT_EQ(run(234, 40), "test_ui");
  // The same button as for test_physics above, but with enough frames for Escape to be pressed, so
  // ending in the test scene means the game went there and came back.
  EXPECT_EQ(run(172, 90), "test") << "Escape returns to the test scene";
  std::filesystem::remove_all(dir);
}
