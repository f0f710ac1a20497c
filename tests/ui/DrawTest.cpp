// The draw list (batching, clipping by masks) and real pixels through GL.
#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <array>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "engine/core/SceneLoader.h"
#include "engine/render/Draw2D.h"
#include "engine/render/Texture.h"
#include "engine/render/TextLayout.h"
#include "engine/ui/UIDraw.h"
#include "tests/ui/UIFixture.h"

namespace bt::uitest {
namespace {

std::string EncodeUtf8ForTest(uint32_t cp) {
  std::string s;
  if (cp < 0x80) s += (char)cp;
  else if (cp < 0x800) { s += (char)(0xC0 | (cp >> 6)); s += (char)(0x80 | (cp & 0x3F)); }
  else { s += (char)(0xE0 | (cp >> 12)); s += (char)(0x80 | ((cp >> 6) & 0x3F)); s += (char)(0x80 | (cp & 0x3F)); }
  return s;
}

// A HUD: 25 labels and 25 panels (some rounded with borders).
void BuildHud(UITest& t, Canvas* c) {
  for (int i = 0; i < 25; ++i) {
    float x = -560.0f + (i % 5) * 280, y = 300.0f - (i / 5) * 140;
    Image* panel = UITest::Box(c->gameObject(), Cat("Panel", i), {x, y}, {240, 100});
    panel->color = Color::FromHex(0xFFF6E5);
    if (i % 2) {
      panel->cornerRadius = 16;
      panel->borderWidth = 4;
      panel->borderColor = Color::FromHex(0x8B5A2B);
    }
    auto* label = UITest::Rect(panel->gameObject(), "Text", {0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {})->gameObject()->AddComponent<Text>();
    label->text = i % 3 ? Cat("x", i * 7) : Cat("熊 ", i);
    label->alignment = TextAnchor::MiddleCenter;
  }
}

// A large opaque fill (a backdrop) is a batch of its own drawn without
// blending; what is see-through or small goes on sharing the next one.
TEST_F(UITest, LargeOpaqueFillsAreDrawnApartWithoutBlending) {
  Canvas* c = MakeCanvas();
  Box(c->gameObject(), "Backdrop", {0, 0}, {1280, 720});
  Box(c->gameObject(), "Chip", {0, 0}, {40, 40});  // opaque but small
  Image* veil = Box(c->gameObject(), "Veil", {0, 0}, {1280, 720});
  veil->color = Color(0, 0, 0, 0.5f);
  auto* label = Rect(c->gameObject(), "Label", {}, {}, {0.5f, 0.5f}, {}, {300, 60})->gameObject()->AddComponent<Text>();
  label->text = "Paused";
  UIDrawList list;
  UIRender::Build(1280, 720, list);
  ASSERT_EQ(list.batches.size(), 2u);
  EXPECT_TRUE(list.batches[0].opaque);
  EXPECT_EQ(list.batches[0].count, 12u) << "the backdrop and the opaque chip on it";
  EXPECT_FALSE(list.batches[1].opaque);
}

TEST_F(UITest, HudOfFiftyTextsAndImagesDrawsInAFewBatches) {
  Canvas* c = MakeCanvas();
  BuildHud(*this, c);
  UIDrawList list;
  UIRender::Build(1280, 720, list);
  EXPECT_LE(list.batches.size(), 10u);
  EXPECT_GT(list.indices.size(), 50u * 6);
  // A sprite in the middle of the order breaks the batch once on each side.
  auto tex = std::make_shared<Texture2D>(4, 4, Color::white());
  Image* icon = Box(c->gameObject(), "Icon", {0, 0}, {32, 32});
  icon->sprite = tex;
  auto* after = Rect(c->gameObject(), "After", {}, {}, {0.5f, 0.5f}, {}, {100, 40})->gameObject()->AddComponent<Text>();
  after->text = "after";
  UIRender::Build(1280, 720, list);
  ASSERT_EQ(list.batches.size(), 3u);
  EXPECT_EQ(list.batches[1].texture, tex.get());
}

// A see-through touch area (the camera-drag half of the screen) is not
// drawn, but still takes the pointer; a faded group hides its children the
// same way.
TEST_F(UITest, FullyTransparentGraphicsAreNotDrawnButStillHit) {
  Canvas* c = MakeCanvas();
  Image* area = Box(c->gameObject(), "Drag Area", {320, 0}, {640, 720});
  area->color = Color(1, 1, 1, 0);
  Image* faded = Box(c->gameObject(), "Faded", {-400, 0}, {100, 100});
  faded->gameObject()->AddComponent<CanvasGroup>()->alpha = 0;
  Box(c->gameObject(), "Shown", {-200, 0}, {100, 100});
  UIDrawList list;
  UIRender::Build(1280, 720, list);
  EXPECT_EQ(list.vertices.size(), 4u) << "only the visible box";
  EXPECT_EQ(UI::Raycast({960, 360}), area->gameObject());
  area->color.a = 0.01f;
  UIRender::Build(1280, 720, list);
  EXPECT_EQ(list.vertices.size(), 8u);
}

TEST_F(UITest, MaskedContentIsCutToTheMask) {
  Canvas* c = MakeCanvas();
  Image* view = Box(c->gameObject(), "View", {0, 0}, {200, 100});  // 540..740 x 310..410
  view->gameObject()->AddComponent<Mask>()->showMaskGraphic = false;
  Image* big = Box(view->gameObject(), "Big", {50, 0}, {400, 400});
  big->color = Color::red();
  big->raycastTarget = false;
  auto* label = Rect(view->gameObject(), "Long", {0, 0}, {0, 1}, {0, 0.5f}, {}, {2000, 0})->gameObject()->AddComponent<Text>();
  label->text = "a very long line that runs far past the right edge of the view";
  label->horizontalOverflow = Text::HorizontalWrap::Overflow;
  label->raycastTarget = false;
  UIDrawList list;
  UIRender::Build(1280, 720, list);
  ASSERT_FALSE(list.vertices.empty());
  for (const UIVertex& v : list.vertices) {
    EXPECT_GE(v.x, 540 - 0.01f);
    EXPECT_LE(v.x, 740 + 0.01f);
    EXPECT_GE(v.y, 310 - 0.01f);
    EXPECT_LE(v.y, 410 + 0.01f);
  }
  // The hidden mask graphic still takes the pointer.
  UI::Layout();
  EXPECT_EQ(UI::Raycast({545, 360}), view->gameObject());
}

// A sprite or texture named in scene data that does not exist: the load
// reports it, and the image shows the placeholder over its whole rectangle
// (not a plain box that looks intended).
TEST_F(UITest, MissingSpriteDrawsThePlaceholder) {
  std::vector<std::string> errors;
  auto sc = SceneLoader::LoadText(R"({"name": "missing", "objects": [
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Icon", "components": [{"type": "RectTransform", "sizeDelta": [64, 32]},
                                      {"type": "Image", "sprite": "ui/no_such_icon.png"}]},
      {"name": "News", "components": [{"type": "RectTransform", "anchoredPosition": [200, 0], "sizeDelta": [80, 40]},
                                      {"type": "RawImage", "texture": "ui/no_such_news.png"}]}]}]})",
                                  "missing", errors);
  ASSERT_TRUE(sc);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("no_such_icon"), std::string::npos) << errors[0];
  EXPECT_NE(errors[1].find("no_such_news"), std::string::npos) << errors[1];
  SceneManager::SetActiveScene(std::move(sc));
  const Texture2D* ph = Texture2D::Placeholder().get();
  UIDrawList list;
  UIRender::Build(1280, 720, list);
  ASSERT_EQ(list.batches.size(), 1u);  // both draw the same placeholder texture
  EXPECT_EQ(list.batches[0].texture, ph);
  // Each covers its own rectangle: 64 x 32 at the centre, 80 x 40 beside it.
  ASSERT_EQ(list.vertices.size(), 8u);
  EXPECT_NEAR(list.vertices[0].x, 640 - 32, 0.01f);
  EXPECT_NEAR(list.vertices[2].x, 640 + 32, 0.01f);
  EXPECT_NEAR(list.vertices[4].x, 840 - 40, 0.01f);
  EXPECT_NEAR(list.vertices[6].y, 360 + 20, 0.01f);
}

// A long Chinese text fills the glyph atlas midway through a frame, which
// starts it over bigger: labels added to the draw list before that must not
// keep pointing at the old places (garbled letters for a frame).
TEST_F(UITest, AtlasStartingOverMidFrameLeavesNoStaleGlyphs) {
  GlyphAtlas::ResetForTests();
  Canvas* c = MakeCanvas();
  auto* first = Rect(c->gameObject(), "First", {}, {}, {0.5f, 0.5f}, {0, 300}, {400, 60})->gameObject()->AddComponent<Text>();
  first->text = "Bear";
  UIDrawList list;
  UIRender::Build(1280, 720, list);
  uint32_t gen = GlyphAtlas::generation();
  std::string many;
  for (uint32_t cp = 0x4E00; cp < 0x4E00 + 120; ++cp) many += EncodeUtf8ForTest(cp);
  auto* big = Rect(c->gameObject(), "Big", {}, {}, {0.5f, 0.5f}, {}, {1200, 600})->gameObject()->AddComponent<Text>();
  big->text = many;
  big->fontSize = 110;
  big->verticalOverflow = Text::VerticalWrap::Overflow;
  UIRender::Build(1280, 720, list);
  ASSERT_NE(GlyphAtlas::generation(), gen) << "the atlas did not fill up; the test needs more glyphs";
  const auto& g = first->glyphs();  // laid out for the current atlas
  ASSERT_EQ(g.size(), 4u);
  ASSERT_GE(list.vertices.size(), 16u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(list.vertices[i * 4].u, g[i].u0) << i;
    EXPECT_FLOAT_EQ(list.vertices[i * 4].v, g[i].v0) << i;
  }
  GlyphAtlas::ResetForTests();
}

TEST_F(UITest, FillAmountShrinksTheDrawnArea) {
  Canvas* c = MakeCanvas();
  Image* bar = Box(c->gameObject(), "Bar", {0, 0}, {200, 20});
  bar->type = Image::ImageType::Filled;
  bar->fillMethod = Image::FillMethod::Horizontal;
  bar->fillAmount = 0.25f;
  UIDrawList list;
  UIRender::Build(1280, 720, list);
  float maxX = 0;
  for (auto& v : list.vertices) maxX = std::max(maxX, v.x);
  EXPECT_NEAR(maxX, 540 + 50, 0.01f);
  bar->fillMethod = Image::FillMethod::Radial360;
  bar->fillAmount = 0;
  UIRender::Build(1280, 720, list);
  EXPECT_TRUE(list.vertices.empty());
  bar->fillAmount = 0.5f;
  UIRender::Build(1280, 720, list);
  EXPECT_FALSE(list.vertices.empty());
}

// What part of its rectangle an image covers: fills by method and origin
// (health bars, radial timers), a sprite kept in shape, a raw image's uvs.
TEST_F(UITest, ImageFillsAndAspectCoverTheRightPart) {
  struct Case {
    const char* what;
    Image::ImageType type;
    Image::FillMethod method;
    int origin;
    float amount;
    bool keepShape;
    UIRect want;  // screen pixels; the rect is 200 x 100 around (640, 360)
  };
  using T = Image::ImageType;
  using M = Image::FillMethod;
  const Case cases[] = {
      {"plain", T::Simple, M::Horizontal, 0, 1, false, {540, 310, 200, 100}},
      {"quarter from the left", T::Filled, M::Horizontal, 0, 0.25f, false, {540, 310, 50, 100}},
      {"quarter from the right", T::Filled, M::Horizontal, 1, 0.25f, false, {690, 310, 50, 100}},
      {"half from the bottom", T::Filled, M::Vertical, 0, 0.5f, false, {540, 310, 200, 50}},
      {"half from the top", T::Filled, M::Vertical, 1, 0.5f, false, {540, 360, 200, 50}},
      {"radial quarter from the bottom, clockwise", T::Filled, M::Radial360, 0, 0.25f, false, {540, 310, 100, 50}},
      {"radial half from the top, clockwise", T::Filled, M::Radial360, 2, 0.5f, false, {640, 310, 100, 100}},
      {"square sprite kept in shape", T::Simple, M::Horizontal, 0, 1, true, {590, 310, 100, 100}},
  };
  Canvas* c = MakeCanvas();
  Image* img = Box(c->gameObject(), "Image", {0, 0}, {200, 100});
  auto tex = std::make_shared<Texture2D>(8, 8, Color::white());
  for (const Case& k : cases) {
    img->type = k.type;
    img->fillMethod = k.method;
    img->fillOrigin = k.origin;
    img->fillAmount = k.amount;
    img->preserveAspect = k.keepShape;
    img->sprite = k.keepShape ? tex : nullptr;
    UIDrawList list;
    UIRender::Build(1280, 720, list);
    ASSERT_FALSE(list.vertices.empty()) << k.what;
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (auto& v : list.vertices) {
      x0 = std::min(x0, v.x);
      y0 = std::min(y0, v.y);
      x1 = std::max(x1, v.x);
      y1 = std::max(y1, v.y);
    }
    EXPECT_NEAR(x0, k.want.x, 0.5f) << k.what;
    EXPECT_NEAR(y0, k.want.y, 0.5f) << k.what;
    EXPECT_NEAR(x1, k.want.xMax(), 0.5f) << k.what;
    EXPECT_NEAR(y1, k.want.yMax(), 0.5f) << k.what;
  }
  // A raw image shows the part of its texture its uv rectangle names.
  img->gameObject()->SetActive(false);
  auto* ri = Rect(c->gameObject(), "Raw", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {200, 100})
                 ->gameObject()->AddComponent<RawImage>();
  ri->texture = tex;
  ri->uvRect = {0.25f, 0, 0.5f, 1};
  UIDrawList list;
  UIRender::Build(1280, 720, list);
  ASSERT_EQ(list.vertices.size(), 4u);
  float u0 = 1, u1 = 0;
  for (auto& v : list.vertices) {
    u0 = std::min(u0, v.u);
    u1 = std::max(u1, v.u);
  }
  EXPECT_FLOAT_EQ(u0, 0.25f);
  EXPECT_FLOAT_EQ(u1, 0.75f);
}

// Real GL: a panel with a Chinese label drawn into an offscreen window.
class GLDrawTest : public UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    bool ok = false;
    for (const char* driver : {(const char*)nullptr, "offscreen"}) {
      if (driver) ::setenv("SDL_VIDEODRIVER", driver, 1);
      else if (!std::getenv("DISPLAY") && !std::getenv("SDL_VIDEODRIVER")) continue;
      if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) continue;
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
      window_ = SDL_CreateWindow("ui test", 0, 0, 640, 360, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
      if (window_) ctx_ = SDL_GL_CreateContext(window_);
      if (ctx_) {
        ok = true;
        break;
      }
      if (window_) SDL_DestroyWindow(window_);
      window_ = nullptr;
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    if (!ok) GTEST_SKIP() << "no GL 3.3 context (no display and no offscreen driver)";
  }
  void TearDown() override {
    if (ctx_) {
      Draw2D::ReleaseGL();
      SDL_GL_DeleteContext(ctx_);
    }
    if (window_) SDL_DestroyWindow(window_);
    if (window_ || ctx_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    UITest::TearDown();
  }
  SDL_Window* window_ = nullptr;
  SDL_GLContext ctx_ = nullptr;
};

// A picture replaced at run time (the news image, a save's thumbnail) by a
// new texture that the allocator happens to put at the old one's address
// must show the new pixels, not the old GPU copy.
TEST_F(GLDrawTest, ReplacedTextureAtTheSameAddressShowsItsOwnPixels) {
  const int W = 640, H = 360;
  SetScreen(W, H);
  Canvas* c = MakeCanvas();
  auto* pic = Rect(c->gameObject(), "News", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {400, 200})->gameObject()->AddComponent<RawImage>();
  alignas(Texture2D) static unsigned char slot[sizeof(Texture2D)];
  auto make = [&](Color col) {
    auto* t = new (slot) Texture2D(4, 4, col);
    return std::shared_ptr<Texture2D>(t, [](Texture2D* p) { p->~Texture2D(); });
  };
  auto centre = [&] {
    glViewport(0, 0, W, H);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    UIDrawList list;
    UIRender::Build(W, H, list);
    EXPECT_EQ(UIRender::Draw(list, W, H), 1);
    uint8_t px[4] = {};
    glReadPixels(W / 2, H / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return std::array<int, 3>{px[0], px[1], px[2]};
  };
  pic->texture = make(Color::red());
  EXPECT_EQ(centre(), (std::array<int, 3>{255, 0, 0}));
  const Texture2D* first = pic->texture.get();
  pic->texture.reset();  // the old picture is freed...
  pic->texture = make(Color::green());  // ...and the new one lands where it was
  ASSERT_EQ(pic->texture.get(), first);
  EXPECT_EQ(centre(), (std::array<int, 3>{0, 255, 0}));
  pic->texture.reset();
}

// A bordered panel: an opaque fill has its border drawn as the band around
// it; a see-through fill still shows the border's colour beneath, as before.
TEST_F(GLDrawTest, BorderedPanelsShowTheirBorderAndFill) {
  const int W = 640, H = 360;
  SetScreen(W, H);
  struct Case {
    float fillAlpha;
    std::array<int, 3> inside;
  } cases[] = {{1.0f, {255, 255, 255}}, {0.5f, {128, 128, 255}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(Cat("fill alpha ", k.fillAlpha));
    Canvas* c = MakeCanvas();
    // Centred, at half the reference size: x 220..420, y 130..230, a border of 5 pixels.
    Image* panel = Box(c->gameObject(), "Panel", {0, 0}, {400, 200});
    panel->color = Color(1, 1, 1, k.fillAlpha);
    panel->cornerRadius = 20;
    panel->borderWidth = 10;
    panel->borderColor = Color(0, 0, 1, 1);
    glViewport(0, 0, W, H);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    UIDrawList list;
    UIRender::Build(W, H, list);
    UIRender::Draw(list, W, H);
    auto px = [&](int x, int y) {
      uint8_t p[4] = {};
      glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
      return std::array<int, 3>{p[0], p[1], p[2]};
    };
    auto near = [](std::array<int, 3> a, std::array<int, 3> b) {
      for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > 3) return false;
      return true;
    };
    for (auto [x, y] : {std::pair{222, 180}, {418, 180}, {320, 132}, {320, 228}})
      EXPECT_TRUE(near(px(x, y), {0, 0, 255})) << "border at " << x << "," << y;
    for (auto [x, y] : {std::pair{320, 180}, {232, 142}, {408, 218}})
      EXPECT_TRUE(near(px(x, y), k.inside)) << "fill at " << x << "," << y;
    EXPECT_TRUE(near(px(221, 131), {0, 0, 0})) << "the rounded corner leaves the clear colour";
    c->gameObject()->SetActive(false);
  }
}

TEST_F(GLDrawTest, ChineseLabelPutsTextPixelsOnThePanel) {
  const int W = 640, H = 360;
  SetScreen(W, H);
  Canvas* c = MakeCanvas();
  Image* panel = Box(c->gameObject(), "Panel", {0, 0}, {900, 300});
  panel->color = Color::FromHex(0xFFF6E5);
  panel->cornerRadius = 24;
  panel->borderWidth = 4;
  panel->borderColor = Color::FromHex(0x8B5A2B);
  auto* label = Rect(panel->gameObject(), "Label", {0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {-40, -40})->gameObject()->AddComponent<Text>();
  label->text = "小熊冒险";
  label->fontSize = 96;
  label->alignment = TextAnchor::MiddleCenter;
  label->color = Color::FromHex(0x3B2A1E);

  glViewport(0, 0, W, H);
  glClearColor(0.1f, 0.3f, 0.6f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  UIDrawList list;
  UIRender::Build(W, H, list);
  int calls = UIRender::Draw(list, W, H);
  EXPECT_EQ(calls, 1);  // panel, border and text share the atlas
  std::vector<uint8_t> px((size_t)W * H * 4);
  glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  ASSERT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
  auto at = [&](int x, int y) { return &px[((size_t)y * W + x) * 4]; };
  // Dark text pixels inside the label area, light panel pixels around them.
  int dark = 0, light = 0;
  for (int y = 130; y < 230; ++y)
    for (int x = 150; x < 490; ++x) {
      const uint8_t* p = at(x, y);
      if (p[0] < 110 && p[1] < 90 && p[2] < 80) ++dark;
      if (p[0] > 240 && p[1] > 230 && p[2] > 210) ++light;
    }
  EXPECT_GT(dark, 800) << "no text pixels";
  EXPECT_GT(light, 5000) << "no panel pixels";
  // The corner of the screen shows the clear colour (nothing drawn there).
  EXPECT_LT(at(2, 2)[0], 60);
  if (const char* out = std::getenv("BRAMBLETON_UI_SHOT")) {
    std::vector<uint8_t> flipped(px.size());
    for (int y = 0; y < H; ++y) std::copy_n(&px[(size_t)(H - 1 - y) * W * 4], W * 4, &flipped[(size_t)y * W * 4]);
    std::string err;
    EXPECT_TRUE(WritePNGFile(out, W, H, flipped.data(), &err)) << err;
  }
}

}  // namespace
}  // namespace bt::uitest
