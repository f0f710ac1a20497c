// The world builders: a terrain recipe's heights, paint and chunks, its
// height-field collider under the same surface, seeded scattering and
// objects set out along a line, and faults of a recipe reported with the file.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneLoader.h"
#include "engine/physics/Physics.h"
#include "engine/core/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/world/LinePlacer.h"
#include "engine/world/Scatter.h"
#include "engine/world/Terrain.h"
#include "tests/support/EngineFixture.h"

namespace bt {
namespace {

// Loads small JSON scenes and checks what the world components build from them. This recipe is
// shared: LoadTerrain wraps it in a scene, and the scatter test splices it into its own, so that
// placed objects can be held against the terrain's own height and paint. Its corner at (-40, -30)
// and size of 80 by 60 put the middle on the world's origin, so the centres in the recipe read the
// same as world coordinates. The closed line and the faulty recipes do without this terrain.
const char* kTerrain = R"({"name": "Terrain", "position": [-40, 0, -30],
  "components": [{"type": "Terrain", "size": [80, 60], "cellSize": 1, "chunkCells": 16, "seed": 4,
    "noiseAmplitude": 0.8, "noiseScale": 12,
    "hills": [{"center": [20, 10], "radius": 14, "height": 9}],
    "plots": [{"center": [-20, -10], "size": [10, 8], "height": 2, "blend": 4, "paint": "sand"}],
    "paths": [{"points": [[-40, 0], [40, 0]], "width": 3, "paint": "path"}]}]})";

class TerrainKit : public testing::EngineTest {
 protected:
  // The headless systems have to exist before a test loads its scene.
  void SetUp() override {
    EngineTest::SetUp();
    testing::CreateHeadlessSystems();
  }
  // The extra text is one or more JSON objects parted by commas. The joining comma is added just
  // when there is some, since JSON allows none after the last element.
  Terrain* LoadTerrain(const std::string& extra = "") {
    LoadJson(std::string(R"({"name": "kit", "objects": [)") + kTerrain + (extra.empty() ? "" : "," + extra) + "]}");
    Step(1);
    return scene().Find("Terrain")->GetComponent<Terrain>();
  }
};

TEST_F(TerrainKit, RecipeShapesTheGroundAndTheColliderLiesOnTheDrawnSurface) {
  Terrain* t = LoadTerrain();
  ASSERT_NE(t, nullptr);
  // Counts are of grid points, one more than the cells: 80 / 1 + 1 = 81.
  EXPECT_EQ(t->countX(), 81);
  EXPECT_EQ(t->countZ(), 61);
  // The plot is flat at its height (world: terrain origin -40, 0, -30).
  EXPECT_NEAR(t->HeightAt(-20, -10), 2, 1e-4f);
  // 3 and 2 units from the plot's centre, inside its half size of 5 by 4, so the blend has not
  // begun.
  EXPECT_NEAR(t->HeightAt(-17, -8), 2, 1e-4f);
  EXPECT_EQ(t->PaintAt(-20, -10), Terrain::Sand);
  EXPECT_EQ(t->PaintAt(0, 0), Terrain::Path);
  EXPECT_EQ(t->PaintAt(-30, 20), Terrain::Grass);
  // The hill stands up to about its height over the noise.
  EXPECT_GT(t->HeightAt(20, 10), 7.5f);
  // Halfway down the hill's radius of 14, on its flank.
  EXPECT_GT(t->SlopeAt(20 - 7, 10), 20);

  // 5 x 4 chunks of 16 cells, each with a coarse copy for distance.
  EXPECT_EQ(t->chunkCount(), 20);
  auto* chunk = scene().Find("Terrain/Chunk 0 0");
  ASSERT_NE(chunk, nullptr);
  auto mesh = chunk->GetComponent<MeshRenderer>()->mesh;
  ASSERT_TRUE(mesh && mesh->coarseMesh);
  EXPECT_EQ(mesh->vertexCount(), 17 * 17);
  // Leaving out every second grid line would keep exactly a quarter of the triangles and fail; the
  // copy has to be coarser than that.
  EXPECT_LT(mesh->coarseMesh->triangles().size(), mesh->triangles().size() / 4);
  EXPECT_GT(mesh->coarseBeyond, 0);

  // Rays from above land on the height the game reads, on flat and sloped ground.
  for (Vector2 p : {Vector2{-20, -10}, Vector2{13.3f, 4.7f}, Vector2{20.5f, 10.2f}, Vector2{-39.5f, 29.5f}, Vector2{0.25f, 0.75f}}) {
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({p.x, 50, p.y}, Vector3::down(), hit, 100)) << p.x << "," << p.y;
    // The fractional points fall inside cells, so HeightAt has to interpolate over the same
    // surface as the collider, not merely agree at the grid points.
    EXPECT_NEAR(hit.point.y, t->HeightAt(p.x, p.y), 0.01f) << p.x << "," << p.y;
    EXPECT_EQ(hit.collider->gameObject(), t->gameObject());
  }
  // A body dropped on the hill side comes to rest on it, not through it.
  GameObject* ball = scene().CreateGameObject("Ball");
  // Offset by 6 on both axes from the hill's centre, about 8.5 away and within its radius of 14.
  ball->transform()->SetPosition({14, 20, 4});
  ball->AddComponent<SphereCollider>()->radius = 0.5f;
  ball->AddComponent<Rigidbody>()->drag = 0.5f;
  Step(240);
  Vector3 p = ball->transform()->position();
  // The centre is 0.5 from the surface measured square to the slope, which is more when measured
  // straight up: about 0.58 on a 30 degree slope. The limits leave room for that.
  EXPECT_GT(p.y, t->HeightAt(p.x, p.z) + 0.3f);
  EXPECT_LT(p.y, t->HeightAt(p.x, p.z) + 0.8f);
}

TEST_F(TerrainKit, ScatterIsSeededSpacedAndKeepsOffPathsAndClearings) {
  // Loads the whole scene afresh for each seed and checks every placement rule on it, so the
  // comparisons further down need to look at positions alone.
  auto positions = [&](int seed) {
    LoadJson(std::string(R"({"name": "kit", "objects": [)") + kTerrain + R"(,
      {"name": "Trees", "components": [{"type": "PropScatter", "terrain": "Terrain", "seed": )" + std::to_string(seed) + R"(,
        "count": 60, "areaCenter": [0, 0], "areaSize": [76, 56], "minSpacing": 3, "maxSlope": 25,
        "items": [{"prefab": "coin", "weight": 1, "minScale": 0.5, "maxScale": 1}],
        "avoid": [{"center": [-30, 15], "radius": 6}], "tag": "Flowers"}]}]})");
    Terrain* t = scene().Find("Terrain")->GetComponent<Terrain>();
    auto* sc = scene().Find("Trees")->GetComponent<PropScatter>();
    // The full count must fit; a spacing or avoided area too large for the ground would show here.
    EXPECT_EQ(sc->placed(), 60);
    std::vector<Vector3> out;
    for (Transform* c : scene().Find("Trees")->transform()->children()) {
      Vector3 q = c->position();
      out.push_back(q);
      EXPECT_EQ(c->gameObject()->tag(), "Flowers");
      EXPECT_NE(t->PaintAt(q.x, q.z), Terrain::Path);
      EXPECT_NE(t->PaintAt(q.x, q.z), Terrain::Sand);
      EXPECT_GT((Vector2{q.x, q.z} - Vector2{-30, 15}).magnitude(), 6);
      // Props are sunk 0.05 into the ground.
      EXPECT_NEAR(q.y, t->HeightAt(q.x, q.z) - 0.05f, 1e-3f);
    }
    // Compares each pair once, across the ground, with a little slack for rounding.
    for (size_t i = 0; i < out.size(); ++i)
      for (size_t j = i + 1; j < out.size(); ++j)
        EXPECT_GE((Vector2{out[i].x, out[i].z} - Vector2{out[j].x, out[j].z}).magnitude(), 3 - 1e-4f);
    return out;
  };
  auto a = positions(7), b = positions(7), c = positions(8);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]);
  EXPECT_NE(a[0], c[0]) << "another seed strews them elsewhere";
}

TEST_F(TerrainKit, LinePlacerSetsCopiesAtEvenSpacingOnTheGroundIntoItsParent) {
  LoadTerrain(R"({"name": "Coins"},
    {"name": "Coin Line", "components": [{"type": "LinePlacer", "terrain": "Terrain", "parent": "Coins",
      "points": [[-30, 0.8, -20], [-10, 0.8, -20], [-10, 0.8, -12]], "prefab": "coin", "spacing": 2, "namePrefix": "Coin Row"}]})");
  Transform* coins = scene().Find("Coins")->transform();
  Terrain* t = scene().Find("Terrain")->GetComponent<Terrain>();
  // 20 + 8 units at 2 apart: 15 copies, the last on the end point.
  ASSERT_EQ(coins->childCount(), 15);
  // Names count from 1 and are padded to two digits.
  EXPECT_EQ(coins->GetChild(0)->gameObject()->name(), "Coin Row 01");
  for (int i = 0; i < coins->childCount(); ++i) {
    Vector3 p = coins->GetChild(i)->position();
    // The y of the line's points is a height above the ground, not a world height.
    EXPECT_NEAR(p.y, t->HeightAt(p.x, p.z) + 0.8f, 1e-3f);
    if (i > 0) {
      Vector3 q = coins->GetChild(i - 1)->position();
      // Holds at the corner too, because it lies 20 units along and the eleventh copy stands on
      // it. A corner between two copies would bring them closer than 2 in a straight line.
      EXPECT_NEAR(std::hypot(p.x - q.x, p.z - q.z), 2, 1e-3f);
    }
  }
  EXPECT_NEAR(coins->GetChild(14)->position().z, -12, 1e-3f);
}

TEST_F(TerrainKit, AClosedLineOfSpansLeavesNoGapWhereItCloses) {
  // A 10 x 10 square, closed, with spans 2 apart: every station starts a span,
  // the last one running back to the first.
  LoadJson(R"({"name": "kit", "objects": [{"name": "Ring", "components": [{"type": "LinePlacer", "closed": true,
      "points": [[0, 0, 0], [10, 0, 0], [10, 0, 10], [0, 0, 10]], "spanPrefab": "race_track_span", "spacing": 2}]}]})");
  Step(1);
  Transform* ring = scene().Find("Ring")->transform();
  // The outline is 40 long, so 40 / 2 = 20 stations; a closed line has no extra one at the end.
  ASSERT_EQ(ring->childCount(), 20);
  // Each span's z scale stands for the length it covers. Without the closing span the sum would be
  // 38.
  float covered = 0;
  for (int i = 0; i < ring->childCount(); ++i) covered += ring->GetChild(i)->localScale().z;
  EXPECT_NEAR(covered, 40, 1e-3f);
}

TEST_F(TerrainKit, FaultsOfARecipeAreReportedWithTheFileAndObject) {
  std::vector<std::string> errors;
  auto s = SceneLoader::LoadText(R"({"name": "bad", "objects": [
    {"name": "T", "components": [{"type": "Terrain", "size": [10, 10],
       "plots": [{"center": [5, 5], "paint": "lava"}], "paths": [{"points": [[1, 1]]}]}]},
    {"name": "S", "components": [{"type": "PropScatter", "terrain": "T", "items": [{"prefab": "no_such_prop"}]}]},
    {"name": "L", "components": [{"type": "LinePlacer", "points": [[0, 0, 0]], "prefab": "coin"}]}]})",
                                 "bad", errors);
  // Faults in components do not stop the scene from loading.
  ASSERT_NE(s, nullptr);
  std::string all;
  for (auto& e : errors) all += e + "\n";
  // Two faults come from the terrain and one each from the scatter and the line, so the first
  // fault in a component must not hide its second.
  EXPECT_EQ(errors.size(), 4u) << all;
  EXPECT_NE(all.find("<bad>: T (Terrain): plot paint 'lava'"), std::string::npos) << all;
  EXPECT_NE(all.find("a path needs at least two points"), std::string::npos) << all;
  EXPECT_NE(all.find("S (PropScatter): prefab 'no_such_prop'"), std::string::npos) << all;
  EXPECT_NE(all.find("L (LinePlacer): a line needs at least two points"), std::string::npos) << all;
}

}  // namespace
}  // namespace bt
