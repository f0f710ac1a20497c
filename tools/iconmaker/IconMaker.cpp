// iconmaker: draws the game's icon, a bear's head in the game's palette.
//
//   iconmaker OUTDIR SIZE...
//
// Writes OUTDIR/brambleton.svg and OUTDIR/brambleton-SIZE.png for each size.
// Both come from one list of ellipses, so the vector and pixel icons match.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "engine/render/Texture.h"
#include "tools/Usage.h"

namespace {

// Centre and radii are fractions of the icon's side, so one list serves both the 256-unit SVG and
// a PNG of whatever size is asked for. The colour is 0xRRGGBB with no alpha.
struct Ellipse {
  float cx, cy, rx, ry;  // in a 1x1 square, y down
  uint32_t rgb;
};

constexpr uint32_t kOutline = 0x4A2C14, kFur = 0x8B5A2B, kMuzzle = 0xD9B382, kNose = 0x2B1B12, kShine = 0xFFF6E5;

// Back to front. The outline is each shape a little larger, drawn first.
std::vector<Ellipse> Shapes() {
  const Ellipse body[] = {
      {0.24f, 0.27f, 0.15f, 0.15f, kFur},    {0.76f, 0.27f, 0.15f, 0.15f, kFur},
      {0.50f, 0.56f, 0.37f, 0.34f, kFur},
  };
  std::vector<Ellipse> out;
  // The three outlines go in before the fills, so where ears and head overlap the fills cover the
  // inner border and only the silhouette keeps it. The 0.035 margin is about 9 units in the SVG.
  for (auto e : body) out.push_back({e.cx, e.cy, e.rx + 0.035f, e.ry + 0.035f, kOutline});
  for (auto e : body) out.push_back(e);
  // Order matters here too: muzzle before nose, eyes before their highlights, since a later
  // ellipse hides an earlier one.
  const Ellipse face[] = {
      {0.24f, 0.27f, 0.075f, 0.075f, kMuzzle}, {0.76f, 0.27f, 0.075f, 0.075f, kMuzzle},
      {0.50f, 0.69f, 0.18f, 0.135f, kMuzzle},  {0.50f, 0.625f, 0.065f, 0.048f, kNose},
      {0.36f, 0.49f, 0.042f, 0.048f, kNose},   {0.64f, 0.49f, 0.042f, 0.048f, kNose},
      {0.35f, 0.475f, 0.014f, 0.014f, kShine}, {0.63f, 0.475f, 0.014f, 0.014f, kShine},
      {0.485f, 0.61f, 0.018f, 0.012f, kShine},
  };
  for (auto e : face) out.push_back(e);
  return out;
}

bool WriteSvg(const std::string& path) {
  std::ofstream f(path);
  f << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n";
  char buf[160];
  for (const Ellipse& e : Shapes()) {
    std::snprintf(buf, sizeof buf, "  <ellipse cx=\"%.2f\" cy=\"%.2f\" rx=\"%.2f\" ry=\"%.2f\" fill=\"#%06X\"/>\n",
                  e.cx * 256, e.cy * 256, e.rx * 256, e.ry * 256, e.rgb);
    f << buf;
  }
  f << "</svg>\n";
  // A failed open or insertion leaves the stream in a failed state, so this one test stands for
  // the steps above.
  return (bool)f;
}

bool WritePng(const std::string& path, int size) {
  // 4x4 samples a pixel give smooth edges at 16 px as at 512.
  constexpr int kSub = 4;
  // RGBA bytes, zeroed so that a pixel no ellipse touches stays fully transparent.
  std::vector<uint8_t> px((size_t)size * size * 4, 0);
  const auto shapes = Shapes();
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      float r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSub; ++sy)
        for (int sx = 0; sx < kSub; ++sx) {
          // Samples sit at the centres of a 4x4 grid in the pixel. At size 16 the first u is 0.125
          // / 16, about 0.008.
          float u = (x + (sx + 0.5f) / kSub) / size, v = (y + (sy + 0.5f) / kSub) / size;
          const Ellipse* top = nullptr;
          for (const Ellipse& e : shapes) {
            float dx = (u - e.cx) / e.rx, dy = (v - e.cy) / e.ry;
            // No early exit: the last ellipse that holds the sample is the topmost one.
            if (dx * dx + dy * dy <= 1) top = &e;
          }
          if (!top) continue;
          r += (top->rgb >> 16) & 255;
          g += (top->rgb >> 8) & 255;
          b += top->rgb & 255;
          a += 1;
        }
      uint8_t* p = &px[((size_t)y * size + x) * 4];
      // Colour is averaged over the covered samples only, so a half-covered edge pixel keeps the
      // full outline colour and gets alpha 255 * 8 / 16, rounded to 128, instead of darkening.
      if (a > 0) {
        p[0] = (uint8_t)std::lround(r / a);
        p[1] = (uint8_t)std::lround(g / a);
        p[2] = (uint8_t)std::lround(b / a);
      }
      p[3] = (uint8_t)std::lround(255 * a / (kSub * kSub));
    }
  std::string error;
  if (!bt::WritePNGFile(path, size, size, px.data(), &error)) {
    std::cerr << "iconmaker: " << error << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* usage = "usage: iconmaker OUTDIR SIZE...\n"
                      "  writes OUTDIR/brambleton.svg and OUTDIR/brambleton-SIZE.png for each size\n";
  if (int status = bt::tools::CheckUsage(argc, argv, 3, usage); status >= 0) return status;
  std::string dir = argv[1];
  if (!WriteSvg(dir + "/brambleton.svg")) {
    std::cerr << "iconmaker: cannot write " << dir << "/brambleton.svg\n";
    return 1;
  }
  for (int i = 2; i < argc; ++i) {
    // Text that is not a number gives 0, which the lower bound rejects. A bad size ends the run
    // with the SVG and the earlier PNGs already written.
    int size = std::atoi(argv[i]);
    if (size < 8 || size > 1024) {
      std::cerr << "iconmaker: size " << argv[i] << " is not between 8 and 1024\n";
      return 2;
    }
    if (!WritePng(dir + "/brambleton-" + std::to_string(size) + ".png", size)) return 1;
  }
  return 0;
}
