#pragma once
// A trigger volume that shows one companion tip when the bear walks in, then
// goes, unless the player switched the companion's tips off (the run's
// SettingsService, which the options apply).
#include <string>

#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class Collider;

class VorireTipTrigger : public Behaviour {
  BT_COMPONENT(VorireTipTrigger)
 public:
  std::string text;  // language key of the tip
  // A tip about the empty cages: gone once the level's coin door was opened
  // in an earlier visit (the cages are full then).
  bool whileCoinDoorShut = false;

  void Start() override;
  void OnTriggerEnter(Collider* other) override;
};

}  // namespace bt
