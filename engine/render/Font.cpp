#include "engine/render/Font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <map>
#include <unordered_map>

#include "engine/core/Log.h"
#include "engine/render/Texture.h"

namespace bt::render_internal {

std::vector<uint32_t> DecodeUtf8(const std::string& s) {
  std::vector<uint32_t> out;
  size_t i = 0;
  while (i < s.size()) {
    uint8_t c = (uint8_t)s[i];
    int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (n == 0) {
      out.push_back(c);
      ++i;
      continue;
    }
    bool ok = n > 0 && i + (size_t)n < s.size() + 0 && i + (size_t)n <= s.size() - 1;
    uint32_t cp = ok ? (uint32_t)(c & (0x3F >> n)) : 0;
    for (int k = 1; ok && k <= n; ++k) {
      uint8_t d = (uint8_t)s[i + k];
      if ((d & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (d & 0x3F);
    }
    if (!ok || cp > 0x10FFFF) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += (size_t)n + 1;
  }
  return out;
}

namespace {
FT_Library g_ft = nullptr;
bool g_failed = false;
std::string g_primaryPath, g_fallbackPath;

std::string FindFont(const char* pattern) {
  FcPattern* p = FcNameParse((const FcChar8*)pattern);
  if (!p) return {};
  FcConfigSubstitute(nullptr, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult r;
  FcPattern* m = FcFontMatch(nullptr, p, &r);
  std::string path;
  if (m) {
    FcChar8* f = nullptr;
    if (FcPatternGetString(m, FC_FILE, 0, &f) == FcResultMatch && f) path = (const char*)f;
    FcPatternDestroy(m);
  }
  FcPatternDestroy(p);
  return path;
}

bool InitLibrary() {
  if (g_ft) return true;
  if (g_failed) return false;
  if (FT_Init_FreeType(&g_ft) != 0) {
    g_failed = true;
    Log::Once(LogLevel::Error, "freetype", "text: FreeType failed to start");
    return false;
  }
  g_primaryPath = FindFont("sans-serif:style=Bold");
  if (g_primaryPath.empty()) g_primaryPath = FindFont("sans-serif");
  g_fallbackPath = FindFont("sans-serif:lang=zh-cn");
  if (g_primaryPath.empty()) g_primaryPath = g_fallbackPath;
  if (g_primaryPath.empty()) {
    g_failed = true;
    Log::Once(LogLevel::Error, "font", "text: fontconfig found no font; 3D text and the debug panel show nothing");
    return false;
  }
  return true;
}

std::map<int, std::unique_ptr<FontAtlas>>& Atlases() {
  static std::map<int, std::unique_ptr<FontAtlas>> a;
  return a;
}
}  // namespace

struct FontAtlas::Impl {
  FT_Face faces[2] = {nullptr, nullptr};
  struct G {
    float u0, v0, u1, v1;
    int w, h, left, top;
    float advance;
  };
  std::unordered_map<uint32_t, G> glyphs;
  int penX = 1, penY = 1, rowH = 0;
  static constexpr int kSize = 1024;

  const G* Glyph(FontAtlas& a, uint32_t cp) {
    auto it = glyphs.find(cp);
    if (it != glyphs.end()) return &it->second;
    FT_Face face = nullptr;
    FT_UInt idx = 0;
    for (FT_Face f : faces) {
      if (!f) continue;
      idx = FT_Get_Char_Index(f, cp);
      if (idx) {
        face = f;
        break;
      }
    }
    if (!face) {
      face = faces[0];
      idx = FT_Get_Char_Index(face, 0xFFFD);
      if (!idx) idx = FT_Get_Char_Index(face, '?');
    }
    G g{};
    if (FT_Load_Glyph(face, idx, FT_LOAD_RENDER) == 0) {
      FT_Bitmap& bm = face->glyph->bitmap;
      g.w = (int)bm.width;
      g.h = (int)bm.rows;
      g.left = face->glyph->bitmap_left;
      g.top = face->glyph->bitmap_top;
      g.advance = face->glyph->advance.x / 64.0f;
      if (penX + g.w + 1 >= kSize) {
        penX = 1;
        penY += rowH + 1;
        rowH = 0;
      }
      if (penY + g.h + 1 < kSize && g.w > 0 && g.h > 0) {
        auto& px = a.tex_->mutablePixels();
        for (int y = 0; y < g.h; ++y)
          for (int x = 0; x < g.w; ++x) {
            // Texture rows are bottom first: glyph row 0 (top) goes high.
            int ty = kSize - 1 - (penY + y);
            px[((size_t)ty * kSize + penX + x) * 4 + 3] = bm.buffer[y * bm.pitch + x];
          }
        g.u0 = (float)penX / kSize;
        g.u1 = (float)(penX + g.w) / kSize;
        g.v0 = (float)(kSize - penY) / kSize;          // top edge
        g.v1 = (float)(kSize - penY - g.h) / kSize;    // bottom edge
        penX += g.w + 1;
        rowH = std::max(rowH, g.h);
        a.tex_->Apply();
      } else {
        g.w = g.h = 0;
      }
    }
    return &glyphs.emplace(cp, g).first->second;
  }
};

FontAtlas* FontAtlas::Get(int size) {
  size = std::max(6, std::min(size, 128));
  auto& m = Atlases();
  auto it = m.find(size);
  if (it != m.end()) return it->second.get();
  if (!InitLibrary()) return nullptr;
  std::unique_ptr<FontAtlas> a(new FontAtlas());
  a->impl_ = std::make_unique<Impl>();
  const std::string paths[2] = {g_primaryPath, g_fallbackPath};
  for (int i = 0; i < 2; ++i) {
    if (paths[i].empty() || (i == 1 && paths[1] == paths[0])) continue;
    if (FT_New_Face(g_ft, paths[i].c_str(), 0, &a->impl_->faces[i]) == 0) {
      FT_Set_Pixel_Sizes(a->impl_->faces[i], 0, (FT_UInt)size);
    } else {
      a->impl_->faces[i] = nullptr;
    }
  }
  if (!a->impl_->faces[0]) {
    a->impl_->faces[0] = a->impl_->faces[1];
    a->impl_->faces[1] = nullptr;
  }
  if (!a->impl_->faces[0]) {
    Log::Once(LogLevel::Error, "font open", "text: cannot open font " + g_primaryPath);
    return nullptr;
  }
  a->size_ = size;
  FT_Face f = a->impl_->faces[0];
  a->lineHeight_ = f->size->metrics.height / 64.0f;
  a->ascender_ = f->size->metrics.ascender / 64.0f;
  a->tex_ = std::make_shared<Texture2D>(Impl::kSize, Impl::kSize, Color(1, 1, 1, 0));
  a->tex_->name = "font atlas";
  a->tex_->wrapMode = Texture2D::Wrap::Clamp;
  a->tex_->mipmaps = false;
  FontAtlas* raw = a.get();
  m[size] = std::move(a);
  return raw;
}

FontAtlas::~FontAtlas() {
  if (impl_)
    for (FT_Face& f : impl_->faces)
      if (f) FT_Done_Face(f);
}

void FontAtlas::ShutdownAll() { Atlases().clear(); }

void FontAtlas::Layout(const std::string& utf8, std::vector<GlyphQuad>& out, float& width, float& height, float spacing) {
  float x = 0, y = 0, maxX = 0;
  int lines = 1;
  for (uint32_t cp : DecodeUtf8(utf8)) {
    if (cp == '\n') {
      maxX = std::max(maxX, x);
      x = 0;
      y += lineHeight_ * spacing;
      ++lines;
      continue;
    }
    if (cp == '\r') continue;
    const Impl::G* g = impl_->Glyph(*this, cp);
    if (g->w > 0) {
      float gx = x + g->left, gy = y + ascender_ - g->top;
      out.push_back({gx, gy, gx + g->w, gy + g->h, g->u0, g->v0, g->u1, g->v1});
    }
    x += g->advance;
  }
  maxX = std::max(maxX, x);
  width = maxX;
  height = lineHeight_ * spacing * (lines - 1) + lineHeight_;
}

}  // namespace bt::render_internal
