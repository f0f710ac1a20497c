#pragma once
// Fonts (FreeType, found through fontconfig), text layout and the shared
// glyph atlas, filled on demand so Chinese text needs no atlas made up front.
// Below both the renderer's world text and the UI's text.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Assets.h"
#include "engine/core/Math.h"

namespace bt {

enum class TextAnchor {
  UpperLeft = 0, UpperCenter, UpperRight,
  MiddleLeft, MiddleCenter, MiddleRight,
  LowerLeft, LowerCenter, LowerRight,
};

struct UIRect {
  float x = 0, y = 0, width = 0, height = 0;  // x, y = lower-left corner
  float xMin() const { return x; }
  float yMin() const { return y; }
  float xMax() const { return x + width; }
  float yMax() const { return y + height; }
  Vector2 min() const { return {x, y}; }
  Vector2 max() const { return {x + width, y + height}; }
  Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  Vector2 size() const { return {width, height}; }
  bool Contains(Vector2 p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
  static UIRect MinMax(Vector2 a, Vector2 b) { return {a.x, a.y, b.x - a.x, b.y - a.y}; }
  UIRect Intersect(const UIRect& o) const;
  bool operator==(const UIRect&) const = default;
};

struct TextGlyphQuad {
  UIRect rect;              // local canvas units (relative to the pivot)
  float u0, v0, u1, v1;     // atlas coordinates
  bool box = false;         // a missing glyph: drawn as an outlined box
};


class Font : public Asset {
 public:
  ~Font() override;
  // The default face: one that covers Latin and Han (asked of fontconfig by
  // a Han character), never null; "default" is its asset name.
  static std::shared_ptr<Font> Default();
  // A font by asset name: a file under assets/fonts/ ("fonts/x.ttf") or a
  // fontconfig family ("DejaVu Sans"). Unknown names give the default face
  // and log once.
  static std::shared_ptr<Font> Find(const std::string& name);
  bool HasGlyph(uint32_t codepoint) const;
  const std::string& file() const;
  bool valid() const;

  struct Impl;
  std::unique_ptr<Impl> impl;
};

struct TextLayoutSettings {
  std::shared_ptr<Font> font;
  int fontSize = 24;
  float pixelsPerUnit = 1;  // canvas scale: glyphs are made at fontSize x this
  float width = 0, height = 0;
  TextAnchor alignment = TextAnchor::UpperLeft;
  float lineSpacing = 1;
  bool wrap = true;
  bool truncate = true;
  bool bestFit = false;
  int minSize = 10, maxSize = 40;
};

struct TextLayoutResult {
  // Glyph rectangles relative to the text rectangle's lower-left corner.
  std::vector<TextGlyphQuad> glyphs;
  int usedSize = 0;
  int lines = 0;
  float preferredWidth = 0, preferredHeight = 0;  // unwrapped, canvas units
  bool brokenUtf8 = false;
  bool missingGlyphs = false;  // some characters drawn as boxes
};

void LayoutText(std::string_view utf8, const TextLayoutSettings& s, TextLayoutResult& out);

// Decodes UTF-8; invalid bytes become U+FFFD and set *broken.
std::vector<uint32_t> DecodeUtf8(std::string_view s, bool* broken = nullptr);

namespace GlyphAtlas {
int size();                  // width = height in pixels
const uint8_t* pixels();     // coverage, one byte a pixel
// Bumped when the atlas is cleared or grown: cached glyph coordinates are stale.
uint32_t generation();
// Bumped whenever pixels change (for the GPU copy).
uint32_t version();
// Atlas coordinates of a fully covered texel (solid shapes share the atlas).
void WhiteUV(float& u, float& v);
void ResetForTests();
}  // namespace GlyphAtlas

}  // namespace bt
