// A world-space canvas through the real renderer: where it shows on screen,
// and that scenery in front hides it.
#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/core/App.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/UIDraw.h"
#include "tests/support/EngineFixture.h"

namespace bt::uitest {
namespace {

constexpr int kW = 160, kH = 120;

// One hidden window and renderer for the whole program (meshes keep their GL
// objects between tests, so the context must outlive them all).
struct Window {
  SDL_Window* window = nullptr;
  SDL_GLContext ctx = nullptr;
  std::unique_ptr<RenderSystem> renderer;
  std::string why;
  static Window& Get() {
    static Window* w = [] {
      auto* g = new Window();
      for (const char* driver : {(const char*)nullptr, "offscreen"}) {
        if (driver) ::setenv("SDL_VIDEODRIVER", driver, 1);
        else if (!std::getenv("DISPLAY") && !std::getenv("SDL_VIDEODRIVER")) continue;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) continue;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        g->window = SDL_CreateWindow("world ui test", 0, 0, kW, kH, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (g->window) g->ctx = SDL_GL_CreateContext(g->window);
        if (g->ctx) break;
        if (g->window) SDL_DestroyWindow(g->window);
        g->window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
      }
      if (!g->ctx) {
        g->why = "no GL 3.3 context (no display and no offscreen driver)";
        return g;
      }
      g->renderer = std::make_unique<RenderSystem>();
      std::string err;
      if (!g->renderer->Init(&err)) {
        g->why = "no usable OpenGL: " + err;
        g->renderer.reset();
      }
      return g;
    }();
    return *w;
  }
};

class WorldCanvasPixelTest : public bt::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Window& w = Window::Get();
    if (!w.why.empty()) GTEST_SKIP() << w.why;
    // Other tests in this program make and drop their own contexts.
    SDL_GL_MakeCurrent(w.window, w.ctx);
    Screen::width = kW;
    Screen::height = kH;
    ui_ = UI::CreateSystem(false);
  }
  void TearDown() override {
    if (ui_) ui_->Shutdown();
    ui_.reset();
    EngineTest::TearDown();
  }
  void Render() {
    Screen::width = kW;
    Screen::height = kH;
    Window::Get().renderer->Render();
  }
  struct RGB {
    int r, g, b;
  };
  RGB Pixel(Vector2 p) {
    uint8_t px[4] = {0, 0, 0, 0};
    EXPECT_TRUE(Window::Get().renderer->ReadPixel((int)p.x, (int)p.y, px)) << p.x << "," << p.y;
    return {px[0], px[1], px[2]};
  }
  static bool Near(RGB p, int r, int g, int b) {
    return std::abs(p.r - r) <= 8 && std::abs(p.g - g) <= 8 && std::abs(p.b - b) <= 8;
  }
  Vector2 ScreenOf(Vector3 world) {
    Vector3 s = Camera::main()->WorldToScreenPoint(world);
    return {s.x, s.y};
  }
  std::unique_ptr<EngineSystem> ui_;
};

// Camera at the origin looking along +Z; a blue wall far behind; a 2 x 2 red
// sign at (1, 0.5, 5) turned 20 degrees; a small green box that can be put
// between the two.
const char* kScene = R"({"name": "px", "objects": [
  {"name": "Cam", "tag": "MainCamera", "components": [{"type": "Camera", "clearFlags": 2, "backgroundColor": "#000000"}]},
  {"name": "Wall", "position": [0, 0, 12], "scale": [40, 40, 1], "components": [{"type": "MeshRenderer", "mesh": "cube", "material": "unlit:#0000FF"}]},
  {"name": "Sign", "position": [1, 0.5, 5], "rotation": [0, 20, 0], "components": [
    {"type": "RectTransform", "sizeDelta": [200, 200]}, {"type": "Canvas", "renderMode": 2, "worldUnitsPerUnit": 0.01}],
   "children": [{"name": "Panel", "components": [{"type": "Image", "color": "#FF0000"}]}]},
  {"name": "Box", "active": false, "position": [0.6, 0.3, 3], "scale": [0.3, 0.3, 0.3],
   "components": [{"type": "MeshRenderer", "mesh": "cube", "material": "unlit:#00FF00"}]}
]})";

TEST_F(WorldCanvasPixelTest, PanelShowsWhereTheCameraSeesItAndHidesBehindABox) {
  LoadJson(kScene);
  Transform* sign = scene().Find("Sign")->transform();
  auto at = [&](float x, float y) { return ScreenOf(sign->position() + sign->rotation() * Vector3{x, y, 0}); };
  Vector2 centre = at(0, 0);
  // Not at the middle of the screen: the sign stands off to the upper right.
  ASSERT_GT(centre.x, kW / 2 + 10);
  ASSERT_GT(centre.y, kH / 2 + 5);
  Render();
  int withSign = Window::Get().renderer->drawCallsLastFrame();
  struct Probe {
    Vector2 at;
    int r, g, b;
  } probes[] = {
      {centre, 255, 0, 0},     {at(0.8f, 0.8f), 255, 0, 0}, {at(-0.8f, -0.8f), 255, 0, 0},
      {at(1.3f, 0), 0, 0, 255}, {at(-1.3f, 0), 0, 0, 255},   {at(0, 1.3f), 0, 0, 255},
  };
  for (const Probe& p : probes) {
    RGB c = Pixel(p.at);
    EXPECT_TRUE(Near(c, p.r, p.g, p.b)) << "at " << p.at.x << "," << p.at.y << ": " << c.r << "," << c.g << "," << c.b;
  }
  // The whole sign costs one draw call.
  scene().Find("Sign")->SetActive(false);
  Render();
  EXPECT_EQ(withSign - Window::Get().renderer->drawCallsLastFrame(), 1);
  scene().Find("Sign")->SetActive(true);

  // A box between camera and sign covers its middle; the rest still shows.
  GameObject* box = scene().Find("Box");
  box->SetActive(true);
  Vector2 boxAt = ScreenOf(box->transform()->position());
  Render();
  RGB c = Pixel(boxAt);
  EXPECT_TRUE(Near(c, 0, 255, 0)) << c.r << "," << c.g << "," << c.b;
  c = Pixel(at(0.8f, 0.8f));
  EXPECT_TRUE(Near(c, 255, 0, 0)) << c.r << "," << c.g << "," << c.b;
  // Behind the sign instead: the sign covers it.
  box->transform()->SetPosition(sign->position() * 1.4f);
  Render();
  c = Pixel(centre);
  EXPECT_TRUE(Near(c, 255, 0, 0)) << c.r << "," << c.g << "," << c.b;
}

TEST_F(WorldCanvasPixelTest, FogBlendsTheSignLikeTheSceneAroundIt) {
  // Linear green fog over ten units: the sign, about five away, is half fogged.
  std::string json = kScene;
  json.replace(json.find("\"objects\""), 0, R"("render": {"fog": true, "fogMode": "linear", "fogColor": "#00FF00", "fogStart": 0, "fogEnd": 10}, )");
  LoadJson(json);
  Transform* sign = scene().Find("Sign")->transform();
  Render();
  float f = (10 - sign->position().magnitude()) / 10;
  RGB c = Pixel(ScreenOf(sign->position()));
  EXPECT_NEAR(c.r, 255 * f, 10) << c.r << "," << c.g << "," << c.b;
  EXPECT_NEAR(c.g, 255 * (1 - f), 10) << c.r << "," << c.g << "," << c.b;
  EXPECT_LT(c.b, 10);
}

}  // namespace
}  // namespace bt::uitest
