// The installed game: `cmake --install` into a temporary prefix, run from
// another folder, with its saves under XDG_DATA_HOME; its desktop entry and
// AppStream metadata pass the desktop's own validators.
#include "tests/support/RunBinary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace bt::testing {
namespace {

namespace fs = std::filesystem;

// SDL's dummy drivers and OpenAL Soft's null output let the game run on a machine with no screen
// or sound card.
const std::map<std::string, std::string> kHeadless = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"},
                                                       {"ALSOFT_DRIVERS", "null"}};

// An empty BRAMBLETON_BIN counts as unset and gives the source tree's build folder.
std::string BuildDir() {
  const char* bin = std::getenv("BRAMBLETON_BIN");
  return bin && *bin ? bin : std::string(BRAMBLETON_SOURCE_DIR) + "/build";
}

// Programs found on PATH (RunProgram takes a full path). The arguments are
// the test's own temporary paths.
RunResult Shell(const std::string& command, const std::map<std::string, std::string>& env = {}) {
  // The command is one argument to sh, so &&, globs and redirections work in it. Callers put paths
  // in single quotes, which keeps spaces intact but would break on a path that itself holds a
  // single quote.
  return RunProgram("/bin/sh", {"-c", command}, env);
}

bool HaveProgram(const std::string& name) { return Shell("command -v " + name).status == 0; }

// All tests share one installed copy, so a file that one test removes stays gone for those that
// run after it.
class InstallTest : public ::testing::Test {
 protected:
  // Runs once, before the first test. A failed install is only noted here, with its output; SetUp
  // then fails each test with that text, and the test's body does not run.
  static void SetUpTestSuite() {
    prefix_ = new std::string(MakeTempDir("install"));
    auto r = Shell("cmake --install '" + BuildDir() + "' --prefix '" + *prefix_ + "'");
    installOutput_ = new std::string(r.output);
    installed_ = r.status == 0;
  }
  static void TearDownTestSuite() {
    fs::remove_all(*prefix_);
    delete prefix_;
    delete installOutput_;
  }
  void SetUp() override { ASSERT_TRUE(installed_) << *installOutput_; }
  static std::string* prefix_;
  static std::string* installOutput_;
  static bool installed_;
};
std::string* InstallTest::prefix_ = nullptr;
std::string* InstallTest::installOutput_ = nullptr;
bool InstallTest::installed_ = false;

TEST_F(InstallTest, RunsFromAnotherFolderWithItsOwnAssetsAndKeepsSavesUnderXdgData) {
  const std::string& p = *prefix_;
  for (const char* f : {"bin/brambleton", "share/brambleton/assets/scenes/build_order.json",
                        "share/brambleton/assets/support/index.html",
                        "share/applications/org.brambleton.Brambleton.desktop",
                        "share/metainfo/org.brambleton.Brambleton.metainfo.xml",
                        "share/icons/hicolor/scalable/apps/org.brambleton.Brambleton.svg",
                        "share/icons/hicolor/48x48/apps/org.brambleton.Brambleton.png",
                        "share/icons/hicolor/256x256/apps/org.brambleton.Brambleton.png", "share/man/man6/brambleton.6"})
    EXPECT_TRUE(fs::exists(p + "/" + f)) << f;

  // An empty working folder: no asset can be found by a relative path, and whatever the game drops
  // there shows up in the check at the end.
  std::string elsewhere = MakeTempDir("install-cwd"), data = MakeTempDir("install-xdg");
  // The game must read the installed assets, not the source tree it was
  // built from: a scene taken out of the installed copy is missing.
  fs::remove(p + "/share/brambleton/assets/scenes/test_ui.json");
  auto env = kHeadless;
  env["XDG_DATA_HOME"] = data;
  auto run = [&](const std::string& args) {
    // With exec the game takes the shell's place, so the status is its own, and && keeps it from
    // starting if the cd fails.
    return Shell("cd '" + elsewhere + "' && exec '" + p + "/bin/brambleton' " + args, env);
  };
  auto ok = run("--headless --scene playground --frames 30");
  EXPECT_EQ(ok.status, 0) << ok.output;
  EXPECT_TRUE(fs::exists(data + "/brambleton/settings.json")) << ok.output;
  // Were the assets read from the source tree, this scene would still load and the status would
  // not be 1.
  auto missing = run("--headless --scene test_ui --frames 1");
  EXPECT_EQ(missing.status, 1) << missing.output;
  EXPECT_NE(missing.output.find("no scene named 'test_ui'"), std::string::npos) << missing.output;
  // Must come before the folder is removed.
  EXPECT_TRUE(fs::is_empty(elsewhere));
  fs::remove_all(elsewhere);
  fs::remove_all(data);
}

TEST_F(InstallTest, DesktopEntryAndMetadataValidate) {
  if (!HaveProgram("desktop-file-validate") || !HaveProgram("appstreamcli"))
    GTEST_SKIP() << "desktop-file-validate or appstreamcli is not installed (scripts/install-deps.sh installs them)";
  auto d = Shell("desktop-file-validate '" + *prefix_ + "/share/applications/org.brambleton.Brambleton.desktop'");
  EXPECT_EQ(d.status, 0) << d.output;
  // Printed text fails the test even when the status is 0, so a mere warning does not pass.
  EXPECT_EQ(d.output, "") << d.output;
  // With --no-net the links in the metadata are not fetched, so the result does not hang on a
  // connection.
  auto a = Shell("appstreamcli validate --no-net '" + *prefix_ + "/share/metainfo/org.brambleton.Brambleton.metainfo.xml'");
  EXPECT_EQ(a.status, 0) << a.output;
}

// The README's package command, into a fresh folder: the .deb holds the game
// and its assets, and its dependencies were found from the binaries.
TEST_F(InstallTest, DebianPackageBuildsAndHoldsTheGame) {
  // CPack uses file to pick out the binaries whose libraries become dependencies.
  if (!HaveProgram("cpack") || !HaveProgram("dpkg-deb") || !HaveProgram("file"))
    GTEST_SKIP() << "cpack, dpkg-deb or file is not installed (scripts/install-deps.sh installs them)";
  std::string out = MakeTempDir("deb");
  // cpack reads its configuration from the current folder, hence the cd; -B puts the package in
  // the temporary one.
  auto pack = Shell("cd '" + BuildDir() + "' && cpack -G DEB -B '" + out + "' 2>&1");
  ASSERT_EQ(pack.status, 0) << pack.output;
  // The star stands outside the quotes so that the shell expands it, whatever the version in the
  // name; with no match ls fails.
  auto deb = Shell("ls '" + out + "'/brambleton_*.deb");
  ASSERT_EQ(deb.status, 0) << deb.output;
  // Drops the newline that ls prints, which would otherwise end up inside the quoted path.
  std::string file = deb.output.substr(0, deb.output.find('\n'));
  auto list = Shell("dpkg-deb -c '" + file + "'");
  EXPECT_NE(list.output.find("./usr/bin/brambleton"), std::string::npos) << list.output;
  EXPECT_NE(list.output.find("./usr/share/brambleton/assets/scenes/build_order.json"), std::string::npos);
  EXPECT_NE(list.output.find("./usr/share/man/man6/brambleton.6"), std::string::npos);
  // The SDL name is matched by its start, since the package name goes on after it. A font is not a
  // linked library, so its package has to be declared by name.
  auto depends = Shell("dpkg-deb -f '" + file + "' Depends");
  EXPECT_NE(depends.output.find("libsdl2"), std::string::npos) << depends.output;
  EXPECT_NE(depends.output.find("fonts-wqy-microhei"), std::string::npos) << depends.output;
  fs::remove_all(out);
}

}  // namespace
}  // namespace bt::testing
