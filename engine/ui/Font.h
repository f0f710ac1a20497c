#pragma once
// Fonts (FreeType, found through fontconfig) and the shared glyph atlas,
// filled on demand so Chinese text needs no atlas made up front.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Assets.h"
#include "engine/ui/Graphics.h"

namespace bt {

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
