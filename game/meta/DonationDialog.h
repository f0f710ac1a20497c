#pragma once
// Capitalos's thank-you dialog in the hub ("Hub UI/Donation"): its button
// opens the project's support page in the desktop's browser. The address is
// a fixed value of the scene data, never made from anything a player types.
#include <string>

#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class DonationDialog : public Behaviour {
  BT_COMPONENT(DonationDialog)
 public:
  std::string supportPage;

  // Keys and pads start on the support button.
  void OnEnable() override;

  // False when no page is set or the address is not an http(s) address.
  bool OpenSupportPage();
};

}  // namespace bt
