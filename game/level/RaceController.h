#pragma once
// A lap race for the quad bike: a ring of checkpoints of which only the next
// one is shown. The first pass of the start line starts the lap clock; each
// later pass, after every checkpoint in order, ends a lap, keeps the best time
// of the visit and drops a row of coins that is longer the faster the lap
// was. A 3D text shows the lap and best times while the bear drives. Races are
// not saved.
#include <string>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class TextMesh;

class RaceController : public Behaviour {
  BT_COMPONENT(RaceController)
 public:
  Ref<Transform> waypoints;  // children in lap order; child 0 is the start line
  Ref<TextMesh> txt;
  Vector3 vehicleStart;
  int nextWaypoint = 0;  // -1 only inside a reset
  float time = 0;
  float bestTime = 0;  // 0: no lap yet this visit
  bool raceStarted = false;
  Ref<Transform> coinsHolder;  // "Coins" unless the scene names one; child 0 is the coin template
  Ref<Transform> vehicle;      // "Quad Bike" unless the scene names one

  void Start() override;
  void Update() override;
  void Reset();
  void WaypointTriggered();

  // Coins paid for a lap of `seconds`: 25 at 27 s, more when faster, 4..30.
  static int LapCoins(float seconds);
  // A lap pays nothing once the holder has this many coins.
  static constexpr int kCoinCap = 200;
  // The display: current lap and best lap, one per line.
  static std::string LapText(float time, float best);

  bool ready() const { return ready_; }
  int laps() const { return laps_; }

 private:
  void DropCoins(int n);
  bool ready_ = false;
  int laps_ = 0;
};

}  // namespace bt
