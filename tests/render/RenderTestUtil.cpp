/*
 * Opens one window and renderer on first use and keeps them for the whole program. SetUp skips a
 * test when either failed, and otherwise RenderFrame draws into the shared renderer and Pixel
 * reads the result back.
 */
#include "tests/render/RenderTestUtil.h"

#include "engine/core/Engine.h"

namespace bt::testing {

GLContext& GLContext::Get() {
  // Never deleted, so no static destructor closes the window at exit. A failure is kept too: later
  // calls return the same reason without retrying.
  static GLContext* c = [] {
    auto* g = new GLContext();
    g->platform = PlatformRegistry::Create();
    if (!g->platform) {
      g->why = "no window backend in this build";
      return g;
    }
    AppOptions o;
    o.width = PixelTest::kW;
    o.height = PixelTest::kH;
    std::string err;
    if (!g->platform->Init(o, &err)) {
      g->why = "no display could be opened: " + err;
      g->platform.reset();
      return g;
    }
    g->renderer = std::make_unique<RenderSystem>();
    if (!g->renderer->Init(&err)) {
      g->why = "no usable OpenGL: " + err;
      g->renderer.reset();
    }
    return g;
  }();
  return *c;
}

void PixelTest::SetUp() {
  EngineTest::SetUp();
  auto& g = GLContext::Get();
  if (!g.why.empty()) GTEST_SKIP() << g.why;
  Screen::width = kW;
  Screen::height = kH;
}

void PixelTest::TearDown() { EngineTest::TearDown(); }

void PixelTest::RenderFrame() {
  Engine::Frame(1.0f / 60.0f, false);
  // Put back after the frame, so Render starts from 160 x 120 whatever the scripts did.
  Screen::width = kW;
  Screen::height = kH;
  rs().Render();
}

PixelTest::RGB PixelTest::Pixel(int x, int y) {
  uint8_t p[4] = {0, 0, 0, 0};
  EXPECT_TRUE(rs().ReadPixel(x, y, p));
  return {p[0], p[1], p[2]};
}

}  // namespace bt::testing
