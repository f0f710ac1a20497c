#pragma once
// A small window with a GL context and a renderer, shared by the pixel tests
// of one program; tests skip when no display can be opened.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/App.h"
#include "engine/render/RenderSystem.h"
#include "tests/support/EngineFixture.h"

namespace bt::testing {

struct GLContext {
  std::unique_ptr<Platform> platform;
  std::unique_ptr<RenderSystem> renderer;
  std::string why;  // empty when ready
  // Opens (once per program) a window of the given size.
  static GLContext& Get();
};

class PixelTest : public EngineTest {
 public:
  static constexpr int kW = 160, kH = 120;
  struct RGB {
    int r, g, b;
  };

 protected:
  void SetUp() override;
  void TearDown() override;
  // Runs one frame of the active scene and draws it.
  void RenderFrame();
  RGB Pixel(int x, int y);
  RGB Centre() { return Pixel(kW / 2, kH / 2); }
  RenderSystem& rs() { return *GLContext::Get().renderer; }
};

inline bool Near(PixelTest::RGB p, int r, int g, int b, int tol) {
  return std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol && std::abs(p.b - b) <= tol;
}

}  // namespace bt::testing
