// The quality levels and the automatic render scale: pure logic, no GL.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/core/Engine.h"
#include "engine/core/SceneLoader.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/RenderSystem.h"
#include "tests/support/EngineFixture.h"

namespace bt::testing {
namespace {

// A frame whose cost has a fixed part and a part growing with the pixels.
struct CostModel {
  double fixedMs, pixelMs;  // pixelMs at scale 1
  double At(float s) const { return fixedMs + pixelMs * s * s; }
};

struct SimRun {
  float finalScale = 1;
  int changesAfterSettle = 0;
};

SimRun Simulate(const CostModel& cost, int frames, float start = 1, std::function<double(int, double)> noise = nullptr) {
  AutoRenderScale a;
  a.Reset(start);
  SimRun r;
  float last = a.scale();
  for (int i = 0; i < frames; ++i) {
    double ms = cost.At(a.scale());
    if (noise) ms = noise(i, ms);
    float s = a.Update(ms, 1000.0 / 60, 0.5f, 1.0f);
    if (i > frames / 2 && s != last) ++r.changesAfterSettle;
    last = s;
  }
  r.finalScale = a.scale();
  return r;
}

TEST(AutoRenderScaleTest, SettlesOnTheLargestScaleThatHoldsTheBudget) {
  const double budget = 1000.0 / 60;
  struct Case {
    const char* what;
    CostModel cost;
    float lo, hi;  // where it must settle
  } cases[] = {
      {"cheap frames stay at full size", {2, 6}, 1.0f, 1.0f},
      {"a software-GL frame of 33 ms comes down", {3, 30}, 0.5f, 0.75f},
      {"hopeless frames stop at the floor", {20, 40}, 0.5f, 0.5f},
      {"a frame just over the budget takes a small step", {2, 15.5}, 0.8f, 0.95f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimRun r = Simulate(c.cost, 1200);
    EXPECT_GE(r.finalScale, c.lo - 1e-4f);
    EXPECT_LE(r.finalScale, c.hi + 1e-4f);
    EXPECT_EQ(r.changesAfterSettle, 0) << "the scale keeps moving";
    // Unless at the floor, what it settled on fits the budget.
    if (r.finalScale > 0.5f + 1e-4f) EXPECT_LE(c.cost.At(r.finalScale), budget * 0.95 + 1e-6);
  }
}

TEST(AutoRenderScaleTest, NoiseAndHitchesDoNotMakeItFlicker) {
  // +-10 % jitter around a frame that fits at 0.8, and a 300 ms hitch now
  // and then (a scene load): it settles and stays.
  CostModel cost{2, 18};
  SimRun r = Simulate(cost, 2000, 1, [](int i, double ms) {
    if (i % 400 == 399) return 300.0;
    return ms * (1.0 + 0.1 * std::sin(i * 1.7));
  });
  EXPECT_EQ(r.changesAfterSettle, 0);
  EXPECT_GE(r.finalScale, 0.7f);
  EXPECT_LE(r.finalScale, 0.85f);
}

TEST(AutoRenderScaleTest, RecoversWhenTheFrameGetsCheaper) {
  AutoRenderScale a;
  a.Reset(1);
  CostModel heavy{3, 30}, light{2, 5};
  for (int i = 0; i < 600; ++i) a.Update(heavy.At(a.scale()), 1000.0 / 60, 0.5f, 1.0f);
  EXPECT_LT(a.scale(), 0.8f);
  for (int i = 0; i < 1200; ++i) a.Update(light.At(a.scale()), 1000.0 / 60, 0.5f, 1.0f);
  EXPECT_FLOAT_EQ(a.scale(), 1.0f);
  // Bounds given by the caller hold.
  for (int i = 0; i < 100; ++i) a.Update(light.At(a.scale()), 1000.0 / 60, 0.5f, 0.7f);
  EXPECT_LE(a.scale(), 0.7f + 1e-6f);
}

TEST(QualitySettingsTest, SoftwareRenderersAreRecognised) {
  struct Case {
    const char* renderer;
    bool software;
  } cases[] = {{"llvmpipe (LLVM 15.0.6, 256 bits)", true}, {"softpipe", true}, {"Google SwiftShader", true},
               {"Software Rasterizer", true}, {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
               {"NVIDIA GeForce GTX 1060/PCIe/SSE2", false}, {"AMD Radeon RX 580 (radeonsi, polaris10)", false}, {"", false}};
  for (const Case& c : cases) EXPECT_EQ(IsSoftwareRenderer(c.renderer), c.software) << c.renderer;
}

class QualityLevelTest : public EngineTest {};

TEST_F(QualityLevelTest, LevelsSetShadowsMapSizeAndScale) {
  struct Case {
    int level;
    bool software;
    int shadowMap;
    float fixedScale;
  } cases[] = {{0, true, 0, 0.7f},   {1, true, 512, 0.85f},  {2, true, 512, 1.0f},   {3, true, 1024, 1.0f},
               {0, false, 0, 0.7f},  {1, false, 1024, 0.85f}, {2, false, 1024, 1.0f}, {3, false, 2048, 1.0f},
               {-4, false, 0, 0.7f}, {9, false, 2048, 1.0f}};
  const bool software = QualitySettings::softwareRenderer;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    QualitySettings::softwareRenderer = c.software;
    QualitySettings::SetLevel(c.level);
    EXPECT_EQ(QualitySettings::ShadowMapSize(), c.shadowMap);
    EXPECT_FLOAT_EQ(QualitySettings::renderScale, c.fixedScale);
    // Software GL follows the frame time; a graphics card keeps the level's scale.
    EXPECT_EQ(QualitySettings::AutomaticScale(), c.software);
    if (!c.software) EXPECT_FLOAT_EQ(QualitySettings::CurrentRenderScale(), c.fixedScale);
  }
  // A forced scale (--render-scale) wins over both.
  QualitySettings::forcedRenderScale = 0.6f;
  EXPECT_FALSE(QualitySettings::AutomaticScale());
  EXPECT_FLOAT_EQ(QualitySettings::CurrentRenderScale(), 0.6f);
  QualitySettings::softwareRenderer = software;
}

TEST_F(QualityLevelTest, AScenesShadowQualityDoesNotOverrideThePlayersLevel) {
  const char* scene = R"({"name": "q", "render": {"shadowQuality": 3}, "objects": []})";
  std::vector<std::string> errors;
  ASSERT_TRUE(SceneLoader::LoadText(scene, "q", errors)) << (errors.empty() ? "" : errors[0]);
  EXPECT_EQ(QualitySettings::shadowQuality, 3);  // nobody chose: the scene's suggestion
  QualitySettings::SetLevel(1);
  ASSERT_TRUE(SceneLoader::LoadText(scene, "q", errors));
  EXPECT_EQ(QualitySettings::shadowQuality, 1);
}

}  // namespace
}  // namespace bt::testing
