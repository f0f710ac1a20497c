/*
 * Turns touches, keys and pad axes into static requests shared by the button instances, where each
 * instance writes only the part its type stands for. Pointer events write directly, while Update
 * polls the input and passes it through ApplyKeys. LateUpdate then clears the one-frame camera
 * values, so their readers must run between the write and that call; jump and attack stay set
 * until a reader clears them.
 */
#include "game/controls/TouchButton.h"

#include <cmath>

#include "engine/core/Fields.h"
#include "engine/core/App.h"
#include "engine/core/StaticReset.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"

namespace bt {

// Scene data names the field "buttonType": a component entry's "type" key is
// the component's own type name.
BT_REGISTER(TouchButton, Behaviour) { t.Field("buttonType", &TouchButton::type); }

namespace {
// Nothing reads this constant; its initializer exists to register the reset during static
// initialization.
[[maybe_unused]] const bool kTouchButtonReset = [] {
  StaticReset::Add(&TouchButton::ResetStatics);
  return true;
}();
// Must run before Clamp, since a NaN fails comparisons and could pass through into the shared
// values.
float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }
}  // namespace

// keysBlocked is left alone: it is an installed check, not a request.
void TouchButton::ResetStatics() {
  jump = attack = _camera = false;
  cameraDrag = vehicleDir = {};
}

void TouchButton::Update() {
  switch (type) {
    case ButtonType::Jump: ApplyKeys(Input::GetButtonDown("Jump"), 0, 0, Time::deltaTime); break;
    case ButtonType::Attack: ApplyKeys(Input::GetButtonDown("Attack"), 0, 0, Time::deltaTime); break;
    case ButtonType::Camera: ApplyKeys(Input::GetButtonDown("Camera"), 0, 0, Time::deltaTime); break;
    case ButtonType::CameraDrag:
      ApplyKeys(false, Input::GetAxisRaw("RHorizontal"), Input::GetAxisRaw("RVertical"), Time::deltaTime);
      break;
    default: break;
  }
}

void TouchButton::LateUpdate() { EndFrame(); }

void TouchButton::OnDrag(PointerEventData& e) { Drag(e.delta, Screen::width, Screen::height); }

// Hiding the controls lets go of a held button.
void TouchButton::OnDisable() { PointerUp(); }

// The two buttons of a vehicle axis share one value, so the latest press sets it and releasing
// either zeroes it.
void TouchButton::PointerDown() {
  switch (type) {
    case ButtonType::Jump: jump = true; break;
    case ButtonType::Attack: attack = true; break;
    case ButtonType::Camera: _camera = true; break;
    case ButtonType::CameraDrag: break;
    case ButtonType::VehicleForward: vehicleDir.y = 1; break;
    case ButtonType::VehicleBackward: vehicleDir.y = -1; break;
    case ButtonType::VehicleLeft: vehicleDir.x = -1; break;
    case ButtonType::VehicleRight: vehicleDir.x = 1; break;
  }
}

void TouchButton::PointerUp() {
  switch (type) {
    case ButtonType::VehicleLeft:
    case ButtonType::VehicleRight: vehicleDir.x = 0; break;
    case ButtonType::VehicleForward:
    case ButtonType::VehicleBackward: vehicleDir.y = 0; break;
    default: break;  // jump and attack requests stay until consumed
  }
}

void TouchButton::Drag(Vector2 delta, int screenWidth, int screenHeight) {
  if (type != ButtonType::CameraDrag || screenWidth <= 0 || screenHeight <= 0) return;
  // A drag across the whole width is one full turn.
  cameraDrag.x = Finite(delta.x) / screenWidth * 360.0f;
  // On a screen 1080 high, 54 pixels give 7 degrees, while 108 would give 14 and are held to 10.
  // The horizontal turn has no such limit.
  cameraDrag.y = Mathf::Clamp(Finite(delta.y) / screenHeight * 140.0f, -10.0f, 10.0f);
}

void TouchButton::ApplyKeys(bool buttonWentDown, float rHorizontal, float rVertical, float dt) {
  // Blocks keys and pad only; touches arrive through PointerDown and Drag, which do not ask. An
  // empty function tests false, so nothing is blocked by default.
  if (keysBlocked && keysBlocked()) return;
  switch (type) {
    case ButtonType::Jump: if (buttonWentDown) jump = true; break;
    case ButtonType::Attack: if (buttonWentDown) attack = true; break;
    case ButtonType::Camera: if (buttonWentDown) _camera = true; break;
    case ButtonType::CameraDrag: {
      // A centred stick writes nothing, so it cannot wipe out a finger's drag from the same frame.
      // Full deflection at 60 frames per second gives 2.5 degrees.
      float h = Mathf::Clamp(Finite(rHorizontal), -1.0f, 1.0f);
      float v = Mathf::Clamp(Finite(rVertical), -1.0f, 1.0f);
      // 150 degrees per second at full deflection.
      if (h != 0 || v != 0) cameraDrag = {h * 150.0f * dt, v * 150.0f * dt};
      break;
    }
    default: break;  // the vehicle reads its own keys
  }
}

void TouchButton::EndFrame() {
  if (type == ButtonType::CameraDrag) cameraDrag = {};
  else if (type == ButtonType::Camera) _camera = false;
}

// A key axis of 0.05 with touch 1 gives 1; a key axis of -0.5 with the same touch gives -0.5.
float TouchButton::MergeVehicleAxis(float keyAxis, float touchValue) {
  keyAxis = Finite(keyAxis);
  return std::fabs(keyAxis) >= 0.1f ? Mathf::Clamp(keyAxis, -1.0f, 1.0f) : Finite(touchValue);
}

}  // namespace bt
