/*
 * Keeps textures as RGBA8 pixels in memory, bottom row first, and moves them between image files,
 * generated patterns and callers. DecodeImageFile and WritePNGFile work with the top row first, so
 * LoadImage, SavePNG and EncodeToPNG flip the rows on the way through. Assets get textures by name
 * through LoadTexture, registered at the end, which returns the shared white texture, a
 * MakeBuiltin pattern or a picture file.
 */
#include "engine/render/Texture.h"

#include <png.h>
#include <turbojpeg.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/io/Paths.h"
#include "engine/render/RenderInternal.h"

namespace bt {

namespace {
// Rounds to nearest, so a byte that GetPixel reads as value / 255 comes back unchanged through
// SetPixel; 0.5 gives 128. Values outside 0 to 1 are clamped first.
uint8_t ToByte(float f) { return (uint8_t)std::lround(Mathf::Clamp01(f) * 255.0f); }

void FlipRows(std::vector<uint8_t>& px, int w, int h) {
  size_t row = (size_t)w * 4;
  std::vector<uint8_t> tmp(row);
  for (int y = 0; y < h / 2; ++y) {
    uint8_t* a = px.data() + (size_t)y * row;
    uint8_t* b = px.data() + (size_t)(h - 1 - y) * row;
    std::memcpy(tmp.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, tmp.data(), row);
  }
}
}  // namespace

Texture2D::Texture2D(int w, int h, Color fill) { Resize(w, h, fill); }

Texture2D::~Texture2D() { render_internal::QueueDeleteTexture(glId, gpuGeneration); }

// Negative sizes become 0 and leave an empty buffer. Old contents are lost: each pixel is set to
// fill.
void Texture2D::Resize(int w, int h, Color fill) {
  width_ = std::max(0, w);
  height_ = std::max(0, h);
  pixels_.assign((size_t)width_ * height_ * 4, 0);
  uint8_t c[4] = {ToByte(fill.r), ToByte(fill.g), ToByte(fill.b), ToByte(fill.a)};
  for (size_t i = 0; i < pixels_.size(); i += 4) std::memcpy(&pixels_[i], c, 4);
  ++version_;
}

// Coordinates outside are pulled to the nearest edge pixel, whereas SetPixel ignores them: on an 8
// x 8 texture GetPixel(9, 0) reads x = 7.
Color Texture2D::GetPixel(int x, int y) const {
  if (width_ <= 0 || height_ <= 0) return Color::clear();
  x = Mathf::Clamp(x, 0, width_ - 1);
  y = Mathf::Clamp(y, 0, height_ - 1);
  const uint8_t* p = &pixels_[((size_t)y * width_ + x) * 4];
  return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

// Does not raise version_, unlike Resize and LoadImage; MakeBuiltin calls Apply() once after all
// its writes.
void Texture2D::SetPixel(int x, int y, const Color& c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  uint8_t* p = &pixels_[((size_t)y * width_ + x) * 4];
  p[0] = ToByte(c.r);
  p[1] = ToByte(c.g);
  p[2] = ToByte(c.b);
  p[3] = ToByte(c.a);
}

Color Texture2D::GetPixelBilinear(float u, float v) const {
  if (width_ <= 0 || height_ <= 0) return Color::clear();
  // % keeps the sign in C++, so -1 in a width of 8 gives -1 and is moved to 7.
  auto wrap = [&](int i, int n) {
    if (wrapMode == Wrap::Clamp) return Mathf::Clamp(i, 0, n - 1);
    int m = i % n;
    return m < 0 ? m + n : m;
  };
  // Texel centres lie at half positions, hence the - 0.5. For width 4 and u = 0.5, fx is 1.5, an
  // even mix of texels 1 and 2.
  float fx = u * width_ - 0.5f, fy = v * height_ - 0.5f;
  if (filterMode == Filter::Point) {
    return GetPixel(wrap((int)std::floor(u * width_), width_), wrap((int)std::floor(v * height_), height_));
  }
  int x0 = (int)std::floor(fx), y0 = (int)std::floor(fy);
  float tx = fx - x0, ty = fy - y0;
  Color a = GetPixel(wrap(x0, width_), wrap(y0, height_));
  Color b = GetPixel(wrap(x0 + 1, width_), wrap(y0, height_));
  Color c = GetPixel(wrap(x0, width_), wrap(y0 + 1, height_));
  Color d = GetPixel(wrap(x0 + 1, width_), wrap(y0 + 1, height_));
  return (a * (1 - tx) + b * tx) * (1 - ty) + (c * (1 - tx) + d * tx) * ty;
}

// Picks the decoder by the leading bytes, not a file name, and gives RGBA rows top first. w and h
// are set on success alone; a failed attempt may already have resized out.
bool DecodeImageFile(const std::vector<uint8_t>& bytes, int& w, int& h, std::vector<uint8_t>& out,
                     std::string* error) {
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPng, 8) == 0) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) {
      if (error) *error = std::string("bad PNG: ") + img.message;
      return false;
    }
    // Set after the header is read and before the pixels: libpng then converts grey, palette and
    // 16-bit files, so callers see one 8-bit layout.
    img.format = PNG_FORMAT_RGBA;
    // The size comes from the file, so it is checked before memory is taken for it: 16384 x 16384
    // is already 1 GiB.
    if (img.width == 0 || img.height == 0 || img.width > 16384 || img.height > 16384) {
      png_image_free(&img);
      if (error) *error = "PNG size out of range";
      return false;
    }
    out.assign(PNG_IMAGE_SIZE(img), 0);
    if (!png_image_finish_read(&img, nullptr, out.data(), 0, nullptr)) {
      if (error) *error = std::string("bad PNG: ") + img.message;
      png_image_free(&img);
      return false;
    }
    w = (int)img.width;
    h = (int)img.height;
    return true;
  }
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
    tjhandle tj = tjInitDecompress();
    if (!tj) {
      if (error) *error = "JPEG decoder unavailable";
      return false;
    }
    int jw = 0, jh = 0, sub = 0, cs = 0;
    bool ok = tjDecompressHeader3(tj, bytes.data(), (unsigned long)bytes.size(), &jw, &jh, &sub, &cs) == 0;
    // A truncated file may pass the header read with its sizes unset.
    if (!ok || jw <= 0 || jh <= 0 || jw > 16384 || jh > 16384) {
      // Copy the message before the handle is destroyed; the text belongs to the handle.
      if (error) *error = std::string("bad JPEG: ") + tjGetErrorStr2(tj);
      tjDestroy(tj);
      return false;
    }
    out.assign((size_t)jw * jh * 4, 0);
    int rc = tjDecompress2(tj, bytes.data(), (unsigned long)bytes.size(), out.data(), jw, 0, jh, TJPF_RGBA, 0);
    // A non-fatal error, such as data that ends early, is accepted and the pixels decoded so far
    // are kept.
    if (rc != 0 && tjGetErrorCode(tj) == TJERR_FATAL) {
      if (error) *error = std::string("bad JPEG: ") + tjGetErrorStr2(tj);
      tjDestroy(tj);
      return false;
    }
    tjDestroy(tj);
    w = jw;
    h = jh;
    return true;
  }
  if (error) *error = "not a PNG or JPEG file";
  return false;
}

// rgba must hold w * h * 4 bytes, top row first and without padding; a row stride of 0 tells
// libpng so.
bool WritePNGFile(const std::string& path, int w, int h, const uint8_t* rgba, std::string* error) {
  if (w <= 0 || h <= 0 || !rgba) {
    if (error) *error = "empty picture";
    return false;
  }
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = (png_uint_32)w;
  img.height = (png_uint_32)h;
  img.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&img, path.c_str(), 0, rgba, 0, nullptr)) {
    if (error) *error = "cannot write " + path + ": " + img.message;
    png_image_free(&img);
    return false;
  }
  return true;
}

bool Texture2D::LoadImage(const std::vector<uint8_t>& bytes, std::string* error) {
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  // Decodes into locals, so a failed load leaves the texture's old picture and size untouched.
  if (!DecodeImageFile(bytes, w, h, px, error)) return false;
  FlipRows(px, w, h);
  width_ = w;
  height_ = h;
  pixels_ = std::move(px);
  ++version_;
  return true;
}

bool Texture2D::LoadFile(const std::string& path, std::string* error) {
  // Through the engine's reader: a folder named like a picture (a texture
  // name of "" or "textures/") is an error, never an exception.
  std::string text;
  std::string why;
  if (Paths::ReadFileStatus(path, text, &why) != Paths::ReadStatus::Ok) {
    if (error) *error = "cannot open " + path + (why.empty() ? "" : " (" + why + ")");
    return false;
  }
  std::vector<uint8_t> bytes(text.begin(), text.end());
  return LoadImage(bytes, error);
}

std::vector<uint8_t> Texture2D::EncodeToPNG(std::string* error) const {
  std::vector<uint8_t> out;
  if (width_ <= 0 || height_ <= 0) {
    if (error) *error = "empty picture";
    return out;
  }
  std::vector<uint8_t> top = pixels_;
  FlipRows(top, width_, height_);
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = (png_uint_32)width_;
  img.height = (png_uint_32)height_;
  img.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer libpng just reports the size needed. The second call fills the buffer and
  // stores the bytes written in size, which sets the final length.
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, top.data(), 0, nullptr)) {
    if (error) *error = img.message;
    return out;
  }
  out.resize(size);
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, top.data(), 0, nullptr)) {
    if (error) *error = img.message;
    out.clear();
    return out;
  }
  out.resize(size);
  return out;
}

bool Texture2D::SavePNG(const std::string& path, std::string* error) const {
  std::vector<uint8_t> top = pixels_;
  FlipRows(top, width_, height_);
  return WritePNGFile(path, width_, height_, top.data(), error);
}

// The result is at least 1 x 1 and takes over the source's filter and wrap modes; the filter
// argument governs this resampling alone. An empty source gives a texture left as Resize made it.
std::shared_ptr<Texture2D> Texture2D::Rescale(const Texture2D& src, int w, int h, Filter filter) {
  auto t = std::make_shared<Texture2D>();
  t->Resize(std::max(1, w), std::max(1, h));
  t->filterMode = src.filterMode;
  t->wrapMode = src.wrapMode;
  if (src.width_ <= 0 || src.height_ <= 0) return t;
  w = t->width_;
  h = t->height_;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* d = &t->pixels_[((size_t)y * w + x) * 4];
      if (filter == Filter::Point) {
        // Integer mapping rounds down: from width 4 to 2, x = 1 reads column 2. The product is
        // 64-bit so that large sizes do not overflow.
        int sx = std::min(src.width_ - 1, (int)(((int64_t)x * src.width_) / w));
        int sy = std::min(src.height_ - 1, (int)(((int64_t)y * src.height_) / h));
        std::memcpy(d, &src.pixels_[((size_t)sy * src.width_ + sx) * 4], 4);
      } else {
        // Pixel centres mapped onto the source, edges clamped.
        float fx = (x + 0.5f) * src.width_ / (float)w - 0.5f;
        // Halving 4 rows to 2 puts y = 0 at fy = 0.5, the average of rows 0 and 1; doubling 2 to 4
        // gives -0.25, where both rows clamp to row 0.
        float fy = (y + 0.5f) * src.height_ / (float)h - 0.5f;
        int x0 = (int)std::floor(fx), y0 = (int)std::floor(fy);
        float tx = fx - x0, ty = fy - y0;
        auto at = [&](int xx, int yy, int ch) {
          xx = Mathf::Clamp(xx, 0, src.width_ - 1);
          yy = Mathf::Clamp(yy, 0, src.height_ - 1);
          return (float)src.pixels_[((size_t)yy * src.width_ + xx) * 4 + ch];
        };
        for (int ch = 0; ch < 4; ++ch) {
          float a = at(x0, y0, ch) * (1 - tx) + at(x0 + 1, y0, ch) * tx;
          float b = at(x0, y0 + 1, ch) * (1 - tx) + at(x0 + 1, y0 + 1, ch) * tx;
          d[ch] = (uint8_t)std::lround(Mathf::Clamp(a * (1 - ty) + b * ty, 0.0f, 255.0f));
        }
      }
    }
  }
  t->Apply();
  return t;
}

// One shared texture, made on first use, so a change to it reaches every holder. Squares are 4
// pixels: (5, 1) gives 1 + 0, odd, so darker.
std::shared_ptr<Texture2D> Texture2D::Placeholder() {
  static std::shared_ptr<Texture2D> t = [] {
    auto p = std::make_shared<Texture2D>(8, 8, Color::magenta());
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        if ((x / 4 + y / 4) % 2) p->SetPixel(x, y, Color(0.6f, 0, 0.6f, 1));
    p->filterMode = Filter::Point;
    p->name = "placeholder";
    return p;
  }();
  return t;
}

std::shared_ptr<Texture2D> Texture2D::White() {
  static std::shared_ptr<Texture2D> t = [] {
    auto p = std::make_shared<Texture2D>(2, 2, Color::white());
    p->name = "builtin/white";
    return p;
  }();
  return t;
}

// ---- built-in procedural textures and the loader ----
namespace {

// Each octave has half the weight and twice the frequency of the one before. Dividing by the
// summed weights, 0.75 for two octaves, keeps the range independent of oct, which must be at least
// 1.
float Fbm(float x, float y, int oct) {
  float s = 0, a = 0.5f, f = 1, n = 0;
  for (int i = 0; i < oct; ++i) {
    s += a * Mathf::PerlinNoise(x * f, y * f);
    n += a;
    a *= 0.5f;
    f *= 2;
  }
  return s / n;
}

// Tileable by sampling noise on a torus-free wrap: blend four shifted copies.
float TileNoise(float u, float v, float scale, int oct) {
  // At u = 1 the blend is all b, sampled at 0, and at u = 0 it is all a, sampled at 0 too, so left
  // and right edges meet without a seam. v works the same way.
  float a = Fbm(u * scale, v * scale, oct);
  float b = Fbm((u - 1) * scale, v * scale, oct);
  float c = Fbm(u * scale, (v - 1) * scale, oct);
  float d = Fbm((u - 1) * scale, (v - 1) * scale, oct);
  return (a * (1 - u) + b * u) * (1 - v) + (c * (1 - u) + d * u) * v;
}

// Computes each pixel of a 128 x 128 pattern from its kind; an unknown kind returns null at the
// first pixel.
std::shared_ptr<Texture2D> MakeBuiltin(const std::string& kind) {
  const int n = 128;
  auto t = std::make_shared<Texture2D>(n, n, Color::white());
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      float u = x / (float)n, v = y / (float)n;
      Color c = Color::white();
      if (kind == "checker") {
        float k = ((x / 16 + y / 16) % 2) ? 1.0f : 0.8f;
        c = {k, k, k, 1};
      } else if (kind == "noise") {
        float k = 0.8f + 0.4f * (TileNoise(u, v, 8, 4) - 0.5f);
        c = {k, k, k, 1};
      } else if (kind == "grass") {
        float k = TileNoise(u, v, 6, 4);
        float blade = TileNoise(u, v, 24, 2);
        float l = 0.88f + 0.22f * (k - 0.5f) + 0.12f * (blade - 0.5f);
        c = {l * 0.98f, l, l * 0.92f, 1};
      } else if (kind == "wood") {
        // 14 is a whole number of rings, so the sine closes on itself at the seam; the tileable
        // noise bends the rings without breaking that.
        float ring = std::sin((v * 14 + 1.5f * TileNoise(u, v, 3, 3)) * kPI * 2) * 0.5f + 0.5f;
        float l = 0.86f + 0.14f * ring;
        c = {l, l * 0.97f, l * 0.94f, 1};
      } else if (kind == "stone") {
        float b = TileNoise(u, v, 5, 5);
        float l = 0.82f + 0.3f * (b - 0.5f);
        // Half of the value is stepped to sixths: 0.82 becomes 0.667 there and about 0.743 after
        // the mix, which gives flat patches with softened steps.
        l = std::floor(l * 6) / 6 * 0.5f + l * 0.5f;
        c = {l, l, l, 1};
      } else if (kind == "ripples") {
        float w = std::sin((u + 0.3f * TileNoise(u, v, 4, 3)) * kPI * 2 * 6) * 0.5f + 0.5f;
        float l = 0.9f + 0.1f * w;
        c = {l, l, 1, 1};
      } else if (kind == "clouds") {
        float k = Mathf::Clamp01((TileNoise(u, v, 4, 5) - 0.5f) * 2.2f + 0.5f);
        c = {k, k, k, 1};
      } else if (kind == "soft_dot") {
        // Half a pixel is added so the centre falls between pixels 63 and 64 and the dot is
        // symmetric. r reaches 1 at the middle of each side.
        float dx = u - 0.5f + 0.5f / n, dy = v - 0.5f + 0.5f / n;
        float r = std::sqrt(dx * dx + dy * dy) * 2;
        float a = Mathf::Clamp01(1 - r);
        c = {1, 1, 1, a * a * (3 - 2 * a)};
      } else if (kind == "rainbow") {
        // Soft bands of the spectrum across the texture's height.
        const float h = v * 6;
        // y = 32 gives h = 1.5: band 1 with f = 0.5, halfway to band 2. The seventh colour repeats
        // the first, so bottom and top edges join.
        const int k = (int)h % 6;
        const float f = h - std::floor(h);
        const Color bands[7] = {Color::FromHex(0xFF6B6B), Color::FromHex(0xFFB347), Color::FromHex(0xFFE66B),
                                Color::FromHex(0x7DDC6B), Color::FromHex(0x6BB8FF), Color::FromHex(0xB58CFF),
                                Color::FromHex(0xFF6B6B)};
        c = Color::Lerp(bands[k], bands[k + 1], f * f * (3 - 2 * f));
      } else if (kind == "star") {
        // A gold five-pointed star, point up, with a one-pixel soft edge.
        float dx = u - 0.5f + 0.5f / n, dy = v - 0.5f + 0.5f / n;
        const float sector = 2 * kPI / 5, R = 0.48f, r = 0.2f;
        float a = std::atan2(dx, dy) + sector / 2;
        // Folds the five points onto one centred on straight up; adding 4 pi first keeps fmod's
        // argument positive. fabs below mirrors the half sector, so one edge describes the whole
        // outline.
        a = std::fmod(a + 4 * kPI, sector) - sector / 2;
        float d = std::sqrt(dx * dx + dy * dy);
        Vector2 p{d * std::sin(std::fabs(a)), d * std::cos(std::fabs(a))};
        Vector2 o{0, R}, i{r * std::sin(sector / 2), r * std::cos(sector / 2)};
        Vector2 e{i.x - o.x, i.y - o.y};
        float len = std::sqrt(e.x * e.x + e.y * e.y);
        // Positive on the centre's side of the edge from the point to the notch.
        float side = ((p.x - o.x) * e.y - (p.y - o.y) * e.x) / len;
        // Gold with a darker rim (the coin's colours), so it reads on any panel.
        const float inside = -side * n;
        const float rim = Mathf::Clamp01((inside - 5) * 0.5f + 0.5f);
        c = Color::Lerp(Color::FromHex(0xC88A00), Color::FromHex(0xFFD23F), rim);
        c.a = Mathf::Clamp01(inside + 0.5f);
      } else {
        return nullptr;
      }
      t->SetPixel(x, y, c);
    }
  }
  // These are single shapes, not tiles: sampling past an edge must not bring in the opposite side.
  if (kind == "soft_dot" || kind == "star") t->wrapMode = Texture2D::Wrap::Clamp;
  t->Apply();
  return t;
}

std::shared_ptr<Texture2D> LoadTexture(const std::string& name, std::string* error) {
  // Handled before the prefix test because MakeBuiltin has no kind "white" and would return null.
  if (name == "builtin/white") return Texture2D::White();
  if (name.rfind("builtin/", 0) == 0) {
    auto t = MakeBuiltin(name.substr(8));
    if (!t) {
      if (error) *error = "no built-in texture '" + name + "'";
      return nullptr;
    }
    t->name = name;
    return t;
  }
  std::string rel = name.rfind("textures/", 0) == 0 ? name : "textures/" + name;
  std::string err;
  // The bare name comes first, so a name that already has its extension works. The first file that
  // opens decides: if it fails to decode, later extensions are not tried.
  for (const char* ext : {"", ".png", ".jpg", ".jpeg"}) {
    std::string path = Assets::PathOf(rel + ext);
    std::ifstream probe(path, std::ios::binary);
    if (!probe) continue;
    probe.close();
    auto t = std::make_shared<Texture2D>();
    if (!t->LoadFile(path, &err)) {
      if (error) *error = err;
      return nullptr;
    }
    t->name = name;
    return t;
  }
  if (error) *error = "no file " + rel + ".png or .jpg";
  return nullptr;
}

// The initialiser runs during static initialisation, so no start-up code has to register the
// loader.
[[maybe_unused]] const bool kTexLoader = [] {
  Assets::RegisterLoader<Texture2D>("texture", LoadTexture);
  return true;
}();

}  // namespace

}  // namespace bt
