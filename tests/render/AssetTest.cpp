// Meshes, textures, materials and render settings, headless.
#include <cstdio>

#include "engine/core/Log.h"
#include "engine/core/SceneLoader.h"
#include "engine/render/Material.h"
#include "engine/core/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Texture.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/RunBinary.h"

namespace bt::testing {
namespace {

// Checks mesh building, texture scaling and PNG coding, material parsing, copy-on-write materials
// and particle emission through their public results, without reading back a frame. The mesh,
// texture and material cases build their objects directly, while the renderer and particle cases
// load a small JSON scene through the engine fixture and fetch components by object name. Many
// tests walk a local table of cases, with a scoped trace naming the failing row. Rows of bad input
// pair a text with a fragment its error message must contain, so a rejection for the wrong reason
// fails as well. The texture tests share one picture, built by Known().
TEST(MeshTest, PrimitivesAreClosedOutwardFacingAndUnitSized) {
  struct Case {
    const char* name;
    Vector3 size;
  } cases[] = {{"cube", {1, 1, 1}},     {"sphere", {1, 1, 1}}, {"capsule", {1, 2, 1}}, {"cylinder", {1, 2, 1}},
               {"plane", {10, 0, 10}},  {"quad", {1, 1, 0}},   {"cone", {1, 1, 1}},    {"torus", {1.1f, 0.3f, 1.1f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = Mesh::Primitive(c.name);
    ASSERT_TRUE(m);
    ASSERT_TRUE(m->Valid());
    // These checks are fatal because the winding loop below reads normals with vertex indices, and
    // a shorter array would be read past its end.
    ASSERT_EQ(m->normals().size(), m->vertices().size());
    ASSERT_EQ(m->uv().size(), m->vertices().size());
    Vector3 size = m->bounds().size();
    EXPECT_NEAR(size.x, c.size.x, 0.02f);
    EXPECT_NEAR(size.y, c.size.y, 0.02f);
    EXPECT_NEAR(size.z, c.size.z, 0.02f);
    // Front faces wind clockwise seen from outside: the face normal from the
    // winding agrees with the vertex normals.
    const auto& v = m->vertices();
    const auto& n = m->normals();
    const auto& t = m->triangles();
    int wrong = 0;
    for (size_t i = 0; i < t.size(); i += 3) {
      // With corners (0,0,0), (0,1,0), (1,0,0) the cross product is (0,0,-1), towards a viewer
      // looking along +Z, who sees them run clockwise. A triangle without area gives a zero vector
      // and counts as wrong, because the test below is <= 0.
      Vector3 f = Vector3::Cross(v[t[i + 1]] - v[t[i]], v[t[i + 2]] - v[t[i]]);
      if (Vector3::Dot(f, n[t[i]] + n[t[i + 1]] + n[t[i + 2]]) <= 0) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
  }
  EXPECT_EQ(Mesh::Primitive("dodecahedron"), nullptr);
}

// A part made from a shape keeps the winding its normals claim: outward as
// built, mirrored too, and inward for the lining of a room ("inside"); so do
// the coarse and far copies made beside it, each coarser than the last. Only
// outward solids count as closed (the shadow pass skips their back faces).
TEST(MeshTest, PartsWindAsTheirNormalsFaceAndInsidePartsFaceTheCentre) {
  struct Case {
    const char* json;
    bool inward;
  } cases[] = {{R"({"parts": [{"shape": "sphere", "position": [2, 0, 0]}]})", false},
               {R"({"parts": [{"shape": "sphere", "position": [2, 0, 0], "mirrorX": true}]})", false},
               {R"({"parts": [{"shape": "sphere", "position": [2, 0, 0], "inside": true}]})", true},
               {R"({"parts": [{"shape": "sphere", "position": [2, 0, 0], "inside": true, "mirrorX": true}]})", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    std::string err;
    auto full = Mesh::FromParts(c.json, &err);
    ASSERT_TRUE(full) << err;
    // Both links of the chain must exist before the loop below dereferences them.
    ASSERT_TRUE(full->coarseMesh && full->coarseMesh->coarseMesh);
    // One more than the full mesh's index count, so the full mesh itself passes the strict
    // less-than and each copy is then measured against the one before it.
    size_t previous = full->triangles().size() + 1;
    for (const Mesh* m : {full.get(), full->coarseMesh.get(), full->coarseMesh->coarseMesh.get()}) {
      const auto& v = m->vertices();
      const auto& n = m->normals();
      const auto& t = m->triangles();
      EXPECT_LT(t.size(), previous);
      previous = t.size();
      EXPECT_EQ(m->closed, !c.inward);
      int disagree = 0, wrongSide = 0;
      for (size_t i = 0; i < t.size(); i += 3) {
        // Mirroring along one axis reverses a triangle's winding, and so does turning its normals
        // inward, so each of those cases needs its corners reordered to keep this product and the
        // normals in agreement.
        Vector3 f = Vector3::Cross(v[t[i + 1]] - v[t[i]], v[t[i + 2]] - v[t[i]]);
        if (Vector3::Dot(f, n[t[i]] + n[t[i + 1]] + n[t[i + 2]]) <= 0) ++disagree;
        // Each copy's centre is (+-2, 0, 0); its normals point away from it, or at it inside.
        Vector3 centre(v[t[i]].x > 0 ? 2.0f : -2.0f, 0, 0);
        // Take the corner (2.5, 0, 0) of the sphere at x = 2. An outward normal (1, 0, 0) gives
        // +0.5, which is right for a solid; the lining's (-1, 0, 0) gives -0.5, which is right
        // only when inward is set.
        if ((Vector3::Dot(n[t[i]], v[t[i]] - centre) < 0) != c.inward) ++wrongSide;
      }
      EXPECT_EQ(disagree, 0) << "triangles that wind against their normals";
      EXPECT_EQ(wrongSide, 0);
    }
  }
  std::string err;
  // The flag has to be a JSON boolean. The number 1 is refused rather than converted, and the
  // message carries the path of the offending value.
  EXPECT_EQ(Mesh::FromParts(R"({"parts": [{"shape": "sphere", "inside": 1}]})", &err), nullptr);
  EXPECT_NE(err.find("/parts/0/inside"), std::string::npos) << err;
}

TEST(MeshTest, ObjFacesAreTriangulatedAndBadIndicesRejected) {
  std::string err;
  // OBJ indices count from 1, so 4/4 names the last position and the last texture coordinate.
  auto m = Mesh::FromOBJ("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3 4/4\n", &err);
  ASSERT_TRUE(m) << err;
  // A face with n corners becomes n - 2 triangles: 4 corners give 2 triangles, so 6 indices. The
  // corners use four distinct position/uv pairs, so four vertices are enough.
  EXPECT_EQ(m->triangles().size(), 6u);
  EXPECT_EQ(m->vertexCount(), 4);
  struct Bad {
    const char* text;
    const char* why;
  } bad[] = {{"v 0 0 0\nv 1 0 0\nf 1 2 3\n", "face index"},
             {"v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2\n", "fewer than 3"},
             {"v 0 zero 0\n", "bad vertex"},
             {"# nothing\n", "no faces"}};
  for (auto& b : bad) {
    SCOPED_TRACE(b.text);
    // Cleared for each row so that a message left by the previous one cannot satisfy the search
    // below.
    err.clear();
    EXPECT_FALSE(Mesh::FromOBJ(b.text, &err));
    EXPECT_NE(err.find(b.why), std::string::npos) << err;
  }
}

TEST(MeshTest, WritingVerticesMovesTheBoundsAndVersion) {
  Mesh m;
  m.SetVertices({{0, 0, 0}, {2, 0, 0}, {0, 3, 0}});
  m.SetTriangles({0, 2, 1});
  // Read after the triangles are set, so the change seen below can only come from SetUVs.
  uint32_t v = m.version();
  // No RecalculateBounds call is made here: writing the vertices has to be enough to give the
  // height of 3.
  EXPECT_NEAR(m.bounds().size().y, 3, 1e-6f);
  m.SetUVs({{0, 0}, {1, 0}, {0, 1}});
  EXPECT_NE(m.version(), v);
  // Only indices 0 to 2 exist. The setter takes the 7 without complaint, and Valid() is what
  // reports it.
  m.SetTriangles({0, 2, 7});
  EXPECT_FALSE(m.Valid());
}

// A 2x2 picture: red, green (bottom row), blue, white (top row).
Texture2D Known() {
  // The four corners all differ, so a flip along either axis or a swap of x and y changes at least
  // one pixel that a test reads.
  Texture2D t(2, 2);
  t.SetPixel(0, 0, Color::red());
  t.SetPixel(1, 0, Color::green());
  t.SetPixel(0, 1, Color::blue());
  t.SetPixel(1, 1, Color::white());
  return t;
}

TEST(TextureTest, RescaleNearestRepeatsAndBilinearBlends) {
  Texture2D src = Known();
  // Doubling with the point filter turns each source pixel into a 2x2 block: target (1, 1) still
  // falls in source (0, 0), red, and (2, 2) falls in source (1, 1), white.
  auto n = Texture2D::Rescale(src, 4, 4, Texture2D::Filter::Point);
  ASSERT_EQ(n->width(), 4);
  struct Px {
    int x, y;
    Color c;
  } nearest[] = {{0, 0, Color::red()}, {1, 1, Color::red()}, {3, 0, Color::green()}, {0, 3, Color::blue()}, {2, 2, Color::white()}};
  for (auto& p : nearest) EXPECT_EQ(n->GetPixel(p.x, p.y), p.c) << p.x << "," << p.y;
  // Bilinear: a 1-pixel-high black-to-white ramp stretched to 4 wide.
  Texture2D ramp(2, 1);
  ramp.SetPixel(0, 0, Color::black());
  ramp.SetPixel(1, 0, Color::white());
  auto b = Texture2D::Rescale(ramp, 4, 1, Texture2D::Filter::Bilinear);
  // Sampling goes by pixel centres: target x reads source (x + 0.5) * 2 / 4 - 0.5, which is -0.25,
  // 0.25, 0.75 and 1.25. The two outer positions are clamped to the edge pixels, giving 0 and 1.
  float expect[4] = {0, 0.25f, 0.75f, 1};
  for (int x = 0; x < 4; ++x) EXPECT_NEAR(b->GetPixel(x, 0).r, expect[x], 0.01f) << x;
  // Shrinking averages by sampling between the source pixels.
  auto one = Texture2D::Rescale(src, 1, 1, Texture2D::Filter::Bilinear);
  // The single sample lies in the middle of all four pixels. Red is present in the red and white
  // ones only, so (1 + 0 + 0 + 1) / 4 = 0.5, and green and blue work out the same way.
  EXPECT_NEAR(one->GetPixel(0, 0).r, 0.5f, 0.01f);
  EXPECT_NEAR(one->GetPixel(0, 0).g, 0.5f, 0.01f);
  EXPECT_NEAR(one->GetPixel(0, 0).b, 0.5f, 0.01f);
}

TEST(TextureTest, PngKeepsRowOrderAndBadFilesAreRejected) {
  Texture2D src = Known();
  std::string err;
  auto bytes = src.EncodeToPNG(&err);
  ASSERT_FALSE(bytes.empty()) << err;
  Texture2D back;
  ASSERT_TRUE(back.LoadImage(bytes, &err)) << err;
  // PNG stores its top row first while row 0 here is the bottom one. If only the writer or only
  // the reader flipped the rows, red and blue would change places.
  EXPECT_EQ(back.GetPixel(0, 0), Color::red());   // bottom-left stays bottom-left
  EXPECT_EQ(back.GetPixel(0, 1), Color::blue());
  // Half the file still holds the PNG signature, so the data is recognised as a picture and fails
  // later than the plain text row does.
  std::vector<uint8_t> truncated(bytes.begin(), bytes.begin() + bytes.size() / 2);
  struct Bad {
    const char* what;
    std::vector<uint8_t> data;
  } bad[] = {{"empty", {}},
             {"truncated png", truncated},
             {"not a picture", {'h', 'e', 'l', 'l', 'o'}},
             {"jpeg header only", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10}}};
  for (auto& b : bad) {
    SCOPED_TRACE(b.what);
    Texture2D t;
    err.clear();
    EXPECT_FALSE(t.LoadImage(b.data, &err));
    EXPECT_FALSE(err.empty());
    // A failed load must leave the fresh texture without a size, not with dimensions taken from a
    // partly read header.
    EXPECT_EQ(t.width(), 0);
  }
}

TEST(MaterialTest, FilesAndInlineSpecsParseAndBadOnesSayWhy) {
  std::string err;
  auto m = Material::FromJsonText(R"({"shader": "transparent", "color": "#FF000080", "tiling": [2, 3], "smoothness": 0.7,
                                      "floats": {"_Cutoff": 0.5}, "colors": {"_RimColor": [0, 1, 0]}})", "m", &err);
  ASSERT_TRUE(m) << err;
  EXPECT_EQ(m->shader, ShaderKind::Transparent);
  EXPECT_TRUE(m->transparent());
  // The last hex pair is alpha: 0x80 is 128, and 128 / 255 is about 0.502.
  EXPECT_NEAR(m->color().a, 128 / 255.0f, 1e-3f);
  // The short keys of the file land in named shader properties: tiling becomes the scale of
  // _MainTex, and smoothness becomes _Glossiness.
  EXPECT_EQ(m->GetTextureScale("_MainTex"), Vector2(2, 3));
  EXPECT_FLOAT_EQ(m->GetFloat("_Glossiness"), 0.7f);
  EXPECT_FLOAT_EQ(m->GetFloat("_Cutoff"), 0.5f);
  EXPECT_EQ(m->GetColor("_RimColor"), Color::green());
  // Unknown keys are errors, so a misspelt "colour" is reported instead of leaving the default in
  // place. Colour names such as "red" are refused too, and tiling must be a pair.
  struct Bad {
    const char* json;
    const char* why;
  } bad[] = {{R"({"shader": "glass"})", "unknown shader"},
             {R"({"colour": "#FFFFFF"})", "unknown key"},
             {R"({"color": "red"})", "color"},
             {R"({"tiling": 2})", "tiling"},
             {R"([1, 2])", "object"}};
  for (auto& b : bad) {
    SCOPED_TRACE(b.json);
    err.clear();
    EXPECT_FALSE(Material::FromJsonText(b.json, "bad", &err));
    EXPECT_NE(err.find(b.why), std::string::npos) << err;
  }
  auto in = Material::FromInline("unlit:#00FF00", &err);
  ASSERT_TRUE(in);
  EXPECT_EQ(in->shader, ShaderKind::Unlit);
  EXPECT_EQ(in->color(), Color::green());
  EXPECT_FALSE(Material::FromInline("grass", &err));  // a file name, not inline
}

// TEST_F takes its suite name from the fixture class, so this empty subclass gives these tests a
// suite of their own.
class RendererMaterialTest : public EngineTest {};

TEST_F(RendererMaterialTest, OwnCopyOnFirstWriteAndAcrossInstantiate) {
  auto& s = LoadJson(R"({"name": "m", "objects": [
      {"name": "A", "components": [{"type": "MeshRenderer", "mesh": "cube", "material": "#FF0000"}]},
      {"name": "B", "components": [{"type": "MeshRenderer", "mesh": "cube", "material": "#FF0000"}]}]})");
  auto* a = s.Find("A")->GetComponent<MeshRenderer>();
  auto* b = s.Find("B")->GetComponent<MeshRenderer>();
  // Both objects give the same material text and must end up with one shared object. Without that,
  // the later check that B stays red would prove nothing.
  auto shared = a->sharedMaterial();
  ASSERT_EQ(shared, b->sharedMaterial());
  a->SetAnimatedColor("_Color", Color::blue());
  EXPECT_EQ(a->material()->color(), Color::blue());
  EXPECT_EQ(shared->color(), Color::red());
  EXPECT_EQ(b->sharedMaterial()->color(), Color::red());
  // The copy is made once, later writes go to the same copy.
  Material* first = a->material();
  a->material()->SetColor("_EmissionColor", Color::white());
  EXPECT_EQ(a->material(), first);
  // A copy of A gets a copy of A's own material, not a link to it.
  GameObject* c = Instantiate(s.Find("A"));
  auto* cr = c->GetComponent<MeshRenderer>();
  EXPECT_EQ(cr->material()->color(), Color::blue());
  // Written in the other direction, from the clone, to show that neither renderer sees the other's
  // changes.
  cr->material()->SetColor("_Color", Color::green());
  EXPECT_EQ(a->material()->color(), Color::blue());
  // Setting a shared material drops the own copy.
  a->SetSharedMaterial(shared);
  EXPECT_FALSE(a->hasInstanceMaterial());
  EXPECT_EQ(a->sharedMaterial()->color(), Color::red());
}

TEST_F(RendererMaterialTest, RenderBlockSetsTheLookAndRejectsUnknownKeys) {
  LoadJson(R"({"name": "r", "render": {"ambientSky": "#FF0000", "fog": true, "fogMode": "exponential", "fogDensity": 0.05,
              "fogColor": [0, 0, 1], "shadowQuality": 3}, "objects": []})");
  EXPECT_EQ(RenderSettings::ambientSkyColor, Color::red());
  EXPECT_TRUE(RenderSettings::fog);
  EXPECT_EQ(RenderSettings::fogMode, FogMode::Exponential);
  EXPECT_EQ(QualitySettings::shadowQuality, 3);
  // At distance 1 / density = 20 the exponent is 0.05 * 20 = 1, so the fog share is 1 - 1/e, about
  // 0.632.
  EXPECT_NEAR(RenderSettings::FogFactor(1 / 0.05f), 1 - std::exp(-1.0f), 1e-4f);
  struct Bad {
    const char* block;
    const char* why;
  } bad[] = {{R"({"fogg": true})", "unknown render setting"},
             {R"({"fogMode": "misty"})", "linear"},
             {R"({"skybox": "no_such_sky"})", "missing material"},
             {R"({"shadowQuality": 7})", "0..3"}};
  for (auto& b : bad) {
    SCOPED_TRACE(b.block);
    std::vector<std::string> errors;
    // The block is spliced into an otherwise valid scene, so the first error reported has to come
    // from the render settings.
    SceneLoader::LoadText(std::string(R"({"name": "x", "render": )") + b.block + R"(, "objects": []})", "x", errors);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find(b.why), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("/render/"), std::string::npos) << errors[0];
  }
}

class ParticleTest : public EngineTest {};

TEST_F(ParticleTest, BurstsRateStopAndClear) {
  auto& s = LoadJson(R"({"name": "p", "objects": [{"name": "FX", "components": [{"type": "ParticleSystem",
      "rateOverTime": 0, "bursts": [[0.5, 12]], "duration": 1, "loop": true, "startLifetime": [5, 5]}]}]})");
  auto* ps = s.Find("FX")->GetComponent<ParticleSystem>();
  ASSERT_TRUE(ps->isPlaying());  // playOnAwake
  // Advances the system in fixed steps of 0.02 s, so 0.4 s is 20 steps. Rounding matters because a
  // product just under 20 would lose a step if it were truncated.
  auto run = [&](float seconds) {
    for (int i = 0; i < (int)std::lround(seconds * 50); ++i) ps->Simulate(0.02f);
  };
  // The clock runs to 0.4 s here, then 0.6 and 1.6, passing the bursts due at 0.5 and 1.5. After
  // Stop() it reaches 2.6, so the burst due at 2.5 must not appear.
  run(0.4f);
  EXPECT_EQ(ps->particleCount(), 0);
  run(0.2f);
  EXPECT_EQ(ps->particleCount(), 12);  // once per cycle
  run(1.0f);
  EXPECT_EQ(ps->particleCount(), 24);  // the next cycle's burst
  ps->Stop();
  run(1.0f);
  EXPECT_EQ(ps->particleCount(), 24);  // no new ones, old ones live on
  // A stopped system counts as playing until its last particle dies. With a lifetime of 5 s the
  // second burst is gone by about 6.5 s, before the next run ends at 7.6.
  EXPECT_TRUE(ps->isPlaying());
  run(5.0f);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_FALSE(ps->isPlaying());
  ps->Play();
  ps->rateOverTime = 100;
  // 100 per second for 0.1 s gives 10 particles. The run ends well before the burst at 0.5 s could
  // add its 12.
  run(0.1f);
  EXPECT_NEAR(ps->particleCount(), 10, 1);
  ps->Clear();
  EXPECT_EQ(ps->particleCount(), 0);
  ps->maxParticles = 5;
  // Emission stops at maxParticles, so a request for 50 yields 5. The Clear() above makes sure
  // that all five come from this call.
  ps->Emit(50);
  EXPECT_EQ(ps->particleCount(), 5);
}

TEST_F(ParticleTest, EngineFramesSimulateHeadless) {
  CreateHeadlessSystems();
  auto& s = LoadJson(R"({"name": "p", "objects": [{"name": "FX", "components": [{"type": "ParticleSystem", "rateOverTime": 60}]}]})");
  // Nothing here calls Play() or Simulate(), so the particles can only come from the systems
  // created above running with each engine frame.
  Step(60);
  int n = s.Find("FX")->GetComponent<ParticleSystem>()->particleCount();
  EXPECT_GT(n, 40);  // about one second of 60 per second, lifetime 1
  EXPECT_LT(n, 70);
}

}  // namespace
}  // namespace bt::testing
