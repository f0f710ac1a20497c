// The desktop achievements: progress as reported, kept in a file beside the
// settings that survives a restart, a damaged copy and a kill mid-write, and
// shown in the achievements panel.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/Services.h"
#include "engine/io/Paths.h"
#include "engine/ui/Graphics.h"
#include "game/meta/AchievementsPanel.h"
#include "game/services/AchievementService.h"
#include "game/services/GPGSIds.h"
#include "game/services/PlayGamesManager.h"
#include "tests/io/TempDir.h"
#include "tests/support/EngineFixture.h"

namespace bt {
namespace {

namespace fs = std::filesystem;
using testio::TempDir;

// These tests drive the achievements through the static calls of PlayGamesManager and through
// AchievementService directly, then look at the result in three places: the values read back, the
// file on disk and the panel's rows. The service is fetched from the engine, so an engine reset
// stands in for a restart, and only what SetFile reads from disk carries over. A test that needs a
// file names it with SetFile before it reports progress.
class Achievements : public testing::EngineTest {};

// The rows run in order against one achievement, so each expectation depends on the rows before
// it. For example, 2 of 10 alone would be 20 percent, but it follows a full count and so stays at
// 100.
TEST_F(Achievements, ProgressIsClampedNeverGoesBackAndTheFullCountUnlocks) {
  struct Step {
    int value, max, percent;
    bool unlocked;
  } steps[] = {
      {3, 10, 30, false},   // a fraction of the way
      {-4, 10, 30, false},  // clamped to 0, and earned progress stays
      {5, 10, 50, false},
      {12, 10, 100, true},  // 12 of 10 is all of it
      {2, 10, 100, true},   // a deleted slot does not take it back
  };
  for (const Step& s : steps) {
    PlayGamesManager::SetAchievementValue(GPGSIds::achievement_bear_saviour_ii, s.value, s.max);
    EXPECT_EQ(PlayGamesManager::Progress(GPGSIds::achievement_bear_saviour_ii), s.percent) << s.value;
    EXPECT_EQ(PlayGamesManager::IsUnlocked(GPGSIds::achievement_bear_saviour_ii), s.unlocked) << s.value;
  }
  // A maximum of 0 gives no percentage, so the call is refused. Progress then still answers -1,
  // its value for an achievement with nothing recorded.
  EXPECT_FALSE(Engine::Get<AchievementService>().SetProgress(GPGSIds::achievement_wide_choice, 3, 0));
  EXPECT_EQ(PlayGamesManager::Progress(GPGSIds::achievement_wide_choice), -1) << "a bad maximum changes nothing";
}

TEST_F(Achievements, TheyAreStillThereAfterARestart) {
  TempDir dir;
  const std::string file = dir / "achievements.json";
  Engine::Get<AchievementService>().SetFile(file);
  PlayGamesManager::UnlockAchievement(GPGSIds::achievement_bear_saviour_i);
  PlayGamesManager::SetAchievementValue(GPGSIds::achievement_bear_saviour_iii, 4, 20);
  // The file must exist right after the calls, since the reset below gives no other chance to
  // save.
  ASSERT_TRUE(fs::exists(file));

  // The reset replaces the service, so it has to be fetched again and given the file again before
  // anything is read from it.
  Engine::ResetForTests();  // a new run: fresh services
  AchievementService& again = Engine::Get<AchievementService>();
  again.SetFile(file);
  AchievementState s = again.Get(GPGSIds::achievement_bear_saviour_i);
  EXPECT_TRUE(s.unlocked);
  EXPECT_EQ(s.unlockedOn.size(), 10u) << s.unlockedOn;  // the day, as YYYY-MM-DD
  // 4 of 20 is 4 * 100 / 20 = 20 percent.
  EXPECT_EQ(again.Get(GPGSIds::achievement_bear_saviour_iii).percent, 20);
  EXPECT_FALSE(again.Get(GPGSIds::achievement_lucky_day).unlocked);
}

TEST_F(Achievements, ADamagedFileIsKeptAsideAndPlayGoesOn) {
  TempDir dir;
  const std::string file = dir / "achievements.json";
  // The three texts fail in different ways: JSON cut short, bytes that are not JSON, and valid
  // JSON with a string where a number belongs. The explicit length 9 is needed because the second
  // text starts with a zero byte, which would otherwise end it at once.
  for (const std::string& damage : {std::string("{\"achievements\": [1, 2"), std::string("\x00\x01garbage", 9),
                                   std::string(R"({"achievements": {"x": {"percent": "lots"}}})")}) {
    std::string err;
    ASSERT_TRUE(Paths::WriteFileAtomic(file, damage, &err)) << err;
    Engine::ResetForTests();
    AchievementService& a = Engine::Get<AchievementService>();
    a.SetFile(file);
    EXPECT_FALSE(a.Get(GPGSIds::achievement_bear_saviour_i).unlocked);
    // Unlocking after the bad load must write a good file under the original name, which the
    // decode below checks.
    a.Unlock(GPGSIds::achievement_arcade_addict);
    std::string text;
    ASSERT_TRUE(Paths::ReadFile(file, text));
    std::map<std::string, AchievementState> back;
    EXPECT_TRUE(AchievementService::Decode(text, back, &err)) << err;
    EXPECT_TRUE(back[GPGSIds::achievement_arcade_addict].unlocked);
  }
  // The folder outlives the loop, so the numbered copies add up, one for each round.
  EXPECT_TRUE(fs::exists(dir / "achievements.json.damaged.1"));
  EXPECT_TRUE(fs::exists(dir / "achievements.json.damaged.3")) << "each damage kept once";
}

// A process writing achievements, killed at random moments: the file on disk
// always reads whole, with everything written before the last complete write.
TEST_F(Achievements, AKillDuringTheirWriteNeverLeavesAHalfFile) {
  TempDir dir;
  const std::string file = dir / "achievements.json";
  std::mt19937 rng(7);
  for (int round = 0; round < 12; ++round) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child makes its own service and loops without end, so it never returns into the test
      // runner; only the kill stops it.
      AchievementService a;
      a.SetFile(file);
      // The value stays below the maximum (25 of 50 at i = 25), so the achievement never unlocks.
      for (int i = 0;; ++i) a.SetProgress(GPGSIds::achievement_wide_choice, i % 26, 25 + i);
    }
    // The delay is 200 to 3199 microseconds. The fixed seed repeats the delays, though scheduling
    // still shifts where the kill lands.
    usleep(200 + rng() % 3000);
    kill(pid, SIGKILL);
    // Waiting reaps the child and makes sure it is gone before the file is read.
    waitpid(pid, nullptr, 0);
    std::string text, err;
    if (!Paths::ReadFile(file, text)) continue;  // killed before the first write
    std::map<std::string, AchievementState> back;
    EXPECT_TRUE(AchievementService::Decode(text, back, &err)) << "round " << round << ": " << err;
  }
}

TEST_F(Achievements, ThePanelListsEachWithItsStateInTheGamesLanguage) {
  LoadJson(R"({"name": "panel", "objects": [
    {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}],
     "children": [{"prefab": "achievements_panel", "name": "Achievements"}]}]})");
  PlayGamesManager::UnlockAchievement(GPGSIds::achievement_bear_saviour_i);
  PlayGamesManager::SetAchievementValue(GPGSIds::achievement_bear_saviour_ii, 4, 10);
  auto* panel = scene().Find("Canvas/Achievements")->GetComponent<AchievementsPanel>();
  panel->Open();
  Step(1);
  const std::string rows = "Canvas/Achievements/Window/Panel/Viewport/Content/";
  // Rows are named by achievement id. A row that is not found gives a readable text, so the
  // comparison fails instead of dereferencing null.
  auto text = [&](const std::string& id, const std::string& part) {
    GameObject* go = scene().Find(rows + id + "/" + part);
    return go ? go->GetComponent<Text>()->text : std::string("(missing)");
  };
  // The substr drops the trailing slash, leaving the path of the Content object whose children are
  // the rows.
  EXPECT_EQ(scene().Find(rows.substr(0, rows.size() - 1))->transform()->childCount(),
            (int)AchievementService::Catalogue().size());
  EXPECT_EQ(text(GPGSIds::achievement_bear_saviour_i, "Name"), "Bear saviour I");
  // Calling rfind from position 0 tests for a prefix, so the check does not depend on the day the
  // test runs.
  EXPECT_EQ(text(GPGSIds::achievement_bear_saviour_i, "Status").rfind("Unlocked on 20", 0), 0u)
      << text(GPGSIds::achievement_bear_saviour_i, "Status");
  EXPECT_EQ(text(GPGSIds::achievement_bear_saviour_ii, "Status"), "40 %");
  EXPECT_EQ(text(GPGSIds::achievement_lucky_day, "Status"), "Locked");
  // Opening again rebuilds: no second set of rows.
  panel->Close();
  panel->Open();
  Step(1);
  EXPECT_EQ(scene().Find(rows.substr(0, rows.size() - 1))->transform()->childCount(),
            (int)AchievementService::Catalogue().size());
}

}  // namespace
}  // namespace bt
