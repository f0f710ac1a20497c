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

// How the 3D pass's size against the window is chosen.
enum class RenderScaleMode {
  Default,    // automatic on a software rasteriser, fixed otherwise
  Automatic,  // follows the frame time to hold the frame-rate cap
  Fixed,      // always renderScale
};

// Quality switches (the options menu). SetLevel applies one of the four
// levels; the fields stay writable for tests and tools.
struct QualitySettings {
  static constexpr int kLevels = 4;
  // 0 = no shadow map, 1 = hard, 2 = one filtered tap, 3 = wide soft filter.
  // The map's size follows the level and the kind of GL (ShadowMapSize).
  static inline int shadowQuality = 2;
  static inline float shadowDistance = 60;
  // Size of the 3D pass against the window (0.25..1) when the scale is
  // fixed; the UI stays sharp. Software GL pays per pixel.
  static inline float renderScale = 1;
  static inline RenderScaleMode renderScaleMode = RenderScaleMode::Default;
  // > 0: this scale wins over the level and the automatic mode (--render-scale).
  static inline float forcedRenderScale = 0;
  // The bounds the automatic scale moves within.
  static inline float minRenderScale = 0.5f;
  static inline float maxRenderScale = 1.0f;
  // Set by the renderer from the GL renderer string (llvmpipe and the like).
  static inline bool softwareRenderer = false;
  // The level last applied by SetLevel (-1: none, scenes may then pick the
  // shadow quality).
  static inline int level = -1;

  static void ResetToDefaults();
  // Applies a level 0..3 (clamped): shadows, shadow distance, fixed scale.
  static void SetLevel(int level);
  // The fixed render scale of a level.
  static float LevelRenderScale(int level);
  // Side of the square shadow map for the current quality (0: none).
  static int ShadowMapSize();
  static bool AutomaticScale() {
    if (forcedRenderScale > 0) return false;
    return renderScaleMode == RenderScaleMode::Automatic ||
           (renderScaleMode == RenderScaleMode::Default && softwareRenderer);
  }
  // The game loop reports each frame's busy time (update, render and swap,
  // without the frame-rate wait) and its frame-rate cap (<= 0: none, taken
  // as 60); the automatic scale follows it.
  static void ReportFrameTime(double busyMs, int targetFrameRate);
  // The scale the 3D pass uses now.
  static float CurrentRenderScale();
};

// Keeps a frame time under a budget by moving the render scale: it lowers
// the scale when frames run over the budget and raises it only when the
// larger scale is predicted to fit with room to spare, so it settles instead
// of flickering between two sizes. Pure logic, no GL.
class AutoRenderScale {
 public:
  // Feeds one frame's busy time; returns the scale for the next frame.
  float Update(double busyMs, double budgetMs, float minScale, float maxScale);
  float scale() const { return scale_; }
  void Reset(float scale);

 private:
  float scale_ = 1;
  double smoothMs_ = 0;
  int samples_ = 0;
  int cooldown_ = 0;
};

}  // namespace bt
