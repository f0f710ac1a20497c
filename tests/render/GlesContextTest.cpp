// The pixel tests run twice: on the desktop's OpenGL and, as "gles.*", on an
// OpenGL ES 3.0 context (the browser build's dialect). This keeps the second
// run honest: it must really be on ES, or it proves nothing.
#include <cstdlib>
#include <string>

#include "engine/render/Glsl.h"
#include "tests/render/RenderTestUtil.h"

namespace bt::testing {
namespace {

TEST_F(PixelTest, TheContextIsTheKindTheRunAskedFor) {
  const char* gl = std::getenv("BRAMBLETON_GL");
  const bool es = gl && std::string(gl) == "es";
  EXPECT_EQ(Glsl::ContextIsES(), es) << "BRAMBLETON_GL=" << (gl ? gl : "");
}

}  // namespace
}  // namespace bt::testing
