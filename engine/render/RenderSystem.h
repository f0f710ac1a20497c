#pragma once
// The OpenGL 3.3 renderer: draws every camera's view of the loaded scenes
// into the window (through a smaller target at a reduced render scale), then
// the overlay passes (UI) over it; the platform shows it.
// Created at system order 900 when a GL context is current (the window
// backend makes one); headless runs have none.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"

namespace bt {

class Texture2D;

class RenderSystem : public EngineSystem {
 public:
  RenderSystem();
  ~RenderSystem() override;
  const char* Name() const override { return "render"; }
  // Needs a current GL 3.3 context; the message names the version found.
  bool Init(std::string* error);
  void Render() override;
  void Shutdown() override;

  static RenderSystem* Instance();

  // The window shows the frame (the platform calls this before the swap).
  void FramePresented();

  // The last finished frame (scene + overlays), RGBA8 rows bottom first.
  bool ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height);
  // Colour of one pixel of the last frame (x, y from the bottom-left).
  bool ReadPixel(int x, int y, uint8_t rgba[4]);

  int drawCallsLastFrame() const;
  // Scale of the last frame's 3D pass against the window (1 = full size).
  float renderScaleLastFrame() const;
  // Side of the shadow map the last frame sampled (0: no shadows).
  int shadowMapSizeLastFrame() const;
  // How often the cached map of the static shadow casters was redrawn.
  int staticShadowRedraws() const;
  int objectsDrawnLastFrame() const;
  double cpuMsLastFrame() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  // The framebuffer holding the last frame (0: the window's back buffer).
  uint32_t FrameForReading();
};

// Whether a GL_RENDERER string names a software rasteriser.
bool IsSoftwareRenderer(const std::string& glRenderer);

// The F3 panel: frame time, draw calls, object count.
struct DebugOverlay {
  static inline bool visible = false;
};

// Engine-side capture (the game's screen capture and share button).
namespace ScreenCapture {
// Writes the last frame as a PNG; false with a message on failure.
bool CaptureScreenshot(const std::string& path, std::string* error);
// The last frame as a texture; null without a renderer.
std::shared_ptr<Texture2D> CaptureScreenshotAsTexture();
// Print Screen: saves into the pictures folder with a time-stamped name.
bool SaveToPictures(std::string* savedPath, std::string* error);
}  // namespace ScreenCapture

}  // namespace bt
