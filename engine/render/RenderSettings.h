#pragma once
// Scene-wide look: three-colour ambient, fog and the sky material, readable
// and writable at run time. Set per scene from the "render" block:
//   "render": {"ambientSky": "#6A86A8", "ambientEquator": "#6E7560",
//              "ambientGround": "#52433A", "ambientIntensity": 1,
//              "fog": true, "fogMode": "linear" | "exponential" | "exponential2",
//              "fogColor": "#CFE8FF", "fogStart": 30, "fogEnd": 120, "fogDensity": 0.01,
//              "skybox": "sky" (material name) | null, "shadowQuality": 2}
// A scene with the block resets every value it does not name to the default.
// Ambient light adds to the sun's: with a sun of intensity ~1, ambient colours
// around 0.3-0.6 keep lit tops from washing out (the values above).
#include <memory>

#include "engine/core/Math.h"

namespace bt {

class Material;

enum class FogMode { Linear = 1, Exponential = 2, ExponentialSquared = 3 };

struct RenderSettings {
  static inline Color ambientSkyColor{0.416f, 0.525f, 0.659f, 1};
  static inline Color ambientEquatorColor{0.431f, 0.459f, 0.376f, 1};
  static inline Color ambientGroundColor{0.322f, 0.263f, 0.227f, 1};
  static inline float ambientIntensity = 1;
  static inline bool fog = false;
  static inline FogMode fogMode = FogMode::Linear;
  static inline Color fogColor{0.81f, 0.91f, 1.0f, 1};
  static inline float fogStartDistance = 30;
  static inline float fogEndDistance = 150;
  static inline float fogDensity = 0.01f;
  static inline std::shared_ptr<Material> skybox;

  static void ResetToDefaults();
  // Fog amount (0 = none, 1 = only fog colour) at a view distance.
  static float FogFactor(float distance);
};

// Quality switches (the options menu).
struct QualitySettings {
  // 0 = no shadows, 1 = low (1024, hard), 2 = medium (2048, soft), 3 = high (4096, soft).
  static inline int shadowQuality = 2;
  static inline float shadowDistance = 60;
  // Size of the 3D pass against the window (0.25..1); the UI stays sharp.
  // Software GL and weak GPUs pay per pixel, so lowering it buys frame rate.
  static inline float renderScale = 1;
  static void ResetToDefaults();
};

}  // namespace bt
