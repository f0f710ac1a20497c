// Text layout: Chinese glyphs, wrapping, best fit, alignment and bad input.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/render/TextLayout.h"
#include "tests/ui/UIFixture.h"

namespace bt::uitest {
namespace {

TextLayoutSettings Box(float w, float h, int size = 24) {
  TextLayoutSettings s;
  s.font = Font::Default();
  s.fontSize = size;
  s.width = w;
  s.height = h;
  return s;
}

// Starts from a fresh atlas so the cases below have room.
void LayoutTextWarm() { GlyphAtlas::ResetForTests(); }

TEST(TextLayout, DefaultFontCoversLatinAndHan) {
  auto f = Font::Default();
  ASSERT_TRUE(f->valid()) << "no font found through fontconfig";
  EXPECT_TRUE(f->HasGlyph(0x718A)) << f->file();  // 熊
  EXPECT_TRUE(f->HasGlyph('A'));
}

TEST(TextLayout, ChineseStringHasRealGlyphsWithAdvances) {
  TextLayoutResult r;
  LayoutText("小熊 Bramble", Box(1000, 100), r);
  EXPECT_FALSE(r.missingGlyphs);
  EXPECT_FALSE(r.brokenUtf8);
  ASSERT_EQ(r.glyphs.size(), 9u);  // the space draws nothing
  for (auto& g : r.glyphs) {
    EXPECT_FALSE(g.box);
    EXPECT_GT(g.rect.width, 0);
    EXPECT_GT(g.u1, g.u0);
  }
  // Each glyph starts to the right of the one before: non-zero advances.
  for (size_t i = 1; i < r.glyphs.size(); ++i) EXPECT_GT(r.glyphs[i].rect.x, r.glyphs[i - 1].rect.x) << i;
  EXPECT_GT(r.preferredWidth, 24 * 2);
  EXPECT_EQ(r.lines, 1);
}

TEST(TextLayout, WrapsAtSpacesBetweenHanCharactersAndAtNewlines) {
  TextLayoutResult r;
  LayoutText("one two three four five six", Box(120, 500), r);
  EXPECT_GT(r.lines, 2);
  for (auto& g : r.glyphs) EXPECT_LE(g.rect.xMax(), 120.5f);
  LayoutText("熊熊熊熊熊熊熊熊熊熊熊熊", Box(100, 500), r);
  EXPECT_GE(r.lines, 3);  // no spaces, yet it wraps
  for (auto& g : r.glyphs) EXPECT_LE(g.rect.xMax(), 100.5f);
  LayoutText("a\nb\n\nc", Box(500, 500), r);
  EXPECT_EQ(r.lines, 4);
  // Line spacing scales the distance between lines.
  auto gap = [&](float spacing) {
    auto s = Box(500, 500);
    s.lineSpacing = spacing;
    TextLayoutResult two;
    LayoutText("H\nH", s, two);
    return two.glyphs.size() == 2 ? two.glyphs[0].rect.y - two.glyphs[1].rect.y : 0.0f;
  };
  EXPECT_GT(gap(1), 20);
  EXPECT_NEAR(gap(2), 2 * gap(1), 1.5f);
  // Overflow off: a single long line.
  auto s = Box(120, 500);
  s.wrap = false;
  LayoutText("one two three four five six", s, r);
  EXPECT_EQ(r.lines, 1);
}

TEST(TextLayout, TruncatesLinesThatDoNotFitAndBestFitShrinks) {
  const char* text = "one two three four five six seven eight nine ten";
  TextLayoutResult r;
  auto s = Box(150, 60, 24);
  LayoutText(text, s, r);
  int kept = r.lines;
  size_t keptGlyphs = r.glyphs.size();
  EXPECT_GE(kept, 1);
  for (auto& g : r.glyphs) EXPECT_GE(g.rect.y, -8.0f);  // nothing far below the box (descenders only)
  TextLayoutResult all;
  s.truncate = false;
  LayoutText(text, s, all);
  EXPECT_GT(all.lines, kept);
  EXPECT_GT(all.glyphs.size(), keptGlyphs);
  s.truncate = true;
  s.bestFit = true;
  s.minSize = 8;
  s.maxSize = 40;
  LayoutText(text, s, r);
  EXPECT_LT(r.usedSize, 24);
  EXPECT_GE(r.usedSize, 8);
  EXPECT_LE(r.preferredHeight, 60.5f);
  // Lots of room: best fit grows up to the maximum.
  LayoutText("Hi", Box(800, 400), r);
  s = Box(800, 400);
  s.bestFit = true;
  s.maxSize = 40;
  LayoutText("Hi", s, r);
  EXPECT_EQ(r.usedSize, 40);
}

// Best fit shrinks a word that is too wide for its box rather than cutting
// it across two lines ("Butter / flies" on a button), where it can.
TEST(TextLayout, BestFitShrinksALongWordInsteadOfCuttingIt) {
  struct Case {
    const char* text;
    float w, h;
    int wantLines;
  };
  const Case cases[] = {
      {"Butterflies", 110, 200, 1},
      {"Options menu", 90, 200, 2},  // two words: may wrap at the space, not inside a word
      {"熊熊熊熊熊熊", 60, 200, 0},    // Han text wraps between characters: no need to shrink to one line
  };
  for (const Case& c : cases) {
    auto s = Box(c.w, c.h);
    s.bestFit = true;
    s.minSize = 6;
    s.maxSize = 60;
    TextLayoutResult r;
    LayoutText(c.text, s, r);
    if (c.wantLines) EXPECT_EQ(r.lines, c.wantLines) << c.text << " at size " << r.usedSize;
    else EXPECT_GT(r.lines, 1) << c.text;
    for (auto& g : r.glyphs) EXPECT_LE(g.rect.xMax(), c.w + 0.5f) << c.text;
    EXPECT_GT(r.usedSize, 6) << c.text;
  }
  // Not even the smallest size fits: the word is cut, nothing is lost.
  auto s = Box(20, 200);
  s.bestFit = true;
  s.minSize = 10;
  s.maxSize = 40;
  TextLayoutResult r;
  LayoutText("Butterflies", s, r);
  EXPECT_EQ(r.usedSize, 10);
  EXPECT_GT(r.lines, 1);
  EXPECT_EQ(r.glyphs.size(), 11u);
}

TEST(TextLayout, AlignmentPlacesTheBlock) {
  struct Case {
    TextAnchor a;
    float wantCenterX;  // fraction of the width
  };
  const Case cases[] = {{TextAnchor::UpperLeft, 0}, {TextAnchor::MiddleCenter, 0.5f}, {TextAnchor::LowerRight, 1}};
  for (const Case& c : cases) {
    TextLayoutResult r;
    auto s = Box(400, 200);
    s.alignment = c.a;
    LayoutText("II", s, r);
    ASSERT_FALSE(r.glyphs.empty());
    float x0 = r.glyphs.front().rect.x, x1 = r.glyphs.back().rect.xMax();
    float free = 400 - (x1 - x0);
    EXPECT_NEAR((x0 - 0) / std::max(free, 1.0f), c.wantCenterX, 0.1f) << (int)c.a;
  }
}

TEST(TextLayout, BrokenUtf8AndUnknownCharactersBecomeBoxes) {
  TextLayoutResult r;
  LayoutText(std::string("ok\xC3\x28\xFF!"), Box(500, 100), r);
  EXPECT_TRUE(r.brokenUtf8);
  // Each bad byte shows one placeholder (U+FFFD, or a box where no font has
  // it) and the good characters around it survive: o k ? ( ? !
  ASSERT_EQ(r.glyphs.size(), 6u);
  for (size_t i = 1; i < r.glyphs.size(); ++i) EXPECT_GT(r.glyphs[i].rect.x, r.glyphs[i - 1].rect.x) << i;
  TextLayoutResult clean;
  LayoutText("ok(!", Box(500, 100), clean);
  EXPECT_FALSE(clean.brokenUtf8);
  ASSERT_EQ(clean.glyphs.size(), 4u);
  EXPECT_EQ(r.glyphs[3].rect.width, clean.glyphs[2].rect.width);  // the '(' is itself, not eaten by the bad lead byte
  // A private-use character no font has is drawn as a box.
  LayoutText("\xEE\x80\x80", Box(500, 100), r);
  ASSERT_EQ(r.glyphs.size(), 1u);
  EXPECT_TRUE(r.glyphs[0].box);
  EXPECT_TRUE(r.missingGlyphs);
  // Overlong and surrogate encodings are rejected.
  bool broken = false;
  auto cps = DecodeUtf8("\xC0\xAF\xED\xA0\x80", &broken);
  EXPECT_TRUE(broken);
  for (uint32_t c : cps) EXPECT_EQ(c, 0xFFFDu);
}

// Sizes and spacings no label should have (typos in scene data) still lay
// out finite glyphs, and a huge size does not push the atlas to start over.
TEST(TextLayout, ExtremeSettingsStayFiniteAndSpareTheAtlas) {
  struct Case {
    const char* what;
    int size;
    float spacing, w, h;
    float ppu;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"huge size", 3000, 1, 20000, 20000, 1},
      {"huge size on a big screen", 800, 1, 8000, 8000, 3},
      {"NaN line spacing", 24, nan, 400, 400, 1},
      {"negative line spacing", 24, -1, 400, 400, 1},
      {"negative box", 24, 1, -50, -50, 1},
      {"NaN canvas scale", 24, 1, 400, 400, nan},
  };
  LayoutTextWarm();
  for (const Case& c : cases) {
    uint32_t gen = GlyphAtlas::generation();
    auto s = Box(c.w, c.h, c.size);
    s.lineSpacing = c.spacing;
    s.pixelsPerUnit = c.ppu;
    s.truncate = false;
    TextLayoutResult r;
    for (int i = 0; i < 3; ++i) LayoutText("Hi 熊\nHo", s, r);
    EXPECT_EQ(GlyphAtlas::generation(), gen) << c.what;
    ASSERT_EQ(r.glyphs.size(), 5u) << c.what;
    for (auto& g : r.glyphs) {
      EXPECT_TRUE(std::isfinite(g.rect.x) && std::isfinite(g.rect.y) && std::isfinite(g.rect.width)) << c.what;
      EXPECT_GT(g.rect.width, 0) << c.what;
    }
    // Big text is drawn big, from capped glyphs scaled up: 'H' is most of the size tall.
    if (c.size >= 800) {
      EXPECT_GT(r.glyphs[0].rect.height, c.size * 0.5f) << c.what;
    }
  }
}

TEST_F(UITest, UnknownFontFallsBackAndLogsOnce) {
  Log::StartCapture();
  auto f = Font::Find("No Such Font Family 123");
  auto g = Font::Find("No Such Font Family 123");
  auto lines = Log::StopCapture();
  ASSERT_TRUE(f);
  EXPECT_EQ(f, g);
  EXPECT_TRUE(f->HasGlyph('A'));
  int mentions = 0;
  for (auto& l : lines) mentions += l.find("No Such Font Family 123") != std::string::npos;
  EXPECT_EQ(mentions, 1);
}

// A label with broken UTF-8 says so once, however often it is laid out
// again (a label resized every frame must not flood the log).
TEST_F(UITest, BrokenUtf8InALabelLogsOnce) {
  Canvas* c = MakeCanvas();
  RectTransform* rt = Rect(c->gameObject(), "Broken", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {300, 80});
  auto* t = rt->gameObject()->AddComponent<Text>();
  t->text = "bad \xE7\x86 end";
  Log::StartCapture();
  for (int i = 0; i < 5; ++i) {
    rt->SetSizeDelta({300.0f + i, 80});
    UI::Layout();
    EXPECT_FALSE(t->glyphs().empty());
  }
  t->text = "still \xFF bad";
  UI::Layout();
  EXPECT_FALSE(t->glyphs().empty());
  auto lines = Log::StopCapture();
  int mentions = 0;
  for (auto& l : lines) mentions += l.find("UTF-8") != std::string::npos;
  EXPECT_EQ(mentions, 1);
}

TEST_F(UITest, TextComponentLaysOutInItsRectAndFollowsTheCanvasScale) {
  SetScreen(1920, 1080);
  Canvas* c = MakeCanvas();
  RectTransform* rt = Rect(c->gameObject(), "Label", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {300, 80});
  auto* t = rt->gameObject()->AddComponent<Text>();
  t->text = "熊 Bear";
  t->fontSize = 30;
  t->alignment = TextAnchor::MiddleCenter;
  UI::Layout();
  const auto& g = t->glyphs();
  ASSERT_EQ(g.size(), 5u);
  for (auto& q : g) {
    EXPECT_GE(q.rect.x, -150.5f);
    EXPECT_LE(q.rect.xMax(), 150.5f);
  }
  // Canvas units do not change with the screen; glyphs are made at 1.5x pixels.
  float w1080 = t->preferredWidth();
  SetScreen(1280, 720);
  UI::Layout();
  EXPECT_NEAR(t->preferredWidth(), w1080, w1080 * 0.08f);
  // Changing the text lays it out again.
  t->text = "熊熊";
  EXPECT_EQ(t->glyphs().size(), 2u);
  // So does moving the pivot (same size, the rectangle moves around it).
  float x0 = t->glyphs().front().rect.x;
  rt->SetPivot({0, 0.5f});
  UI::Layout();
  EXPECT_NEAR(t->glyphs().front().rect.x, x0 + 150, 0.5f);
}

}  // namespace
}  // namespace bt::uitest
