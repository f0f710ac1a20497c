// Canvases placed in the world: pointer hits through the main camera, their
// order against overlays and each other, billboards, and their draw list.
#include <cmath>
#include <vector>

#include "engine/render/Camera.h"
#include "engine/ui/UIDraw.h"
#include "tests/ui/UIFixture.h"

namespace bt::uitest {
namespace {

class WorldCanvasTest : public UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    GameObject* go = scene().CreateGameObject("Main Camera");
    go->SetTag("MainCamera");
    cam = go->AddComponent<Camera>();
  }
  // A 200 x 100 unit canvas (2 x 1 world units) at `pos`, turned `yaw` degrees.
  Canvas* WorldCanvas(const std::string& name, Vector3 pos, float yaw, int order = 0) {
    Canvas* c = MakeCanvas(name, order);
    c->renderMode = Canvas::RenderMode::WorldSpace;
    c->worldUnitsPerUnit = 0.01f;
    c->rectTransform()->SetSizeDelta({200, 100});
    c->transform()->SetPosition(pos);
    c->transform()->SetRotation(Quaternion::Euler(0, yaw, 0));
    return c;
  }
  // Where a point of a canvas plane shows on screen, worked out from the
  // canvas's pose alone (not through the code under test).
  Vector2 ScreenOf(Canvas* c, Vector2 plane) {
    Transform* t = c->transform();
    Vector3 w = t->position() + t->rotation() * Vector3{plane.x * 0.01f, plane.y * 0.01f, 0};
    Vector3 s = cam->WorldToScreenPoint(w);
    return {s.x, s.y};
  }
  Camera* cam = nullptr;
};

TEST_F(WorldCanvasTest, PointerFindsElementsOfACanvasSeenAtAnAngle) {
  // Turned 50 degrees (the right end towards the camera) and off to the side.
  Canvas* c = WorldCanvas("Sign", {0.5f, 0.2f, 4}, 50);
  Image* panel = Box(c->gameObject(), "Panel", {0, 0}, {200, 100});
  Image* left = Box(panel->gameObject(), "Left", {-60, 0}, {60, 60});
  Image* right = Box(panel->gameObject(), "Right", {60, 0}, {60, 60});
  UI::Layout();
  struct Case {
    Vector2 plane;
    GameObject* want;
  } cases[] = {
      {{-60, 0}, left->gameObject()},    {{60, 0}, right->gameObject()},    {{-85, 25}, left->gameObject()},
      {{0, 0}, panel->gameObject()},     {{95, 45}, panel->gameObject()},   {{-95, -45}, panel->gameObject()},
      {{0, 55}, nullptr},                {{104, 0}, nullptr},               {{-104, 0}, nullptr},
  };
  for (const Case& k : cases) {
    Vector2 s = ScreenOf(c, k.plane);
    SCOPED_TRACE(Cat("plane ", k.plane.x, ",", k.plane.y, " screen ", s.x, ",", s.y));
    EXPECT_EQ(UI::Raycast(s), k.want);
    // The widgets' own conversions agree with the camera.
    RectTransform* rt = panel->rectTransform();
    Vector2 local = rt->ScreenToLocal(s);
    EXPECT_NEAR(local.x, k.plane.x, 0.05f);
    EXPECT_NEAR(local.y, k.plane.y, 0.05f);
    Vector2 back = rt->LocalToScreen(k.plane);
    EXPECT_NEAR(back.x, s.x, 0.05f);
    EXPECT_NEAR(back.y, s.y, 0.05f);
  }
  // On screen the near (right) box is bigger than the far one.
  UIRect l = left->rectTransform()->screenRect(), r = right->rectTransform()->screenRect();
  EXPECT_GT(r.height, l.height * 1.1f);
  EXPECT_TRUE(l.Contains(ScreenOf(c, {-60, 0})));
  EXPECT_FALSE(l.Contains(ScreenOf(c, {60, 0})));
}

TEST_F(WorldCanvasTest, ClickAndSliderDragWorkOnAWorldCanvas) {
  Canvas* c = WorldCanvas("Sign", {0, 0, 5}, -30);
  c->rectTransform()->SetSizeDelta({400, 200});
  Button* b = MakeButton(c->gameObject(), "Go", {0, 50}, {200, 60});
  int clicks = 0;
  b->onClick.AddListener([&] { ++clicks; });
  Image* track = Box(c->gameObject(), "Slider", {0, -50}, {400, 40});
  auto* slider = track->gameObject()->AddComponent<Slider>();
  slider->targetGraphic = track;
  Tick();
  Vector2 p = ScreenOf(c, {30, 50});
  input.Press(0, p);
  input.Release(0, p);
  Tick();
  EXPECT_EQ(clicks, 1);
  // Pressed at three quarters of the track, dragged to a quarter.
  input.Press(0, ScreenOf(c, {100, -50}));
  Tick();
  EXPECT_NEAR(slider->value(), 0.75f, 0.01f);
  input.Move(0, ScreenOf(c, {-100, -45}));
  Tick();
  EXPECT_NEAR(slider->value(), 0.25f, 0.01f);
  input.Release(0, ScreenOf(c, {-100, -45}));
  Tick();
}

TEST_F(WorldCanvasTest, ScreenSpaceCanvasesComeBeforeWorldOnes) {
  Canvas* world = WorldCanvas("Sign", {0, 0, 5}, 0, /*order=*/100);
  Image* sign = Box(world->gameObject(), "Panel", {0, 0}, {200, 100});
  // A low sorting order does not put an overlay under the world.
  Canvas* hud = MakeCanvas("Hud", -10);
  Image* cover = Box(hud->gameObject(), "Cover", {0, 0}, {100, 100});
  UI::Layout();
  Vector2 centre = ScreenOf(world, {0, 0});
  ASSERT_NEAR(centre.x, 640, 0.5f);
  auto all = UI::RaycastAll(centre);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0], cover->gameObject());
  EXPECT_EQ(all[1], sign->gameObject());
  // Beside the overlay box the sign is reached.
  Vector2 side = ScreenOf(world, {90, 0});
  ASSERT_GT(side.x, 640 + 50 * UI::CanvasToScreenScale());
  EXPECT_EQ(UI::Raycast(side), sign->gameObject());
  // An overlay element that takes no raycasts lets the pointer through.
  cover->raycastTarget = false;
  EXPECT_EQ(UI::Raycast(centre), sign->gameObject());
}

TEST_F(WorldCanvasTest, OverlappingWorldCanvasesGoBySortingOrderThenDistance) {
  Canvas* nearC = WorldCanvas("Near", {0, 0, 4}, 0);
  Canvas* farC = WorldCanvas("Far", {0, 0, 8}, 0);
  Image* nearImg = Box(nearC->gameObject(), "Panel", {0, 0}, {200, 100});
  Image* farImg = Box(farC->gameObject(), "Panel", {0, 0}, {200, 100});
  UI::Layout();
  Vector2 centre{640, 360};
  EXPECT_EQ(UI::Raycast(centre), nearImg->gameObject());
  // Moved behind the other one.
  nearC->transform()->SetPosition({0, 0, 9});
  EXPECT_EQ(UI::Raycast(centre), farImg->gameObject());
  // A higher sorting order wins whatever the distance.
  nearC->sortingOrder = 1;
  EXPECT_EQ(UI::Raycast(centre), nearImg->gameObject());
  // Behind the camera: nothing.
  nearC->transform()->SetPosition({0, 0, -3});
  farC->transform()->SetPosition({0, 0, -6});
  EXPECT_EQ(UI::Raycast(centre), nullptr);
}

TEST_F(WorldCanvasTest, BackFacesAndEdgeOnCanvasesTakeNoPointerUnlessBillboarded) {
  struct Case {
    float yaw;
    bool billboard;
    bool hit;
  } cases[] = {
      {0, false, true},   {180, false, false},  // seen from behind
      {90, false, false},                        // edge on
      {180, true, true},  {90, true, true},
  };
  Canvas* c = WorldCanvas("Label", {0, 0, 5}, 0);
  Image* img = Box(c->gameObject(), "Panel", {0, 0}, {200, 100});
  for (const Case& k : cases) {
    SCOPED_TRACE(Cat("yaw ", k.yaw, " billboard ", k.billboard));
    c->transform()->SetRotation(Quaternion::Euler(0, k.yaw, 0));
    c->billboard = k.billboard;
    UI::Layout();
    EXPECT_EQ(UI::Raycast({640 + 40, 360 + 20}), k.hit ? img->gameObject() : nullptr);
  }
  // A billboard follows a camera that moves and turns: hit where its corner shows.
  c->billboard = true;
  cam->transform()->SetPosition({3, 1, 0});
  cam->transform()->SetRotation(Quaternion::LookRotation(Vector3{0, 0, 5} - Vector3{3, 1, 0}, Vector3::up()));
  Transform* ct = cam->transform();
  Vector3 corner = c->transform()->position() + ct->rotation() * Vector3{0.95f, 0.45f, 0};
  Vector3 s = cam->WorldToScreenPoint(corner);
  EXPECT_EQ(UI::Raycast({s.x, s.y}), img->gameObject());
  Vector3 outside = c->transform()->position() + ct->rotation() * Vector3{1.05f, 0.45f, 0};
  s = cam->WorldToScreenPoint(outside);
  EXPECT_EQ(UI::Raycast({s.x, s.y}), nullptr);
}

TEST_F(WorldCanvasTest, NoMainCameraMeansNoWorldHits) {
  Canvas* c = WorldCanvas("Sign", {0, 0, 5}, 0);
  Box(c->gameObject(), "Panel", {0, 0}, {200, 100});
  cam->gameObject()->SetTag("Untagged");
  UI::Layout();
  EXPECT_EQ(UI::Raycast({640, 360}), nullptr);
}

TEST_F(WorldCanvasTest, MasksClipWorldHitsAndDrawsOnThePlane) {
  Canvas* c = WorldCanvas("Sign", {0, 0, 5}, 30);
  Image* view = Box(c->gameObject(), "View", {0, 0}, {100, 100});
  view->gameObject()->AddComponent<Mask>();
  Image* big = Box(view->gameObject(), "Big", {0, 0}, {400, 100});
  UI::Layout();
  EXPECT_EQ(UI::Raycast(ScreenOf(c, {40, 0})), big->gameObject());
  EXPECT_EQ(UI::Raycast(ScreenOf(c, {80, 0})), nullptr);  // inside Big, outside the mask
  UIWorldDrawList w;
  UIRender::BuildWorld(cam, w);
  ASSERT_EQ(w.canvases.size(), 1u);
  for (const UIVertex& v : w.list.vertices) {
    EXPECT_LE(std::fabs(v.x), 50.01f);
    EXPECT_LE(std::fabs(v.y), 50.01f);
  }
}

TEST_F(WorldCanvasTest, WorldCanvasesBuildOneBatchEachBackToFrontAndStayOffTheOverlay) {
  Canvas* nearC = WorldCanvas("Near", {0, 0, 3}, 0);
  Canvas* farC = WorldCanvas("Far", {1, 0, 9}, 0);
  for (Canvas* c : {nearC, farC}) {
    Image* panel = Box(c->gameObject(), "Panel", {0, 0}, {200, 100});
    panel->cornerRadius = 10;
    auto* t = Rect(panel->gameObject(), "Text", {0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {})->gameObject()->AddComponent<Text>();
    t->text = "熊 Bear";
  }
  Canvas* hud = MakeCanvas("Hud");
  Box(hud->gameObject(), "Corner", {-600, 320}, {40, 40});
  UIWorldDrawList w;
  UIRender::BuildWorld(cam, w);
  ASSERT_EQ(w.canvases.size(), 2u);
  EXPECT_EQ(w.canvases[0].canvas, farC);
  EXPECT_EQ(w.canvases[1].canvas, nearC);
  for (const auto& span : w.canvases) {
    int drawn = 0;
    for (uint32_t i = 0; i < span.batchCount; ++i) drawn += w.list.batches[span.firstBatch + i].count > 0;
    EXPECT_EQ(drawn, 1) << "panel and text share the atlas";
  }
  // The world matrix puts plane units where the canvas stands.
  Vector3 origin = w.canvases[0].planeToWorld.MultiplyPoint3x4({100, 0, 0});
  EXPECT_NEAR(origin.x, 2, 1e-4f);
  EXPECT_NEAR(origin.z, 9, 1e-4f);
  // Text on a world canvas is made finer than its units.
  nearC->dynamicPixelsPerUnit = 3;
  UI::Layout();
  EXPECT_FLOAT_EQ(nearC->rectTransform()->scaleFactor(), 3);
  // The overlay list has only the HUD box (four corners).
  UIDrawList overlay;
  UIRender::Build(1280, 720, overlay);
  EXPECT_EQ(overlay.vertices.size(), 4u);
}

}  // namespace
}  // namespace bt::uitest
