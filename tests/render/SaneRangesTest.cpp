// Finite but absurd values in scene data (a 1e30 field of view, far plane,
// position, scale, light intensity, fog end) are clamped at load with one
// line that names the place, so a typo cannot draw a degenerate view.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/SceneLoader.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/RenderSettings.h"
#include "tests/support/EngineFixture.h"

namespace bt {
namespace {

class SaneRanges : public testing::EngineTest {};

TEST_F(SaneRanges, AbsurdValuesAreClampedWithTheirPlace) {
  Log::StartCapture();
  Scene& s = LoadJson(R"({"render": {"fog": true, "fogEnd": 1e30},
    "objects": [
      {"name": "Cam", "position": [1e30, 2, -1e30], "scale": 1e30,
       "components": [{"type": "Camera", "fieldOfView": 1e30, "farClipPlane": 1e30, "nearClipPlane": 0.3}]},
      {"name": "Sun", "components": [{"type": "Light", "intensity": 1e30}]},
      {"name": "Fine", "position": [3, 4, 5], "components": [{"type": "Camera", "fieldOfView": 60}]}]})");
  auto log = Log::StopCapture();

  GameObject* cam = s.Find("Cam");
  ASSERT_TRUE(cam);
  EXPECT_FLOAT_EQ(cam->GetComponent<Camera>()->fieldOfView, 179);
  EXPECT_FLOAT_EQ(cam->GetComponent<Camera>()->farClipPlane, 1e6f);
  EXPECT_FLOAT_EQ(cam->GetComponent<Camera>()->nearClipPlane, 0.3f);
  EXPECT_EQ(cam->transform()->position(), Vector3(1e6f, 2, -1e6f));
  EXPECT_EQ(cam->transform()->localScale(), Vector3(1e4f, 1e4f, 1e4f));
  EXPECT_FLOAT_EQ(s.Find("Sun")->GetComponent<Light>()->intensity, 1000);
  EXPECT_FLOAT_EQ(RenderSettings::fogEndDistance, 1e6f);
  EXPECT_FLOAT_EQ(s.Find("Fine")->GetComponent<Camera>()->fieldOfView, 60);
  EXPECT_EQ(s.Find("Fine")->transform()->position(), Vector3(3, 4, 5));

  for (const char* place : {"/objects/0/position", "/objects/0/scale", "/objects/0/components/0/fieldOfView",
                            "/objects/0/components/0/farClipPlane", "/objects/1/components/0/intensity",
                            "/render/fogEnd"}) {
    int seen = 0;
    for (auto& l : log) seen += l.find(std::string(place) + ":") != std::string::npos;
    EXPECT_EQ(seen, 1) << place;
  }
  EXPECT_EQ(log.size(), 6u);
}

}  // namespace
}  // namespace bt
