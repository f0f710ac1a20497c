#pragma once
// Hooks through which other subsystems draw into the frame the renderer owns.
#include <functional>
#include <string>

#include "engine/core/Math.h"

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

// A world pass draws into the main camera's 3D view, after its opaque and
// transparent objects and before any overlay: for things placed in the world
// that must hide behind scenery (UI canvases in world space). GL state on
// entry: the 3D target bound, viewport and scissor = the camera's viewport
// (widthPx x heightPx, which may be smaller than the window at a reduced
// render scale), depth test on (LEQUAL) against the scene, depth writes off,
// blending on. A pass must leave framebuffer, viewport and scissor alone and
// leave depth writes off; the rest it may change. Returns its draw calls (counted
// in the frame's total).
using WorldPass = std::function<int(const Matrix4x4& viewProj, int widthPx, int heightPx)>;
int AddWorldPass(WorldPass pass);
void RemoveWorldPass(int id);

// Builds a GL program from vertex and fragment sources in the current
// context; 0, with the compiler's or linker's message in `error`, on failure.
unsigned LinkProgram(const char* vertexSource, const char* fragmentSource, std::string* error);

}  // namespace bt
