#pragma once
// Text for the world (TextMesh) and the debug panel, laid out with the fonts
// and glyph atlas the UI uses too (TextLayout.h): one font path in the engine.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bt {
class Texture2D;
}

namespace bt::render_internal {

struct GlyphQuad {
  float x0, y0, x1, y1;  // pixels, y up, from the lower-left of the text block
  float u0, v0, u1, v1;
};

// Lays out unwrapped UTF-8 text at a pixel size; lines aligned left (0),
// centre (1) or right (2) within the block. Returns false with no font.
bool LayoutText(const std::string& utf8, int pixelSize, int alignColumn, float lineSpacing,
                std::vector<GlyphQuad>& out, float& width, float& height, float& lineHeight);
// The glyph atlas as a texture (white, coverage in alpha), kept up to date.
std::shared_ptr<Texture2D> GlyphTexture();

}  // namespace bt::render_internal
