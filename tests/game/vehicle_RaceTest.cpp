// Lap races: the payout table, and a small course in a headless scene whose
// checkpoints the quad bike passes.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/physics/Physics.h"
#include "engine/render/ParticleSystem.h"
#include "game/controls/TouchButton.h"
#include "game/level/RaceAutopilot.h"
#include "game/level/RaceController.h"
#include "game/level/VehicleController.h"
#include "game/player/PlayerController.h"
#include "game/text/LanguageManager.h"
#include "tests/game/PlayerFixture.h"

namespace bt {
namespace {

TEST(RaceRules, LapPayoutFollowsTheLapTime) {
  const struct {
    float seconds;
    int coins;
  } cases[] = {{27, 25}, {20, 30}, {5, 30}, {30, 19}, {46, 4}, {90, 4}, {0, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(RaceController::LapCoins(c.seconds), c.coins);
  }
}

TEST(RaceRules, BestTimeOfZeroReadsAsZero) {
  const std::string text = RaceController::LapText(3.25f, 0);
  EXPECT_NE(text.find("00:03.25"), std::string::npos) << text;
  EXPECT_NE(text.find("\n"), std::string::npos);
  EXPECT_NE(text.find("00:00.00"), std::string::npos) << text;
}

// Three checkpoints in a row along +z (the start line first), a coin holder
// with its template, the bike before the start line and the bear beside it.
std::string RaceScene(const std::string& waypoints = R"(
      {"name": "Start", "tag": "Waypoint", "position": [0, 1, 8], "components": [{"type": "BoxCollider", "isTrigger": true, "size": [8, 3, 1]}]},
      {"name": "Gate 1", "tag": "Waypoint", "position": [0, 1, 30], "components": [{"type": "BoxCollider", "isTrigger": true, "size": [8, 3, 1]}]},
      {"name": "Gate 2", "tag": "Waypoint", "position": [0, 1, 50], "components": [{"type": "BoxCollider", "isTrigger": true, "size": [8, 3, 1]}]})") {
  return std::string(R"({"name": "t", "objects": [
    {"name": "Floor", "static": true, "position": [0, -0.5, 0], "scale": [600, 1, 600], "components": [{"type": "BoxCollider"}]},
    {"name": "Controls", "components": [{"type": "Joystick"}, {"type": "TouchButton", "buttonType": 0},
                                         {"type": "TouchButton", "buttonType": 1}]},
    {"prefab": "bear", "name": "Bear", "position": [-3, 0.93, 0]},
    {"prefab": "quad_bike", "name": "Quad Bike", "position": [0, 0.15, 2]},
    {"name": "Coins", "children": [{"prefab": "coin", "name": "Coin", "position": [0, -50, 0], "active": false}]},
    {"name": "Race", "position": [20, 0, 0], "components": [
      {"type": "RaceController", "waypoints": "Race/Checkpoints", "txt": "Quad Bike/Lap Text"}],
     "children": [{"name": "Checkpoints", "children": [)") +
         waypoints + "]}]}]}";
}

class Race : public testing::PlayerFixture {
 protected:
  void PlayRace(const std::string& scene = RaceScene()) {
    Play(scene, "");
    race = SceneManager::GetActiveScene()->Find("Race")->GetComponent<RaceController>();
    coins = SceneManager::GetActiveScene()->Find("Coins")->transform();
    bike = SceneManager::GetActiveScene()->Find("Quad Bike")->GetComponent<VehicleController>();
    Run(0.2f);
  }
  bool Shown(int i) const { return race->waypoints->GetChild(i)->gameObject()->activeSelf(); }
  // Lap `seconds` long, counted by the race's own clock.
  void Lap(float seconds) {
    race->WaypointTriggered();
    race->WaypointTriggered();
    race->time = seconds;
    race->WaypointTriggered();
  }
  RaceController* race = nullptr;
  VehicleController* bike = nullptr;
  Transform* coins = nullptr;
};

TEST_F(Race, OnlyTheNextCheckpointIsShownAndTheFirstPassStartsTheClock) {
  PlayRace();
  EXPECT_EQ(race->nextWaypoint, 0);
  EXPECT_FALSE(race->raceStarted);
  EXPECT_TRUE(Shown(0));
  EXPECT_FALSE(Shown(1));
  EXPECT_FALSE(Shown(2));
  race->WaypointTriggered();  // the start line
  EXPECT_TRUE(race->raceStarted);
  EXPECT_EQ(race->nextWaypoint, 1);
  EXPECT_FALSE(Shown(0));
  EXPECT_TRUE(Shown(1));
  Run(1.0f);
  EXPECT_NEAR(race->time, 1.0f, 0.05f);
  EXPECT_EQ(coins->childCount(), 1);  // no lap yet
}

TEST_F(Race, ALapPaysARowOfCoinsAheadOfTheRaceAndKeepsTheBest) {
  PlayRace();
  race->WaypointTriggered();  // start the clock
  Lap(27);
  EXPECT_EQ(race->laps(), 1);
  EXPECT_FLOAT_EQ(race->bestTime, 27);
  EXPECT_FLOAT_EQ(race->time, 0);
  ASSERT_EQ(coins->childCount(), 1 + 25);
  // Pairs 2 apart sideways, rows 4 apart, starting 5 ahead and 2 up.
  EXPECT_EQ(coins->GetChild(1)->position(), Vector3(19, 2, 5));
  EXPECT_EQ(coins->GetChild(2)->position(), Vector3(21, 2, 5));
  EXPECT_EQ(coins->GetChild(3)->position(), Vector3(19, 2, 9));
  EXPECT_EQ(coins->GetChild(25)->position(), Vector3(19, 2, 53));
  EXPECT_TRUE(coins->GetChild(25)->gameObject()->activeInHierarchy());
  Lap(40);  // slower: the best stays
  EXPECT_FLOAT_EQ(race->bestTime, 27);
  EXPECT_EQ(coins->childCount(), 1 + 25 + RaceController::LapCoins(40));
  Lap(20);
  EXPECT_FLOAT_EQ(race->bestTime, 20);
}

TEST_F(Race, AFullHolderPaysNothingButTheTimeStillCounts) {
  PlayRace();
  const GameObject* tmpl = coins->GetChild(0)->gameObject();
  while (coins->childCount() < RaceController::kCoinCap) Instantiate(tmpl, coins);
  race->WaypointTriggered();
  Lap(25);
  EXPECT_EQ(coins->childCount(), RaceController::kCoinCap);
  EXPECT_FLOAT_EQ(race->bestTime, 25);
}

TEST_F(Race, AResetMidLapReturnsTheBikeShowsTheStartLineAndKeepsTheBest) {
  PlayRace();
  race->WaypointTriggered();
  Lap(30);
  race->WaypointTriggered();  // on to checkpoint 2
  Run(2.0f);
  bike->body->SetPosition(Vector3(40, 0.15f, 60));
  bike->body->SetRotation(Quaternion::Euler(0, 90, 0));
  race->Reset();
  EXPECT_FALSE(race->raceStarted);
  EXPECT_FLOAT_EQ(race->time, 0);
  EXPECT_EQ(race->nextWaypoint, 0);
  EXPECT_TRUE(Shown(0));
  EXPECT_FALSE(Shown(1));
  EXPECT_FALSE(Shown(2));
  EXPECT_FLOAT_EQ(race->bestTime, 30);
  EXPECT_LT((bike->transform()->position() - Vector3(0, 0.15f, 2)).magnitude(), 0.05f);
  EXPECT_GT(bike->transform()->forward().z, 0.999f);
  Run(1.0f);
  EXPECT_FLOAT_EQ(race->time, 0);  // the clock stands until the start line
}

TEST_F(Race, DrivingThroughTheCheckpointsCountsALapAndShowsTheTimes) {
  PlayRace();
  // The bear gets in, then the bike is carried through each gate in turn
  // and back to the start line.
  player->body->SetPosition(Vector3(0, 0.93f, 0.5f));
  player->transform()->SetPosition(Vector3(0, 0.93f, 0.5f));
  TouchButton::attack = true;
  Run(0.5f);
  ASSERT_TRUE(bike->playerInVehicle);
  auto drive = [&](float z) {
    bike->body->SetPosition(Vector3(20, 0.2f, z));  // the course lies under the race object
    bike->body->SetVelocity(Vector3(0, 0, 10));
    Run(0.1f);
  };
  drive(8);  // start line: the clock starts
  EXPECT_TRUE(race->raceStarted);
  TextMesh* txt = race->txt.get();
  ASSERT_NE(txt, nullptr);
  EXPECT_TRUE(txt->gameObject()->activeInHierarchy());
  EXPECT_NE(txt->text.find(LanguageManager::GetText("race_lap_time")), std::string::npos);
  drive(50);  // checkpoint 2 before 1 does nothing: it is not shown
  EXPECT_EQ(race->nextWaypoint, 1);
  drive(30);
  drive(50);
  drive(20);
  drive(8);
  EXPECT_EQ(race->laps(), 1);
  EXPECT_GT(race->bestTime, 0.3f);
  EXPECT_EQ(coins->childCount(), 1 + RaceController::LapCoins(race->bestTime));
}

TEST_F(Race, AFallInTheArcadeStartsItsRaceOverWithTheRun) {
  std::string err;
  ASSERT_TRUE(SceneManager::LoadSceneNow("arcade", &err)) << err;
  Run(0.2f);
  Scene* s = SceneManager::GetActiveScene();
  race = s->Find("Race")->GetComponent<RaceController>();
  ASSERT_TRUE(race->ready());
  race->WaypointTriggered();
  Run(1.0f);
  ASSERT_TRUE(race->raceStarted);
  // The bear falls off the world: the run, and the race with it, start over.
  PlayerController* bear = PlayerController::instance;
  bear->body->SetPosition(Vector3(0, -30, 0));
  bear->transform()->SetPosition(Vector3(0, -30, 0));
  Run(0.1f);
  EXPECT_FALSE(race->raceStarted);
  EXPECT_FLOAT_EQ(race->time, 0);
  EXPECT_EQ(race->nextWaypoint, 0);
}

TEST_F(Race, ThePlaygroundsCourseIsDrivenRoundByTheBuiltInDriver) {
  // The course as a player meets it: the driver walks from the playground's
  // start to the bike, gets in and drives along the track; every arch must
  // lie where the track passes, and each lap pays its row of coins.
  RaceAutopilot::forceOn = true;
  std::string err;
  ASSERT_TRUE(SceneManager::LoadSceneNow("playground", &err)) << err;
  Run(0.1f);
  Scene* s = SceneManager::GetActiveScene();
  race = s->Find("Race")->GetComponent<RaceController>();
  ASSERT_TRUE(race->ready());
  const int coinsBefore = race->coinsHolder->childCount();
  Run(60.0f);
  EXPECT_GE(race->laps(), 1);
  EXPECT_GT(race->bestTime, 15);
  EXPECT_LT(race->bestTime, 40);
  EXPECT_GT(race->coinsHolder->childCount(), coinsBefore);
}

TEST_F(Race, ARaceWithoutCheckpointsSaysSoAndNeverStarts) {
  Log::StartCapture();
  PlayRace(RaceScene(""));
  std::string log;
  for (const std::string& line : Log::StopCapture()) log += line + "\n";
  EXPECT_NE(log.find("Race: RaceController needs a waypoints holder"), std::string::npos) << log;
  race->WaypointTriggered();
  EXPECT_FALSE(race->raceStarted);
  Run(0.5f);
  EXPECT_FLOAT_EQ(race->time, 0);
}

}  // namespace
}  // namespace bt
