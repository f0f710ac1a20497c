#pragma once
// Outdoor ground from a recipe: a height field made of a base height, seeded
// noise, hills, flattened plots and carved paths (or a 16-bit grey PNG),
// drawn as square chunks with a coarser copy for distance, collided as one
// height field, and coloured per vertex by height, slope and painted masks.
//
// Scene data (all optional but size):
//   {"type": "Terrain", "size": [200, 160], "cellSize": 1.25, "seed": 7,
//    "noiseAmplitude": 1.2, "noiseScale": 24,
//    "rimHeight": 14, "rimWidth": 24,          raised edges that close a valley
//    "hills": [{"center": [40, 60], "radius": 25, "height": 12}],
//    "plots": [{"center": [0, 0], "size": [30, 24], "height": 1, "blend": 6, "paint": "path"}],
//    "paths": [{"points": [[0, 0], [20, 5]], "width": 3, "carve": 0, "paint": "path"}],
//    "heightMap": "textures/valley16.png", "heightMapScale": 30,
//    "sandBelow": 0.4, "snowAbove": 40, "rockSlope": 38,
//    "grassColor": "#7CC95A", ...}
// The object's position is the grid's corner (sample 0, 0); the terrain
// spans +x and +z from there. Centres and points of the recipe are world x
// and z; heights are relative to the object. Paint names: grass, path, sand,
// rock, snow, soil.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Generator.h"
#include "engine/core/Math.h"

namespace bt {

class Material;
class Mesh;
template <class S> class StructBuilder;

struct TerrainHill {
  Vector2 center;
  float radius = 10;
  float height = 5;  // negative digs a hollow (a lake bed)
  static void Describe(StructBuilder<TerrainHill>& s);
};

struct TerrainPlot {
  Vector2 center;
  Vector2 size{10, 10};
  float height = 0;   // the plot's flat top (world height relative to the terrain object)
  float blend = 4;    // width of the slope around it
  float rotation = 0; // degrees about up
  std::string paint;  // mask painted on the plot ("" none)
  static void Describe(StructBuilder<TerrainPlot>& s);
};

struct TerrainPath {
  std::vector<Vector2> points;
  float width = 3;
  float carve = 0;    // how deep the centre line is dug (rivers, sunken lanes)
  std::string paint = "path";
  static void Describe(StructBuilder<TerrainPath>& s);
};

class Terrain : public ContentGenerator {
  BT_COMPONENT(Terrain)
 public:
  enum Paint : uint8_t { Grass = 0, Path = 1, Sand = 2, Rock = 3, Snow = 4, Soil = 5, kPaintCount = 6 };

  Vector2 size{100, 100};
  float cellSize = 1;
  int chunkCells = 32;      // cells along a chunk's side
  int coarseStep = 4;       // the distant copy keeps every n-th sample
  float coarseBeyond = 70;  // view distance past which a chunk draws its coarse copy
  int seed = 1;
  float baseHeight = 0;
  float noiseAmplitude = 0;
  float noiseScale = 20;
  float rimHeight = 0;
  float rimWidth = 20;
  std::vector<TerrainHill> hills;
  std::vector<TerrainPlot> plots;
  std::vector<TerrainPath> paths;
  std::string heightMap;       // a 16-bit (or 8-bit) grey PNG under assets/, stretched over the terrain
  float heightMapScale = 20;   // height of white
  float sandBelow = -1e9f;
  float snowAbove = 1e9f;
  float rockSlope = 40;        // degrees
  Color grassColor = Color::FromHex(0x7CC95A);
  Color grassDarkColor = Color::FromHex(0x5FAF48);
  Color pathColor = Color::FromHex(0xD9B382);
  Color sandColor = Color::FromHex(0xE8D7A0);
  Color rockColor = Color::FromHex(0xA7A39B);
  Color snowColor = Color::FromHex(0xF4F8FF);
  Color soilColor = Color::FromHex(0x7A5234);
  std::shared_ptr<Material> material;  // vertex colours multiply its colour; white lit when unset
  bool castShadows = false;

  // Samples along x and z.
  int countX() const { return countX_; }
  int countZ() const { return countZ_; }
  // Ground height (world) under a world point, on the same triangles the
  // collider uses; the nearest edge height outside the terrain.
  float HeightAt(float worldX, float worldZ) const;
  // Steepness in degrees at a world point.
  float SlopeAt(float worldX, float worldZ) const;
  // The painted mask at a world point (strongest of the masks).
  Paint PaintAt(float worldX, float worldZ) const;
  bool Contains(float worldX, float worldZ) const;
  const std::vector<float>& heights() const { return heights_; }
  // Triangles drawn last frame are the renderer's business; these are what was built.
  int chunkCount() const { return chunkCount_; }

  static bool PaintFromName(const std::string& name, Paint& out);

 protected:
  void Generate() override;

 private:
  void BuildHeights();
  void BuildChunks();
  float Sample(int x, int z) const { return heights_[(size_t)z * countX_ + x]; }
  Color ColorAt(int x, int z) const;
  std::vector<float> heights_;
  std::vector<uint8_t> paint_;
  int countX_ = 0, countZ_ = 0, chunkCount_ = 0;
};

}  // namespace bt
