#pragma once
// Capitalos's thank-you dialog in the hub ("Hub UI/Donation"): its button
// opens the support page in the desktop's browser. That is the page shipped
// with the game's data (`localPage`, a path under the assets: how players can
// help by telling friends, reporting bugs and contributing), unless the
// settings store holds a web address under "supportPage" (a packager's own
// page). Neither is ever made from anything a player types.
#include <string>

#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class DonationDialog : public Behaviour {
  BT_COMPONENT(DonationDialog)
 public:
  static constexpr const char* kSettingKey = "supportPage";

  std::string localPage = "support/index.html";

  // Keys and pads start on the support button.
  void OnEnable() override;

  // The stored web address when there is one, else the shipped page. False
  // when the page is missing or the opener could not be started.
  bool OpenSupportPage();
};

}  // namespace bt
