// Rendered frames read back: what a fault in the renderer would break.
#include <cstdio>
#include <functional>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include <epoxy/gl.h>

#include "engine/render/Camera.h"
#include "engine/render/RenderHooks.h"
#include "engine/render/Light.h"
#include "engine/core/Mesh.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Texture.h"
#include "tests/render/RenderTestUtil.h"
#include "tests/support/RunBinary.h"

namespace bt::testing {
namespace {

// Camera at the origin looking along +Z over a black background.
std::string SceneWith(const std::string& objects, const std::string& render = "") {
  return R"({"name": "px", )" + (render.empty() ? std::string() : "\"render\": " + render + ", ") +
         R"("objects": [
    {"name": "Cam", "tag": "MainCamera", "components": [{"type": "Camera", "clearFlags": 2, "backgroundColor": "#000000", "farClipPlane": 500}]})" +
         (objects.empty() ? "" : ", " + objects) + "]}";
}

TEST_F(PixelTest, RedCubeInFrontCoversTheCentre) {
  LoadJson(SceneWith(R"({"name": "Cube", "position": [0, 0, 5], "components": [{"type": "MeshRenderer", "mesh": "cube", "material": "unlit:#FF0000"}]})"));
  RenderFrame();
  EXPECT_TRUE(Near(Centre(), 255, 0, 0, 3)) << Centre().r << "," << Centre().g << "," << Centre().b;
  // A corner stays background.
  EXPECT_TRUE(Near(Pixel(2, 2), 0, 0, 0, 3));
}

// Meshes and textures outlive a window in the asset cache: in the next
// window's context they are uploaded again, never drawn from the names of the
// ended one (which there may name the renderer's own buffers).
TEST_F(PixelTest, CachedMeshesAndTexturesAreUploadedAgainInANewContext) {
  auto tex = std::make_shared<Texture2D>(4, 4, Color(0, 1, 0, 1));
  LoadJson(SceneWith(R"({"name": "Cube", "position": [0, 0, 5], "components": [{"type": "MeshRenderer", "mesh": "cube", "material": "unlit:#FFFFFF"}]})"));
  auto* mr = scene().Find("Cube")->GetComponent<MeshRenderer>();
  std::shared_ptr<Mesh> mesh = mr->sharedMesh();
  ASSERT_NE(mesh, nullptr);
  mr->material()->SetMainTexture(tex);
  RenderFrame();
  ASSERT_TRUE(Near(Centre(), 0, 255, 0, 3)) << Centre().r << "," << Centre().g << "," << Centre().b;
  const uint32_t first = mesh->gpuGeneration;

  GLContext& g = GLContext::Get();
  g.renderer->Shutdown();
  g.renderer.reset();
  g.platform->Shutdown();
  AppOptions o;
  o.width = kW;
  o.height = kH;
  std::string err;
  ASSERT_TRUE(g.platform->Init(o, &err)) << err;
  g.renderer = std::make_unique<RenderSystem>();
  ASSERT_TRUE(g.renderer->Init(&err)) << err;
  RenderFrame();
  EXPECT_TRUE(Near(Centre(), 0, 255, 0, 3)) << Centre().r << "," << Centre().g << "," << Centre().b;
  EXPECT_NE(mesh->gpuGeneration, first);
  EXPECT_EQ(tex->gpuGeneration, mesh->gpuGeneration);
}

TEST_F(PixelTest, CubeBehindTheCameraIsNotDrawn) {
  LoadJson(SceneWith(R"({"name": "Cube", "position": [0, 0, -5], "components": [{"type": "MeshRenderer", "mesh": "cube", "material": "unlit:#FF0000"}]})"));
  RenderFrame();
  EXPECT_TRUE(Near(Centre(), 0, 0, 0, 3));
}

TEST_F(PixelTest, DisabledRendererAndInactiveObjectDrawNothing) {
  LoadJson(SceneWith(R"({"name": "A", "position": [0, 0, 5], "components": [{"type": "MeshRenderer", "enabled": false, "mesh": "cube", "material": "unlit:#FF0000"}]},
                        {"name": "B", "active": false, "position": [0, 0, 6], "components": [{"type": "MeshRenderer", "mesh": "cube", "material": "unlit:#00FF00"}]})"));
  RenderFrame();
  EXPECT_TRUE(Near(Centre(), 0, 0, 0, 3));
  // Switching it on at run time shows it.
  scene().Find("A")->GetComponent<MeshRenderer>()->SetEnabled(true);
  RenderFrame();
  EXPECT_TRUE(Near(Centre(), 255, 0, 0, 3));
}

TEST_F(PixelTest, FogBlendsFarObjectTowardsFogColour) {
  const std::string far = R"({"name": "Far", "position": [0, 0, 100], "scale": [60, 60, 1], "components": [{"type": "MeshRenderer", "mesh": "cube", "material": "unlit:#FF0000"}]})";
  struct Case {
    const char* render;
    int r, g, b, tol;
  } cases[] = {
      {R"({"fog": false})", 255, 0, 0, 3},
      {R"({"fog": true, "fogMode": "linear", "fogColor": "#0000FF", "fogStart": 10, "fogEnd": 50})", 0, 0, 255, 3},
      // Half way between start and end: half of each.
      {R"({"fog": true, "fogMode": "linear", "fogColor": "#0000FF", "fogStart": 0, "fogEnd": 199})", 127, 0, 127, 6},
      {R"({"fog": true, "fogMode": "exponential", "fogColor": "#0000FF", "fogDensity": 0.0069315})", 127, 0, 127, 6},
      {R"({"fog": true, "fogMode": "exponential2", "fogColor": "#0000FF", "fogDensity": 0.0083255})", 127, 0, 127, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.render);
    LoadJson(SceneWith(far, c.render));
    RenderFrame();
    RGB p = Centre();
    EXPECT_TRUE(Near(p, c.r, c.g, c.b, c.tol)) << p.r << "," << p.g << "," << p.b;
  }
}

TEST_F(PixelTest, MaterialCopyLeavesTheSharedOneAlone) {
  LoadJson(SceneWith(R"({"name": "L", "position": [-1.2, 0, 5], "components": [{"type": "MeshRenderer", "mesh": "cube", "material": "unlit:#FF0000"}]},
                        {"name": "R", "position": [1.2, 0, 5], "components": [{"type": "MeshRenderer", "mesh": "cube", "material": "unlit:#FF0000"}]})"));
  auto* left = scene().Find("L")->GetComponent<MeshRenderer>();
  auto* right = scene().Find("R")->GetComponent<MeshRenderer>();
  ASSERT_EQ(left->sharedMaterial(), right->sharedMaterial());
  left->material()->SetColor("_Color", Color::green());
  RenderFrame();
  Camera* cam = Camera::main();
  Vector3 pl = cam->WorldToScreenPoint({-1.2f, 0, 5}), pr = cam->WorldToScreenPoint({1.2f, 0, 5});
  EXPECT_TRUE(Near(Pixel((int)pl.x, (int)pl.y), 0, 255, 0, 3));
  EXPECT_TRUE(Near(Pixel((int)pr.x, (int)pr.y), 255, 0, 0, 3));
  EXPECT_EQ(right->sharedMaterial()->color(), Color::red());
}

TEST_F(PixelTest, SunShadowDarkensTheGroundBesideABox) {
  // Looking straight down on a white floor; the sun travels +X and down at
  // 45 degrees, so a box floating 3 units up at x = -3 shades the origin.
  LoadJson(R"({"name": "sh", "render": {"ambientSky": "#202020", "ambientEquator": "#202020", "ambientGround": "#202020", "shadowQuality": 2},
    "objects": [
      {"name": "Cam", "tag": "MainCamera", "position": [0, 10, 0], "rotation": [90, 0, 0],
       "components": [{"type": "Camera", "clearFlags": 2, "backgroundColor": "#000000"}]},
      {"name": "Sun", "rotation": [45, 90, 0], "components": [{"type": "Light", "lightType": 1, "shadows": 1, "shadowStrength": 1, "color": "#FFFFFF"}]},
      {"name": "Floor", "scale": [20, 1, 20], "position": [0, -0.5, 0], "components": [{"type": "MeshRenderer", "mesh": "cube", "material": "#FFFFFF"}]},
      {"name": "Box", "position": [-3, 3, 0], "scale": [2, 0.2, 2], "components": [{"type": "MeshRenderer", "mesh": "cube", "material": "#FFFFFF"}]}
    ]})");
  // Solids draw only their faces towards the light into the shadow map; open
  // shapes draw both, so a sign turned away from the sun still shades.
  struct Caster {
    const char* mesh;
    Vector3 scale, euler;
  } casters[] = {{"cube", {2, 0.2f, 2}, {}}, {"sphere", {2, 2, 2}, {}}, {"cylinder", {2, 0.3f, 2}, {}},
                 {"quad", {2, 2, 1}, {-90, 0, 0}}, {"quad", {2, 2, 1}, {90, 0, 0}}, {"plane", {0.2f, 1, 0.2f}, {180, 0, 0}}};
  Transform* box = scene().Find("Box")->transform();
  Camera* cam = Camera::main();
  for (const Caster& c : casters) {
    SCOPED_TRACE(Cat(c.mesh, " turned ", c.euler.x));
    box->gameObject()->GetComponent<MeshRenderer>()->mesh = Mesh::Primitive(c.mesh);
    box->SetLocalScale(c.scale);
    box->SetEulerAngles(c.euler);
    RenderFrame();
    RGB dark = Pixel((int)cam->WorldToScreenPoint({0, 0, 0}).x, (int)cam->WorldToScreenPoint({0, 0, 0}).y);
    RGB bright = Pixel((int)cam->WorldToScreenPoint({0, 0, 3}).x, (int)cam->WorldToScreenPoint({0, 0, 3}).y);
    EXPECT_LT(dark.r + 60, bright.r) << "shadow " << dark.r << " vs lit " << bright.r;
  }
  box->gameObject()->GetComponent<MeshRenderer>()->mesh = Mesh::Primitive("cube");
  box->SetLocalScale({2, 0.2f, 2});
  box->SetEulerAngles({});
  RenderFrame();
  Vector3 shadowAt = cam->WorldToScreenPoint({0, 0, 0});
  Vector3 litAt = cam->WorldToScreenPoint({0, 0, 3});
  RGB dark = Pixel((int)shadowAt.x, (int)shadowAt.y);
  RGB bright = Pixel((int)litAt.x, (int)litAt.y);
  EXPECT_GT(bright.r, 120);
  EXPECT_LT(dark.r + 60, bright.r) << "shadow " << dark.r << " vs lit " << bright.r;
  // With shadows switched off (the quality option) the same spot is lit.
  QualitySettings::shadowQuality = 0;
  RenderFrame();
  RGB noShadow = Pixel((int)shadowAt.x, (int)shadowAt.y);
  EXPECT_NEAR(noShadow.r, bright.r, 12);
  // And so it is when the light casts none.
  QualitySettings::shadowQuality = 2;
  scene().Find("Sun")->GetComponent<Light>()->shadows = Light::Shadows::None;
  RenderFrame();
  EXPECT_NEAR(Pixel((int)shadowAt.x, (int)shadowAt.y).r, bright.r, 12);
}

TEST_F(PixelTest, ManyCopiesOfOneMeshAndMaterialAreFewDrawCalls) {
  auto& s = NewScene();
  GameObject* cam = s.CreateGameObject("Cam");
  cam->SetTag("MainCamera");
  cam->AddComponent<Camera>()->clearFlags = Camera::ClearFlags::SolidColor;
  cam->transform()->SetPosition({0, 0, -30});
  auto mesh = Assets::Load<Mesh>("cube");
  auto mats = {Assets::Load<Material>("#FF0000"), Assets::Load<Material>("#00FF00"), Assets::Load<Material>("#0000FF")};
  int i = 0;
  for (int x = -10; x < 10; ++x)
    for (int y = -5; y < 5; ++y) {
      GameObject* go = s.CreateGameObject("C");
      go->transform()->SetPosition({x * 1.5f, y * 1.5f, 0});
      auto* r = go->AddComponent<MeshRenderer>();
      r->mesh = mesh;
      r->SetSharedMaterial(*(mats.begin() + (i++ % 3)));
    }
  RenderFrame();
  // 200 cubes of three colours: one call for the cubes (plus none for the sky).
  EXPECT_LE(rs().drawCallsLastFrame(), 2);
  EXPECT_EQ(rs().objectsDrawnLastFrame(), 200);
}

// A mirrored copy (negative scale) shows its outside, lit like the original.
TEST_F(PixelTest, MirroredObjectsShowTheirOutside) {
  struct Case {
    const char* mesh;
    Vector3 scale;
  } cases[] = {{"cube", {2, 2, 2}}, {"cube", {-2, 2, 2}}, {"cube", {-2, -2, 2}}, {"sphere", {2, 2, -2}}};
  int reference = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(Cat(c.mesh, " scaled ", c.scale.x, " ", c.scale.y, " ", c.scale.z));
    LoadJson(SceneWith(Cat(R"({"name": "Sun", "components": [{"type": "Light", "lightType": 1, "shadows": 0, "color": "#FFFFFF"}]},
      {"name": "Thing", "position": [0, 0, 5], "scale": [)", c.scale.x, ", ", c.scale.y, ", ", c.scale.z,
                               R"(], "components": [{"type": "MeshRenderer", "mesh": ")", c.mesh, R"(", "material": "#808080"}]})"),
                           R"({"ambientSky": "#000000", "ambientEquator": "#000000", "ambientGround": "#000000"})"));
    RenderFrame();
    RGB p = Centre();
    if (reference < 0) reference = p.r;
    EXPECT_GT(p.r, 60) << "the far inside face shows, facing away from the sun";
    EXPECT_NEAR(p.r, reference, 8);
  }
}

// Material colour, texture and vertex colours multiply, in every combination
// (each has its own shader variant).
TEST_F(PixelTest, VertexColoursTextureAndTintMultiply) {
  auto yellow = std::make_shared<Texture2D>();
  yellow->Resize(2, 2, Color(1, 1, 0, 1));
  yellow->Apply();
  struct Case {
    bool vertexColours, texture;
    Color tint;
    int r, g, b;
  } cases[] = {
      {false, false, Color(1, 0, 0, 1), 255, 0, 0},
      {true, false, Color(1, 1, 1, 1), 0, 255, 255},
      {false, true, Color(1, 1, 1, 1), 255, 255, 0},
      {true, true, Color(1, 1, 1, 1), 0, 255, 0},
      {true, true, Color(0.5f, 0.5f, 0.5f, 1), 0, 128, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Cat("vertex colours ", c.vertexColours, ", texture ", c.texture));
    auto& s = NewScene();
    GameObject* cam = s.CreateGameObject("Cam");
    cam->SetTag("MainCamera");
    cam->AddComponent<Camera>()->clearFlags = Camera::ClearFlags::SolidColor;
    auto mesh = std::make_shared<Mesh>();
    mesh->SetVertices({{-4, -4, 5}, {-4, 4, 5}, {4, 4, 5}, {4, -4, 5}});
    mesh->SetUVs({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    if (c.vertexColours) mesh->SetColors(std::vector<Color>(4, Color(0, 1, 1, 1)));
    mesh->SetTriangles({0, 1, 2, 0, 2, 3});
    auto mat = std::make_shared<Material>(ShaderKind::Unlit, c.tint);
    if (c.texture) mat->SetMainTexture(yellow);
    GameObject* go = s.CreateGameObject("Quad");
    auto* r = go->AddComponent<MeshRenderer>();
    r->mesh = mesh;
    r->SetSharedMaterial(mat);
    RenderFrame();
    RGB p = Centre();
    EXPECT_TRUE(Near(p, c.r, c.g, c.b, 3)) << p.r << "," << p.g << "," << p.b;
  }
}

// A built-in shape small on screen is drawn with its coarse copy, a few
// pixels across with the far one; near, with the full one; and a mesh
// without a coarse copy always as it is.
TEST_F(PixelTest, SmallCopiesOnScreenUseTheCoarseShape) {
  auto sphere = Assets::Load<Mesh>("sphere");
  ASSERT_TRUE(sphere->coarseMesh);
  ASSERT_TRUE(sphere->coarseMesh->coarseMesh);
  const int fine = (int)sphere->triangles().size() / 3, coarse = (int)sphere->coarseMesh->triangles().size() / 3;
  const int far = (int)sphere->coarseMesh->coarseMesh->triangles().size() / 3;
  ASSERT_LT(coarse, fine);
  ASSERT_LT(far, coarse);
  auto custom = std::make_shared<Mesh>();
  custom->SetVertices(sphere->vertices());
  custom->SetNormals(sphere->normals());
  custom->SetTriangles(sphere->triangles());
  custom->RecalculateBounds();
  struct Case {
    float z;
    bool own;
    int triangles;
  } cases[] = {{3, false, fine}, {10, false, coarse}, {60, false, far}, {60, true, fine}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Cat("distance ", c.z, c.own ? ", own mesh" : ""));
    auto& s = NewScene();
    GameObject* cam = s.CreateGameObject("Cam");
    cam->SetTag("MainCamera");
    cam->AddComponent<Camera>()->clearFlags = Camera::ClearFlags::SolidColor;
    GameObject* go = s.CreateGameObject("Ball");
    go->transform()->SetPosition({0, 0, c.z});
    auto* r = go->AddComponent<MeshRenderer>();
    r->mesh = c.own ? custom : sphere;
    r->SetSharedMaterial(Assets::Load<Material>("unlit:#FF0000"));
    RenderFrame();
    EXPECT_EQ(FrameStats::triangles, c.triangles);
    EXPECT_TRUE(Near(Centre(), 255, 0, 0, 3)) << "the ball is drawn either way";
  }
}

// A plane is drawn as two triangles however near (the same picture as its
// grid); once a script rewrites it, its own grid is drawn.
TEST_F(PixelTest, PlanesDrawTwoTrianglesUntilRewritten) {
  struct Case {
    const char* what;
    int rewrite;  // 0 none, 1 UVs, 2 vertices, 3 colours
    int triangles;
  } cases[] = {{"fresh", 0, 2}, {"UVs written", 1, 200}, {"vertices written", 2, 200}, {"colours written", 3, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto plane = Mesh::Primitive("plane");
    if (c.rewrite == 1) plane->SetUVs(std::vector<Vector2>(plane->uv()));
    if (c.rewrite == 2) plane->SetVertices(std::vector<Vector3>(plane->vertices()));
    if (c.rewrite == 3) plane->SetColors(std::vector<Color>(plane->vertices().size(), Color::white()));
    auto& s = NewScene();
    GameObject* cam = s.CreateGameObject("Cam");
    cam->SetTag("MainCamera");
    cam->AddComponent<Camera>()->clearFlags = Camera::ClearFlags::SolidColor;
    GameObject* go = s.CreateGameObject("Plane");
    go->transform()->SetPosition({0, 0, 4});
    go->transform()->SetEulerAngles({-90, 0, 0});  // facing the camera, filling the view
    auto* r = go->AddComponent<MeshRenderer>();
    r->mesh = plane;
    r->SetSharedMaterial(Assets::Load<Material>("unlit:#FF0000"));
    RenderFrame();
    EXPECT_EQ(FrameStats::triangles, c.triangles);
    EXPECT_TRUE(Near(Centre(), 255, 0, 0, 3));
    EXPECT_TRUE(Near(Pixel(2, 2), 255, 0, 0, 3));
  }
}

TEST_F(PixelTest, MissingTextureOrMeshDrawsMagentaAndIsReportedOnce) {
  Log::StartCapture();
  std::string err;
  auto m = Material::FromJsonText(R"({"shader": "unlit", "texture": "no_such_texture"})", "broken", &err);
  ASSERT_TRUE(m) << err;
  auto again = Material::FromJsonText(R"({"shader": "unlit", "texture": "no_such_texture"})", "broken2", &err);
  auto logs = Log::StopCapture();
  int mentions = 0;
  for (auto& l : logs) mentions += l.find("no_such_texture") != std::string::npos;
  EXPECT_EQ(mentions, 1);
  auto& s = LoadJson(SceneWith(R"({"name": "Cube", "position": [0, 0, 5], "components": [{"type": "MeshRenderer", "mesh": "cube"}]})"));
  s.Find("Cube")->GetComponent<MeshRenderer>()->SetSharedMaterial(m);
  RenderFrame();
  RGB p = Centre();
  EXPECT_GT(p.r, 100);
  EXPECT_LT(p.g, 40);
  EXPECT_GT(p.b, 100);
  // A missing mesh loads as a magenta stand-in, named in the log.
  Log::StartCapture();
  LoadJson(SceneWith(R"({"name": "Gone", "position": [0, 0, 5], "components": [{"type": "MeshRenderer", "mesh": "no_such_mesh", "material": "unlit:#00FF00"}]})"));
  logs = Log::StopCapture();
  RenderFrame();
  EXPECT_TRUE(Near(Centre(), 255, 0, 255, 3));
  mentions = 0;
  for (auto& l : logs) mentions += l.find("no_such_mesh") != std::string::npos;
  EXPECT_EQ(mentions, 1);
}

TEST_F(PixelTest, ScreenshotWritesAPngOfTheFrameSize) {
  LoadJson(SceneWith(R"({"name": "Cube", "position": [0, 0, 5], "components": [{"type": "MeshRenderer", "mesh": "cube", "material": "unlit:#FF0000"}]})"));
  RenderFrame();
  std::string dir = MakeTempDir("shot");
  std::string path = dir + "/shot.png";
  std::string err;
  ASSERT_TRUE(ScreenCapture::CaptureScreenshot(path, &err)) << err;
  Texture2D t;
  ASSERT_TRUE(t.LoadFile(path, &err)) << err;
  EXPECT_EQ(t.width(), kW);
  EXPECT_EQ(t.height(), kH);
  // Rows were flipped the right way: the cube is in the middle, background at a corner.
  Color c = t.GetPixel(kW / 2, kH / 2);
  EXPECT_GT(c.r, 0.95f);
  EXPECT_LT(t.GetPixel(1, 1).r, 0.05f);
  // A capture into a texture matches.
  auto tex = ScreenCapture::CaptureScreenshotAsTexture();
  ASSERT_TRUE(tex);
  EXPECT_EQ(tex->width(), kW);
  EXPECT_GT(tex->GetPixel(kW / 2, kH / 2).r, 0.95f);
  // A write into a folder that does not exist fails with a message.
  err.clear();
  EXPECT_FALSE(ScreenCapture::CaptureScreenshot(dir + "/missing/dir/shot.png", &err));
  EXPECT_FALSE(err.empty());
  std::remove(path.c_str());
  std::remove(dir.c_str());
}

}  // namespace
}  // namespace bt::testing

namespace bt::testing {
namespace {

TEST_F(PixelTest, DebugPanelAndOverlayPassesDrawOnTop) {
  LoadJson(SceneWith(R"({"name": "Wall", "position": [0, 0, 5], "scale": [50, 50, 1], "components": [{"type": "MeshRenderer", "mesh": "cube", "material": "unlit:#FFFFFF"}]})"));
  RenderFrame();
  ASSERT_TRUE(Near(Pixel(10, kH - 10), 255, 255, 255, 3));
  DebugOverlay::visible = true;
  RenderFrame();
  RGB panel = Pixel(10, kH - 10);  // top left, inside the panel's backing
  EXPECT_LT(panel.r, 200);
  DebugOverlay::visible = false;
  // An overlay pass runs after the scene with blending on and depth off.
  int calls = 0;
  int id = AddOverlayPass([&](int w, int h) {
    ++calls;
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 8, 8);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
  });
  RenderFrame();
  RemoveOverlayPass(id);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(Near(Pixel(2, 2), 0, 0, 255, 3));
  EXPECT_TRUE(Near(Centre(), 255, 255, 255, 3));
  RenderFrame();
  EXPECT_EQ(calls, 1);  // removed
  // The panel stays readable over a HUD that covers the whole screen.
  id = AddOverlayPass([](int, int) {
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  });
  DebugOverlay::visible = true;
  RenderFrame();
  RemoveOverlayPass(id);
  DebugOverlay::visible = false;
  RGB over = Pixel(10, kH - 10);
  EXPECT_LT(over.b, 200) << "the HUD hid the panel";
  EXPECT_TRUE(Near(Pixel(kW - 2, 2), 0, 0, 255, 3));  // outside the panel
}

}  // namespace
}  // namespace bt::testing

namespace bt::testing {
namespace {

TEST_F(PixelTest, ParticlesLinesAndTextDrawOneCallEach) {
  struct Case {
    const char* what;
    const char* object;
  } cases[] = {
      {"line", R"({"name": "L", "components": [{"type": "LineRenderer", "material": "unlit:#FFFFFF", "startWidth": 0.5, "endWidth": 0.5,
                  "positions": [[-3, 0, 5], [3, 0, 5]]}]})"},
      {"text", R"({"name": "T", "position": [0, 0, 5], "components": [{"type": "TextMesh", "material": "unlit_transparent:#FFFFFF",
                  "text": "HHH", "characterSize": 2}]})"},
      {"particles", R"({"name": "P", "position": [0, 0, 5], "components": [{"type": "ParticleSystem", "material": "particles:#FFFFFF",
                  "rateOverTime": 0, "bursts": [[0, 200]], "shape": 0, "radius": 1, "startSpeed": [0, 0], "startSize": [1, 1], "endColor": [1, 1, 1, 1]}]})"},
  };
  CreateHeadlessSystems();  // the particle simulation
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadJson(SceneWith(c.object));
    RenderFrame();
    RenderFrame();
    EXPECT_EQ(rs().drawCallsLastFrame(), 1);
    int bright = 0;
    for (int y = kH / 2 - 10; y <= kH / 2 + 10; y += 2)
      for (int x = kW / 2 - 20; x <= kW / 2 + 20; x += 2) bright += Pixel(x, y).r > 128;
    EXPECT_GT(bright, 5);
  }
}

}  // namespace
}  // namespace bt::testing

namespace bt::testing {
namespace {

TEST_F(PixelTest, LowerRenderScaleStillFillsTheWholeFrame) {
  LoadJson(SceneWith(R"({"name": "Cube", "position": [0, 0, 5], "components": [{"type": "MeshRenderer", "mesh": "cube", "material": "unlit:#FF0000"}]})"));
  QualitySettings::renderScaleMode = RenderScaleMode::Fixed;
  QualitySettings::renderScale = 0.5f;
  RenderFrame();
  EXPECT_FLOAT_EQ(rs().renderScaleLastFrame(), 0.5f);
  EXPECT_TRUE(Near(Centre(), 255, 0, 0, 3));
  EXPECT_TRUE(Near(Pixel(2, 2), 0, 0, 0, 3));
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(rs().ReadPixels(px, w, h));
  EXPECT_EQ(w, kW);
  EXPECT_EQ(h, kH);
  // The stretch keeps edges sharp: stretched four times, each row still
  // steps from black to red by at least 90 between two neighbouring pixels
  // (a plain bilinear stretch rises by a quarter of the jump per pixel).
  QualitySettings::renderScale = 0.25f;
  RenderFrame();
  ASSERT_TRUE(rs().ReadPixels(px, w, h));
  int weakest = 255;
  for (int y = kH / 2 - 10; y <= kH / 2 + 10; ++y) {
    int step = 0;
    for (int x = 2; x + 1 < kW / 2; ++x)
      step = std::max(step, std::abs(px[((size_t)y * w + x + 1) * 4] - px[((size_t)y * w + x) * 4]));
    weakest = std::min(weakest, step);
  }
  EXPECT_GE(weakest, 90);
  QualitySettings::renderScale = 1;
}

}  // namespace
}  // namespace bt::testing

namespace bt::testing {
namespace {

TEST_F(PixelTest, PointLightLightsOnlyWithinItsRange) {
  const char* json = R"({"name": "pl", "render": {"ambientSky": "#000000", "ambientEquator": "#000000", "ambientGround": "#000000"},
    "objects": [
      {"name": "Cam", "tag": "MainCamera", "components": [{"type": "Camera", "clearFlags": 2, "backgroundColor": "#000000"}]},
      {"name": "Wall", "position": [0, 0, 5], "scale": [20, 20, 1], "components": [{"type": "MeshRenderer", "mesh": "cube", "material": "#FFFFFF"}]},
      {"name": "Lamp", "position": [0, 0, 3], "components": [{"type": "Light", "lightType": 2, "range": 6, "intensity": 2, "color": "#FF8000"}]}
    ]})";
  LoadJson(json);
  RenderFrame();
  RGB lit = Centre();
  EXPECT_GT(lit.r, 100);
  EXPECT_GT(lit.r, lit.b + 60);  // its colour, not white
  // Far outside its range the wall stays dark.
  scene().Find("Lamp")->transform()->SetPosition({0, 0, -10});
  RenderFrame();
  EXPECT_LT(Centre().r, 10);
}

// The lit shader is built per combination of shadow filter, fog and point
// lights; each must build and light the surface the same way.
TEST_F(PixelTest, EveryLightingCombinationBuildsAndLights) {
  const char* json = R"({"name": "mix", "render": {"ambientSky": "#202020", "ambientEquator": "#202020", "ambientGround": "#202020"},
    "objects": [
      {"name": "Cam", "tag": "MainCamera", "components": [{"type": "Camera", "clearFlags": 2, "backgroundColor": "#000000"}]},
      {"name": "Sun", "components": [{"type": "Light", "lightType": 1, "shadows": 2, "intensity": 1, "color": "#FFFFFF"}]},
      {"name": "Wall", "position": [0, 0, 5], "scale": [20, 20, 1], "components": [{"type": "MeshRenderer", "mesh": "cube", "material": "#FFFFFF"}]}
    ]})";
  const char* fogModes[] = {R"({"fog": false})", R"({"fog": true, "fogMode": "linear", "fogStart": 100, "fogEnd": 200})",
                            R"({"fog": true, "fogMode": "exponential", "fogDensity": 0.0001})",
                            R"({"fog": true, "fogMode": "exponential2", "fogDensity": 0.0001})"};
  // Every value of each choice, and most pairs, without building all 80.
  struct Case {
    int quality, fog, lamps;
  } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {0, 2, 4}, {1, 3, 0}, {2, 0, 3}, {3, 1, 4}, {2, 3, 1}, {1, 0, 2}};
  int baseline = -1;
  for (const Case& c : cases) {
    int quality = c.quality, lamps = c.lamps;
    const char* fog = fogModes[c.fog];
    SCOPED_TRACE(Cat("shadow quality ", quality, ", fog ", fog, ", point lights ", lamps));
    std::string withFog = json;
    withFog.replace(withFog.find(R"("render": {)") + 11, 0, std::string(fog).substr(1, std::string(fog).size() - 2) + ", ");
    LoadJson(withFog);
    QualitySettings::shadowQuality = quality;
    // Lamps behind the wall reach it (so the point-light variants are used)
    // but light only its back, so every case should match.
    for (int i = 0; i < lamps; ++i) {
      GameObject* lamp = scene().CreateGameObject(Cat("Lamp ", i));
      lamp->transform()->SetPosition({0, 0, 6.0f + 0.1f * i});
      auto* l = lamp->AddComponent<Light>();
      l->type = Light::LightType::Point;
      l->range = 2;
    }
    Log::ClearErrors();
    RenderFrame();
    EXPECT_TRUE(Log::Errors().empty()) << (Log::Errors().empty() ? "" : Log::Errors().front());
    int r = Centre().r;
    if (baseline < 0) baseline = r;
    EXPECT_GT(r, 150);
    EXPECT_NEAR(r, baseline, 6);
  }
  QualitySettings::shadowQuality = 2;
}

TEST_F(PixelTest, CamerasDrawInDepthOrderIntoTheirRects) {
  LoadJson(SceneWith(R"({"name": "Cube", "position": [0, 0, 5], "scale": [20, 20, 1], "components": [{"type": "MeshRenderer", "mesh": "cube", "material": "unlit:#FF0000"}]},
      {"name": "Inset", "components": [{"type": "Camera", "depth": 1, "rect": [0.5, 0, 0.5, 1], "clearFlags": 2, "backgroundColor": "#00FF00"}]})"));
  RenderFrame();
  EXPECT_TRUE(Near(Pixel(kW / 4, kH / 2), 255, 0, 0, 3));
  // The inset camera looks the same way, so it sees the red wall too, except
  // where its own clear shows: turn it round.
  scene().Find("Inset")->transform()->SetEulerAngles({0, 180, 0});
  RenderFrame();
  EXPECT_TRUE(Near(Pixel(kW / 4, kH / 2), 255, 0, 0, 3));
  EXPECT_TRUE(Near(Pixel(kW * 3 / 4, kH / 2), 0, 255, 0, 3));
}

}  // namespace
}  // namespace bt::testing

namespace bt::testing {
namespace {

// The sky: the procedural gradient from its colours, and a panorama texture
// turned by _Rotation.
TEST_F(PixelTest, SkyShowsItsColoursAndTurnsItsPanorama) {
  auto panorama = std::make_shared<Texture2D>();
  panorama->Resize(4, 2, Color::red());
  for (int y = 0; y < 2; ++y)
    for (int x = 2; x < 4; ++x) panorama->SetPixel(x, y, Color::blue());
  panorama->Apply();
  struct Case {
    const char* what;
    bool textured;
    float rotation;
    Vector3 look;  // camera Euler angles
    int r, g, b;
  } cases[] = {
      {"straight up: the top colour", false, 0, {-90, 0, 0}, 0x20, 0x40, 0xC0},
      {"straight down: the ground colour", false, 0, {90, 0, 0}, 0x60, 0x50, 0x30},
      {"panorama towards +X", true, 0, {0, 90, 0}, 0, 0, 255},
      {"panorama turned half way", true, 180, {0, 90, 0}, 255, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto& s = NewScene();
    GameObject* cam = s.CreateGameObject("Cam");
    cam->SetTag("MainCamera");
    cam->AddComponent<Camera>()->clearFlags = Camera::ClearFlags::Skybox;
    cam->transform()->SetEulerAngles(c.look);
    auto sky = std::make_shared<Material>(ShaderKind::Sky);
    sky->SetColor("_SkyTint", Color::FromHex(0x2040C0));
    sky->SetColor("_HorizonColor", Color::FromHex(0xFFFFFF));
    sky->SetColor("_GroundColor", Color::FromHex(0x605030));
    sky->SetFloat("_CloudAmount", 0);
    sky->SetFloat("_Rotation", c.rotation);
    if (c.textured) sky->SetMainTexture(panorama);
    RenderSettings::fog = false;
    RenderSettings::skybox = sky;
    RenderFrame();
    RGB p = Centre();
    EXPECT_TRUE(Near(p, c.r, c.g, c.b, 6)) << p.r << "," << p.g << "," << p.b;
  }
  RenderSettings::skybox = nullptr;
}

}  // namespace
}  // namespace bt::testing

namespace bt::testing {
namespace {

// Many small emitters with one material (a level's coin glints) share one
// call; one with another texture or blend breaks the run, and lines between
// them keep their own texture apart.
TEST_F(PixelTest, NeighbouringEmittersOfOneMaterialShareADrawCall) {
  std::string objects;
  for (int i = 0; i < 12; ++i)
    objects += std::string(i ? "," : "") + R"({"name": "P)" + std::to_string(i) + R"(", "position": [)" + std::to_string(-3 + i * 0.5) +
               R"(, 0, 5], "components": [{"type": "ParticleSystem", "material": "sparkle", "rateOverTime": 0, "bursts": [[0, 5]],
                 "shape": 0, "radius": 0.1, "startSpeed": [0, 0], "startSize": [0.4, 0.4], "endColor": [1, 1, 1, 1]}]})";
  CreateHeadlessSystems();
  LoadJson(SceneWith(objects));
  RenderFrame();
  RenderFrame();
  EXPECT_EQ(rs().drawCallsLastFrame(), 1);
  int bright = 0;
  for (int x = 0; x < kW; x += 2) bright += Pixel(x, kH / 2).r > 100;
  EXPECT_GT(bright, 10) << "every emitter still drawn";
  // An additive emitter in the middle of the row is drawn apart.
  LoadJson(SceneWith(objects + R"(, {"name": "Add", "position": [0, 0, 5], "components": [{"type": "ParticleSystem",
      "material": "particles_additive:#FFFFFF", "rateOverTime": 0, "bursts": [[0, 5]], "shape": 0, "radius": 0.1,
      "startSpeed": [0, 0], "startSize": [0.4, 0.4]}]})"));
  RenderFrame();
  RenderFrame();
  EXPECT_GE(rs().drawCallsLastFrame(), 2);
  EXPECT_LE(rs().drawCallsLastFrame(), 3);
}

// The static casters' shadow map is drawn once and kept; what moves is
// drawn over a copy of it each frame.
TEST_F(PixelTest, StaticShadowsAreCachedAndMovingCastersStillCastShadows) {
  // Looking straight down at a white floor; the sun shines straight down.
  const char* json = R"({"name": "sh", "render": {"ambientSky": "#202020", "ambientEquator": "#202020", "ambientGround": "#202020"},
    "objects": [
      {"name": "Cam", "tag": "MainCamera", "position": [0, 10, 0], "rotation": [90, 0, 0],
       "components": [{"type": "Camera", "clearFlags": 2, "backgroundColor": "#000000", "farClipPlane": 100}]},
      {"name": "Sun", "rotation": [90, 0, 0], "components": [{"type": "Light", "lightType": 1, "shadows": 1, "intensity": 1, "color": "#FFFFFF"}]},
      {"name": "Floor", "static": true, "scale": [40, 0.2, 40], "components": [{"type": "MeshRenderer", "mesh": "cube", "material": "#FFFFFF"}]},
      {"name": "Pillar", "static": true, "position": [-20, 1, 10], "components": [{"type": "MeshRenderer", "mesh": "cube", "material": "#FFFFFF"}]},
      {"name": "Mover", "position": [20, 12, 20], "scale": [3, 0.5, 3], "components": [{"type": "MeshRenderer", "mesh": "cube", "material": "#FFFFFF"}]}
    ]})";
  LoadJson(json);
  QualitySettings::shadowQuality = 2;
  RenderFrame();
  ASSERT_GT(rs().shadowMapSizeLastFrame(), 0);
  const int redraws = rs().staticShadowRedraws();
  const int lit = Centre().r;
  EXPECT_GT(lit, 150);
  // The mover passes above the camera (out of its view) and shades the floor
  // under it, without a redraw of the static map.
  scene().Find("Mover")->transform()->SetPosition({0, 12, 0});
  RenderFrame();
  RenderFrame();
  EXPECT_LT(Centre().r, lit / 2) << "the moving caster's shadow is missing";
  EXPECT_EQ(rs().staticShadowRedraws(), redraws);
  // Moving a static caster or turning the sun redraws it, once.
  struct Change {
    const char* what;
    std::function<void()> apply;
  } changes[] = {
      {"a static caster moved", [&] { scene().Find("Pillar")->transform()->SetPosition({-18, 1, 10}); }},
      {"the sun turned", [&] { scene().Find("Sun")->transform()->SetEulerAngles({80, 10, 0}); }},
      {"a static caster switched off", [&] { scene().Find("Pillar")->GetComponent<MeshRenderer>()->SetEnabled(false); }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    int before = rs().staticShadowRedraws();
    c.apply();
    RenderFrame();
    RenderFrame();
    EXPECT_EQ(rs().staticShadowRedraws(), before + 1);
  }
  // The camera moving a few of the box's steps stays inside the cached map;
  // moving far away draws it again around the new place, once.
  struct Move {
    float x;
    int redraws;
  } moves[] = {{3, 0}, {6, 0}, {80, 1}};
  for (const Move& m : moves) {
    SCOPED_TRACE(Cat("camera at x ", m.x));
    int before = rs().staticShadowRedraws();
    scene().Find("Cam")->transform()->SetPosition({m.x, 10, 0});
    RenderFrame();
    RenderFrame();
    EXPECT_EQ(rs().staticShadowRedraws(), before + m.redraws);
  }
}

}  // namespace
}  // namespace bt::testing
