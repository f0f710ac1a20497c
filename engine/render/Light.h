#pragma once
// Lights: one directional sun (the brightest enabled one) with an optional
// shadow map, and up to a few point lights near the camera.
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class Light : public Component {
  BT_COMPONENT(Light)
 public:
  enum class LightType { Spot = 0, Directional = 1, Point = 2 };
  enum class Shadows { None = 0, Hard = 1, Soft = 2 };

  LightType type = LightType::Directional;
  Color color{1.0f, 0.96f, 0.88f, 1};
  float intensity = 1;
  float range = 10;  // point lights
  Shadows shadows = Shadows::Soft;
  float shadowStrength = 0.8f;

  ~Light() override;
  void OnEnable() override;
  void OnDisable() override;
  static const std::vector<Light*>& All();
};

}  // namespace bt
