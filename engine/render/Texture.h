#pragma once
// 2D pictures in RGBA8: loaded from PNG/JPEG, generated in code, captured from
// the screen. Rows are stored bottom row first (y = 0 at the bottom), as GL
// and UV coordinates expect; PNG files are flipped on load and save.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Assets.h"
#include "engine/core/Math.h"

namespace bt {

class Texture2D : public Asset {
 public:
  enum class Filter { Point = 0, Bilinear = 1 };
  enum class Wrap { Repeat = 0, Clamp = 1 };

  Texture2D() = default;
  Texture2D(int width, int height, Color fill = Color::white());
  ~Texture2D() override;

  int width() const { return width_; }
  int height() const { return height_; }
  void Resize(int width, int height, Color fill = Color::clear());
  Color GetPixel(int x, int y) const;  // clamped to the edges
  void SetPixel(int x, int y, const Color& c);
  // Sample with wrap and the texture's filter; u, v in 0..1.
  Color GetPixelBilinear(float u, float v) const;
  const std::vector<uint8_t>& pixels() const { return pixels_; }
  // Raw RGBA8 rows, bottom row first. Call Apply() after writing.
  std::vector<uint8_t>& mutablePixels() { return pixels_; }
  // Sends changed pixels to the GPU on the next draw.
  void Apply() { ++version_; }
  uint32_t version() const { return version_; }

  Filter filterMode = Filter::Bilinear;
  Wrap wrapMode = Wrap::Repeat;
  bool mipmaps = true;

  // Decodes PNG or JPEG bytes (by signature).
  bool LoadImage(const std::vector<uint8_t>& fileBytes, std::string* error);
  bool LoadFile(const std::string& path, std::string* error);
  std::vector<uint8_t> EncodeToPNG(std::string* error = nullptr) const;
  bool SavePNG(const std::string& path, std::string* error) const;

  // A copy at another size (nearest or bilinear).
  static std::shared_ptr<Texture2D> Rescale(const Texture2D& src, int width, int height, Filter filter);
  // The magenta stand-in drawn where a texture is missing.
  static std::shared_ptr<Texture2D> Placeholder();
  static std::shared_ptr<Texture2D> White();

  // GPU side (renderer only), from the GL context of `gpuGeneration` (see
  // Mesh::gpuGeneration).
  uint32_t glId = 0;
  uint32_t gpuGeneration = 0;
  uint32_t uploadedVersion = 0;

 private:
  int width_ = 0, height_ = 0;
  std::vector<uint8_t> pixels_;
  uint32_t version_ = 1;
};

// Reads a PNG or JPEG file into RGBA8 rows, top row first.
bool DecodeImageFile(const std::vector<uint8_t>& bytes, int& w, int& h, std::vector<uint8_t>& rgbaTopFirst,
                     std::string* error);
// Writes RGBA8 rows (top row first) as PNG.
bool WritePNGFile(const std::string& path, int w, int h, const uint8_t* rgbaTopFirst, std::string* error);

}  // namespace bt
