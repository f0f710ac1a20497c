/*
 * Turns strings into positioned glyph quads and mirrors the shared glyph atlas into a texture to
 * draw them with. The quads carry atlas UVs, so they are meant to be drawn with the texture from
 * GlyphTexture(), which refreshes itself when the atlas version changes.
 */
#include "engine/render/Font.h"

#include <cstring>

#include "engine/render/Texture.h"
#include "engine/render/TextLayout.h"

namespace bt::render_internal {

bool LayoutText(const std::string& utf8, int pixelSize, int alignColumn, float lineSpacing,
                std::vector<GlyphQuad>& out, float& width, float& height, float& lineHeight) {
  auto font = Font::Default();
  if (!font || !font->valid()) return false;
  TextLayoutSettings s;
  s.font = font;
  s.fontSize = pixelSize;
  s.wrap = false;
  s.truncate = false;
  s.lineSpacing = lineSpacing;
  TextLayoutResult r;
  // Alignment needs a block width, which is unknown until the text is measured. The second pass
  // then aligns lines against the widest one.
  LayoutText(utf8, s, r);  // measure
  s.width = r.preferredWidth;
  s.height = r.preferredHeight;
  s.alignment = (TextAnchor)std::clamp(alignColumn, 0, 2);  // top row: Upper*
  LayoutText(utf8, s, r);
  width = s.width;
  height = s.height;
  // Text with no lines falls back to the pixel size, avoiding a division by zero; 60 pixels over 3
  // lines gives 20.
  lineHeight = r.lines > 0 ? s.height / r.lines : (float)pixelSize;
  // Quads are appended, so earlier contents of out survive.
  for (const TextGlyphQuad& q : r.glyphs) {
    if (q.box) continue;
    out.push_back({q.rect.x, q.rect.y, q.rect.x + q.rect.width, q.rect.y + q.rect.height, q.u0, q.v0, q.u1, q.v1});
  }
  return true;
}

std::shared_ptr<Texture2D> GlyphTexture() {
  static std::shared_ptr<Texture2D> tex;
  static uint32_t seen = 0;
  if (!tex) {
    tex = std::make_shared<Texture2D>();
    tex->name = "glyph atlas";
    tex->wrapMode = Texture2D::Wrap::Clamp;
    tex->mipmaps = false;
    // Any value other than the current version forces the first upload below.
    seen = GlyphAtlas::version() - 1;
  }
  if (GlyphAtlas::version() != seen) {
    seen = GlyphAtlas::version();
    int n = GlyphAtlas::size();
    if (tex->width() != n) tex->Resize(n, n, Color(1, 1, 1, 0));
    // Rows are copied in the atlas's own order: its UVs address them so.
    auto& px = tex->mutablePixels();
    const uint8_t* cov = GlyphAtlas::pixels();
    for (size_t i = 0, count = (size_t)n * n; i < count; ++i) {
      // White texels let the drawing colour tint the glyphs, with coverage kept in alpha.
      px[i * 4 + 0] = 255;
      px[i * 4 + 1] = 255;
      px[i * 4 + 2] = 255;
      px[i * 4 + 3] = cov[i];
    }
    tex->Apply();
  }
  return tex;
}

}  // namespace bt::render_internal
