#pragma once
// A built-in player for the arcade (--autopilot): it looks at the course the
// way a player does (the piece it stands on, the next platform, the part's
// jump pad), and plays through the same named inputs and stick values as a
// key board or pad would: it steers, jumps and double-jumps. It never moves
// the bear itself. It serves the end-to-end tests, the headless demo, soak
// runs and the benchmarks; it is not perfect and falls now and then.
//
// A run that came in through the hub's gate goes home through the exit gate
// once `leaveAfterCoins` coins are counted (0: never).
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class InputSourceFrame;
class InfiniteParkour;
class BearView;

class ArcadeAutopilot : public Behaviour {
  BT_COMPONENT(ArcadeAutopilot)
 public:
  // Scene-set.
  Ref<InfiniteParkour> parkour;  // the course; the one on this object when unset
  Ref<Transform> exitGate;       // the arcade's exit gate
  int leaveAfterCoins = 0;

  // On without the command line (tests, benchmarks).
  static inline bool forceOn = false;

  void Start() override;
  void OnDisable() override;
  void OnDestroy() override;

  // One frame of decisions, written into the named inputs.
  void Drive(InputSourceFrame& f);

  // Where it is going, for tests and the report.
  int waypoint() const { return target_; }
  bool headingHome() const { return home_; }

  static void ResetStatics();

 private:
  struct Waypoint {
    Vector3 center;   // on top of the surface
    Vector2 half;     // footprint half sizes (x, z)
    bool pad = false;
    bool water = false;
    float surface = 0;  // water: the height of its surface
  };
  void Install();
  void Uninstall();
  void BuildRoute();
  bool OnWaypoint(int i, Vector3 feet, bool swimming) const;
  void Localize(Vector3 feet, bool swimming);
  Vector2 StickFor(Vector2 worldDir) const;
  Vector2 TakeoffPoint(const Waypoint& from, const Waypoint& to, bool avoidUnder) const;
  void DriveHome(InputSourceFrame& f, BearView& bear);

  std::vector<Waypoint> route_;
  int routeParts_ = -1;
  int seenResets_ = -1;
  int current_ = 0;  // the waypoint the bear last stood on
  int target_ = 1;   // where it is going
  bool jumpHeld_ = false;
  bool attackHeld_ = false;
  float jumpWait_ = 0;  // seconds until the next press
  Vector2 ledgeDir_;     // climbing off a ledge: the way onto it
  int stuckTarget_ = -1;
  float stuckTime_ = 0;  // seconds on the way to the same waypoint
  static constexpr float kGiveUpSeconds = 8;
  float ledgeTime_ = 0;
  bool installed_ = false;
  bool home_ = false;
  int homeStep_ = 0;
  float homeTimer_ = 0;
};

}  // namespace bt
