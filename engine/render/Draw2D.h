#pragma once
// The renderer's 2D batch entry: indexed triangles with a texture per run,
// drawn over the frame in screen pixels (the UI, the F3 panel) or on planes in
// the 3D view (world-space canvases). Callers build the lists on the CPU and
// never touch GL; the renderer keeps the GPU copies of textures and the glyph
// atlas.
#include <cstddef>
#include <cstdint>

#include "engine/core/Math.h"

namespace bt {

class Texture2D;

struct Vertex2D {
  float x, y;  // screen pixels (bottom-left origin) or plane units
  float u, v;
  uint32_t rgba;  // 8 bits each, r in the low byte
};

struct Batch2D {
  const Texture2D* texture = nullptr;  // null: the glyph atlas
  uint32_t first = 0;                  // first index
  uint32_t count = 0;                  // index count
  // Every pixel the run covers is fully opaque: drawn without blending,
  // which a software rasteriser pays for per pixel.
  bool opaque = false;
};

// A run of batches drawn through one plane-to-world matrix.
struct Plane2D {
  Matrix4x4 planeToWorld;
  uint32_t firstBatch = 0, batchCount = 0;
};

struct List2D {
  const Vertex2D* vertices = nullptr;
  size_t vertexCount = 0;
  const uint32_t* indices = nullptr;
  size_t indexCount = 0;
  const Batch2D* batches = nullptr;
  size_t batchCount = 0;
};

namespace Draw2D {
// Over the bound frame at widthPx x heightPx: no depth, blended (straight
// alpha, the frame's alpha kept as coverage). Returns draw calls. Needs a
// current GL context; without one it draws nothing.
int Screen(const List2D& list, int widthPx, int heightPx);
// Into the current 3D view: depth-tested against the scene without writing
// depth, seen from both sides, fogged as the scene is (seen from `eye`).
int Planes(const List2D& list, const Plane2D* planes, size_t planeCount, const Matrix4x4& viewProj, const Vector3& eye);
// Frees the GL objects (before the context goes away).
void ReleaseGL();
}  // namespace Draw2D

}  // namespace bt
