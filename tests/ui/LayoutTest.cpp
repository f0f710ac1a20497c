#include <cmath>

#include "tests/ui/UIFixture.h"

namespace bt::uitest {
namespace {

void ExpectRect(const UIRect& got, const UIRect& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 0.05f) << what;
  EXPECT_NEAR(got.y, want.y, 0.05f) << what;
  EXPECT_NEAR(got.width, want.width, 0.05f) << what;
  EXPECT_NEAR(got.height, want.height, 0.05f) << what;
}

struct ScreenCase {
  int w, h;
  float scale;  // height / 720, or width / 1280 on screens narrower than 16:9
};

class AnchorScaling : public UITest, public ::testing::WithParamInterface<ScreenCase> {};

// The same layout on several screens: everything scales with the height (the
// width on narrower ones, so nothing is cut off), corner panels stay in their
// corners, stretched panels keep their margins.
TEST_P(AnchorScaling, CornersStretchAndCentreFollowTheScreen) {
  const ScreenCase sc = GetParam();
  SetScreen(sc.w, sc.h);
  Canvas* canvas = MakeCanvas();
  GameObject* root = canvas->gameObject();
  // Top-right corner: 24 units in from each edge, 200x100.
  RectTransform* tr = Rect(root, "TopRight", {1, 1}, {1, 1}, {1, 1}, {-24, -24}, {200, 100});
  // Stretched over the bottom strip with 24-unit margins, 120 tall.
  RectTransform* strip = Rect(root, "Strip", {0, 0}, {1, 0}, {0.5f, 0}, {0, 24}, {-48, 120});
  // Centred child of the strip, 100x50, 10 units up.
  RectTransform* mid = Rect(strip->gameObject(), "Mid", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 10}, {100, 50});
  UI::Layout();

  const float s = sc.scale;
  EXPECT_NEAR(canvas->currentScale(), s, 1e-4f);
  ExpectRect(tr->screenRect(), {sc.w - (24 + 200) * s, sc.h - (24 + 100) * s, 200 * s, 100 * s}, "top right");
  ExpectRect(strip->screenRect(), {24 * s, 24 * s, sc.w - 48 * s, 120 * s}, "strip");
  ExpectRect(mid->screenRect(), {sc.w * 0.5f - 50 * s, (24 + 60 + 10 - 25) * s, 100 * s, 50 * s}, "mid");
  // Below an overlay canvas the Transform's world position is the pivot in pixels.
  Vector3 p = tr->transform()->position();
  EXPECT_NEAR(p.x, sc.w - 24 * s, 0.05f);
  EXPECT_NEAR(p.y, sc.h - 24 * s, 0.05f);
  // Offsets of the stretched strip, as the usual engines report them.
  EXPECT_NEAR(strip->offsetMin().x, 24, 1e-4f);
  EXPECT_NEAR(strip->offsetMax().x, -24, 1e-4f);
  EXPECT_NEAR(strip->rect().width, sc.w / s - 48, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Screens, AnchorScaling,
                         ::testing::Values(ScreenCase{1280, 720, 1.0f}, ScreenCase{1920, 1080, 1.5f},
                                           ScreenCase{800, 600, 800.0f / 1280.0f}, ScreenCase{1280, 800, 1.0f},
                                           ScreenCase{2560, 1080, 1.5f}),
                         [](const auto& info) { return std::to_string(info.param.w) + "x" + std::to_string(info.param.h); });

TEST_F(UITest, MatchModesAndConstantPixelSize) {
  SetScreen(1920, 720);
  Canvas* c = MakeCanvas();
  // Expand keeps the whole 1280x720 area on screen whatever the blend says.
  c->matchWidthOrHeight = 0;
  UI::Layout();
  EXPECT_NEAR(c->currentScale(), 1.0f, 1e-4f);
  c->screenMatchMode = Canvas::ScreenMatchMode::MatchWidthOrHeight;
  UI::Layout();
  EXPECT_NEAR(c->currentScale(), 1.5f, 1e-4f);
  c->screenMatchMode = Canvas::ScreenMatchMode::Shrink;
  c->matchWidthOrHeight = 1;
  UI::Layout();
  EXPECT_NEAR(c->currentScale(), 1.5f, 1e-4f);
  SetScreen(1024, 768);
  c->screenMatchMode = Canvas::ScreenMatchMode::MatchWidthOrHeight;
  UI::Layout();
  EXPECT_NEAR(c->currentScale(), 768.0f / 720.0f, 1e-4f);  // the sides are cut
  c->screenMatchMode = Canvas::ScreenMatchMode::Expand;
  UI::Layout();
  EXPECT_NEAR(c->currentScale(), 0.8f, 1e-4f);
  c->uiScaleMode = Canvas::ScaleMode::ConstantPixelSize;
  c->scaleFactor = 2;
  UI::Layout();
  EXPECT_NEAR(c->currentScale(), 2.0f, 1e-4f);
}

TEST_F(UITest, OffsetsSetBothEdgesOfAStretchedRect) {
  Canvas* c = MakeCanvas();
  RectTransform* r = Rect(c->gameObject(), "Panel", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  r->SetOffsetMin({10, 20});
  r->SetOffsetMax({-30, -40});
  UI::Layout();
  ExpectRect(r->screenRect(), {10, 20, 1280 - 40, 720 - 60}, "panel");
  EXPECT_NEAR(r->offsetMin().x, 10, 1e-4f);
  EXPECT_NEAR(r->offsetMax().y, -40, 1e-4f);
}

// The stick moves its knob through the Transform and reads anchoredPosition
// back straight away; layout must keep the value the game wrote.
TEST_F(UITest, TransformPositionWrittenByGameCodeBecomesAnchoredPosition) {
  SetScreen(1920, 1080);
  Canvas* c = MakeCanvas();
  RectTransform* base = Rect(c->gameObject(), "Base", {0, 0}, {0, 0}, {0.5f, 0.5f}, {200, 200}, {150, 150});
  RectTransform* knob = Rect(base->gameObject(), "Knob", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {60, 60});
  UI::Layout();
  Vector3 rest = knob->transform()->position();
  EXPECT_NEAR(rest.x, 300, 0.05f);  // 200 units * 1.5
  // Move the knob 30 pixels right in screen space: 20 canvas units.
  knob->transform()->SetPosition(rest + Vector3{30, 0, 0});
  EXPECT_NEAR(knob->anchoredPosition().x, 20, 1e-3f);
  UI::Layout();
  EXPECT_NEAR(knob->anchoredPosition().x, 20, 1e-3f);
  EXPECT_NEAR(knob->transform()->position().x, 330, 0.05f);
  // And the other way: an anchored position moves the Transform at once.
  knob->SetAnchoredPosition({-10, 5});
  EXPECT_NEAR(knob->transform()->position().x, 300 - 15, 0.05f);
  EXPECT_NEAR(knob->transform()->position().y, 300 + 7.5f, 0.05f);
}

TEST_F(UITest, ScaleFromTheTransformAndRotationAreApplied) {
  Canvas* c = MakeCanvas();
  RectTransform* r = Rect(c->gameObject(), "Box", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 40});
  r->transform()->SetLocalScale({2, 2, 1});
  UI::Layout();
  ExpectRect(r->screenRect(), {640 - 100, 360 - 40, 200, 80}, "scaled");
  r->transform()->SetLocalScale({0, 0, 1});  // hidden by scaling to zero
  UI::Layout();
  EXPECT_FALSE(r->ContainsScreenPoint({640, 360}));
  r->transform()->SetLocalScale({1, 1, 1});
  r->transform()->SetLocalEulerAngles({0, 0, 90});
  UI::Layout();
  ExpectRect(r->screenRect(), {640 - 20, 360 - 50, 40, 100}, "rotated");
  EXPECT_TRUE(r->ContainsScreenPoint({640, 400}));
  EXPECT_FALSE(r->ContainsScreenPoint({680, 360}));
}

TEST_F(UITest, VerticalLayoutStacksChildrenAndFitterSizesTheContent) {
  Canvas* c = MakeCanvas();
  RectTransform* content = Rect(c->gameObject(), "Content", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 0});
  auto* vl = content->gameObject()->AddComponent<VerticalLayoutGroup>();
  vl->padding = {10, 10, 20, 20};
  vl->spacing = 5;
  vl->childControlWidth = true;
  vl->childForceExpandWidth = true;
  auto* fit = content->gameObject()->AddComponent<ContentSizeFitter>();
  fit->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
  RectTransform* items[3];
  for (int i = 0; i < 3; ++i) items[i] = Rect(content->gameObject(), "Item" + std::to_string(i), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {50, 40});
  UI::Layout();
  UI::Layout();  // the fitter reads sizes from the pass before
  EXPECT_NEAR(content->rect().height, 20 + 3 * 40 + 2 * 5 + 20, 1e-3f);
  for (int i = 0; i < 3; ++i) {
    UIRect r = items[i]->screenRect();
    EXPECT_NEAR(r.width, 1280 - 20, 0.05f) << i;
    EXPECT_NEAR(r.yMax(), 720 - 20 - i * 45, 0.05f) << i;
    EXPECT_NEAR(r.x, 10, 0.05f) << i;
  }
}

TEST_F(UITest, HorizontalLayoutCentresARowOfFixedChildren) {
  Canvas* c = MakeCanvas();
  RectTransform* row = Rect(c->gameObject(), "Row", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {400, 100});
  auto* hl = row->gameObject()->AddComponent<HorizontalLayoutGroup>();
  hl->spacing = 10;
  hl->childAlignment = TextAnchor::MiddleCenter;
  RectTransform* a = Rect(row->gameObject(), "A", {}, {}, {0.5f, 0.5f}, {}, {100, 50});
  RectTransform* b = Rect(row->gameObject(), "B", {}, {}, {0.5f, 0.5f}, {}, {80, 30});
  UI::Layout();
  // 190 wide in all, centred in 400: starts 105 in from the row's left (440).
  ExpectRect(a->screenRect(), {440 + 105, 360 - 25, 100, 50}, "a");
  ExpectRect(b->screenRect(), {440 + 105 + 110, 360 - 15, 80, 30}, "b");
}

}  // namespace
}  // namespace bt::uitest
