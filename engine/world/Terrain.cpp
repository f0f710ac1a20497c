/*
 * Builds a height-field ground from a recipe and answers questions about it. BuildHeights fills
 * one grid of heights and one of paint; BuildChunks then bounds the heights, derives normals and
 * colours, cuts the grid into meshes and gives the same heights to the collider. The grid starts
 * at the object's position and runs along world x and z, and stored heights are relative to the
 * object's y. The queries use that position but no rotation or scale. Code that reads heights
 * while generating, such as the placers, must call EnsureGenerated first.
 */
#include "engine/world/Terrain.h"

#include <png.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Assets.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/io/Paths.h"
#include "engine/physics/Physics.h"
#include "engine/render/Material.h"
#include "engine/core/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/world/WorldMath.h"

namespace bt {

void TerrainHill::Describe(StructBuilder<TerrainHill>& s) {
  s.Field("center", &TerrainHill::center).Field("radius", &TerrainHill::radius).Field("height", &TerrainHill::height);
}
void TerrainPlot::Describe(StructBuilder<TerrainPlot>& s) {
  s.Field("center", &TerrainPlot::center)
      .Field("size", &TerrainPlot::size)
      .Field("height", &TerrainPlot::height)
      .Field("blend", &TerrainPlot::blend)
      .Field("rotation", &TerrainPlot::rotation)
      .Field("paint", &TerrainPlot::paint);
}
void TerrainPath::Describe(StructBuilder<TerrainPath>& s) {
  s.Field("points", &TerrainPath::points)
      .Field("width", &TerrainPath::width)
      .Field("carve", &TerrainPath::carve)
      .Field("paint", &TerrainPath::paint);
}

BT_REGISTER(Terrain, ContentGenerator) {
  t.Field("size", &Terrain::size);
  t.Field("cellSize", &Terrain::cellSize);
  t.Field("chunkCells", &Terrain::chunkCells);
  t.Field("coarseStep", &Terrain::coarseStep);
  t.Field("coarseBeyond", &Terrain::coarseBeyond);
  t.Field("seed", &Terrain::seed);
  t.Field("baseHeight", &Terrain::baseHeight);
  t.Field("noiseAmplitude", &Terrain::noiseAmplitude);
  t.Field("noiseScale", &Terrain::noiseScale);
  t.Field("rimHeight", &Terrain::rimHeight);
  t.Field("rimWidth", &Terrain::rimWidth);
  t.Field("hills", &Terrain::hills);
  t.Field("plots", &Terrain::plots);
  t.Field("paths", &Terrain::paths);
  t.Field("heightMap", &Terrain::heightMap);
  t.Field("heightMapScale", &Terrain::heightMapScale);
  t.Field("sandBelow", &Terrain::sandBelow);
  t.Field("snowAbove", &Terrain::snowAbove);
  t.Field("rockSlope", &Terrain::rockSlope);
  t.Field("grassColor", &Terrain::grassColor);
  t.Field("grassDarkColor", &Terrain::grassDarkColor);
  t.Field("pathColor", &Terrain::pathColor);
  t.Field("sandColor", &Terrain::sandColor);
  t.Field("rockColor", &Terrain::rockColor);
  t.Field("snowColor", &Terrain::snowColor);
  t.Field("soilColor", &Terrain::soilColor);
  t.Field("material", &Terrain::material);
  t.Field("castShadows", &Terrain::castShadows);
}

bool Terrain::PaintFromName(const std::string& name, Paint& out) {
  // The index is cast straight to Paint, so this order must match the enum, as must the colour
  // table in ColorAt.
  static const char* kNames[kPaintCount] = {"grass", "path", "sand", "rock", "snow", "soil"};
  for (int i = 0; i < kPaintCount; ++i)
    if (name == kNames[i]) {
      out = (Paint)i;
      return true;
    }
  return false;
}

namespace {

// 513 samples enclose 512 cells.
constexpr int kMaxSamples = 513;
constexpr float kMaxHeight = 1e5f;

// A grid index for a world coordinate, clamped to [0, n - 1] (also for
// coordinates far outside, where a plain cast would overflow).
int GridIndex(double v, int n) {
  // Written as a negated test so that NaN also lands on 0.
  if (!(v > 0)) return 0;
  if (v > n - 1) return n - 1;
  return (int)v;
}

// A grey PNG as heights 0..1; 16-bit files keep their 65536 steps.
bool ReadHeightPng(const std::string& path, std::vector<float>& out, int& w, int& h, std::string* error) {
  // Fills out row by row, w values a row, starting with the image's top row. On failure it sets
  // error and returns false, and w and h are left alone.
  std::string bytes;
  if (!Paths::ReadFile(path, bytes)) {
    *error = "cannot read " + path;
    return false;
  }
  png_image img{};
  // libpng wants the rest of the struct zeroed and the version set before the first call.
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) {
    *error = std::string("not a PNG: ") + img.message;
    return false;
  }
  img.format = PNG_FORMAT_LINEAR_Y;  // 16 bits a sample
  // Checked before the pixel buffer is allocated, which caps it at 128 MiB. Two pixels a side is
  // the least that can be interpolated.
  if (img.width < 2 || img.height < 2 || img.width > 8192 || img.height > 8192) {
    png_image_free(&img);
    *error = "height map must be 2..8192 pixels a side";
    return false;
  }
  std::vector<uint16_t> px((size_t)img.width * img.height);
  // A row stride of 0 means tightly packed rows, which the plain copy below relies on.
  if (!png_image_finish_read(&img, nullptr, px.data(), 0, nullptr)) {
    *error = std::string("cannot decode: ") + img.message;
    png_image_free(&img);
    return false;
  }
  w = (int)img.width;
  h = (int)img.height;
  out.resize(px.size());
  for (size_t i = 0; i < px.size(); ++i) out[i] = px[i] / 65535.0f;
  return true;
}

}  // namespace

bool Terrain::Contains(float wx, float wz) const {
  Vector3 o = transform()->position();
  float x = wx - o.x, z = wz - o.z;
  // Both borders count as inside: 51 samples at cell size 2 cover 0 to 100 from the object's
  // position.
  return x >= 0 && z >= 0 && x <= (countX_ - 1) * cellSize && z <= (countZ_ - 1) * cellSize;
}

float Terrain::HeightAt(float wx, float wz) const {
  // Without a grid the ground is taken as flat at the object's own height.
  if (countX_ < 2) return transform()->position().y;
  Vector3 o = transform()->position();
  // Points outside the grid take the height of the nearest border point.
  float gx = std::clamp((wx - o.x) / cellSize, 0.0f, (float)(countX_ - 1));
  float gz = std::clamp((wz - o.z) / cellSize, 0.0f, (float)(countZ_ - 1));
  // Stopping at the last cell rather than the last sample keeps x + 1 in range; on the far border
  // fx is then 1.
  int x = std::min((int)gx, countX_ - 2), z = std::min((int)gz, countZ_ - 2);
  float fx = gx - x, fz = gz - z;
  // Going round the cell, a is the near corner and c the one across. With a = 0, b = d = 1 and c =
  // 4, the point (0.75, 0.75) is in c's triangle and gets 4 - 0.75 - 0.75 = 2.5.
  float a = Sample(x, z), b = Sample(x + 1, z), c = Sample(x + 1, z + 1), d = Sample(x, z + 1);
  // The quad is split along b-d, as the mesh and the collider are.
  float h = fx + fz <= 1 ? a + (b - a) * fx + (d - a) * fz : c + (d - c) * (1 - fx) + (b - c) * (1 - fz);
  return o.y + h;
}

float Terrain::SlopeAt(float wx, float wz) const {
  // Compares heights one cell to either side: with cell size 2, a difference of 2 across 4 units
  // is 0.5, about 26.6 degrees.
  float e = cellSize;
  float dx = (HeightAt(wx + e, wz) - HeightAt(wx - e, wz)) / (2 * e);
  float dz = (HeightAt(wx, wz + e) - HeightAt(wx, wz - e)) / (2 * e);
  return std::atan(std::sqrt(dx * dx + dz * dz)) * kRad2Deg;
}

Terrain::Paint Terrain::PaintAt(float wx, float wz) const {
  if (countX_ < 2) return Grass;
  Vector3 o = transform()->position();
  // Adding 0.5 before the cut picks the nearest sample instead of the one below.
  int x = GridIndex(((double)wx - o.x) / cellSize + 0.5, countX_);
  int z = GridIndex(((double)wz - o.z) / cellSize + 0.5, countZ_);
  uint8_t p = paint_[(size_t)z * countX_ + x];
  // Paint counts from strength 8 of 15 up, so the faded border of a path reads as grass: 0x81 is
  // path, 0x71 is not.
  return (p & 0x0f) && (p >> 4) >= 8 ? (Paint)(p & 0x0f) : Grass;
}

void Terrain::Generate() {
  // The heights and paint must be complete first, since the chunks' colours and normals are worked
  // out from them.
  BuildHeights();
  BuildChunks();
}

void Terrain::BuildHeights() {
  float cs = std::clamp(cellSize, 0.05f, 1e4f);
  // Written back because the queries, the meshes and the collider all use the member, and they
  // must agree with the grid built here.
  cellSize = cs;
  // At most 513 samples a side (a quarter million in all): beyond that a level
  // should be split, and a typo in the size must not stall the load.
  auto samples = [&](float extent) {
    // The extent is rounded to whole cells: 100 at cell size 3 gives 33 cells, 34 samples and a
    // real width of 99.
    double n = std::floor(std::fabs((double)extent) / cs + 0.5) + 1;
    return (int)std::clamp(n, 2.0, (double)kMaxSamples);
  };
  countX_ = samples(size.x);
  countZ_ = samples(size.y);
  const size_t n = (size_t)countX_ * countZ_;
  heights_.assign(n, baseHeight);
  // paint: low four bits the mask, high four its strength (0..15)
  paint_.assign(n, 0);
  auto put = [&](size_t i, Paint p, float strength) {
    int s = std::clamp((int)std::lround(strength * 15), 0, 15);
    // Only a stronger paint replaces what is there, so on equal strength the earlier one stays.
    // Plots are painted before paths, so a plot's full-strength inside keeps its paint where a
    // path crosses it.
    if (s > (paint_[i] >> 4)) paint_[i] = (uint8_t)((s << 4) | p);
  };

  std::vector<float> map;
  int mw = 0, mh = 0;
  if (!heightMap.empty()) {
    std::string err;
    if (!ReadHeightPng(Assets::PathOf(heightMap), map, mw, mh, &err)) {
      Report("height map '" + heightMap + "': " + err);
      // A map that cannot be read is dropped, and the terrain is still built from the rest of the
      // recipe.
      map.clear();
    }
  }
  const float W = (countX_ - 1) * cs, D = (countZ_ - 1) * cs;
  const uint32_t s = (uint32_t)seed;
  // Recipes are written in world x and z, so a level's places read the same
  // in the terrain as in the objects standing on it.
  const Vector3 o = transform()->position();
  for (int z = 0; z < countZ_; ++z)
    for (int x = 0; x < countX_; ++x) {
      const float lx = x * cs, lz = z * cs, px = o.x + lx, pz = o.z + lz;
      float h = baseHeight;
      if (!map.empty()) {
        // The map is stretched corner to corner over the grid: with 51 samples and 101 pixels,
        // sample 25 reads pixel 50. The image's first row lies along the low z border.
        float u = (float)x / (countX_ - 1) * (mw - 1), v = (float)z / (countZ_ - 1) * (mh - 1);
        int ix = std::min((int)u, mw - 2), iz = std::min((int)v, mh - 2);
        float fx = u - ix, fz = v - iz;
        auto at = [&](int a, int b) { return map[(size_t)b * mw + a]; };
        float top = at(ix, iz) + (at(ix + 1, iz) - at(ix, iz)) * fx;
        float bot = at(ix, iz + 1) + (at(ix + 1, iz + 1) - at(ix, iz + 1)) * fx;
        h += (top + (bot - top) * fz) * heightMapScale;
      }
      // Sampled at world coordinates, so moving the terrain slides it over the noise instead of
      // carrying the bumps along.
      if (noiseAmplitude != 0 && noiseScale > 0) h += noiseAmplitude * (world::FractalNoise(px / noiseScale, pz / noiseScale, s) * 2 - 1);
      for (const TerrainHill& hill : hills) {
        float d = (Vector2{px, pz} - hill.center).magnitude();
        if (hill.radius > 0 && d < hill.radius) {
          // The factor is 1 at the centre, 0.5 at half the radius and 0 at the edge, so a hill of
          // height 8 adds 4 halfway out. Overlapping hills add up.
          float t = 0.5f + 0.5f * std::cos(d / hill.radius * kPI);  // round top, soft foot
          h += hill.height * t;
        }
      }
      if (rimHeight != 0 && rimWidth > 0) {
        // Distance to the nearest border; the rim has its full height there and is gone rimWidth
        // further in.
        float e = std::min({lx, lz, W - lx, D - lz});
        if (e < rimWidth) h += rimHeight * world::SmoothStep(1 - e / rimWidth);
      }
      heights_[(size_t)z * countX_ + x] = h;
    }

  // Plots come after everything that adds height, because they pull the ground to a fixed level;
  // noise or hills added later would make the flat part uneven again. Where plots overlap, the
  // later one has the last word on height.
  for (const TerrainPlot& p : plots) {
    Paint paint = Grass;
    bool painted = !p.paint.empty() && PaintFromName(p.paint, paint);
    if (!p.paint.empty() && !painted) Report("plot paint '" + p.paint + "' is not grass, path, sand, rock, snow or soil");
    float blend = std::max(p.blend, 0.01f);
    // Half the diagonal covers the rectangle at any rotation: a 6 by 8 plot reaches 5 from its
    // centre, plus the blend.
    float reach = std::hypot(p.size.x, p.size.y) * 0.5f + blend;
    int x0 = GridIndex(((double)p.center.x - o.x - reach) / cs, countX_), x1 = GridIndex(((double)p.center.x - o.x + reach) / cs + 1, countX_);
    int z0 = GridIndex(((double)p.center.y - o.z - reach) / cs, countZ_), z1 = GridIndex(((double)p.center.y - o.z + reach) / cs + 1, countZ_);
    // The negated angle turns an offset from the centre into the plot's own axes, where the
    // rectangle is upright.
    float cr = std::cos(-p.rotation * kDeg2Rad), sr = std::sin(-p.rotation * kDeg2Rad);
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x) {
        float dx = o.x + x * cs - p.center.x, dz = o.z + z * cs - p.center.y;
        float lx = dx * cr - dz * sr, lz = dx * sr + dz * cr;
        // Both parts are 0 inside, so e is the distance to the rectangle and the blend rounds its
        // corners.
        float ex = std::max(std::fabs(lx) - p.size.x * 0.5f, 0.0f), ez = std::max(std::fabs(lz) - p.size.y * 0.5f, 0.0f);
        float e = std::sqrt(ex * ex + ez * ez);
        if (e >= blend) continue;
        size_t i = (size_t)z * countX_ + x;
        float t = world::SmoothStep(1 - e / blend);
        heights_[i] += (p.height - heights_[i]) * t;
        // Paint fades out within one unit even when the height blend is wider: with blend 4,
        // strength is 0.5 at e = 0.5. Further out the value goes negative, and put turns that into
        // 0 and writes nothing.
        if (painted) put(i, paint, e <= 0 ? 1.0f : 1 - e / std::min(blend, 1.0f));
      }
  }

  for (const TerrainPath& path : paths) {
    Paint paint = Path;
    // A path with empty or unknown paint still carves the ground.
    bool painted = !path.paint.empty() && PaintFromName(path.paint, paint);
    if (!path.paint.empty() && !painted) Report("path paint '" + path.paint + "' is not grass, path, sand, rock, snow or soil");
    if (path.points.size() < 2) {
      Report("a path needs at least two points");
      continue;
    }
    // The extra cell makes the carving catch samples even when the path is narrower than the grid.
    // Width 4 at cell size 2 gives half = 2 and reach = 6.
    float half = std::max(path.width, 0.1f) * 0.5f, reach = half * 2 + cs;
    Vector2 lo = path.points[0], hi = path.points[0];
    for (const Vector2& p : path.points) {
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    int x0 = GridIndex(((double)lo.x - o.x - reach) / cs, countX_), x1 = GridIndex(((double)hi.x - o.x + reach) / cs + 1, countX_);
    int z0 = GridIndex(((double)lo.y - o.z - reach) / cs, countZ_), z1 = GridIndex(((double)hi.y - o.z + reach) / cs + 1, countZ_);
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x) {
        float d = world::DistanceToPolyline({o.x + x * cs, o.z + z * cs}, path.points);
        if (d >= reach) continue;
        size_t i = (size_t)z * countX_ + x;
        // Deepest on the centre line and fading to nothing at reach. Each path subtracts on its
        // own, so two that cross cut deeper where they meet.
        if (path.carve != 0) heights_[i] -= path.carve * world::SmoothStep(1 - d / reach);
        // Full strength up to half a unit inside the path's edge, half strength on the edge
        // itself, none half a unit outside.
        if (painted && d < half + 0.5f) put(i, paint, std::min(1.0f, (half + 0.5f - d)));
      }
  }
}

// Lays colours over one another in a fixed order: grass, sand, snow, rock, then paint, so a later
// layer covers an earlier one. It reads finished heights and paint.
Color Terrain::ColorAt(int x, int z) const {
  const size_t i = (size_t)z * countX_ + x;
  const float h = heights_[i];
  // Measured from the grid's corner, without the object's position, so the colour patches move
  // with the terrain.
  const float wx = x * cellSize, wz = z * cellSize;
  // A seed of its own keeps the colour patches from following the height noise.
  float v = world::FractalNoise(wx / 9.0f, wz / 9.0f, (uint32_t)seed * 7919u + 13u);
  Color c = Color::Lerp(grassColor, grassDarkColor, world::SmoothStep(std::clamp((v - 0.35f) * 2.5f, 0.0f, 1.0f)));
  // Slope from the neighbouring samples.
  int xa = std::max(x - 1, 0), xb = std::min(x + 1, countX_ - 1), za = std::max(z - 1, 0), zb = std::min(z + 1, countZ_ - 1);
  float dx = (Sample(xb, z) - Sample(xa, z)) / ((xb - xa) * cellSize);
  float dz = (Sample(x, zb) - Sample(x, za)) / ((zb - za) * cellSize);
  float slope = std::atan(std::sqrt(dx * dx + dz * dz)) * kRad2Deg;
  // Sand is full at sandBelow and fades out over the next 0.6: with sandBelow 1, a height of 1.3
  // is halfway. Snow fades in over the last unit below snowAbove.
  if (h < sandBelow + 0.6f) c = Color::Lerp(c, sandColor, world::SmoothStep(std::clamp((sandBelow + 0.6f - h) / 0.6f, 0.0f, 1.0f)));
  if (h > snowAbove - 1) c = Color::Lerp(c, snowColor, world::SmoothStep(std::clamp(h - (snowAbove - 1), 0.0f, 1.0f)));
  // Rock starts 8 degrees early: with rockSlope 40 it appears above 32 and is full at 40.
  if (slope > rockSlope - 8) c = Color::Lerp(c, rockColor, world::SmoothStep(std::clamp((slope - (rockSlope - 8)) / 8, 0.0f, 1.0f)));
  uint8_t p = paint_[i];
  // Mask 0 is both unpainted and grass, so grass paint shows the natural layers; its strength
  // still holds off weaker paint.
  if (p & 0x0f) {
    static const Color Terrain::*kColor[kPaintCount] = {&Terrain::grassColor, &Terrain::pathColor, &Terrain::sandColor,
                                                        &Terrain::rockColor, &Terrain::snowColor, &Terrain::soilColor};
    Color pc = this->*kColor[p & 0x0f];
    // A little of the ground's noise keeps paths from looking flat.
    pc = Color::Lerp(pc, pc * 0.9f, v);
    pc.a = 1;
    c = Color::Lerp(c, pc, (p >> 4) / 15.0f);
  }
  c.a = 1;
  return c;
}

void Terrain::BuildChunks() {
  GameObject* go = gameObject();
  // Must come before normals, meshes and collider are made, so that one NaN or huge value from the
  // recipe cannot spread into them.
  for (float& h : heights_) h = std::isfinite(h) ? std::clamp(h, -kMaxHeight, kMaxHeight) : 0.0f;
  // Normals from the samples around each one.
  std::vector<Vector3> normals((size_t)countX_ * countZ_);
  std::vector<Color> colors(normals.size());
  for (int z = 0; z < countZ_; ++z)
    for (int x = 0; x < countX_; ++x) {
      int xa = std::max(x - 1, 0), xb = std::min(x + 1, countX_ - 1), za = std::max(z - 1, 0), zb = std::min(z + 1, countZ_ - 1);
      float dx = (Sample(xb, z) - Sample(xa, z)) / ((xb - xa) * cellSize);
      float dz = (Sample(x, zb) - Sample(x, za)) / ((zb - za) * cellSize);
      // Worked out on the whole grid instead of per chunk, so neighbouring chunks share the same
      // normal along their seam and no shading edge shows. Flat ground gives (0, 1, 0).
      normals[(size_t)z * countX_ + x] = Vector3(-dx, 1, -dz).normalized();
      colors[(size_t)z * countX_ + x] = ColorAt(x, z);
    }
  std::shared_ptr<Material> mat = material ? material : std::make_shared<Material>(ShaderKind::Lit, Color::white());
  const int C = std::clamp(chunkCells, 2, kMaxSamples);
  const int step = std::clamp(coarseStep, 1, C);
  // Makes one mesh from the samples x0..x1 and z0..z1, both ends included. Vertices are in the
  // terrain's space, so chunk objects need no offset of their own.
  auto build = [&](int x0, int x1, int z0, int z1, int stride, bool skirt) {
    std::vector<int> xs, zs;
    for (int x = x0; x < x1; x += stride) xs.push_back(x);
    // The last sample is added whatever the stride, so the mesh always reaches the chunk's border:
    // 0 to 32 in steps of 5 gives 0, 5, ... 30, 32.
    xs.push_back(x1);
    for (int z = z0; z < z1; z += stride) zs.push_back(z);
    zs.push_back(z1);
    std::vector<Vector3> v;
    std::vector<Vector3> nn;
    std::vector<Color> cc;
    std::vector<uint32_t> t;
    const int nx = (int)xs.size();
    for (int z : zs)
      for (int x : xs) {
        size_t i = (size_t)z * countX_ + x;
        v.emplace_back(x * cellSize, heights_[i], z * cellSize);
        nn.push_back(normals[i]);
        cc.push_back(colors[i]);
      }
    for (int j = 0; j + 1 < (int)zs.size(); ++j)
      for (int i = 0; i + 1 < nx; ++i) {
        // Corners go round the cell as in HeightAt, and both triangles share b-d; changing the
        // split here would part the visible ground from the queried one.
        uint32_t a = j * nx + i, b = a + 1, c = a + nx + 1, d = a + nx;
        t.insert(t.end(), {a, d, b, b, d, c});  // clockwise seen from above: front faces up
      }
    if (skirt) {
      // A short curtain below the coarse copy's edges hides the cracks
      // where it meets a finer neighbour.
      auto edge = [&](std::vector<uint32_t> idx) {
        // Taken before the lowered copies are added, so the copy of idx[k] sits at first + k.
        // Copies keep the normal and colour of the vertex above, which makes the curtain blend in.
        uint32_t first = (uint32_t)v.size();
        for (uint32_t k : idx) {
          v.push_back(v[k] - Vector3(0, 1.5f, 0));
          nn.push_back(nn[k]);
          cc.push_back(cc[k]);
        }
        for (size_t k = 0; k + 1 < idx.size(); ++k) {
          uint32_t a = idx[k], b = idx[k + 1], c = first + (uint32_t)k + 1, d = first + (uint32_t)k;
          t.insert(t.end(), {a, b, c, a, c, d, a, c, b, a, d, c});  // both faces
        }
      };
      const int nz = (int)zs.size();
      std::vector<uint32_t> s0, s1, s2, s3;
      // Borders in turn: low z, high z, low x, high x. Winding differs between them, which the
      // two-sided curtain makes harmless.
      for (int i = 0; i < nx; ++i) s0.push_back(i), s1.push_back((nz - 1) * nx + i);
      for (int j = 0; j < nz; ++j) s2.push_back(j * nx), s3.push_back(j * nx + nx - 1);
      edge(s0), edge(s1), edge(s2), edge(s3);
    }
    auto m = std::make_shared<Mesh>();
    m->SetVertices(std::move(v));
    m->SetNormals(std::move(nn));
    m->SetColors(std::move(cc));
    m->SetTriangles(std::move(t));
    return m;
  };
  chunkCount_ = 0;
  // Chunks share their border samples: 51 samples in chunks of 32 cells give 0..32 and 32..50, the
  // last one smaller.
  for (int cz = 0; cz < countZ_ - 1; cz += C)
    for (int cx = 0; cx < countX_ - 1; cx += C) {
      int x1 = std::min(cx + C, countX_ - 1), z1 = std::min(cz + C, countZ_ - 1);
      auto fine = build(cx, x1, cz, z1, 1, false);
      fine->name = Cat("terrain chunk ", cx / C, " ", cz / C);
      if (step > 1) {
        fine->coarseMesh = build(cx, x1, cz, z1, step, true);
        fine->coarseBeyond = coarseBeyond;
      }
      GameObject* chunk = go->scene() ? go->scene()->CreateGameObject(Cat("Chunk ", cx / C, " ", cz / C), go->transform())
                                      : new GameObject(Cat("Chunk ", cx / C, " ", cz / C));
      // Passing false keeps the local transform as it is, so the chunk sits at the terrain's
      // origin.
      if (!go->scene()) chunk->transform()->SetParent(go->transform(), false);
      chunk->isStatic = true;
      chunk->SetLayer(go->layer());
      auto* mr = chunk->AddComponent<MeshRenderer>();
      mr->mesh = fine;
      mr->SetSharedMaterial(mat);
      mr->castShadows = castShadows;
      ++chunkCount_;
    }

  // An existing collider is reused, so the object does not get a second one.
  auto* col = go->GetComponent<TerrainCollider>();
  if (!col) col = go->AddComponent<TerrainCollider>();
  col->SetHeights(countX_, countZ_, cellSize, heights_);
}

}  // namespace bt
