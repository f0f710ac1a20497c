#pragma once
// A trigger volume that shows one companion tip when the bear walks in, then
// goes. `activated` is the companion-tips option ("vorireTips", on unless the
// player switched it off; the options apply it), for the whole run of the program.
#include <string>

#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class Collider;

class VorireTipTrigger : public Behaviour {
  BT_COMPONENT(VorireTipTrigger)
 public:
  std::string text;  // language key of the tip
  static inline bool activated = true;

  void OnTriggerEnter(Collider* other) override;

  static void ResetStatics();
};

}  // namespace bt
