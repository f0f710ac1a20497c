#pragma once
// The on-screen stick. Touch, mouse, keys and game-pad sticks all end up in
// one smoothed direction, `Joystick::input`, that the bear and the camera read.
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "engine/ui/UIEvents.h"

namespace bt {

// The stick's arithmetic, kept apart from the UI so it can be checked alone.
namespace StickMath {
// Offset of the knob from its rest position, in screen pixels, for a finger
// at `p` that went down at `fingerStart`: zero inside a tenth of the radius,
// the finger's offset inside the radius, clamped to the rim outside it.
Vector2 KnobOffset(Vector2 fingerStart, Vector2 p, float stickSize);
// Unsmoothed direction from the knob offset (any unit, as long as `radius`
// uses the same one); components of 0.1 or less become zero.
Vector2 RawFromKnob(Vector2 knobOffset, float radius);
// Direction from key or pad axes: always full length, zero stays zero.
Vector2 KeyDirection(float horizontal, float vertical);
// One frame of smoothing of `input` towards `target`.
Vector2 Smooth(Vector2 input, Vector2 target, float dt);
// Replaces NaN by zero and clamps each component to -1..1.
Vector2 Sanitize(Vector2 v);
}  // namespace StickMath

class RectTransform;

class Joystick : public Behaviour,
                 public IPointerDownHandler,
                 public IPointerUpHandler,
                 public IDragHandler,
                 public IInitializePotentialDragHandler {
  BT_COMPONENT(Joystick)
 public:
  // Fields in the order the game reads them.
  Ref<RectTransform> stickRect;  // the knob (child 1)
  Vector2 stickPos;                    // rest position of the knob, screen pixels
  float stickSize = 0;                 // travel radius, screen pixels
  float anchoredStickSize = 0;         // travel radius, canvas units
  Vector2 rawInput;
  static inline Vector2 input;         // smoothed: x right, y forward
  bool movingStick = false;
  Vector2 fingerStartPos;

  void Start() override;
  void Update() override;
  void OnDisable() override;

  void OnPointerDown(PointerEventData& e) override { PointerDown(e.position); }
  void OnDrag(PointerEventData& e) override { Drag(e.position); }
  void OnPointerUp(PointerEventData& e) override { PointerUp(); }
  // The stick follows the finger from the first pixel.
  void OnInitializePotentialDrag(PointerEventData& e) override { e.useDragThreshold = false; }

  // Pointer events (screen pixels, y up), also called by the UI layer.
  void PointerDown(Vector2 screenPos);
  void Drag(Vector2 screenPos);
  void PointerUp();

  // Applies the key or pad axes when no finger holds the stick, then smooths.
  void Tick(float dt, float horizontal, float vertical);

  Vector2 knobOffset() const { return knobOffset_; }
  static void ResetStatics();

 private:
  // Reads the base's place and size from the laid-out canvas.
  bool Measure();
  void PlaceKnob(Vector2 offsetPixels);
  Vector2 knobOffset_;  // current knob offset from stickPos, screen pixels
  int measuredFor_[2] = {0, 0};
};

}  // namespace bt
