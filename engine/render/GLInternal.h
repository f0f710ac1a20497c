#pragma once
// The GL entry points: epoxy on the desktop, the browser's WebGL 2 (OpenGL
// ES 3.0) in the web build. Only the files that issue GL calls include this.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif
