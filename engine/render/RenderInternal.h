#pragma once
// Renderer-private helpers shared between the render .cpp files.

namespace bt::render_internal {
void RunOverlayPasses(int widthPx, int heightPx);
}  // namespace bt::render_internal
