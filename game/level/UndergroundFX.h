#pragma once
// A cave or interior zone: while the bear is inside, the ambient light takes
// the zone's colours, the sun goes out, the view distance shrinks, falling
// snow stops and (when asked) the music swaps to its interior variant. A zone
// open to the sky (a walled court) may keep the sun and only take the colours.
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class UndergroundFX : public Behaviour {
  BT_COMPONENT(UndergroundFX)
 public:
  enum class ColorType { None = 0, Cave = 1, Boss = 2, TurtleHouse = 3, WoodHouse = 4, Igloo = 5, Sand = 6, Dark = 7, Guardian = 8 };

  ColorType colorType = ColorType::None;
  Color startColors[3];
  Color undergroundColors[3];
  int defaultDistance = 300;
  int renderDistance = 100;
  bool interiorMusic = false;
  bool smoothTransition = false;
  bool keepSun = false;  // open to the sky: the sun stays on inside
  bool transitionRunning = false;

  void Start() override;
  void OnTriggerEnter(Collider* other) override;
  void OnTriggerExit(Collider* other) override;
  void ChangeLighting(bool inside);

  // The sky, equator and ground ambient colours of a type (none: false).
  static bool ColorsOf(ColorType type, Color out[3]);
  static constexpr float kTransitionSeconds = 0.5f;

 private:
  Routine Transition(bool inside, Color from[3], Color to[3]);
  RoutineHandle running_{};
};

}  // namespace bt
