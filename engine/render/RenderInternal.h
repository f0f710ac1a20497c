#pragma once
// Renderer-private helpers shared between the render .cpp files.
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"

namespace bt {
class Texture2D;
}

namespace bt::render_internal {

void RunOverlayPasses(int widthPx, int heightPx);
// Returns the draw calls the passes made.
int RunWorldPasses(const Matrix4x4& viewProj, int widthPx, int heightPx);

// GL objects of assets freed while a context is alive are deleted at the next frame.
// Names of the context of `generation`; those of an ended context are dropped
// (they went with it, and the same numbers may name something else now).
void QueueDeleteMesh(uint32_t vao, uint32_t vbo, uint32_t ibo, uint32_t generation);
void QueueDeleteTexture(uint32_t tex, uint32_t generation);
// Counts GL contexts the renderer has run on (1 for the first).
uint32_t ContextGeneration();
// The GPU copy of a texture, made or refreshed when its pixels changed (null:
// the plain white one). Needs a current context.
unsigned TextureId(Texture2D* t);

// Geometry made every frame by particles, lines and text, in world space.
struct DynVertex {
  float x, y, z;
  float u, v;
  uint8_t r, g, b, a;
};

struct CameraBasis {
  Vector3 position, right, up, forward;
};

}  // namespace bt::render_internal
