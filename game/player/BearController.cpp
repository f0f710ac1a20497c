#include "game/player/BearController.h"

#include "game/controls/Joystick.h"
#include "game/controls/TouchButton.h"
#include "game/player/PlayerMotion.h"

namespace bt {

BearCommands PlayerInput::Commands(BearDrives what) const {
  BearCommands c;
  c.cameraDrag = TouchButton::cameraDrag;
  c.cameraCentre = TouchButton::_camera;
  if (what == BearDrives::Vehicle) {
    c.drive = TouchButton::vehicleDir;
    return c;
  }
  c.move = PlayerMotion::SafeStick(Joystick::input);
  c.jump = TouchButton::jump;
  c.attack = TouchButton::attack;
  return c;
}

void PlayerInput::Consumed() { TouchButton::attack = TouchButton::jump = false; }

BearCommands CommandReplay::Commands(BearDrives what) const {
  if (next_ >= steps_.size()) return {};
  BearCommands c = steps_[next_];
  if (what == BearDrives::Vehicle) {
    c.move = {};
    c.jump = c.attack = false;
  } else {
    c.drive = {};
  }
  return c;
}

void CommandReplay::Consumed() {
  if (next_ < steps_.size()) ++next_;
}

}  // namespace bt
