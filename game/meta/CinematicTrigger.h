#pragma once
// A trigger volume that plays a queue of cinematic steps set in the scene,
// optionally moving the bear to a start pose first. It plays once and goes
// (the default), every time the volume is entered (dontDestroy), or once per
// run of the program even across reloads (dontPlayAgain).
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "game/meta/CinematicManager.h"

namespace bt {

class Collider;

class CinematicTrigger : public Behaviour {
  BT_COMPONENT(CinematicTrigger)
 public:
  std::vector<Cinematic> cinematics;
  Vector3 newPlayerPosition;  // zero: the bear stays where it is
  float newPlayerAngle = 0;   // degrees about the vertical
  std::string endInvoke;      // the manager's end action for this queue
  bool dontPlayAgain = false;
  bool isIntro = false;
  bool dontDestroy = false;
  bool checkCoinDoor = false;
  // The steps' camera positions and angles are in the trigger's own space, so
  // a talk kept in a prefab follows wherever the prefab is placed.
  bool localPoses = false;

  // Names of the triggers already played, for the whole run of the program.
  static inline std::vector<std::string> alreadyPlayed;

  void Start() override;
  void OnTriggerEnter(Collider* other) override;

  static void ResetStatics();
};

}  // namespace bt
