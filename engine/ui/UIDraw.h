#pragma once
// The draw list of the canvases: triangles in screen pixels (overlays) or
// canvas-plane units (world-space canvases), cut into batches by texture and
// by whether they need blending, drawn through the renderer's 2D batches.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Draw2D.h"
#include "engine/ui/RectTransform.h"

namespace bt {

class Texture2D;
class Canvas;
class Camera;

using UIVertex = Vertex2D;
using UIBatch = Batch2D;

struct UIDrawList {
  std::vector<UIVertex> vertices;
  std::vector<uint32_t> indices;
  std::vector<UIBatch> batches;
  // Clip for what is added next (screen pixels); cleared = no clip.
  bool clipOn = false;
  UIRect clip;
  // Large opaque fills get batches of their own, drawn without blending (over
  // the frame; world canvases keep one batch each).
  bool splitOpaque = false;

  void Clear();  // keeps splitOpaque
  // Starts or continues a batch for the texture.
  void UseTexture(const Texture2D* t);
  // A quad with corners in screen pixels and the matching uv corners;
  // clipped on the CPU so masks cost no extra draw calls.
  void Quad(Vector2 p0, Vector2 p1, Vector2 p2, Vector2 p3, Vector2 uv0, Vector2 uv2, uint32_t rgba);
  // An axis-aligned quad through a local-to-screen map (corner order ll, lr, ur, ul).
  void RectQuad(const Affine2& m, const UIRect& r, Vector2 uvMin, Vector2 uvMax, uint32_t rgba);
  // A triangle fan of solid colour (first point is the centre), local units.
  void SolidFan(const Affine2& m, const std::vector<Vector2>& pts, uint32_t rgba, bool closed);
  void SolidPolygonWithUV(const Affine2& m, const std::vector<Vector2>& pts, const UIRect& uvRectLocal,
                          Vector2 uvMin, Vector2 uvMax, uint32_t rgba);
  // The band between two outlines of the same point count (a border around
  // its fill, so the fill's pixels are not drawn twice), solid colour.
  void SolidRing(const Affine2& m, const Vector2* outer, const Vector2* inner, size_t count, uint32_t rgba);

 private:
  // Solid colour at full alpha needs no blending: such runs get their own
  // batch of the atlas.
  void Begin(bool opaque, float areaPx);
};

uint32_t PackColor(const Color& c);

// The world-space canvases of a frame: one draw list in canvas-plane units,
// a run of its batches per canvas, canvases back to front.
struct UIWorldDrawList {
  struct Span {
    const Canvas* canvas = nullptr;
    Matrix4x4 planeToWorld;
    uint32_t firstBatch = 0, batchCount = 0;
  };
  UIDrawList list;
  std::vector<Span> canvases;
  Vector3 eye;  // the camera position, for fog
};

namespace UIRender {
// Builds the draw list of all screen-space canvases (lays them out first).
void Build(int widthPx, int heightPx, UIDrawList& out);
// Draws a list over the frame through the renderer. Returns draw calls.
int Draw(const UIDrawList& list, int widthPx, int heightPx);
// Lays out and builds the world-space canvases as `cam` sees them (billboards
// turn to it; far canvases come first). Works without GL.
void BuildWorld(const Camera* cam, UIWorldDrawList& out);
// Draws them into the current 3D view: depth-tested against what is there,
// blended, not lit, fogged as the scene is. Leaves depth writes off. Returns
// draw calls.
int DrawWorld(const UIWorldDrawList& list, const Matrix4x4& viewProj);
}  // namespace UIRender

}  // namespace bt
