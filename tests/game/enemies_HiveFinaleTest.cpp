// The hive finale in its own scene, headless: the areas (one up at a time),
// the checkpoints a restart goes back to, the checkpoint forgotten on the way
// to the hub, the beaten game reaching the disk before the set piece, and the
// credits with the bear falling in its loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/io/Record.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/io/Settings.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "game/camera/CameraController.h"
#include "game/core/GameManager.h"
#include "game/enemies/HiveBossCinematic.h"
#include "game/level/Teleport.h"
#include "game/player/PlayerController.h"
#include "game/save/SaveManager.h"
#include "game/save/SaveService.h"
#include "game/text/LanguageManager.h"
#include "game/text/TranslateUI.h"
#include "tests/support/EngineFixture.h"

namespace bt {
namespace {

// Most tests go in through Enter, which picks a checkpoint, loads the hive and fills the three
// pointers below. The checkpoint is static on HiveBossCinematic, so it outlives both a scene load
// and a test, and each test therefore sets it before loading.
class HiveFinaleTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    testing::CreateHeadlessSystems();
  }
  // Loads the hive as a restart or an arrival would, with `checkpoint` kept from before.
  void Enter(uint8_t checkpoint) {
    // Set before the load, because the finale picks its opening area from this value during its
    // first frames; set after the steps below, it would come too late.
    HiveBossCinematic::respawnPoint = checkpoint;
    std::string err;
    ASSERT_TRUE(SceneManager::LoadSceneNow("hive", &err)) << err;
    // The load alone does not carry out the checkpoint's set-up: these frames let the scene start,
    // so that the area, the bear's place and the music are settled before a test looks.
    Step(3);
    finale = HiveBossCinematic::In(&scene());
    bear = PlayerController::instance;
    gm = GameManager::In(&scene());
    ASSERT_NE(finale, nullptr);
    ASSERT_NE(bear, nullptr);
    ASSERT_NE(gm, nullptr);
  }
  // The names of the areas that are up.
  std::string ActiveAreas() {
    std::string up;
    // Looks only at the direct children of Level and joins the names of the active ones with
    // commas, so a test that expects "Boss 1" also proves the other areas are down; two left up
    // would read like "Path,Boss 1".
    for (Transform* a : scene().Find("Level")->transform()->children())
      if (a->gameObject()->activeSelf()) up += (up.empty() ? "" : ",") + a->gameObject()->name();
    return up;
  }
  // Adding a half before the cast rounds to the nearest frame at 60 a second, so 0.6 s is 36
  // frames even if the product falls a hair short.
  void Seconds(float s) { Step((int)(s * 60 + 0.5f)); }
  // The title is on its way or already up.
  bool OffToTheTitle() { return SceneManager::HasPendingLoad() || scene().name() == "save_select"; }
  // These point into the scene that Enter loaded and do not own what they point at, so another
  // load means fetching them again.
  HiveBossCinematic* finale = nullptr;
  PlayerController* bear = nullptr;
  GameManager* gm = nullptr;
};

TEST_F(HiveFinaleTest, ANewVisitStartsOnThePathWithOnlyThatAreaUpAndNoCoinCounter) {
  Enter(0);
  EXPECT_EQ(ActiveAreas(), "Path");
  EXPECT_EQ(finale->currentArea, "Path");
  EXPECT_FALSE(scene().Find("GameManager/Canvas/Player UI/Coins UI")->activeSelf());
  finale->LoadArea("Boss 1");
  EXPECT_EQ(ActiveAreas(), "Boss 1");
  finale->LoadArea("No Such Area");
  EXPECT_EQ(ActiveAreas(), "Boss 1") << "an unknown name leaves the level where it was";
  EXPECT_EQ(finale->currentArea, "Boss 1");
}

TEST_F(HiveFinaleTest, ARestartAfterDyingInTheQueensRoomPutsTheBearAtItsDoorWithTheMusicOff) {
  Enter(1);
  EXPECT_EQ(ActiveAreas(), "Boss 1");
  EXPECT_NEAR((bear->Position() - HiveBossCinematic::kQueenRoomBear).magnitude(), 0, 0.3f);
  EXPECT_EQ(gm->targetMusic(), "");
  EXPECT_EQ(HiveBossCinematic::respawnPoint, 1);
}

TEST_F(HiveFinaleTest, ARestartAfterDyingInPhaseTwoGoesStraightToTheCompanionFight) {
  int activations = 0;
  HiveBossCinematic::respawnPoint = 2;
  std::string err;
  // Loads by hand instead of through Enter: the listener has to be added after the scene exists
  // but before its first frame, or the single activation would pass uncounted.
  ASSERT_TRUE(SceneManager::LoadSceneNow("hive", &err)) << err;
  HiveBossCinematic::In(&scene())->activateCompanion.AddListener([&] { ++activations; });
  Step(3);
  gm = GameManager::In(&scene());
  EXPECT_EQ(ActiveAreas(), "Boss 2");
  EXPECT_EQ(activations, 1);
  EXPECT_EQ(gm->targetMusic(), "boss");
  EXPECT_EQ(CameraController::main()->mode, CameraController::CameraMode::Fixed);
  EXPECT_FALSE(CinematicManager::Running()) << "no set piece on the way";
}

TEST_F(HiveFinaleTest, TheTeleportsOpenTheRoomsAndSetTheCheckpoint) {
  Enter(0);
  // A bare Teleport with nothing linked to it, its methods called directly, so the test needs
  // neither a trigger nor the bear's touch.
  auto* door = scene().CreateGameObject("Door")->AddComponent<Teleport>();
  door->LoadQueenRoom();
  EXPECT_EQ(ActiveAreas(), "Boss 1");
  EXPECT_EQ(HiveBossCinematic::respawnPoint, 1);
  EXPECT_EQ(gm->targetMusic(), "");
  int activations = 0;
  finale->activateCompanion.AddListener([&] { ++activations; });
  door->StartVorire();
  EXPECT_EQ(ActiveAreas(), "Boss 2");
  EXPECT_EQ(HiveBossCinematic::respawnPoint, 2);
  EXPECT_EQ(activations, 1);
}

TEST_F(HiveFinaleTest, LeavingForTheHubForgetsTheCheckpoint) {
  // Starts from 2 so that the 0 expected below can only come from GoToHub. No frame is stepped
  // after the call, so the checkpoint must be cleared at once, while the load is still pending.
  Enter(2);
  gm->GoToHub();
  EXPECT_EQ(HiveBossCinematic::respawnPoint, 0);
  EXPECT_TRUE(SceneManager::HasPendingLoad());
}

TEST_F(HiveFinaleTest, TheBeatenGameIsOnDiskTheMomentPhaseTwoEnds) {
  Enter(2);
  SaveService& save = Engine::Get<SaveService>();
  save.Current().emptySave = false;
  ASSERT_FALSE(save.Current().finalBoss);
  finale->Phase2End();
  // Nothing of the set piece has run yet: what a killed process leaves behind.
  SaveFile stored;
  // Reads back the stored text instead of asking the service for its current save, which could
  // show the flag without it ever having been written.
  ASSERT_TRUE(FromJson(Settings::GetString("data.json"), stored));
  // Slot 0 is saveA, 1 is saveB, and any other number falls to saveC.
  const SaveGame& slot = SaveManager::currentGame == 0 ? stored.saveA : SaveManager::currentGame == 1 ? stored.saveB : stored.saveC;
  EXPECT_TRUE(slot.finalBoss);
  EXPECT_EQ(HiveBossCinematic::respawnPoint, 2) << "kept after the win";
}

TEST_F(HiveFinaleTest, DuringTheCreditsTheBearFallsInItsLoopOnThePlaneZZero) {
  Enter(0);
  // Three units off the plane on purpose: the check on z in the loop holds from the first frame,
  // so the credits must bring the bear onto the plane straight away.
  bear->transform()->SetPosition(Vector3(-250, 5, 3));
  finale->StartCredits();
  EXPECT_EQ(ActiveAreas(), "Credits");
  EXPECT_FALSE(GameManager::canPause);
  EXPECT_EQ(CameraController::main()->mode, CameraController::CameraMode::Wait);
  EXPECT_EQ(Camera::main()->clearFlags, Camera::ClearFlags::SolidColor);
  // Both start outside the loop's range, so the first frame replaces them.
  float lowest = 100, highest = -100;
  int wraps = 0;
  float last = bear->Position().y;
  for (int i = 0; i < 60 * 12; ++i) {
    Step(1);
    const Vector3 p = bear->Position();
    ASSERT_LE(std::abs(p.z), 0.1f) << "frame " << i;
    lowest = std::min(lowest, p.y);
    highest = std::max(highest, p.y);
    // A falling bear only loses height, so a gain of more than 5 in one frame must be the jump
    // back to the top, roughly from -2 to 12.
    if (p.y > last + 5) ++wraps;
    last = p.y;
  }
  EXPECT_GE(wraps, 1) << "it went round the loop";
  // The bear is caught only after it has passed -2, so the bound leaves two units for the last
  // frames of the fall.
  EXPECT_GT(lowest, -2 - 2.0f) << "caught just below -2";
  EXPECT_LT(highest, 12 + 0.5f);
}

// The roll ends when its last line is in the middle of the view, which holds
// only for a block of the English roll's height: every language shows its
// own roll, line for line as long.
TEST_F(HiveFinaleTest, TheCreditsRollInThePlayersLanguageWithTheEnglishNumberOfLines) {
  Enter(0);
  finale->StartCredits();
  Step(2);
  TextMesh* roll = scene().Find("Level/Credits/Text")->GetComponent<TextMesh>();
  ASSERT_NE(roll, nullptr);
  // Counts line breaks plus one: "a\nb" gives 2, and an empty text still gives 1.
  const auto lines = [](const std::string& s) { return std::count(s.begin(), s.end(), '\n') + 1; };
  ASSERT_NE(roll->GetComponent<TranslateUI>(), nullptr);
  // A copy, since UpdateText replaces the roll's text in the loop below.
  const std::string english = roll->text;
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // starts-with test.
  EXPECT_EQ(english.rfind("BRAMBLETON", 0), 0u);
  for (const std::string& language : LanguageManager::Available()) {
    ASSERT_TRUE(LanguageManager::SetLanguage(language));
    roll->GetComponent<TranslateUI>()->UpdateText();
    EXPECT_EQ(lines(roll->text), lines(english)) << language;
    if (language != LanguageManager::kDefault) EXPECT_NE(roll->text, english) << language << " shows the English roll";
  }
  LanguageManager::SetLanguage(LanguageManager::kDefault);
}

TEST_F(HiveFinaleTest, TheCreditsEndOnTheTitleFourSecondsAfterTheTextHasRisen) {
  Enter(0);
  finale->StartCredits();
  bear = PlayerController::instance;
  Transform* text = scene().Find("Level/Credits/Text")->transform();
  const float start = text->localPosition().y;
  // Distance over speed gives the seconds of the climb: 20 units at 2 a second would take 10.
  const float rise = (HiveBossCinematic::kCreditsTop - start) / HiveBossCinematic::kCreditsSpeed;
  Seconds(rise - 0.5f);
  EXPECT_FALSE(OffToTheTitle());
  // The last line holds for four seconds, the bear still falling round its loop.
  for (int i = 0; i < (int)((0.5f + HiveBossCinematic::kCreditsHold - 0.3f) * 60); ++i) {
    Step(1);
    ASSERT_GT(bear->Position().y, -4.0f) << "frame " << i << " of the hold";
    ASSERT_LT(bear->Position().y, 12.5f);
  }
  EXPECT_FALSE(OffToTheTitle());
  // The loop above stopped 0.3 s before the hold runs out, so 0.6 s more ends 0.3 s past it; the
  // change is pinned to that window.
  Seconds(0.6f);
  EXPECT_TRUE(OffToTheTitle());
}

TEST_F(HiveFinaleTest, TheQueensDoorAtTheEndOfThePathLeadsIntoHerRoom) {
  Enter(0);
  Transform* door = scene().Find("Level/Path/Queen Door/Way In")->transform();
  bear->PutAt(door->position());
  Seconds(1.2f);  // the wipe in and out
  EXPECT_EQ(ActiveAreas(), "Boss 1");
  EXPECT_EQ(HiveBossCinematic::respawnPoint, 1);
  EXPECT_NEAR((bear->Position() - HiveBossCinematic::kQueenRoomBear).magnitude(), 0, 0.5f);
}

TEST_F(HiveFinaleTest, AfterTheWinTheCompanionLeavesInTheDarkAndTheVillageShotEndsInTheCredits) {
  Enter(2);
  int left = 0;
  finale->destroyCompanion.AddListener([&] { ++left; });
  finale->Phase2End();
  Renderer* sheet = nullptr;
  // The dark sheet is the first child of the cinematic's first child. Each count is checked before
  // GetChild, so a changed hierarchy leaves the pointer null for the assertion below to report.
  if (Transform* t = scene().Find("Level/Boss 2/Phase 2 End Cinematic")->transform(); t->childCount() > 0)
    if (Transform* target = t->GetChild(0); target->childCount() > 0) sheet = target->GetChild(0)->gameObject()->GetComponent<Renderer>();
  ASSERT_NE(sheet, nullptr);
  float darkest = 0;
  for (int i = 0; i < 60 * 60 && finale->currentArea != "Hub"; ++i) {
    Step(1);
    // Sampled only while the companion's room is still the current area, so darkness that came
    // after the move to the village would not count.
    if (sheet && finale->currentArea == "Boss 2") darkest = std::max(darkest, sheet->material()->color().a);
  }
  // The loop also gives up after 60 seconds, and this tells an arrival from a timeout.
  ASSERT_EQ(finale->currentArea, "Hub");
  EXPECT_GE(darkest, 0.99f) << "faded to black first";
  EXPECT_EQ(left, 1);
  EXPECT_EQ(gm->targetMusic(), "ending");
  EXPECT_NEAR((bear->Position() - HiveBossCinematic::kVillageBear).magnitude(), 0, 1.5f);
  // The village shot's last moment starts the credits instead of the title.
  for (int i = 0; i < 60 * 30 && !finale->creditsRunning(); ++i) Step(1);
  EXPECT_TRUE(finale->creditsRunning());
  EXPECT_EQ(ActiveAreas(), "Credits");
  EXPECT_FALSE(OffToTheTitle());
  // A second of frames gives a shot that still held the camera time to pull it away from the
  // credits position.
  Seconds(1);
  EXPECT_NEAR((Camera::main()->transform()->position() - HiveBossCinematic::kCreditsCamera).magnitude(), 0, 0.01f)
      << "the village shot lets go of the camera";
}

}  // namespace
}  // namespace bt
