#pragma once
// One GLSL source for both kinds of context. The shaders are written for
// OpenGL 3.3 core ("#version 330 core" on the first line); an OpenGL ES 3.0
// context (WebGL 2, or a desktop ES context) gets the same text under an ES
// 3.00 header with default precisions, which is all the two dialects differ
// in for what the renderer uses.
#include <string>
#include <string_view>

namespace bt::Glsl {

// `source` as the current context's compiler wants it. A source without a
// "#version 330 core" first line is returned as it is.
std::string ForContext(std::string_view source, bool es);

// Whether the renderer runs on an OpenGL ES context (set when it starts).
bool ContextIsES();
void SetContextIsES(bool es);

}  // namespace bt::Glsl
