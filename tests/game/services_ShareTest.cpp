// Sharing the end panel's picture headless: the capture stands in for the
// renderer, the pictures folder and the data folder are folders of the test,
// and the file opener is watched instead of started.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/App.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/io/Paths.h"
#include "engine/platform/Browser.h"
#include "engine/platform/Clipboard.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/Widgets.h"
#include "game/core/GameManager.h"
#include "game/services/ScreenShare.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/RunBinary.h"

namespace bt {
namespace {

namespace fs = std::filesystem;

// Boots a small level with the game manager, shows its end panel and records what a share does to
// the world outside. SetUp installs the two recording hooks before the scene loads. A test then
// presses Share, steps frames and compares the counters, the files, the toast and the clipboard.
// The hooks, the environment variable and the data folder are process-wide, so TearDown resets
// them. The hooks hold a pointer to the fixture and must not outlive it.
class Share : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    testing::CreateHeadlessSystems();
    dir_ = testing::MakeTempDir("share");
    Paths::SetDataDir(dir_ + "/data");
    PicturesAt(dir_ + "/pictures");
    Screenshot::SetHandler([this](const std::string& path, std::string* error) {
      ++captures;
      // Noted at the moment of capture, because the buttons are back by the time a test can look.
      buttonsShownAtCapture = Buttons()->activeSelf();
      if (failCapture) {
        if (error) *error = "no frame";
        return false;
      }
      // The count goes into the bytes, so the first picture ends in 1 and the second in 2, and a
      // stale copy would differ from the new one.
      std::ofstream(path, std::ios::binary) << "\x89PNG picture " << captures;
      return true;
    });
    Browser::SetFileOpener([this](const std::string& path) {
      opened.push_back(path);
      return true;
    });
    LoadJson(R"({"name": "level_1", "objects": [
      {"name": "Main Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]},
      {"prefab": "game_manager", "name": "GameManager"}]})",
             "level_1");
    Step(2);
    scene().Find("GameManager/Canvas/End Game")->SetActive(true);
    share = scene().Find("GameManager/Canvas/End Game")->GetComponent<ScreenShare>();
    // A fatal failure here makes gtest skip the test body, so the tests use the pointer unchecked.
    ASSERT_NE(share, nullptr);
  }
  void TearDown() override {
    Screenshot::SetHandler(nullptr);
    Browser::SetFileOpener({});
    unsetenv("XDG_PICTURES_DIR");
    Paths::SetDataDir("");
    EngineTest::TearDown();
    fs::remove_all(dir_);
  }
  void PicturesAt(const std::string& d) { setenv("XDG_PICTURES_DIR", d.c_str(), 1); }
  GameObject* Buttons() { return scene().Find("GameManager/Canvas/End Game/Buttons"); }
  void PressShare() { scene().Find("GameManager/Canvas/End Game/Buttons/Share")->GetComponent<Button>()->Press(); }
  // Matches names that start with the prefix, which leaves out screenshot.png in the data folder.
  // With the error code, a folder that does not exist gives an empty list instead of an exception.
  // The order is whatever the file system returns, so callers compare counts or read a single
  // entry.
  std::vector<std::string> Files(const std::string& d) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(d, ec))
      if (e.path().filename().string().rfind("brambleton-share-", 0) == 0) out.push_back(e.path().string());
    return out;
  }
  std::string ToastText() {
    GameObject* t = scene().Find("Share Toast/Card/Text");
    return t ? t->GetComponent<Text>()->text : "";
  }
  std::string dir_;
  ScreenShare* share = nullptr;
  int captures = 0;
  // Starts true so that the check for hidden buttons cannot pass without a capture.
  bool buttonsShownAtCapture = true;
  bool failCapture = false;
  std::vector<std::string> opened;
};

TEST_F(Share, TwoTapsShareOnePictureKeptInThePicturesFolder) {
  PressShare();
  // Comes before any frame has run, so the first press must already block it.
  PressShare();
  Step(1);
  EXPECT_FALSE(Buttons()->activeSelf()) << "the buttons stay out of the picture";
  Step(100);
  EXPECT_EQ(captures, 1);
  EXPECT_FALSE(buttonsShownAtCapture);
  EXPECT_TRUE(Buttons()->activeSelf());
  EXPECT_FALSE(share->processing());

  EXPECT_TRUE(fs::exists(dir_ + "/data/screenshot.png"));
  const std::vector<std::string> kept = Files(dir_ + "/pictures/Brambleton");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(testing::ReadWholeFile(kept[0]), testing::ReadWholeFile(dir_ + "/data/screenshot.png"));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], kept[0]);
  EXPECT_EQ(Clipboard::LastText(), "Can you beat my scores in Brambleton ?");
  EXPECT_NE(ToastText().find(kept[0]), std::string::npos) << ToastText();

  // A second share keeps a second picture beside the first.
  PressShare();
  Step(100);
  EXPECT_EQ(captures, 2);
  EXPECT_EQ(Files(dir_ + "/pictures/Brambleton").size(), 2u);
}

TEST_F(Share, BackWhileSharingRestoresTheObjectsAndALaterShareWorks) {
  PressShare();
  Step(1);
  ASSERT_FALSE(Buttons()->activeSelf());
  Replay(R"({"t": 0, "key": "escape", "down": true}, {"t": 0.05, "key": "escape", "down": false})");
  Step(2);
  EXPECT_TRUE(Buttons()->activeSelf());
  EXPECT_FALSE(share->processing());
  // Long enough for an undisturbed share to finish, so a cancelled one that was still running
  // would show up here.
  Step(100);
  EXPECT_EQ(captures, 0) << "the cancelled share takes nothing";
  EXPECT_TRUE(opened.empty());

  PressShare();
  Step(100);
  EXPECT_EQ(captures, 1);
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_TRUE(Buttons()->activeSelf());
}

// While the player looks at the picture elsewhere the panel waits; the
// buttons come back with the game's focus.
TEST_F(Share, TheObjectsComeBackWhenTheGameHasTheFocusAgain) {
  PressShare();
  Step(3);
  scene().SendApplicationFocus(false);
  // Twice the frames that complete a share elsewhere, so what holds the panel back is the focus
  // and not the time.
  Step(200);
  EXPECT_EQ(captures, 1);
  EXPECT_FALSE(Buttons()->activeSelf());
  EXPECT_TRUE(share->processing());
  scene().SendApplicationFocus(true);
  Step(1);
  EXPECT_TRUE(Buttons()->activeSelf());
  EXPECT_FALSE(share->processing());
}

TEST_F(Share, AnUnwritablePicturesFolderFallsBackToTheDataFolderAndSaysSoOnce) {
  // A file where the pictures folder should be.
  std::ofstream(dir_ + "/not_a_folder") << "x";
  // Replaces the folder chosen in SetUp after the scene has loaded, so the share has to look it up
  // when it runs.
  PicturesAt(dir_ + "/not_a_folder");
  Log::StartCapture();
  PressShare();
  Step(100);
  // Read before the long wait below, which outlasts the toast.
  const std::string first = ToastText();
  Step(400);  // the toast goes
  EXPECT_EQ(ToastText(), "");
  PressShare();
  Step(100);
  const std::string second = ToastText();
  std::vector<std::string> lines = Log::StopCapture();

  EXPECT_EQ(Files(dir_ + "/data").size(), 2u);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(fs::path(opened[1]).parent_path(), fs::path(dir_ + "/data"));
  EXPECT_NE(first.find("cannot be written"), std::string::npos) << first;
  EXPECT_EQ(second.find("cannot be written"), std::string::npos) << second;
  EXPECT_NE(second.find(opened[1]), std::string::npos) << second;
  int said = 0;
  // Adds one for a line that holds the phrase, so two shares with a single notice give 1.
  for (const std::string& l : lines) said += l.find("pictures go to the data folder") != std::string::npos;
  EXPECT_EQ(said, 1);
}

TEST_F(Share, AFailedCaptureSharesNothingAndGivesTheButtonsBack) {
  failCapture = true;
  PressShare();
  Step(100);
  // The hook counts before it fails, so 1 means the capture was tried and not repeated.
  EXPECT_EQ(captures, 1);
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(Clipboard::LastText(), "");
  EXPECT_TRUE(Buttons()->activeSelf());
  EXPECT_FALSE(share->processing());
}

}  // namespace
}  // namespace bt
