// Camera maths and visibility, headless (no window, no GL).
#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/core/Mesh.h"
#include "tests/support/EngineFixture.h"

namespace bt::testing {
namespace {

// Checks the camera's projection, the choice of main camera, and the culling and bounds of
// renderers. The fixture saves the static screen size and puts it back, because a size set by one
// test would otherwise reach the next. MakeCamera adds a tagged camera to the current scene, so
// tests call NewScene first and then place objects around the camera.
class CameraTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    savedW_ = Screen::width;
    savedH_ = Screen::height;
  }
  void TearDown() override {
    Screen::width = savedW_;
    Screen::height = savedH_;
    EngineTest::TearDown();
  }
  Camera* MakeCamera(Vector3 pos, Vector3 euler) {
    GameObject* go = scene().CreateGameObject("Cam");
    go->SetTag("MainCamera");
    go->transform()->SetPosition(pos);
    go->transform()->SetEulerAngles(euler);
    return go->AddComponent<Camera>();
  }
  int savedW_ = 0, savedH_ = 0;
};

TEST_F(CameraTest, ScreenPointsRoundTripOnEveryAspect) {
  struct Size {
    int w, h;
  } sizes[] = {{1280, 720}, {1280, 800}, {1024, 768}, {720, 1280}};
  for (Size sz : sizes) {
    SCOPED_TRACE(Cat(sz.w, "x", sz.h));
    Screen::width = sz.w;
    Screen::height = sz.h;
    NewScene();
    Camera* cam = MakeCamera({1, 2, -3}, {20, 35, 0});
    // Straight ahead lands on the centre at its distance.
    Vector3 ahead = cam->transform()->position() + cam->transform()->forward() * 7;
    Vector3 s = cam->WorldToScreenPoint(ahead);
    EXPECT_NEAR(s.x, sz.w / 2.0f, 1e-2f);
    EXPECT_NEAR(s.y, sz.h / 2.0f, 1e-2f);
    // The z of a screen point is the depth along the view axis in world units, which is what lets
    // ScreenToWorldPoint undo the projection below.
    EXPECT_NEAR(s.z, 7, 1e-4f);
    for (Vector3 p : {Vector3(0, 0, 0), Vector3(3, -1, 8), Vector3(-4, 5, 2)}) {
      Vector3 sp = cam->WorldToScreenPoint(p);
      // A point level with or behind the camera has no usable pixel, so it is left out of the
      // round trip.
      if (sp.z <= 0) continue;
      Vector3 back = cam->ScreenToWorldPoint(sp);
      EXPECT_NEAR((back - p).magnitude(), 0, 1e-3f);
      // The ray through that pixel passes through the point.
      Ray r = cam->ScreenPointToRay(sp);
      Vector3 toP = p - r.origin;
      // With a unit direction, the dot product is the distance along the ray to the spot nearest
      // p. The ray passes through p if that spot is p itself.
      float along = Vector3::Dot(toP, r.direction);
      EXPECT_NEAR((r.GetPoint(along) - p).magnitude(), 0, 1e-3f);
    }
  }
}

TEST_F(CameraTest, RightAndUpMatchScreenAxes) {
  NewScene();
  Camera* cam = MakeCamera({0, 0, 0}, {0, 0, 0});
  Vector3 right = cam->WorldToScreenPoint({1, 0, 5}), up = cam->WorldToScreenPoint({0, 1, 5});
  EXPECT_GT(right.x, Screen::width / 2.0f);
  EXPECT_NEAR(right.y, Screen::height / 2.0f, 1e-3f);
  EXPECT_GT(up.y, Screen::height / 2.0f);
  // The top edge of the view is fieldOfView/2 above the axis.
  float t = std::tan(cam->fieldOfView * 0.5f * kDeg2Rad);
  // At depth 5 the view reaches 5 * tan(fov / 2) above the axis; a 60 degree view would give about
  // 2.89. Screen y grows upwards, so this point lands on Screen::height.
  Vector3 top = cam->WorldToScreenPoint({0, 5 * t, 5});
  EXPECT_NEAR(top.y, (float)Screen::height, 0.05f);
}

// Of two tagged cameras the one created first wins. Disabling the component and deactivating the
// object must each take a camera out of the choice, with the result changing on the next call.
TEST_F(CameraTest, MainCameraIsTheFirstEnabledTaggedOne) {
  NewScene();
  EXPECT_EQ(Camera::main(), nullptr);
  GameObject* other = scene().CreateGameObject("Other");
  other->AddComponent<Camera>();
  EXPECT_EQ(Camera::main(), nullptr);  // untagged
  Camera* a = MakeCamera({}, {});
  Camera* b = MakeCamera({}, {});
  EXPECT_EQ(Camera::main(), a);
  a->SetEnabled(false);
  EXPECT_EQ(Camera::main(), b);
  b->gameObject()->SetActive(false);
  EXPECT_EQ(Camera::main(), nullptr);
}

TEST_F(CameraTest, IsVisibleFollowsTheMainCameraFrustum) {
  NewScene();
  Camera* cam = MakeCamera({0, 0, 0}, {0, 0, 0});
  // Set here so that the far-plane case does not rest on the default: the cube at 120 spans 119.5
  // to 120.5, all beyond 100.
  cam->farClipPlane = 100;
  auto cube = Assets::Load<Mesh>("cube");
  struct Case {
    const char* what;
    Vector3 pos;
    float scale;
    bool visible;
  } cases[] = {
      {"ahead", {0, 0, 10}, 1, true},
      {"behind", {0, 0, -10}, 1, false},
      {"past the far plane", {0, 0, 120}, 1, false},
      {"far off to the side", {60, 0, 10}, 1, false},
      {"straddling the left edge", {-10, 0, 10}, 8, true},
      {"just before the near plane", {0, 0, 0.1f}, 0.1f, false},
  };
  // Size matters as well as position. The cube at x = -10 scaled by 8 reaches in to x = -6 and so
  // counts as visible, while the one at 0.1 spans 0.05 to 0.15 and ends before the near plane.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameObject* go = scene().CreateGameObject(c.what);
    go->transform()->SetPosition(c.pos);
    go->transform()->SetLocalScale(Vector3::one() * c.scale);
    auto* r = go->AddComponent<MeshRenderer>();
    r->mesh = cube;
    EXPECT_EQ(r->isVisible(), c.visible);
  }
  // Not visible when switched off, on a culled layer, or without a main camera.
  GameObject* go = scene().CreateGameObject("Probe");
  go->transform()->SetPosition({0, 0, 10});
  auto* r = go->AddComponent<MeshRenderer>();
  r->mesh = cube;
  // Proves the probe visible first, so that each later false comes from the one thing just
  // changed.
  ASSERT_TRUE(r->isVisible());
  r->SetEnabled(false);
  EXPECT_FALSE(r->isVisible());
  r->SetEnabled(true);
  go->SetLayer(5);
  // Clears bit 5 alone, which hides layer 5 and keeps the other layers.
  cam->cullingMask = ~(1 << 5);
  EXPECT_FALSE(r->isVisible());
  // -1 sets every bit again, so the last check fails visibility through the lost tag and not
  // through the mask.
  cam->cullingMask = -1;
  cam->gameObject()->SetTag("Untagged");
  EXPECT_FALSE(r->isVisible());
}

// Scale applies before rotation: the unit cube's half size of 0.5 becomes 1 along its own X, and
// the 90 degree turn carries that length over to world Z.
TEST_F(CameraTest, BoundsFollowTheTransform) {
  NewScene();
  GameObject* go = scene().CreateGameObject("Box");
  go->transform()->SetPosition({2, 3, 4});
  go->transform()->SetLocalScale({2, 1, 1});
  go->transform()->SetEulerAngles({0, 90, 0});
  auto* r = go->AddComponent<MeshRenderer>();
  r->mesh = Assets::Load<Mesh>("cube");
  Bounds b = r->bounds();
  EXPECT_NEAR((b.center - Vector3(2, 3, 4)).magnitude(), 0, 1e-4f);
  // Turned a quarter round Y, the long side lies along Z.
  EXPECT_NEAR(b.extents.x, 0.5f, 1e-4f);
  EXPECT_NEAR(b.extents.z, 1.0f, 1e-4f);
}

}  // namespace
}  // namespace bt::testing
