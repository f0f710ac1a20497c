#include "game/controls/Joystick.h"

#include <cmath>

#include "engine/core/Fields.h"
#include "engine/core/StaticReset.h"
#include "engine/core/Time.h"
#include "engine/core/App.h"
#include "engine/input/Input.h"
#include "engine/ui/RectTransform.h"

namespace bt {

namespace StickMath {

Vector2 KnobOffset(Vector2 fingerStart, Vector2 p, float stickSize) {
  Vector2 d = p - fingerStart;
  float dist = d.magnitude();
  if (!std::isfinite(dist) || stickSize <= 0) return {};
  if (dist < stickSize / 10) return {};
  if (dist < stickSize) return d;
  return d / dist * stickSize;
}

Vector2 RawFromKnob(Vector2 knobOffset, float radius) {
  if (!(radius > 0)) return {};
  Vector2 r = Sanitize(knobOffset / radius);
  if (std::fabs(r.x) <= 0.1f) r.x = 0;
  if (std::fabs(r.y) <= 0.1f) r.y = 0;
  return r;
}

Vector2 KeyDirection(float horizontal, float vertical) {
  Vector2 v = Sanitize({horizontal, vertical});
  return v.normalized();
}

Vector2 Smooth(Vector2 input, Vector2 target, float dt) {
  input = Sanitize(input);
  target = Sanitize(target);
  if (!std::isfinite(dt) || dt < 0) dt = 0;
  bool idle = target == Vector2::zero();
  float k = Mathf::Clamp01(dt * (idle ? 8.0f : 5.0f));
  Vector2 out = input + (target - input) * k;
  if (idle && out.magnitude() < 0.1f) out = {};
  return out;
}

Vector2 Sanitize(Vector2 v) {
  auto f = [](float a) { return std::isfinite(a) ? Mathf::Clamp(a, -1.0f, 1.0f) : (std::isnan(a) ? 0.0f : Mathf::Sign(a)); };
  return {f(v.x), f(v.y)};
}

}  // namespace StickMath

BT_REGISTER(Joystick, Behaviour) {
  t.Field("stickSize", &Joystick::stickSize);
  t.Field("anchoredStickSize", &Joystick::anchoredStickSize);
}

namespace {
[[maybe_unused]] const bool kJoystickReset = [] {
  StaticReset::Add(&Joystick::ResetStatics);
  return true;
}();
}  // namespace

void Joystick::ResetStatics() { input = {}; }

void Joystick::PointerDown(Vector2 screenPos) {
  if (movingStick) return;  // a second finger on the stick is ignored
  movingStick = true;
  fingerStartPos = screenPos;
  Drag(screenPos);
}

void Joystick::Drag(Vector2 screenPos) {
  if (!movingStick) return;
  Vector2 offset = StickMath::KnobOffset(fingerStartPos, screenPos, stickSize);
  PlaceKnob(offset);
  // The knob's canvas offset over the canvas radius equals the pixel offset
  // over the pixel radius, whatever the canvas scale.
  rawInput = StickMath::RawFromKnob(offset, stickSize);
}

void Joystick::PointerUp() {
  movingStick = false;
  PlaceKnob({});
  rawInput = {};
}

void Joystick::Start() { Measure(); }

bool Joystick::Measure() {
  Transform* base = transform()->childCount() > 0 ? transform()->GetChild(0) : nullptr;
  Transform* knob = transform()->childCount() > 1 ? transform()->GetChild(1) : nullptr;
  stickRect = knob ? knob->gameObject()->GetComponent<RectTransform>() : nullptr;
  auto* baseRect = base ? base->gameObject()->GetComponent<RectTransform>() : nullptr;
  if (!baseRect || !baseRect->laidOut()) return false;
  stickPos = Vector2(base->position().x, base->position().y);
  anchoredStickSize = baseRect->rect().width / 2;
  // The canvas radius in pixels for a canvas scaled to a 720-high reference.
  stickSize = anchoredStickSize > 0 ? Screen::height / (720.0f / anchoredStickSize) : 0;
  measuredFor_[0] = Screen::width;
  measuredFor_[1] = Screen::height;
  return true;
}

void Joystick::PlaceKnob(Vector2 offsetPixels) {
  knobOffset_ = offsetPixels;
  if (stickRect && measuredFor_[1] > 0) {
    Vector3 p = stickRect->transform()->position();
    stickRect->transform()->SetPosition(Vector3(stickPos.x + offsetPixels.x, stickPos.y + offsetPixels.y, p.z));
  }
}

void Joystick::Update() {
  // The layout is known only after the first UI pass, and changes with the window.
  if (!movingStick && (measuredFor_[0] != Screen::width || measuredFor_[1] != Screen::height)) Measure();
  Tick(Time::deltaTime, Input::GetAxisRaw("Horizontal"), Input::GetAxisRaw("Vertical"));
}

void Joystick::OnDisable() {
  // A hidden stick never hears its finger lift (the pause menu, a vehicle),
  // so its hold ends here; otherwise keys stay ignored after it comes back.
  movingStick = false;
  input = {};
  rawInput = {};
  if (Input::IsGamepadConnected()) Input::ResetInputAxes();
  PlaceKnob({});
}

void Joystick::Tick(float dt, float horizontal, float vertical) {
  if (!movingStick) rawInput = StickMath::KeyDirection(horizontal, vertical);
  input = StickMath::Smooth(input, rawInput, dt);
}

}  // namespace bt
