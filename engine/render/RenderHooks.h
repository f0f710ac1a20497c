#pragma once
// Hooks through which other subsystems draw into the frame the renderer owns.
#include <functional>

namespace bt {

// An overlay pass runs after the 3D scene (and after the debug overlay is
// composed underneath it) every rendered frame, in the order added. GL state
// on entry: default framebuffer bound, viewport = full window (widthPx x
// heightPx), depth test and depth writes off, face culling off, scissor off,
// blending on with (SRC_ALPHA, ONE_MINUS_SRC_ALPHA), no program, VAO or
// texture bound that the pass may rely on. A pass may change any state; the
// renderer restores what it needs afterwards.
using OverlayPass = std::function<void(int widthPx, int heightPx)>;
// Returns an id for RemoveOverlayPass.
int AddOverlayPass(OverlayPass pass);
void RemoveOverlayPass(int id);

}  // namespace bt
