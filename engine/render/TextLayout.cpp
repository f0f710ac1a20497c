/*
 * Turns UTF-8 text into positioned quads that point into one shared coverage atlas. LayoutText
 * decodes the text, then RunPass picks a font per codepoint, has GetGlyph rasterise what the atlas
 * lacks and breaks the result into lines; LayoutText aligns those lines and emits the quads. Fonts
 * are cached by name and open their file when a face is first needed. Clearing the atlas voids
 * glyph pointers and coordinates taken earlier, so LayoutText compares generations before it uses
 * them.
 */
#include "engine/render/TextLayout.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

#include "engine/core/Log.h"
#include "engine/core/StaticReset.h"
#include "engine/render/FontMatchInternal.h"

namespace bt {

using render_internal::MatchFont;

// Holds the file and face index; Face() opens it on demand. triedOpen tells an unopened face from
// a failed one, as both are null.
struct Font::Impl {
  std::string file;
  int index = 0;
  FT_Face face = nullptr;
  bool triedOpen = false;
  FT_Face Face();
};

namespace {

// A failed start is remembered as null and not retried, so Face() then returns null and text
// becomes boxes.
FT_Library Library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) {
      Log::Error("UI: FreeType failed to start; text is drawn as boxes");
      l = nullptr;
    }
    return l;
  }();
  return lib;
}

std::shared_ptr<Font> MakeFont(const std::string& name, const std::string& file, int index) {
  auto f = std::make_shared<Font>();
  f->name = name;
  f->impl = std::make_unique<Font::Impl>();
  f->impl->file = file;
  f->impl->index = index;
  return f;
}

// Held by Default() and Find() around the font cache. It is not recursive, so Find() must release
// it before it calls Default().
std::mutex g_fontMutex;
std::map<std::string, std::shared_ptr<Font>>& FontCache() {
  static std::map<std::string, std::shared_ptr<Font>> c;
  return c;
}

// Second font per codepoint, for characters the text's font lacks.
std::unordered_map<uint32_t, std::shared_ptr<Font>>& FallbackCache() {
  static std::unordered_map<uint32_t, std::shared_ptr<Font>> c;
  return c;
}

// Asks the font matcher once per codepoint. A null answer is cached as well, so a character that
// no font covers costs one query.
std::shared_ptr<Font> FallbackFor(uint32_t cp) {
  auto& c = FallbackCache();
  auto it = c.find(cp);
  if (it != c.end()) return it->second;
  std::string file;
  int index = 0;
  std::shared_ptr<Font> f;
  if (MatchFont({cp}, "", file, index)) {
    // Keyed by file and index, so characters resolved to the same face share one Font and one open
    // FT_Face.
    std::string key = "file:" + file + "#" + std::to_string(index);
    auto& fc = FontCache();
    auto fit = fc.find(key);
    if (fit != fc.end()) f = fit->second;
    else f = fc[key] = MakeFont(file, file, index);
  }
  c[cp] = f;
  return f;
}

}  // namespace

FT_Face Font::Impl::Face() {
  if (triedOpen) return face;
  // Set before the attempt, so a file that fails to open is not tried again for every glyph.
  triedOpen = true;
  if (file.empty() || !Library()) return nullptr;
  if (FT_New_Face(Library(), file.c_str(), index, &face) != 0) {
    Log::Once(LogLevel::Warning, "ui-font-open:" + file, Cat("UI: cannot open font file ", file));
    face = nullptr;
  }
  return face;
}

Font::~Font() {
  if (impl && impl->face) FT_Done_Face(impl->face);
}

bool Font::HasGlyph(uint32_t cp) const {
  FT_Face f = impl ? impl->Face() : nullptr;
  return f && FT_Get_Char_Index(f, cp) != 0;
}

const std::string& Font::file() const {
  static const std::string none;
  return impl ? impl->file : none;
}

bool Font::valid() const { return impl && impl->Face() != nullptr; }

// If nothing matches, the result is still a Font, with an empty file name: its Face() is null and
// Metrics() falls back to proportions of the size.
std::shared_ptr<Font> Font::Default() {
  std::lock_guard<std::mutex> lock(g_fontMutex);
  auto& c = FontCache();
  auto it = c.find("default");
  if (it != c.end()) return it->second;
  std::string file;
  int index = 0;
  // A face with both Han (U+718A) and Latin; then any Latin face.
  if (!MatchFont({0x718A, 'A'}, "", file, index) && !MatchFont({'A'}, "", file, index))
    Log::Error("UI: no usable font found; text is drawn as boxes");
  auto f = MakeFont("default", file, index);
  c["default"] = f;
  return f;
}

// Tries the cache, then an asset file, then a font family. A name without a usable face gets its
// own Font over the default's file, cached too, so later calls end at the cache.
std::shared_ptr<Font> Font::Find(const std::string& name) {
  if (name.empty() || name == "default") return Default();
  {
    std::lock_guard<std::mutex> lock(g_fontMutex);
    auto& c = FontCache();
    auto it = c.find(name);
    if (it != c.end()) return it->second;
  }
  std::string file;
  int index = 0;
  bool ok = false;
  std::string path = Assets::PathOf(name);
  if (FILE* fp = fopen(path.c_str(), "rb")) {
    fclose(fp);
    file = path;
    ok = true;
  } else if (MatchFont({}, name, file, index)) {
    ok = true;
  }
  std::shared_ptr<Font> f;
  if (ok) {
    f = MakeFont(name, file, index);
    if (!f->valid()) ok = false;
  }
  if (!ok) {
    Log::Once(LogLevel::Warning, "ui-font:" + name, Cat("UI: unknown font '", name, "'; using the default font"));
    auto d = Default();
    f = MakeFont(name, d->file(), d->impl->index);
  }
  std::lock_guard<std::mutex> lock(g_fontMutex);
  FontCache()[name] = f;
  return f;
}

// ---- UTF-8 ----

std::vector<uint32_t> DecodeUtf8(std::string_view s, bool* broken) {
  std::vector<uint32_t> out;
  out.reserve(s.size());
  size_t i = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  while (i < s.size()) {
    unsigned char c = p[i];
    // The high bits of the first byte give the length; a stray continuation byte gives 0 and is
    // rejected below. For E7 86 8A the length is 3 and cp goes from 7 to 0x1C6 to 0x718A.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    uint32_t cp = 0;
    bool ok = len > 0 && i + len <= s.size();
    if (ok) {
      cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
      for (int k = 1; k < len; ++k) {
        if ((p[i + k] & 0xC0) != 0x80) { ok = false; break; }
        cp = (cp << 6) | (p[i + k] & 0x3F);
      }
      // Overlong forms, surrogates and values past U+10FFFF are not characters.
      static const uint32_t minFor[5] = {0, 0, 0x80, 0x800, 0x10000};
      if (ok && (cp < minFor[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    }
    if (!ok) {
      out.push_back(0xFFFD);
      if (broken) *broken = true;
      // Step over one byte, not the claimed length, so a valid character after the damage
      // survives: E7 41 gives U+FFFD, then 'A'.
      ++i;
      continue;
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

// ---- glyph atlas ----

namespace {

// ok with w and h of 0 is a normal state: a space has an advance but no pixels in the atlas.
struct GlyphInfo {
  bool ok = false;
  float advance = 0;  // pixels
  int left = 0, top = 0, w = 0, h = 0;
  int ax = 0, ay = 0;  // atlas position
};

// Packs bitmaps left to right on shelves, each as high as its tallest glyph plus the gap. Space
// comes back when Reset() clears everything.
struct Atlas {
  int size = 1024;
  std::vector<uint8_t> pixels;
  int shelfX = 0, shelfY = 0, shelfH = 0;
  uint32_t generation = 1;
  uint32_t version = 1;
  // GetGlyph() hands out pointers to these values. They survive inserts, since unordered_map does
  // not move its elements, but not Reset().
  std::unordered_map<uint64_t, GlyphInfo> glyphs;  // (face id, px, cp)
  std::unordered_map<const void*, uint32_t> faceIds;

  Atlas() { Reset(1024); }
  void Reset(int newSize) {
    size = newSize;
    pixels.assign((size_t)size * size, 0);
    // A solid block in the corner for untextured shapes.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) pixels[(size_t)y * size + x] = 255;
    // Packing starts right of the solid block on a shelf at least 6 high, so glyphs cannot
    // overwrite the block.
    shelfX = 6;
    shelfY = 0;
    shelfH = 6;
    glyphs.clear();
    ++generation;
    ++version;
  }
  // Room for a w x h bitmap (1 px gap); false when full.
  bool Place(int w, int h, int& x, int& y) {
    if (shelfX + w + 1 > size) {
      shelfY += shelfH;
      shelfX = 0;
      shelfH = 0;
    }
    if (shelfY + h + 1 > size) return false;
    x = shelfX;
    y = shelfY;
    shelfX += w + 1;
    shelfH = std::max(shelfH, h + 1);
    return true;
  }
};

Atlas& A() {
  static Atlas a;
  return a;
}

[[maybe_unused]] const bool kAtlasReset = [] {
  StaticReset::Add([] { /* the atlas is a cache: it survives resets */ });
  return true;
}();

uint32_t FaceId(const void* face) {
  auto& ids = A().faceIds;
  auto it = ids.find(face);
  if (it != ids.end()) return it->second;
  uint32_t id = (uint32_t)ids.size() + 1;
  ids[face] = id;
  return id;
}

// Null means no face, or no room even in a cleared atlas. An entry with ok false means the face
// could not supply the character; it is cached so it is not tried again. The pointer holds until
// the next Reset().
const GlyphInfo* GetGlyph(Font* font, int px, uint32_t cp) {
  FT_Face face = font && font->impl ? font->impl->Face() : nullptr;
  if (!face) return nullptr;
  // 20 bits of face id, 12 of pixel size, 32 of codepoint: face 1 at 24 px with 'A' gives
  // 0x0000101800000041. RunPass() keeps px within 256, so the mask loses nothing.
  uint64_t key = ((uint64_t)FaceId(face) << 44) | ((uint64_t)(px & 0xFFF) << 32) | cp;
  auto& atlas = A();
  auto it = atlas.glyphs.find(key);
  if (it != atlas.glyphs.end()) return &it->second;
  GlyphInfo gi;
  FT_UInt index = FT_Get_Char_Index(face, cp);
  if (index != 0 && FT_Set_Pixel_Sizes(face, 0, px) == 0 && FT_Load_Glyph(face, index, FT_LOAD_RENDER) == 0) {
    FT_GlyphSlot g = face->glyph;
    gi.ok = true;
    gi.advance = g->advance.x / 64.0f;
    gi.left = g->bitmap_left;
    gi.top = g->bitmap_top;
    gi.w = (int)g->bitmap.width;
    gi.h = (int)g->bitmap.rows;
    if (gi.w > 0 && gi.h > 0) {
      int x, y;
      if (!atlas.Place(gi.w, gi.h, x, y)) {
        // Full: grow once, then start over (callers see the new generation).
        atlas.Reset(atlas.size < 2048 ? 2048 : atlas.size);
        if (!atlas.Place(gi.w, gi.h, x, y)) return nullptr;
      }
      gi.ax = x;
      gi.ay = y;
      for (int r = 0; r < gi.h; ++r) {
        const uint8_t* src = g->bitmap.buffer + (ptrdiff_t)r * g->bitmap.pitch;
        std::memcpy(&atlas.pixels[(size_t)(y + r) * atlas.size + x], src, gi.w);
      }
      ++atlas.version;
    }
  }
  return &(atlas.glyphs[key] = gi);
}

struct FaceMetrics {
  float ascender, descender, lineHeight;  // pixels
};

// Without a usable face the numbers are proportions of the size: 20 px gives ascender 16,
// descender -4 and line height 23.
FaceMetrics Metrics(Font* font, int px) {
  FT_Face face = font && font->impl ? font->impl->Face() : nullptr;
  if (!face || FT_Set_Pixel_Sizes(face, 0, px) != 0) return {px * 0.8f, -px * 0.2f, (float)px * 1.15f};
  const FT_Size_Metrics& m = face->size->metrics;
  float asc = m.ascender / 64.0f, desc = m.descender / 64.0f, lh = m.height / 64.0f;
  if (lh <= 0) lh = asc - desc;
  return {asc, desc, lh};
}

bool IsBreakableWide(uint32_t cp) {
  // CJK scripts wrap between any two characters.
  return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7AF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
         (cp >= 0xFF00 && cp <= 0xFFEF) || (cp >= 0x3000 && cp <= 0x303F);
}

struct Placed {
  uint32_t cp;
  Font* font;        // null: a box
  const GlyphInfo* g;
  float advance;     // units
};

struct Line {
  size_t begin, end;  // into placed
  float width;
};

struct Pass {
  std::vector<Placed> placed;
  std::vector<Line> lines;
  float lineHeight = 0, ascender = 0;
  float maxWidth = 0;
  float naturalWidth = 0;
  bool missing = false;
  bool brokeWord = false;  // a word wider than the box was cut across lines
};

// Glyphs are made at most this many pixels tall: a huge size (or bad data)
// would not fit the atlas and start it over every frame. Bigger text draws
// these glyphs scaled up.
constexpr int kMaxGlyphPx = 256;

// Glyph pixels per canvas unit for a size: the canvas scale, capped.
float RasterScale(const TextLayoutSettings& s, int size) {
  // A zero, negative or non-finite scale counts as 1. Size 40 at scale 10 would need 400 px, so
  // the scale drops to 6.4, which gives 256.
  float ppu = s.pixelsPerUnit > 0 && std::isfinite(s.pixelsPerUnit) ? s.pixelsPerUnit : 1.0f;
  if (size * ppu > kMaxGlyphPx) ppu = (float)kMaxGlyphPx / size;
  return ppu;
}

// Lays out for one size: first a glyph and advance per codepoint, then the line breaks. p is
// cleared first, so one Pass serves size after size.
void RunPass(const std::vector<uint32_t>& cps, const TextLayoutSettings& s, int size, Pass& p) {
  float ppu = RasterScale(s, size);
  int px = std::max(1, (int)std::lround(size * ppu));
  Font* primary = s.font ? s.font.get() : nullptr;
  FaceMetrics fm = Metrics(primary, px);
  p.lineHeight = fm.lineHeight / ppu * (std::isfinite(s.lineSpacing) ? s.lineSpacing : 1.0f);
  p.ascender = fm.ascender / ppu;
  p.placed.clear();
  p.lines.clear();
  p.missing = false;
  p.brokeWord = false;
  float boxAdvance = px * 0.6f / ppu;
  for (uint32_t cp : cps) {
    Placed pl{cp, nullptr, nullptr, 0};
    if (cp == '\n' || cp == '\r') {
      p.placed.push_back(pl);
      continue;
    }
    if (cp == '\t') cp = ' ';
    const GlyphInfo* g = primary && primary->HasGlyph(cp) ? GetGlyph(primary, px, cp) : nullptr;
    Font* used = primary;
    if (!g || !g->ok) {
      auto fb = FallbackFor(cp);
      g = fb ? GetGlyph(fb.get(), px, cp) : nullptr;
      used = fb.get();
    }
    if (g && g->ok) {
      pl.font = used;
      pl.g = g;
      pl.advance = g->advance / ppu;
    } else {
      p.missing = p.missing || cp > ' ';
      pl.advance = boxAdvance;
    }
    p.placed.push_back(pl);
  }
  // Lines: forced at '\n'; wrapped at spaces (and between CJK characters).
  float limit = s.wrap ? std::max(0.0f, s.width) : 1e30f;
  size_t lineStart = 0;
  float width = 0;
  size_t lastBreak = (size_t)-1;  // index after which a line may end
  float natural = 0, naturalMax = 0;
  auto push = [&](size_t b, size_t e) {
    float w = 0;
    size_t end = e;
    while (end > b && p.placed[end - 1].cp == ' ') --end;  // trailing spaces take no room
    for (size_t k = b; k < end; ++k) w += p.placed[k].advance;
    p.lines.push_back({b, end, w});
  };
  for (size_t i = 0; i < p.placed.size(); ++i) {
    const Placed& pl = p.placed[i];
    if (pl.cp == '\n') {
      push(lineStart, i);
      lineStart = i + 1;
      width = 0;
      lastBreak = (size_t)-1;
      naturalMax = std::max(naturalMax, natural);
      natural = 0;
      continue;
    }
    if (pl.cp == '\r') continue;
    natural += pl.advance;
    // With limit 50 and 10 units a character, "aaa bbbb" overflows at the second b: the line ends
    // after the space, is trimmed to "aaa", and the next starts at the first b. i > lineStart
    // makes each wrap move lineStart forward, even at width 0.
    if (pl.cp != ' ' && width + pl.advance > limit && i > lineStart) {
      if (lastBreak != (size_t)-1 && lastBreak >= lineStart) {
        push(lineStart, lastBreak + 1);
        lineStart = lastBreak + 1;
        while (lineStart < i && p.placed[lineStart].cp == ' ') ++lineStart;
      } else {
        push(lineStart, i);  // one long word: break inside it
        lineStart = i;
        p.brokeWord = true;
      }
      width = 0;
      // Characters between the break and i now belong to the new line, so its width starts from
      // theirs.
      for (size_t k = lineStart; k < i; ++k) width += p.placed[k].advance;
      lastBreak = (size_t)-1;
    }
    width += pl.advance;
    if (pl.cp == ' ' || IsBreakableWide(pl.cp)) lastBreak = i;
    else if (i + 1 < p.placed.size() && IsBreakableWide(p.placed[i + 1].cp)) lastBreak = i;
  }
  // The last line needs no '\n'. Empty text therefore yields one empty line, and text ending in
  // '\n' an empty last one.
  push(lineStart, p.placed.size());
  naturalMax = std::max(naturalMax, natural);
  p.naturalWidth = naturalMax;
  p.maxWidth = 0;
  for (auto& l : p.lines) p.maxWidth = std::max(p.maxWidth, l.width);
}

// The 0.01 allows for float rounding, so text that measures exactly the box size still fits.
bool Fits(const Pass& p, const TextLayoutSettings& s) {
  float h = p.lines.size() * p.lineHeight;
  // A word cut across lines ("Opti/ons") does not fit either: shrink first.
  return h <= s.height + 0.01f && p.maxWidth <= s.width + 0.01f && !p.brokeWord;
}

}  // namespace

void LayoutText(std::string_view utf8, const TextLayoutSettings& s, TextLayoutResult& out) {
  out = {};
  bool broken = false;
  std::vector<uint32_t> cps = DecodeUtf8(utf8, &broken);
  out.brokenUtf8 = broken;
  int size = std::max(1, s.fontSize);
  Pass pass;
  uint32_t gen0 = A().generation;
  if (s.bestFit) {
    // The largest size in [min, max] that fits; the smallest one otherwise.
    int lo = std::max(1, std::min(s.minSize, s.maxSize)), hi = std::max(lo, s.maxSize);
    // Stands if no size fits. The search halves the range: in 10 to 40 it tries 25 and, if that
    // fits, goes on at 33. It relies on smaller sizes fitting whenever a larger one does.
    int best = lo;
    while (lo <= hi) {
      int mid = (lo + hi) / 2;
      RunPass(cps, s, mid, pass);
      if (Fits(pass, s)) { best = mid; lo = mid + 1; }
      else hi = mid - 1;
    }
    size = best;
  }
  // The last size tried need not be the best one, so lay out again for the chosen size.
  RunPass(cps, s, size, pass);
  if (A().generation != gen0) RunPass(cps, s, size, pass);  // the atlas was rebuilt meanwhile
  out.usedSize = size;
  out.missingGlyphs = pass.missing;
  out.preferredWidth = pass.naturalWidth;
  out.preferredHeight = pass.lines.size() * pass.lineHeight;
  float ppu = RasterScale(s, size);
  size_t lineCount = pass.lines.size();
  if (s.truncate && pass.lineHeight > 0) {
    // Whole rows that fit: height 50 with lines of 23 gives 2. A negative height gives 0.
    float rows = std::floor((s.height + 0.01f) / pass.lineHeight);
    size_t fit = rows > 0 ? (size_t)std::min(rows, 1e6f) : 0;
    lineCount = std::min(lineCount, fit);
  }
  out.lines = (int)lineCount;
  // The anchors run in rows of three from upper left: MiddleRight is 5, so col 2 and row 1.
  int col = (int)s.alignment % 3, row = (int)s.alignment / 3;
  float blockH = lineCount * pass.lineHeight;
  // y grows upwards. For height 100 and a block of 40 the top edge is 100, 70 or 40.
  float top = row == 0 ? s.height : row == 1 ? (s.height + blockH) * 0.5f : blockH;
  float inv = 1.0f / ppu;
  float atlasSize = (float)A().size;
  for (size_t li = 0; li < lineCount; ++li) {
    const Line& L = pass.lines[li];
    float x = col == 0 ? 0 : col == 1 ? (s.width - L.width) * 0.5f : s.width - L.width;
    float baseline = top - li * pass.lineHeight - pass.ascender;
    // Snap to whole pixels so glyphs stay sharp.
    x = std::round(x * ppu) * inv;
    baseline = std::round(baseline * ppu) * inv;
    for (size_t k = L.begin; k < L.end; ++k) {
      const Placed& pl = pass.placed[k];
      if (pl.cp == '\r') continue;
      if (pl.g && pl.g->ok) {
        if (pl.g->w > 0 && pl.g->h > 0) {
          TextGlyphQuad q;
          // top is measured up from the baseline, so top - h is the bottom edge: top 14 and h 18
          // reach 4 pixels below it.
          q.rect = {x + pl.g->left * inv, baseline + (pl.g->top - pl.g->h) * inv, pl.g->w * inv, pl.g->h * inv};
          q.u0 = pl.g->ax / atlasSize;
          q.u1 = (pl.g->ax + pl.g->w) / atlasSize;
          q.v0 = (pl.g->ay + pl.g->h) / atlasSize;  // bottom of the bitmap
          q.v1 = pl.g->ay / atlasSize;
          out.glyphs.push_back(q);
        }
      } else if (pl.cp > ' ') {
        TextGlyphQuad q;
        // No bitmap exists here, so the box comes from the metrics, with a tenth of the advance
        // free on each side.
        float h = pass.ascender * 0.8f;
        q.rect = {x + pl.advance * 0.1f, baseline, pl.advance * 0.8f, h};
        q.u0 = q.v0 = q.u1 = q.v1 = 0;
        q.box = true;
        out.glyphs.push_back(q);
      }
      x += pl.advance;
    }
  }
}

namespace GlyphAtlas {
int size() { return A().size; }
const uint8_t* pixels() { return A().pixels.data(); }
uint32_t generation() { return A().generation; }
uint32_t version() { return A().version; }
// Points at the middle of the 4 x 4 solid block, so filtering there reads full coverage. The value
// changes when the atlas grows.
void WhiteUV(float& u, float& v) {
  u = 2.0f / A().size;
  v = 2.0f / A().size;
}
void ResetForTests() { A().Reset(1024); }
}  // namespace GlyphAtlas

}  // namespace bt
