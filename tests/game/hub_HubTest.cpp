// The hub stepped headless: where the bear arrives (first visit, back from a
// level, plain), which freed bears and trophies it shows for a save, the
// level dialog's rows, a launch from a pad, the barriers, and teleports in a
// small fixture (the move, the camera, the enemies, the special action).
#include <gtest/gtest.h>

#include "engine/core/Assets.h"

#include "engine/io/Paths.h"

#include <cmath>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/platform/Browser.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/Widgets.h"
#include "game/camera/CameraController.h"
#include "game/core/GameManager.h"
#include "game/enemies/Enemy.h"
#include "game/level/LevelBlocker.h"
#include "game/level/Teleport.h"
#include "game/meta/CinematicManager.h"
#include "game/meta/HubManager.h"
#include "game/player/PlayerController.h"
#include "game/meta/LeaderboardPanel.h"
#include "game/save/SaveManager.h"
#include "game/services/GPGSIds.h"
#include "game/services/PlayGamesManager.h"
#include "tests/support/EngineFixture.h"

namespace bt {
namespace {

constexpr float kStand = 0.93f;  // the bear's origin above its feet

// Most tests set up the save with Played() and its fields first and call LoadHub() after, because
// the hub takes its state from the save and from HubManager::respawnPoint as it starts. Tests that
// load a scene by another route leave the hub member null unless they fetch it themselves.
class Hub : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    testing::CreateHeadlessSystems();
  }
  // A started slot that has seen the tutorial.
  SaveGame& Played() {
    // The reference is to the slot in play, so fields written through it before LoadHub() are what
    // the hub reads. A test that skips this helper and clears only emptySave keeps the tutorial
    // flag set and gets the first visit instead.
    SaveGame& g = SaveManager::GetCurrentSave();
    g.emptySave = false;
    g.tutorial = false;
    return g;
  }
  // A failed ASSERT in gtest returns from this helper only. The calling test goes on to its next
  // line, so the message in err, or the first failed check, is the one to read when several
  // failures follow.
  void LoadHub(int frames = 2) {
    std::string err;
    ASSERT_TRUE(SceneManager::LoadSceneNow("hub", &err)) << err;
    Step(frames);
    hub = scene().Find("Hub UI")->GetComponent<HubManager>();
    ASSERT_NE(hub, nullptr);
    ASSERT_NE(PlayerController::instance, nullptr);
  }
  // Needs a loaded scene with a bear in it. This is the origin of the bear, so a comparison with a
  // place on the ground has to add kStand to the height.
  Vector3 BearPos() { return PlayerController::instance->transform()->position(); }
  GameObject* Find(const std::string& p) { return scene().Find(p); }
  // A missing object or Text gives back a marker holding the path, so the comparison fails with
  // the path in its message and the test does not crash on a null pointer.
  std::string TextAt(const std::string& path) {
    GameObject* go = Find(path);
    auto* t = go ? go->GetComponent<Text>() : nullptr;
    return t ? t->text : "<missing " + path + ">";
  }
  // Counts 60 steps to a second, so 0.85 s is 51 steps. Rounding keeps a float product that falls
  // just below a whole number from losing a frame.
  void Seconds(float s) { Step((int)std::lround(s * 60)); }
  // Belongs to the loaded scene, so it must be fetched again after each load.
  HubManager* hub = nullptr;
};

// ---- arrival ----

TEST_F(Hub, TheFirstVisitStartsTheTutorialOneHeartShort) {
  SaveGame& g = SaveManager::GetCurrentSave();
  g.emptySave = false;  // the title started the slot; the tutorial is still to come
  LoadHub();
  // kTutorialStart is a point on the ground, hence the added standing height before comparing it
  // with the origin of the bear.
  EXPECT_LT((BearPos() - (HubManager::kTutorialStart + Vector3(0, kStand, 0))).magnitude(), 0.05f);
  EXPECT_FALSE(Find("Player/bear/body/vorire")->activeSelf()) << "the companion joins at the end of the tutorial";
  EXPECT_TRUE(Find("Hub UI/Holding Helper")->activeSelf());
  EXPECT_TRUE(Find("Tutorial Arrow")->activeSelf());
  // A bear that arrives after the tutorial has 3, as the test for returning from a level checks.
  EXPECT_EQ(PlayerController::instance->health, 2);
  // Pressing Jump only hides the helper.
  Replay(R"({"t": 0.2, "button": "Jump", "down": true}, {"t": 0.3, "button": "Jump", "down": false})");
  // Twenty steps are a third of a second, enough to pass both the press at 0.2 s and the release
  // at 0.3 s.
  Step(20);
  EXPECT_FALSE(Find("Hub UI/Holding Helper")->activeSelf());
  EXPECT_TRUE(Find("Tutorial Arrow")->activeSelf());
}

TEST_F(Hub, TheTutorialHintStepsAsideWhilePaused) {
  SaveManager::GetCurrentSave().emptySave = false;
  LoadHub();
  GameObject* helper = Find("Hub UI/Holding Helper");
  ASSERT_TRUE(helper->activeSelf());
  ASSERT_NE(GameManager::instance, nullptr);
  // The hub's canvas draws over the pause menu, so a shown hint would cover its title.
  for (bool paused : {true, false}) {
    // The same call pauses in the first round and resumes in the second, so the order of the two
    // values in the loop matters.
    GameManager::instance->Pause();
    Step(2);
    EXPECT_EQ(GameManager::pause, paused);
    EXPECT_TRUE(helper->activeSelf()) << "pausing does not dismiss the hint";
    // The scale hides the hint and the active flag tells whether it was dismissed. Keeping the two
    // apart lets the hint come back after a pause, a dialogue or a dialog, which it could not do
    // if hiding it also switched it off.
    EXPECT_EQ(helper->transform()->localScale().x, paused ? 0.f : 1.f) << (paused ? "paused" : "resumed");
  }
  // Nor does it cover Vorire's lines or a pad's level dialog.
  CinematicManager::instance->StartCinematic({"tuto_1", Vector3(), Vector3(), CameraController::CameraMode::Free, 0, "Vorire"});
  Step(2);
  EXPECT_EQ(helper->transform()->localScale().x, 0.f) << "during the dialogue";
  CinematicManager::instance->EndCinematic();
  Step(2);
  EXPECT_EQ(helper->transform()->localScale().x, 1.f);
  hub->InitLevelUI(1);
  Find("GameManager/Canvas/Player UI")->SetActive(false);  // as the pad does when it opens the dialog
  Step(2);
  EXPECT_EQ(helper->transform()->localScale().x, 0.f) << "over the level dialog";
  // Cancelling closes the dialog and also gives the player UI back, so both signs of an open
  // dialog are gone before the hint is expected again.
  hub->CancelLevelStart();
  Step(2);
  EXPECT_EQ(helper->transform()->localScale().x, 1.f);
  EXPECT_TRUE(helper->activeSelf());
}

TEST_F(Hub, ReturningFromALevelLandsAtItsRespawnPointWithAPush) {
  for (uint8_t level : {1, 2, 3}) {
    SCOPED_TRACE(Cat("level ", (int)level));
    Played();
    // Counts levels from 1, with 0 for no return, while the children of Respawn Points count from
    // 0, hence level - 1 below. It is static and has to be set before the load, since the bear is
    // placed as the hub starts.
    HubManager::respawnPoint = level;
    // One frame only: the push carries the bear away from the point, and with more frames it would
    // leave the 0.3 allowed below.
    LoadHub(1);
    Transform* point = Find("Respawn Points")->transform()->GetChild(level - 1);
    EXPECT_LT((BearPos() - point->position()).magnitude(), 0.3f);
    // The push: up and backwards from the point's facing.
    const Vector3 push = point->rotation() * Vector3(0, 8, -6);
    // Compares directions and not speed. A dot product above 0.999 of two unit vectors means they
    // are less than about 2.6 degrees apart.
    EXPECT_GT(Vector3::Dot(PlayerController::instance->dashDirection.normalized(), push.normalized()), 0.999f);
    EXPECT_FALSE(Find("Tutorial Arrow")->activeSelf());
    // One companion: riding on the bear, not also waiting in the clearing.
    EXPECT_FALSE(Find("tutorial_vorire")->activeInHierarchy());
    EXPECT_TRUE(Find("Player/bear/body/vorire")->activeInHierarchy());
    EXPECT_EQ(PlayerController::instance->health, 3);
    // The next round loads the hub again in the same process, so the scene goes first and then the
    // save statics, and each level is tried from a fresh save.
    SceneManager::UnloadAll();
    SaveManager::ResetStatics();
  }
}

TEST_F(Hub, APlainStartKeepsTheBearAtItsPlaceAndRestartingTheHubMakesOne) {
  Played();
  LoadHub();
  const Vector3 start = Find("Player")->transform()->position();
  EXPECT_LT(std::fabs(start.z - -7), 0.2f);
  // A restart inside the hub clears the return point.
  HubManager::respawnPoint = 2;
  // The return point was set after the bear had been placed, so only the restart can clear it. The
  // check follows with no step between, which means the call itself does it and not the reload.
  GameManager::instance->RestartLevel();
  EXPECT_EQ(HubManager::respawnPoint, 0);
}

TEST_F(Hub, LeavingLevelOneThroughThePauseMenuLandsBeforeItsPad) {
  Played();
  std::string err;
  // Starts in the level and lets GoToHub() set the return point, where the test above sets it by
  // hand. LoadHub() is not used, so the scene name is checked before anything in the hub is looked
  // up.
  ASSERT_TRUE(SceneManager::LoadSceneNow("level_1", &err)) << err;
  Step(2);
  ASSERT_NE(GameManager::instance, nullptr);
  GameManager::instance->GoToHub();
  Step(2);
  ASSERT_EQ(scene().name(), "hub");
  Transform* point = Find("Respawn Points/Level 1")->transform();
  EXPECT_LT((BearPos() - point->position()).magnitude(), 0.5f);
}

// ---- what the hub shows of a save ----

TEST_F(Hub, ShowsTheFreedBearsTheirTrophiesAndTheCoins) {
  SaveGame& g = Played();
  g.coins = 345;
  // Bears count from 0 through all levels, eight to a level: 0 and 5 are in level 1, and 17 is 2 *
  // 8 + 1, the second bear of level 3. Times are in hundredths of a second.
  g.savedBears[0] = g.savedBears[5] = g.savedBears[17] = true;
  g.bestTimes[0] = 8999;   // 89.99 s against 90: gold
  g.bestTimes[5] = 2500;   // exactly the gold time (25 s): no trophy
  g.bestTimes[17] = 3000;  // 30 against 35: gold
  g.bestTimes[9] = 0;      // never freed: never gold
  LoadHub();
  Transform* bears = Find("Bears")->transform();
  ASSERT_EQ(bears->childCount(), 24);
  for (int i = 0; i < 24; ++i)
    EXPECT_EQ(bears->GetChild(i)->gameObject()->activeSelf(), i == 0 || i == 5 || i == 17) << "bear " << i;
  EXPECT_EQ(TextAt("GameManager/Canvas/Player UI/Coins UI/Text"), "x345");

  // One trophy per gold time, on the half circle of radius 3 at its bear's slot.
  struct Expect {
    int level, k;
  } trophies[] = {{0, 0}, {2, 1}};
  // Counts the cups on all three stands, so a cup given wrongly to bear 5 or bear 9 shows up here
  // even though the loop below looks only at the expected ones.
  int placed = 0;
  for (Transform* a : {Find("Trophy Display/Anchors/Level 1")->transform(), Find("Trophy Display/Anchors/Level 2")->transform(),
                       Find("Trophy Display/Anchors/Level 3")->transform()})
    placed += a->childCount() - 1;  // less the centre piece
  EXPECT_EQ(placed, 2);
  for (const Expect& e : trophies) {
    Transform* anchor = Find(Cat("Trophy Display/Anchors/Level ", e.level + 1))->transform();
    // Stands are named from 1 but cups by the bear's index from 0, so the two expected cups are
    // Trophy 0 under Level 1 and Trophy 17 under Level 3.
    GameObject* cup = Find(Cat("Trophy Display/Anchors/Level ", e.level + 1, "/Trophy ", e.level * 8 + e.k));
    ASSERT_NE(cup, nullptr) << e.level << " " << e.k;
    // Eight slots share the half circle, 22.5 degrees each, and a cup stands in the middle of its
    // slot. Slot 0 is at 11.25 degrees, about (-2.94, 0, 0.59) from the stand before its rotation,
    // and slot 1 is at 33.75 degrees.
    const float a = e.k * kPI / 8 + kPI / 16;
    const Vector3 expected = anchor->position() + anchor->rotation() * Vector3(-3 * std::cos(a), 0, 3 * std::sin(a));
    EXPECT_LT((cup->transform()->position() - expected).magnitude(), 1e-3f);
    Vector3 out = (expected - anchor->position()).normalized();
    EXPECT_GT(Vector3::Dot(cup->transform()->forward(), out), 0.999f) << "a trophy faces out from its stand";
  }
  EXPECT_TRUE(PlayGamesManager::IsUnlocked(GPGSIds::achievement_shinny));
  EXPECT_EQ(PlayGamesManager::Progress(GPGSIds::achievement_midas_touch), 10);  // 2 of 20
}

TEST_F(Hub, AFreshSaveShowsNoBearNoTrophyAndNoAchievement) {
  Played();
  LoadHub();
  for (Transform* b : Find("Bears")->transform()->children()) EXPECT_FALSE(b->gameObject()->activeSelf());
  // The one child is the centre piece, which the count of placed cups in the test above also
  // leaves out.
  EXPECT_EQ(Find("Trophy Display/Anchors/Level 1")->transform()->childCount(), 1);
  EXPECT_FALSE(PlayGamesManager::IsUnlocked(GPGSIds::achievement_shinny));
}

// ---- the level dialog ----

TEST_F(Hub, TheLevelDialogFillsItsRowsFromTheSaveAndTheTables) {
  SaveGame& g = Played();
  g.savedBears[8] = true;
  g.bestTimes[8] = 10050;  // 100.5 s against 110: gold
  g.savedBears[9] = true;
  g.bestTimes[9] = 4000;   // 40 against 35: not gold
  g.bestCoins[1] = 88;
  LoadHub();
  // Takes the level number from 1, while bestCoins and levelPreview are indexed from 0. Level 2
  // covers bears 8 to 15, so table row 1 is bear 8 and row 3 is bear 10.
  hub->InitLevelUI(2);
  GameObject* dialog = Find("Hub UI/Start Level");
  ASSERT_TRUE(dialog->activeSelf());
  Transform* table = Find("Hub UI/Start Level/BearInfo Table")->transform();
  ASSERT_EQ(table->childCount(), 9) << "the header and eight rows";
  // Row 0 is the header. Column 0 holds the name, column 1 the best time and column 2 the gold
  // time: 10050 hundredths are 100.5 s, shown as 01:40.50, and 110 s are shown as 01:50.
  auto cell = [&](int row, int c) { return table->GetChild(row)->GetChild(c)->gameObject()->GetComponent<Text>()->text; };
  EXPECT_EQ(cell(1, 0), "Nathan");
  EXPECT_EQ(cell(1, 1), "01:40.50");
  EXPECT_EQ(cell(1, 2), "01:50");
  EXPECT_EQ(cell(2, 1), "00:40.00");
  EXPECT_EQ(cell(3, 0), "??? (coin door)") << "the level's coin door was never opened";
  EXPECT_EQ(cell(3, 1), "00:00.00");
  EXPECT_EQ(cell(4, 2), "05:00");  // bear 11's 300 s
  auto sprite = [&](int row) { return table->GetChild(row)->gameObject()->GetComponent<Image>()->sprite.get(); };
  EXPECT_EQ(sprite(1), hub->goldRow.get());
  EXPECT_EQ(sprite(2), hub->normalRow.get());
  // Bear 10 has a stored time of 0, which is below its gold time as a number. The row must still
  // be a normal one, because 0 stands for a bear that was never freed.
  EXPECT_EQ(sprite(3), hub->normalRow.get());
  // Rows alternate their tint; the header keeps its own texts.
  EXPECT_EQ(table->GetChild(2)->gameObject()->GetComponent<Image>()->color, Color::white());
  EXPECT_EQ(table->GetChild(1)->gameObject()->GetComponent<Image>()->color, Color(0.97f, 0.97f, 0.86f, 1));
  EXPECT_EQ(cell(0, 0), "Bear");
  EXPECT_EQ(TextAt("Hub UI/Start Level/Info"), "Best coins: 88/150");
  EXPECT_EQ(Find("Hub UI/Start Level/Preview")->GetComponent<Image>()->sprite.get(), hub->levelPreview[1].get());
  EXPECT_EQ(TextAt("Hub UI/Start Level/Title"), "Level 2: Snow Valley");
  EXPECT_EQ(EventSystem::current()->currentSelectedGameObject(), Find("Hub UI/Start Level/GO"));

  // A row opens its own bear's leaderboard, once, also after the dialog opened again.
  hub->InitLevelUI(2);
  // The capture starts after the dialog was filled a second time, so the count covers the press
  // alone. A row that gained another click handler on each opening would log its board twice.
  Log::StartCapture();
  table->GetChild(3)->gameObject()->GetComponent<Button>()->Press();
  auto lines = Log::StopCapture();
  int shown = 0;
  for (auto& l : lines)
    if (l.find("Show leaderboard " + std::string(GPGSIds::leaderboard_level_2__bear_3)) != std::string::npos) ++shown;
  EXPECT_EQ(shown, 1);
}

// A hub set up with more than eight bears per level would read the next
// level's bears, and past the end of the tables for the last level.
TEST_F(Hub, TheLevelDialogShowsAtMostEightBearsPerLevel) {
  Played().savedBears[23] = true;
  std::string text;
  ASSERT_TRUE(Paths::ReadFile(Assets::PathOf("scenes/hub.json"), text));
  const std::string fields = R"("type": "HubManager", "fields": {)";
  // A plain text search, so the marker must match the spacing of the scene file exactly. The new
  // field goes right behind the opening brace and ends with a comma, which keeps the fields after
  // it valid JSON.
  text.insert(text.find(fields) + fields.size(), R"("bearCount": 10, )");
  // Covers the load as well as the filling of the dialog, so the message is found whichever of the
  // two logs it.
  Log::StartCapture();
  LoadJson(text, "hub");
  Step(2);
  hub = Find("Hub UI")->GetComponent<HubManager>();
  hub->InitLevelUI(3);
  auto lines = Log::StopCapture();
  Transform* table = Find("Hub UI/Start Level/BearInfo Table")->transform();
  auto cell = [&](int row, int c) { return table->GetChild(row)->GetChild(c)->gameObject()->GetComponent<Text>()->text; };
  // Level 3 starts at bear 16, so row 8 is bear 23, the last of the 24. A ninth row would ask for
  // bear 24.
  EXPECT_EQ(cell(8, 0), "Ramses") << "the level's last bear";
  EXPECT_EQ(cell(8, 2), "00:55");
  EXPECT_EQ(cell(9, 0), "Bear") << "rows past the eighth keep the header's texts";
  bool said = false;
  for (auto& l : lines) said = said || l.find("bearCount 10") != std::string::npos;
  EXPECT_TRUE(said) << "the clamp is logged";
}

TEST_F(Hub, SteppingOnAPadOpensItsDialogAndCancelGivesThePlayerUIBack) {
  Played();
  LoadHub();
  GameObject* pad = Find("Launch Pads/Pad 1");
  // Only the bear is moved here. The pad itself has to notice it within three steps, open the
  // dialog, hide the player UI and record itself in lastPlatform, which the launch and the records
  // button go by later.
  PlayerController::instance->body->SetPosition(pad->transform()->position() + Vector3(0, 1, 0));
  Step(3);
  EXPECT_TRUE(Find("Hub UI/Start Level")->activeSelf());
  EXPECT_FALSE(Find("GameManager/Canvas/Player UI")->activeSelf());
  EXPECT_EQ(HubManager::lastPlatform.get(), pad->GetComponent<LaunchPlateform>());
  hub->CancelLevelStart();
  EXPECT_FALSE(Find("Hub UI/Start Level")->activeSelf());
  EXPECT_TRUE(Find("GameManager/Canvas/Player UI")->activeSelf());
}

TEST_F(Hub, TheRecordsButtonOpensTheLevelsSpeedrunPage) {
  Played();
  LoadHub();
  std::string opened;
  // Takes the place of the real browser and records the address. The lambda holds a reference to a
  // local variable, so the opener has to be reset before the test ends.
  Browser::SetOpener([&](const std::string& url) {
    opened = url;
    return true;
  });
  HubManager::lastPlatform = Find("Launch Pads/Pad 3")->GetComponent<LaunchPlateform>();
  hub->OpenSpeedrunWebsite();
  EXPECT_EQ(opened, "https://www.speedrun.com/Brambleton#Desert_Beemothep");
  // Emptied so that the next check can tell a button that opened nothing from one that opened the
  // earlier page again.
  opened.clear();
  HubManager::lastPlatform = Find("Launch Pads/Pad 200")->GetComponent<LaunchPlateform>();
  hub->OpenSpeedrunWebsite();
  EXPECT_EQ(opened, "") << "the hive has no page";
  Browser::SetOpener(nullptr);
  // The file scheme and an address with a space are refused, while a # must pass, since the level
  // pages are reached by a fragment.
  EXPECT_FALSE(Browser::IsOpenableURL("file:///etc/passwd"));
  EXPECT_FALSE(Browser::IsOpenableURL("https://x.org/a b"));
  EXPECT_TRUE(Browser::IsOpenableURL("https://x.org/Brambleton#Snow_Valley"));
}

// ---- the launch ----

TEST_F(Hub, ALaunchFliesTheBearUpAndLoadsTheLevelAfterItsDelays) {
  Played();
  LoadHub();
  auto* pad = Find("Launch Pads/Pad 1")->GetComponent<LaunchPlateform>();
  // A level missing from the build list would take the other course, where the bear falls back on
  // the pad, and the timings below would not apply.
  ASSERT_GE(SceneManager::BuildIndexOf(pad->SceneName()), 0) << "level 1 is built";
  HubManager::lastPlatform = pad;
  hub->InitLevelUI(1);
  hub->StartLevel();
  EXPECT_FALSE(Find("Hub UI/Start Level")->activeSelf());
  EXPECT_TRUE(CinematicManager::Running());
  auto* controller = Camera::main()->GetComponent<CameraController>();
  EXPECT_EQ(controller->mode, CameraController::CameraMode::Fixed);
  EXPECT_LT((Camera::main()->transform()->position() - (pad->transform()->position() + Vector3(4, 3, 4))).magnitude(), 0.01f);
  const float y0 = BearPos().y;
  // The waits add up from StartLevel() to 3.1, 3.5, 4.35 and 4.6 s. Two checks lie around the
  // launch at 3.2 s and two around the load at 4.5 s, so changing one wait moves all the checks
  // after it.
  Seconds(3.1f);
  EXPECT_LT(BearPos().y, y0 + 0.5f) << "still on the pad before 3.2 s";
  Seconds(0.4f);
  EXPECT_GT(BearPos().y, y0 + 5) << "launched straight up";
  Seconds(0.85f);  // 4.35 s
  EXPECT_EQ(scene().name(), "hub");
  EXPECT_FALSE(SceneManager::HasPendingLoad());
  Seconds(0.25f);  // 4.6 s
  // Either state will do, because the load may still be waiting or may already have been carried
  // out when the steps end.
  EXPECT_TRUE(SceneManager::HasPendingLoad() || scene().name() == "level_1") << "the level loads at 4.5 s";
}

TEST_F(Hub, WithTenBearsFreeTheThirdPadIsOpenAndFliesTheBearIntoTheDesert) {
  SaveGame& g = Played();
  for (int i = 0; i < 10; ++i) g.savedBears[i] = true;
  LoadHub();
  EXPECT_EQ(Find("Desert Barrier"), nullptr) << "its dome is gone at 10";
  auto* pad = Find("Launch Pads/Pad 3")->GetComponent<LaunchPlateform>();
  HubManager::lastPlatform = pad;
  hub->InitLevelUI(3);
  hub->StartLevel();
  // Steps one frame at a time and stops at the new scene, so the bear is looked at soon after it
  // arrives. The limit of 360 steps, 6 s, leaves room beyond the 4.5 s delay and keeps a failed
  // load from looping forever.
  for (int i = 0; i < 60 * 6 && scene().name() != "level_3"; ++i) Step(1);
  ASSERT_EQ(scene().name(), "level_3");
  Step(2);
  GameObject* start = scene().Find("Speedrun Start");
  ASSERT_NE(start, nullptr);
  EXPECT_LT((BearPos() - start->transform()->position()).magnitude(), 1.0f) << "at the oasis";
}

TEST_F(Hub, ALaunchToALevelNotBuiltYetLandsTheBearBackOnThePad) {
  Played();
  LoadHub();
  auto* pad = Find("Launch Pads/Pad 1")->GetComponent<LaunchPlateform>();
  // Can be changed after the scene has loaded, because the pad works out its scene name from
  // levelID when asked.
  pad->levelID = 9;  // no such level
  HubManager::lastPlatform = pad;
  hub->StartLevel();
  Log::StartCapture();
  // Ends just after the load is tried at 4.5 s. By then the failure must have been logged and the
  // cinematic ended, while the bear is given another 4 s to come down.
  Seconds(4.6f);
  auto lines = Log::StopCapture();
  bool named = false;
  for (auto& l : lines) named |= l.find("'level_9'") != std::string::npos;
  EXPECT_TRUE(named) << "the missing scene is named";
  EXPECT_FALSE(SceneManager::HasPendingLoad());
  EXPECT_FALSE(CinematicManager::Running());
  Seconds(4);
  EXPECT_EQ(scene().name(), "hub");
  EXPECT_LT((BearPos() - (pad->transform()->position() + Vector3(0, kStand, 0))).magnitude(), 1.5f) << "back on the pad";
  // Touching the pad normally opens its dialog, so a landing after a failed launch has to be told
  // apart from the bear stepping on it.
  EXPECT_FALSE(Find("Hub UI/Start Level")->activeSelf()) << "landing back does not open the dialog again";
}

TEST_F(Hub, APadNamesItsLevelsScene) {
  struct Case {
    int level;
    const char* scene;
  } cases[] = {{1, "level_1"}, {3, "level_3"}, {200, "hive"}};
  Played();
  LoadHub();
  auto* pad = Find("Launch Pads/Pad 1")->GetComponent<LaunchPlateform>();
  for (const Case& c : cases) {
    // One pad serves for all cases. Levels 1 and 3 give their number behind level_, while 200
    // gives a name of its own.
    pad->levelID = c.level;
    EXPECT_EQ(pad->SceneName(), c.scene);
  }
}

// ---- barriers ----

TEST_F(Hub, ABarrierCountsTheFreedBearsAndOpensAtItsAmount) {
  // The amounts are 3, 10 and 20. The cases 2 and 3, and 9 and 10, lie on both sides of the first
  // two, and 20 shows that the exact amount opens the last.
  struct Case {
    int freed;
    bool snowBarrier, desertBarrier, hiveBarrier;
  } cases[] = {{0, true, true, true}, {2, true, true, true}, {3, false, true, true}, {9, false, true, true},
               {10, false, false, true}, {20, false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Cat(c.freed, " freed"));
    SaveGame& g = Played();
    for (int i = 0; i < c.freed; ++i) g.savedBears[i] = true;
    LoadHub();
    GameObject* snow = Find("Snow Barrier");
    // Find() also returns inactive objects, as the checks on activeSelf() elsewhere rely on, so
    // null here means the opened barrier is gone from the scene and not just hidden.
    EXPECT_EQ(snow != nullptr, c.snowBarrier);
    EXPECT_EQ(Find("Desert Barrier") != nullptr, c.desertBarrier);
    EXPECT_EQ(Find("Hive Barrier") != nullptr, c.hiveBarrier);
    if (snow) {
      EXPECT_EQ(snow->transform()->GetChild(0)->gameObject()->GetComponent<TextMesh>()->text, Cat(c.freed));
      EXPECT_EQ(snow->transform()->GetChild(1)->gameObject()->GetComponent<TextMesh>()->text, "/3");
    }
    SceneManager::UnloadAll();
    SaveManager::ResetStatics();
  }
}

// ---- the tutorial's end ----

TEST_F(Hub, TheTutorialsEndFliesTheCameraAndClearsTheFlag) {
  SaveGame& g = SaveManager::GetCurrentSave();
  g.emptySave = false;
  LoadHub();
  // Called directly, without playing the tutorial. The flag, both companions and the place of the
  // bear are checked before any step, so all of that must be done inside the call.
  hub->HubIntroCinematic();
  EXPECT_FALSE(g.tutorial);
  EXPECT_TRUE(Find("Player/bear/body/vorire")->activeSelf());
  EXPECT_FALSE(Find("tutorial_vorire")->activeSelf());
  EXPECT_LT((BearPos() - Vector3(30, 15 + kStand, -14.5f)).magnitude(), 0.05f);
  Transform* flight = Find("Intro Camera Travelling")->transform();
  Seconds(4);
  EXPECT_LT((Camera::main()->transform()->position() - flight->position()).magnitude(), 0.01f) << "the camera rides the flight";
  // Makes 8.2 s in all, by which time the flight must be over and the camera back near the bear.
  Seconds(4.2f);
  EXPECT_FALSE(CinematicManager::Running());
  EXPECT_LT((Camera::main()->transform()->position() - BearPos()).magnitude(), 9.0f) << "the flight ends by the bear";
}

TEST_F(Hub, ThePortalAsksToReplayTheIntroAndCancelCloses) {
  Played();
  LoadHub();
  Find("Intro Portal/Teleport")->GetComponent<Teleport>()->TeleportPlayer();
  // The dialog comes at the end of the wipe and not with the call, so the whole transition is
  // waited out.
  Seconds(1);
  EXPECT_TRUE(Find("Hub UI/Replay Dialog")->activeSelf());
  EXPECT_FALSE(Find("GameManager/Canvas/Player UI")->activeSelf());
  hub->CancelReplayIntro();
  EXPECT_FALSE(Find("Hub UI/Replay Dialog")->activeSelf());
  EXPECT_TRUE(Find("GameManager/Canvas/Player UI")->activeSelf());
}

// ---- teleports, in a small fixture ----

const char* kTeleportScene = R"({"name": "tele", "objects": [
  {"name": "Floor", "static": true, "position": [0, -0.5, 0], "scale": [80, 1, 80], "components": [{"type": "BoxCollider"}]},
  {"name": "Main Camera", "tag": "MainCamera", "position": [0, 3, -8],
   "components": [{"type": "Camera"}, {"type": "CameraController", "player": "Bear"}]},
  {"prefab": "game_manager", "name": "GameManager"},
  {"prefab": "bear", "name": "Bear", "position": [0, 0.93, 0]},
  {"name": "Gate", "position": [10, 0, 10], "rotation": [0, 90, 0], "components": [
    {"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]},
    {"type": "Teleport", "absolute": false, "playerPos": [0, 1, 5], "cameraPos": [0, 3, 0], "newCameraMode": 1,
     "invoke": "SpawnTutorialHelp"}]},
  {"name": "Tutorial Helper", "position": [0, -20, 0]},
  {"name": "Beetle", "tag": "Enemy", "position": [5, 0.5, 0], "components": [{"type": "Enemy"}]}
]})";

TEST_F(Hub, ATeleportMovesBearAndCameraSwitchesTheModeResetsEnemiesAndRunsItsActionOnce) {
  LoadJson(kTeleportScene, "tele");
  Step(2);
  auto* gate = Find("Gate")->GetComponent<Teleport>();
  // Relative destinations were turned into world places at start: 5 ahead along the gate's +x facing.
  EXPECT_LT((gate->playerPos - Vector3(15, 1, 10)).magnitude(), 1e-3f);
  // The gate stands at (10, 0, 10), and its quarter turn about the vertical leaves (0, 3, 0) as it
  // is, so the camera's place is a plain sum. The player's (0, 1, 5) does turn, to (5, 1, 0),
  // which gives (15, 1, 10).
  EXPECT_LT((gate->cameraPos - Vector3(10, 3, 10)).magnitude(), 1e-3f);
  auto* enemy = Find("Beetle")->GetComponent<Enemy>();
  // Moved well away from its start at (5, 0.5, 0), otherwise the check that the teleport sends
  // enemies back would pass without any reset.
  Find("Beetle")->transform()->SetPosition(Vector3(20, 0.5f, 20));

  gate->TeleportPlayer();
  // The teleport is spread over time. The wipe is up after 5 steps, the jump has been made by
  // about 0.48 s, and the wipe is gone by about 0.98 s, so the checks between the waits follow
  // that order.
  Step(5);
  EXPECT_FALSE(Find("GameManager/Canvas/Player UI")->activeSelf()) << "the wipe hides the player UI";
  EXPECT_TRUE(Teleport::transitionUI->activeSelf());
  Seconds(0.4f);
  EXPECT_EQ(gate->jumps(), 1);
  EXPECT_LT((BearPos() - Vector3(15, 1, 10)).magnitude(), 0.5f);
  auto* controller = Camera::main()->GetComponent<CameraController>();
  EXPECT_EQ(controller->mode, CameraController::CameraMode::Fixed);
  EXPECT_LT((Find("Beetle")->transform()->position() - enemy->startPos()).magnitude(), 0.1f);
  // The helper waits below the floor at y -20 in the fixture. Its new place shows that the action
  // named in the gate's invoke field was run.
  EXPECT_EQ(Find("Tutorial Helper")->transform()->localPosition(), Vector3(0, 3, 42));
  Seconds(0.5f);
  EXPECT_FALSE(Teleport::transitionUI->activeSelf());
  EXPECT_TRUE(Find("GameManager/Canvas/Player UI")->activeSelf());
  EXPECT_EQ(gate->jumps(), 1) << "one trigger, one jump";
}

TEST_F(Hub, TheWipeKeepsThePlayerUIHiddenWhileACinematicRuns) {
  LoadJson(kTeleportScene, "tele");
  Step(2);
  auto* gate = Find("Gate")->GetComponent<Teleport>();
  gate->TeleportPlayer();
  Step(2);
  // Begins while the wipe is still up, so the wipe ends during the cinematic. It must then leave
  // out its usual last step of showing the player UI again.
  CinematicManager::instance->StartCinematic(
      Cinematic("", Vector3(0, 3, -8), Vector3::zero(), CameraController::CameraMode::Wait, 5, ""));
  Seconds(1);
  EXPECT_FALSE(Teleport::transitionUI->activeSelf());
  EXPECT_FALSE(Find("GameManager/Canvas/Player UI")->activeSelf());
}

TEST_F(Hub, OnlyTheBearOrItsVehicleTakesATeleport) {
  LoadJson(kTeleportScene, "tele");
  Step(2);
  auto* gate = Find("Gate")->GetComponent<Teleport>();
  // An enemy walking through does nothing.
  gate->OnTriggerEnter(Find("Beetle")->GetComponent<Collider>());
  // A full second outlasts the transition, so a count of 0 means the beetle was refused and not
  // that its jump is still to come.
  Seconds(1);
  EXPECT_EQ(gate->jumps(), 0);
  gate->OnTriggerEnter(Find("Bear")->GetComponent<Collider>());
  Seconds(1);
  EXPECT_EQ(gate->jumps(), 1);
}

}  // namespace
}  // namespace bt

namespace bt {
namespace {

// A bear's row in the level dialog opens its board: every slot's best time
// for that bear, fastest first, the slot being played marked.
TEST_F(Hub, ABearsRowOpensItsBoardWithEverySlotsBestTime) {
  Played().bestTimes[3] = 7250;
  SaveManager::save->Slot(1).emptySave = false;
  SaveManager::save->Slot(1).bestTimes[3] = 6100;
  SaveManager::save->Slot(2).bestTimes[3] = 5000;  // an empty slot's leftovers do not count
  LoadHub();
  hub->ShowBearLeaderboard(3);
  Step(2);
  const std::string rows = "Hub UI/Leaderboard/Window/Box/Rows/";
  ASSERT_TRUE(Find("Hub UI/Leaderboard/Window")->activeSelf());
  // Save B comes first with 61.00 s against 72.50 s. If the empty slot counted, its 50.00 s would
  // stand in this row and there would be a Row 3.
  EXPECT_EQ(TextAt(rows + "Row 1/Name"), "Save B");
  EXPECT_EQ(TextAt(rows + "Row 1/Time"), GameManager::HundredthsToTime(6100, true));
  EXPECT_EQ(TextAt(rows + "Row 2/Name"), "Save A (you)");
  EXPECT_EQ(Find(rows + "Row 3"), nullptr);
  EXPECT_NE(TextAt("Hub UI/Leaderboard/Window/Box/Title").find(HubManager::BearName(3)), std::string::npos);

  // The board is still open from the first bear, so its old rows must make way for the single None
  // row.
  hub->ShowBearLeaderboard(20);  // nobody has freed it
  Step(1);
  EXPECT_EQ(TextAt(rows + "None/Name"), "No time yet: free this bear first.");
  Find("Hub UI/Leaderboard")->GetComponent<LeaderboardPanel>()->Close();
  EXPECT_FALSE(Find("Hub UI/Leaderboard/Window")->activeSelf());
}

TEST_F(Hub, LeaderboardIdsNameTheirBear) {
  struct Case {
    const char* id;
    int bear;
  } cases[] = {{"leaderboard_level_1__bear_1", 0}, {"leaderboard_level_2__bear_3", 10},
               {"leaderboard_level_3__bear_8", 23}, {"leaderboard_level_4__bear_1", -1},
               {"leaderboard_level_1__bear_9", -1}, {"leaderboard_level_1__bear_1x", -1}, {"", -1}};
  // The index is (level - 1) * 8 + (bear - 1), so level 2 bear 3 gives 8 + 2 = 10. A level or bear
  // out of range, text behind the number and an empty id each give -1.
  for (const Case& c : cases) EXPECT_EQ(LeaderboardPanel::BearOf(c.id), c.bear) << c.id;
  // The ids made for the 24 bears must lead back to the same bear, so the two functions have to be
  // changed together.
  for (int bear = 0; bear < 24; ++bear) EXPECT_EQ(LeaderboardPanel::BearOf(HubManager::LeaderboardId(bear)), bear);
}

}  // namespace
}  // namespace bt

#include <httplib.h>

#include <mutex>
#include <thread>

#include "engine/io/Settings.h"
#include "engine/io/Web.h"

namespace bt {
namespace {

// The community leaderboard server: a freeing time goes to it only when the
// player set a server and a name, and the bear's board shows its top ten.
class HubOnline : public Hub {
 protected:
  void SetUp() override {
    Hub::SetUp();
    // The handler runs on the server's thread, hence the lock around posted. The tests look at the
    // list after Settle(), and each entry is the board id, a space and the request body.
    server.Post(R"(/v1/boards/([a-z0-9_]+)/scores)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      posted.push_back(req.matches[1].str() + " " + req.body);
      res.status = 201;
    });
    server.Get(R"(/v1/boards/([a-z0-9_]+)/top)", [](const httplib::Request&, httplib::Response& res) {
      // The second name carries an escape character and the third entry has a number for a name,
      // to see how the board treats such answers. Times are in milliseconds here, while the saves
      // keep hundredths.
      res.set_content(R"({"scores": [{"rank": 1, "player": "Ana", "time_ms": 40000},
                                      {"rank": 2, "player": "Bo\u001b[2J", "time_ms": 52340},
                                      {"rank": 3, "player": 7, "time_ms": 1}]})", "application/json");
    });
    // Binding comes before the thread starts, so the port is known, and the system picks a free
    // one. The wait below keeps a test from sending before the server listens.
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  void TearDown() override {
    // The web client is shut down first, while the server still exists. Stopping the server then
    // lets listen_after_bind() return, without which join() would wait forever, and a std::thread
    // destroyed unjoined ends the program.
    Web::Shutdown();
    server.stop();
    thread.join();
    Hub::TearDown();
  }
  void Settle() {
    // Requests take real time while the game advances only by steps, so each round does both. The
    // limit of 2000 rounds, at least 4 s of sleeping, lets a lost answer fail the checks instead
    // of hanging the run.
    for (int i = 0; i < 2000 && Web::Pending() > 0; ++i) {
      Step(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Gives the game two more frames to put the finished answers on screen.
    Step(2);
  }
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::mutex mutex;
  std::vector<std::string> posted;
};

TEST_F(HubOnline, ATimeIsPostedOnlyWithAServerAndANameAndTheBoardShowsTheTopTen) {
  Played();
  LoadHub();
  // The first of three calls with the same time: with no server set, with a server but no name,
  // and with both. Only the last may reach the server, so the list must hold exactly one entry.
  HubManager::SetBearLeaderboard(3, 61230);
  Settings::SetString("servicesHost", "127.0.0.1:" + std::to_string(port));
  HubManager::SetBearLeaderboard(3, 61230);  // a server but no name
  Settle();
  EXPECT_TRUE(posted.empty()) << "nothing is sent without both";
  Settings::SetString("playerName", "Bo");
  HubManager::SetBearLeaderboard(3, 61230);
  Settle();
  ASSERT_EQ(posted.size(), 1u);
  // Bear 3 counts from 0 and is bear 4 of level 1 in the board id. The time passes through
  // unchanged, 61230 ms.
  EXPECT_EQ(posted[0], R"(leaderboard_level_1__bear_4 {"player":"Bo","time_ms":61230})");

  // Now equals the first name in the server's answer, so that row counts as the player's own.
  Settings::SetString("playerName", "Ana");
  hub->ShowBearLeaderboard(3);
  Settle();
  const std::string rows = "Hub UI/Leaderboard/Window/Box/Online/";
  EXPECT_TRUE(Find("Hub UI/Leaderboard/Window/Box/Online Title")->activeSelf());
  EXPECT_EQ(TextAt(rows + "Online 1/Name"), "Ana");
  EXPECT_EQ(Find(rows + "Online 1")->GetComponent<Image>()->borderWidth, 4) << "the player's own row is marked";
  EXPECT_EQ(TextAt(rows + "Online 2/Name"), "Bo[2J") << "shown as text, escapes dropped";
  // 52340 ms are 5234 hundredths, the unit the formatter takes.
  EXPECT_EQ(TextAt(rows + "Online 2/Time"), GameManager::HundredthsToTime(5234, true));
  EXPECT_EQ(Find(rows + "Online 3"), nullptr) << "a malformed entry is skipped";
}

}  // namespace
}  // namespace bt
