#pragma once
// A built-in driver for a race course (--autopilot in a scene that has one):
// it walks the bear to the quad bike, attacks it to get in and drives laps
// along the track, through the same named inputs as a keyboard or pad ("Vertical",
// "Horizontal", "Attack", "Vehicle"). It never moves the bear or the bike
// itself. It serves the end-to-end tests, screenshots and the benchmarks.
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class InputSourceFrame;
class LinePlacer;
class VehicleController;

class RaceAutopilot : public Behaviour {
  BT_COMPONENT(RaceAutopilot)
 public:
  Ref<LinePlacer> track;          // the course's centre line
  Ref<VehicleController> vehicle;  // the bike to drive
  float lookAhead = 9;             // how far along the track it aims
  float cornerSpeed = 12;          // it slows for bends above this speed
  // Points the bear walks through, in order, on its way to the bike (around
  // honey, water and whatever else stands between).
  std::vector<Vector3> approach;

  static inline bool forceOn = false;

  void Start() override;
  void OnDisable() override;
  void OnDestroy() override;
  void Drive(InputSourceFrame& f);

  static void ResetStatics() { forceOn = false; }

 private:
  void Uninstall();
  std::vector<Vector3> line_;
  bool installed_ = false;
  bool attackHeld_ = false;
  size_t approached_ = 0;
  float stuck_ = 0, reverseFor_ = 0;  // seconds
};

}  // namespace bt
