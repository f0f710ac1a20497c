/*
 * Times laps around a ring of checkpoints and pays coins for them. Start finds the scene's objects
 * and calls Reset, which puts the vehicle back and shows the start line; after that each
 * WaypointTriggered call moves the ring on by one, and Update runs the clock between calls. The
 * pair nextWaypoint and raceStarted tells a first pass of the start line from the end of a lap.
 */
#include "game/level/RaceController.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Report.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/render/ParticleSystem.h"
#include "game/core/GameManager.h"
#include "game/core/LevelObjects.h"
#include "game/level/Coins.h"
#include "game/core/SceneMode.h"
#include "game/player/BearView.h"
#include "game/text/LanguageManager.h"

namespace bt {

BT_REGISTER(RaceController, Behaviour) {
  t.Field("waypoints", &RaceController::waypoints);
  t.Field("txt", &RaceController::txt);
  t.Field("vehicleStart", &RaceController::vehicleStart);
  t.Field("nextWaypoint", &RaceController::nextWaypoint);
  t.Field("time", &RaceController::time);
  t.Field("bestTime", &RaceController::bestTime);
  t.Field("raceStarted", &RaceController::raceStarted);
  t.Field("coinsHolder", &RaceController::coinsHolder);
  t.Field("vehicle", &RaceController::vehicle);
  t.Action("Reset", &RaceController::Reset);
}

// Decays exponentially from 25 coins at 27 s: 37 s gives 9.2, rounded up to 10, and 20 s gives 51,
// cut to 30. The clamp comes before the cast because a very low time could exceed the range of
// int.
int RaceController::LapCoins(float seconds) {
  if (!std::isfinite(seconds)) return 4;
  const double n = std::ceil(std::exp(-0.1 * ((double)seconds - 27)) * 25);
  return (int)std::clamp(n, 4.0, 30.0);
}

std::string RaceController::LapText(float t, float best) {
  return LanguageManager::GetText("race_lap_time") + " : " + GameManager::SecondToTime(t, true) + "\n" +
         LanguageManager::GetText("race_best_time") + " : " + GameManager::SecondToTime(best, true);
}

void RaceController::Start() {
  Scene* s = gameObject()->scene();
  if (!coinsHolder)
    if (GameObject* c = FindLevelObject(s, "Coins")) coinsHolder = c->transform();
  if (!vehicle)
    if (GameObject* v = FindLevelObject(s, "Quad Bike")) vehicle = v->transform();
  // Taken from the vehicle's place in the scene, replacing whatever the field held.
  if (vehicle) vehicleStart = vehicle->position();
  // A new run (the arcade's, after a fall) starts the race over too.
  if (SceneMode* mode = SceneMode::Of(s)) mode->onRestart.AddListener(this, &RaceController::Reset);
  // A lap ends when the index comes round to 1, which a ring of one checkpoint could never reach.
  ready_ = waypoints && waypoints->childCount() >= 2;
  if (!ready_) {
    // Checkpoints are what a lap is made of: without them nothing starts.
    Log::Error(gameObject()->Path(), ": RaceController needs a waypoints holder with at least two checkpoints "
               "(the start line first); the race never starts");
    if (txt) txt->gameObject()->SetActive(false);
    return;
  }
  Reset();
}

// Restarts the race but keeps bestTime and the lap count.
void RaceController::Reset() {
  if (!ready_) return;
  if (vehicle) {
    // Stops the body as well as moving it, or the vehicle would carry its old speed into the new
    // race.
    if (auto* rb = vehicle->gameObject()->GetComponent<Rigidbody>()) {
      rb->SetPosition(vehicleStart);
      rb->SetRotation(Quaternion::identity());
      rb->SetVelocity(Vector3::zero());
      rb->SetAngularVelocity(Vector3::zero());
    }
    vehicle->SetPositionAndRotation(vehicleStart, Quaternion::identity());
  }
  // The call below raises this to 0, which shows the start line and cannot be taken for the end of
  // a lap.
  nextWaypoint = -1;
  time = 0;
  WaypointTriggered();
  // Must follow WaypointTriggered, which may have set it; the clock then waits for the start line.
  raceStarted = false;
  // A stopped race shows no stale time.
  if (txt) txt->gameObject()->SetActive(false);
}

void RaceController::WaypointTriggered() {
  if (!ready_) return;
  const int count = waypoints->childCount();
  nextWaypoint += 1;
  if (nextWaypoint >= count) nextWaypoint = 0;
  if (!raceStarted) {
    // First pass of the start line: the index goes from 0 to 1, but there is no lap to score yet.
    raceStarted = true;
  } else if (nextWaypoint == 1) {
    if (bestTime == 0 || time < bestTime) bestTime = time;
    ++laps_;
    // The cap is tested before the drop, so 199 children can still grow to 229.
    if (coinsHolder && coinsHolder->childCount() < kCoinCap) DropCoins(LapCoins(time));
    if (coinsHolder)
      if (auto* spin = coinsHolder->gameObject()->GetComponent<CoinsAnimation>()) spin->UpdateCoins();
    Report::SetNumber("race_best_lap", bestTime);
    Report::SetInt("race_laps", laps_);
    time = 0;
  }
  for (int i = 0; i < count; ++i) waypoints->GetChild(i)->gameObject()->SetActive(i == nextWaypoint);
}

// The caller has checked coinsHolder. Offsets follow the world axes, whatever way this object
// faces: coin 0 lands at (-1, 2, 5) from it, coin 5 at (1, 2, 13).
void RaceController::DropCoins(int n) {
  if (coinsHolder->childCount() == 0) return;
  const GameObject* tmpl = coinsHolder->GetChild(0)->gameObject();
  const Vector3 origin = transform()->position();
  for (int i = 0; i < n; ++i) {
    // Pairs 2 apart sideways, rows 4 apart, ahead of the race object.
    const Vector3 at = origin + Vector3(i % 2 == 0 ? -1.0f : 1.0f, 2, 5 + 4.0f * (float)(i / 2));
    if (GameObject* coin = Instantiate(tmpl, at, Quaternion::identity(), coinsHolder.get())) coin->SetActive(true);
  }
}

void RaceController::Update() {
  if (!raceStarted) return;
  // The clock runs on even when the bear has left the vehicle or there is no text to show it.
  time += Time::deltaTime;
  if (!txt) return;
  const BearView* bear = BearView::In(gameObject()->scene());
  const bool shown = bear && bear->Vehicle();
  if (txt->gameObject()->activeSelf() != shown) txt->gameObject()->SetActive(shown);
  if (shown) txt->text = LapText(time, bestTime);
}

}  // namespace bt
