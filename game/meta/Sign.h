#pragma once
// A readable sign or a bear's plaque. Near it, a floating prompt (child 1)
// says how to read it; attacking while near shows its text as a cinematic
// step seen from the pose of child 0. A plaque named "bear sign" speaks with
// the name of the bear whose number is its parent's place among its siblings.
#include <string>

#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class Collider;

class Sign : public Behaviour {
  BT_COMPONENT(Sign)
 public:
  std::string text = "[Default Text]";
  std::string characterName = "sign";

  void Start() override;
  void LateUpdate() override;
  void OnTriggerEnter(Collider* other) override;
  void OnTriggerExit(Collider* other) override;

  bool playerIn() const { return playerIn_; }

 private:
  void ShowPrompt(bool shown);
  bool playerIn_ = false;
};

}  // namespace bt
