#pragma once
// A glyph atlas over FreeType with fonts found through fontconfig (a Latin
// face plus a Han fallback), for 3D text and the debug panel.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bt {
class Texture2D;
}

namespace bt::render_internal {

struct GlyphQuad {
  float x0, y0, x1, y1;  // pixels: x right, y down from the first line's top
  float u0, v0, u1, v1;
};

class FontAtlas {
 public:
  // The atlas for a pixel size; null when no font could be loaded (logged once).
  static FontAtlas* Get(int pixelSize);
  static void ShutdownAll();
  ~FontAtlas();

  // Lays out UTF-8 text; '\n' starts a new line. Returns the size in pixels.
  void Layout(const std::string& utf8, std::vector<GlyphQuad>& out, float& width, float& height, float lineSpacing = 1.0f);
  std::shared_ptr<Texture2D> texture() const { return tex_; }
  float lineHeight() const { return lineHeight_; }
  int pixelSize() const { return size_; }

  struct Impl;

 private:
  FontAtlas() = default;
  std::unique_ptr<Impl> impl_;
  std::shared_ptr<Texture2D> tex_;
  int size_ = 0;
  float lineHeight_ = 0, ascender_ = 0;
};

// Decodes UTF-8 (bad bytes become U+FFFD).
std::vector<uint32_t> DecodeUtf8(const std::string& s);

}  // namespace bt::render_internal
