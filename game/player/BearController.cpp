#include "game/player/BearController.h"

#include "engine/input/Input.h"
#include "game/controls/Joystick.h"
#include "game/controls/TouchButton.h"
#include "game/level/VehicleController.h"
#include "game/player/PlayerMotion.h"

namespace bt {

BearCommands PlayerInput::Commands(BearDrives what) const {
  BearCommands c;
  c.cameraDrag = TouchButton::cameraDrag;
  c.cameraCentre = TouchButton::_camera;
  if (what == BearDrives::Vehicle) {
    // Tilt steering writes the pad's steering, as a held button would; then
    // a key or pad axis from 0.1 up wins over the on-screen pedals.
    if (VehicleController::gyroControls) TouchButton::vehicleDir.x = VehicleController::TiltSteering(Input::acceleration().x);
    c.drive.x = TouchButton::MergeVehicleAxis(Input::GetAxis("Horizontal"), TouchButton::vehicleDir.x);
    c.drive.y = TouchButton::MergeVehicleAxis(Input::GetAxis("Vehicle"), TouchButton::vehicleDir.y);
    c.attack = TouchButton::attack;  // gets out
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
    c.jump = false;  // an attack gets out of the vehicle
  } else {
    c.drive = {};
  }
  return c;
}

void CommandReplay::Consumed() {
  if (next_ < steps_.size()) ++next_;
}

}  // namespace bt
