/*
 * Works out the scene look and the quality switches: defaults, fog, shadow map size, render scale
 * and the reading of a scene's "render" block. Handle collects the block in a Parsed and writes
 * the live statics at the end, when it was given a scene. Frame times go through ReportFrameTime
 * into g_autoScale, and CurrentRenderScale reads the scale back. The static initialiser at the end
 * registers the handler and the reset of both groups of settings.
 */
#include "engine/render/RenderSettings.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/StaticReset.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"

namespace bt {

void RenderSettings::ResetToDefaults() {
  ambientSkyColor = {0.416f, 0.525f, 0.659f, 1};
  ambientEquatorColor = {0.431f, 0.459f, 0.376f, 1};
  ambientGroundColor = {0.322f, 0.263f, 0.227f, 1};
  ambientIntensity = 1;
  fog = false;
  fogMode = FogMode::Linear;
  fogColor = {0.81f, 0.91f, 1.0f, 1};
  fogStartDistance = 30;
  fogEndDistance = 150;
  fogDensity = 0.01f;
  skybox.reset();
}

// With linear fog from 30 to 150, a distance of 60 keeps (150 - 60) / 120 = 0.75 of the surface
// colour, so the result is 0.25.
float RenderSettings::FogFactor(float d) {
  if (!fog) return 0;
  float f = 1;  // fraction of the surface colour kept
  switch (fogMode) {
    case FogMode::Linear:
      // An end at or before the start would divide by zero or turn the ramp round, so it becomes a
      // hard step at the start distance.
      f = fogEndDistance > fogStartDistance ? (fogEndDistance - d) / (fogEndDistance - fogStartDistance) : (d < fogStartDistance ? 1.0f : 0.0f);
      break;
    case FogMode::Exponential: f = std::exp(-fogDensity * d); break;
    case FogMode::ExponentialSquared: f = std::exp(-(fogDensity * d) * (fogDensity * d)); break;
  }
  return 1 - Mathf::Clamp01(f);
}

namespace {
AutoRenderScale g_autoScale;
}  // namespace

void QualitySettings::ResetToDefaults() {
  shadowQuality = 2;
  shadowDistance = 60;
  renderScale = 1;
  renderScaleMode = RenderScaleMode::Default;
  minRenderScale = 0.5f;
  maxRenderScale = 1.0f;
  level = -1;
  forcedRenderScale = 0;
  // The controller holds its own scale and samples, which would otherwise outlive the reset.
  g_autoScale.Reset(1);
  // softwareRenderer describes the GL context, not a setting: it stays.
}

float QualitySettings::LevelRenderScale(int l) {
  static constexpr float kScales[kLevels] = {0.7f, 0.85f, 1.0f, 1.0f};
  return kScales[std::clamp(l, 0, kLevels - 1)];
}

// The render scale set here shows in fixed mode; while the automatic scale is on,
// CurrentRenderScale reads the controller instead.
void QualitySettings::SetLevel(int l) {
  l = std::clamp(l, 0, kLevels - 1);
  level = l;
  shadowQuality = l;
  shadowDistance = l >= 3 ? 80.0f : 60.0f;
  renderScale = LevelRenderScale(l);
}

int QualitySettings::ShadowMapSize() {
  if (shadowQuality <= 0) return 0;
  // A software rasteriser pays for every texel of the map each time it is
  // drawn; 512 over the shadow distance still shows the bear's shape.
  if (softwareRenderer) return shadowQuality >= 3 ? 1024 : 512;
  return shadowQuality >= 3 ? 2048 : 1024;
}

void QualitySettings::ReportFrameTime(double busyMs, int targetFrameRate) {
  if (!AutomaticScale()) return;
  const int fps = targetFrameRate > 0 ? targetFrameRate : 60;
  g_autoScale.Update(busyMs, 1000.0 / fps, minRenderScale, maxRenderScale);
}

float QualitySettings::CurrentRenderScale() {
  // The clamp below bounds a forced scale too: a forced 2 gives 1.
  float s = forcedRenderScale > 0 ? forcedRenderScale : AutomaticScale() ? g_autoScale.scale() : renderScale;
  return std::clamp(s, 0.25f, 1.0f);
}

void AutoRenderScale::Reset(float s) {
  scale_ = s;
  smoothMs_ = 0;
  samples_ = 0;
  cooldown_ = 0;
}

// Gathers 24 frames, then decides on every further frame until the scale changes; after a change
// it ignores 8 frames and gathers anew. A time that is NaN, negative or over 250 ms is left out of
// the average.
float AutoRenderScale::Update(double busyMs, double budgetMs, float minScale, float maxScale) {
  constexpr float kStep = 0.05f;      // scales sit on this grid
  constexpr int kSettleFrames = 8;    // after a change, the new size takes effect
  constexpr int kWindow = 24;         // frames averaged before a decision
  constexpr double kOver = 0.95;      // over this share of the budget: lower
  constexpr double kRoom = 0.78;      // raise only if predicted under this share
  minScale = std::clamp(minScale, 0.25f, 1.0f);
  maxScale = std::clamp(maxScale, minScale, 1.0f);
  scale_ = std::clamp(scale_, minScale, maxScale);
  // A hitch (a scene load, a shader build) says nothing about the pixels.
  if (!(busyMs >= 0) || busyMs > 250 || budgetMs <= 0) return scale_;
  if (cooldown_ > 0) {
    --cooldown_;
    return scale_;
  }
  // The first sample seeds the average, so it does not have to climb from zero.
  smoothMs_ = samples_ == 0 ? busyMs : smoothMs_ + (busyMs - smoothMs_) * 0.15;
  if (++samples_ < kWindow) return scale_;
  // The cost is taken as growing with the pixel count: pessimistic when
  // raising, optimistic when lowering (which then takes another step).
  float next = scale_;
  if (smoothMs_ > budgetMs * kOver && scale_ > minScale) {
    // The cost goes with the square of the scale, hence the root. At scale 1 with 20 ms against a
    // 16 ms budget: sqrt(13.6 / 20) = 0.82, which the grid takes down to 0.80.
    float want = scale_ * (float)std::sqrt(budgetMs * 0.85 / smoothMs_);
    // Goes down by at least one step, so the change is real, and by at most 0.25, so one bad
    // window does not ruin the picture.
    want = std::clamp(want, scale_ - 0.25f, scale_ - kStep);
    // The small addend keeps a value already on the grid from dropping a whole step through
    // rounding error.
    next = std::floor(want / kStep + 1e-3f) * kStep;
  } else if (scale_ < maxScale) {
    float up = std::min(maxScale, std::floor(scale_ / kStep + 1e-3f) * kStep + kStep);
    // From 0.80 at 10 ms, a step to 0.85 predicts 10 * 1.0625 * 1.0625 = 11.3 ms. That is under 78
    // % of a 16.7 ms budget (13 ms), so the scale goes up.
    double predicted = smoothMs_ * (up / scale_) * (up / scale_);
    if (predicted < budgetMs * kRoom) next = up;
  }
  next = std::clamp(next, minScale, maxScale);
  if (next != scale_) {
    scale_ = next;
    // Samples taken at the old size would distort the next decision.
    samples_ = 0;
    cooldown_ = kSettleFrames;
  }
  return scale_;
}

namespace {

struct Parsed {
  Color sky = RenderSettings::ambientSkyColor, eq, ground;
  float ambientIntensity = 1;
  bool fog = false;
  FogMode mode = FogMode::Linear;
  Color fogColor;
  float start, end, density;
  std::shared_ptr<Material> skybox;
  // -1 means the block does not name a shadow quality.
  int shadowQuality = -1;
};

void Handle(const Json& j, LoadContext& ctx, Scene* scene) {
  if (!j.is_object()) {
    ctx.Error("render settings: expected an object");
    return;
  }
  // Start from the defaults: a scene's block describes its whole look. The
  // live values stay untouched until the block has been read (validation
  // reads blocks of scenes that are not loaded).
  struct Snapshot {
    Color a, b, c, fc;
    float ai, fs, fe, fd;
    bool fog;
    FogMode mode;
    std::shared_ptr<Material> sky;
  } keep{RenderSettings::ambientSkyColor, RenderSettings::ambientEquatorColor, RenderSettings::ambientGroundColor,
         RenderSettings::fogColor, RenderSettings::ambientIntensity, RenderSettings::fogStartDistance,
         RenderSettings::fogEndDistance, RenderSettings::fogDensity, RenderSettings::fog, RenderSettings::fogMode,
         RenderSettings::skybox};
  // The default values are written down in ResetToDefaults, so they are fetched by resetting,
  // copying and restoring. A field that ResetToDefaults sets must also be in the snapshot and
  // restored below, or validating a scene would change the live look.
  RenderSettings::ResetToDefaults();
  Parsed p;
  p.sky = RenderSettings::ambientSkyColor;
  p.eq = RenderSettings::ambientEquatorColor;
  p.ground = RenderSettings::ambientGroundColor;
  p.fogColor = RenderSettings::fogColor;
  p.start = RenderSettings::fogStartDistance;
  p.end = RenderSettings::fogEndDistance;
  p.density = RenderSettings::fogDensity;
  RenderSettings::ambientSkyColor = keep.a;
  RenderSettings::ambientEquatorColor = keep.b;
  RenderSettings::ambientGroundColor = keep.c;
  RenderSettings::fogColor = keep.fc;
  RenderSettings::ambientIntensity = keep.ai;
  RenderSettings::fogStartDistance = keep.fs;
  RenderSettings::fogEndDistance = keep.fe;
  RenderSettings::fogDensity = keep.fd;
  RenderSettings::fog = keep.fog;
  RenderSettings::fogMode = keep.mode;
  RenderSettings::skybox = keep.sky;
  // On a wrong type it reports the error and leaves the default in place.
  auto number = [&](const Json& given, float& out, float lo = -1e6f, float hi = 1e6f) {
    if (!given.is_number()) {
      ctx.Error("expected number, got " + JsonTypeName(given));
      return;
    }
    Json v = given;
    ctx.ClampNumbers(v, lo, hi);
    out = v.get<float>();
  };
  // A bad entry is reported and the loop goes on, so one load lists the faults of the whole block.
  for (auto it = j.begin(); it != j.end(); ++it) {
    LoadContext::Scope s(ctx, it.key());
    const std::string& k = it.key();
    const Json& v = it.value();
    if (k == "ambientSky") ParseColor(v, p.sky, ctx);
    else if (k == "ambientEquator") ParseColor(v, p.eq, ctx);
    else if (k == "ambientGround") ParseColor(v, p.ground, ctx);
    else if (k == "ambientIntensity") number(v, p.ambientIntensity, 0, 100);
    else if (k == "fog") {
      if (v.is_boolean()) p.fog = v.get<bool>();
      else ctx.Error("expected bool, got " + JsonTypeName(v));
    } else if (k == "fogMode") {
      std::string m = v.is_string() ? v.get<std::string>() : "";
      if (m == "linear") p.mode = FogMode::Linear;
      else if (m == "exponential") p.mode = FogMode::Exponential;
      else if (m == "exponential2") p.mode = FogMode::ExponentialSquared;
      else ctx.Error("expected \"linear\", \"exponential\" or \"exponential2\", got " + v.dump());
    } else if (k == "fogColor") ParseColor(v, p.fogColor, ctx);
    else if (k == "fogStart") number(v, p.start, 0, 1e6f);
    else if (k == "fogEnd") number(v, p.end, 0, 1e6f);
    else if (k == "fogDensity") number(v, p.density, 0, 100);
    else if (k == "skybox") {
      // Null leaves the pointer empty, and the renderer then draws its default sky.
      if (v.is_null()) continue;
      if (!v.is_string()) {
        ctx.Error("expected material name, got " + JsonTypeName(v));
        continue;
      }
      std::string err;
      p.skybox = Assets::Load<Material>(v.get<std::string>(), &err);
      if (!p.skybox) ctx.Error("missing material '" + v.get<std::string>() + "': " + err);
    } else if (k == "shadowQuality") {
      if (v.is_number_integer() && v.get<int>() >= 0 && v.get<int>() <= 3) p.shadowQuality = v.get<int>();
      else ctx.Error("expected a whole number 0..3");
    } else {
      ctx.Error("unknown render setting '" + k + "'");
    }
  }
  // Without a scene this was a check: the errors are reported and the live look stays as it was.
  if (!scene) return;
  RenderSettings::ambientSkyColor = p.sky;
  RenderSettings::ambientEquatorColor = p.eq;
  RenderSettings::ambientGroundColor = p.ground;
  RenderSettings::ambientIntensity = p.ambientIntensity;
  RenderSettings::fog = p.fog;
  RenderSettings::fogMode = p.mode;
  RenderSettings::fogColor = p.fogColor;
  RenderSettings::fogStartDistance = p.start;
  RenderSettings::fogEndDistance = p.end;
  RenderSettings::fogDensity = p.density;
  RenderSettings::skybox = p.skybox;
  // The player's chosen level wins over the scene's suggestion.
  if (p.shadowQuality >= 0 && QualitySettings::level < 0) QualitySettings::shadowQuality = p.shadowQuality;
}

[[maybe_unused]] const bool kRegistered = [] {
  SceneLoader::RegisterSettingsHandler("render", Handle);
  StaticReset::Add([] {
    RenderSettings::ResetToDefaults();
    QualitySettings::ResetToDefaults();
  });
  return true;
}();

}  // namespace

}  // namespace bt
