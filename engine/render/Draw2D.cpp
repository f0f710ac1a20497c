/*
 * Draws lists of indexed, textured triangles with one shader program, one vertex array and a pair
 * of streaming buffers, all built on first use. Both entry points call Init, set the depth, cull
 * and blend state, then hand Submit one matrix pair per span of batches; the screen entry passes
 * the whole list as a single span with fog off. Submit uploads the list once and draws batch by
 * batch, going through BindAtlas for those without a texture of their own. The GL names sit in one
 * shared State, so drawing and release must run with the context that made them.
 */
#include "engine/render/Draw2D.h"

#include "engine/render/GLInternal.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "engine/render/Glsl.h"
#include "engine/render/RenderHooks.h"
#include "engine/render/RenderInternal.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/TextLayout.h"
#include "engine/render/Texture.h"

namespace bt {

namespace {

// Vertices lie in the z = 0 plane of their list. vWorld serves only the fog distance, so uModel
// has no effect while fog is off.
const char* kVS = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
uniform mat4 uMVP;
uniform mat4 uModel;
out vec2 vUV;
out vec4 vColor;
out vec3 vWorld;
void main() {
  gl_Position = uMVP * vec4(aPos, 0.0, 1.0);
  vWorld = (uModel * vec4(aPos, 0.0, 1.0)).xyz;
  vUV = aUV;
  vColor = aColor;
})";

// f is the share of its own colour a pixel keeps. Linear fog from 10 to 50 at distance 20 gives
// (50 - 20) / 40 = 0.75. The 1e-4 floor avoids a division by zero when start equals end. Alpha is
// left alone, so glyph edges stay soft in fog.
const char* kFS = R"(#version 330 core
in vec2 vUV;
in vec4 vColor;
in vec3 vWorld;
uniform sampler2D uTex;
uniform int uFogMode;     // 0 off (over the frame), else as the scene shader
uniform vec3 uFogParams;  // start, end, density
uniform vec3 uFogColor;
uniform vec3 uCamPos;
out vec4 fragColor;
void main() {
  vec4 c = texture(uTex, vUV) * vColor;
  if (uFogMode != 0) {
    float d = length(uCamPos - vWorld);
    float f;
    if (uFogMode == 1) f = (uFogParams.y - d) / max(uFogParams.y - uFogParams.x, 1e-4);
    else if (uFogMode == 2) f = exp(-uFogParams.z * d);
    else f = exp(-(uFogParams.z * d) * (uFogParams.z * d));
    c.rgb = mix(uFogColor, c.rgb, clamp(f, 0.0, 1.0));
  }
  fragColor = c;
})";

struct State {
  // failed latches after a link error, so the error is logged once and not at every draw;
  // ReleaseGL clears it.
  bool ready = false, failed = false;
  GLuint program = 0, vao = 0, vbo = 0, ebo = 0, atlas = 0;
  // Pictures drawn flat are clamped and read from their full-size level,
  // whatever the 3D side asked of the same texture.
  GLuint linear = 0, nearest = 0;
  GLint uMVP = -1, uModel = -1, uTex = -1, uFogMode = -1, uFogParams = -1, uFogColor = -1, uCamPos = -1;
  uint32_t atlasVersion = 0;
  // Starting at 0 makes an atlas of any real size differ on the first bind, so it is uploaded even
  // if its version is also 0.
  int atlasSize = 0;
};
State& S() {
  static State s;
  return s;
}

bool Init() {
  State& s = S();
  if (s.ready) return true;
  if (s.failed) return false;
  std::string err;
  s.program = LinkProgram(kVS, kFS, &err);
  if (!s.program) {
    Log::Error("render: the 2D shader failed (", err, "); the UI is not drawn");
    s.failed = true;
    return false;
  }
  s.uMVP = glGetUniformLocation(s.program, "uMVP");
  s.uModel = glGetUniformLocation(s.program, "uModel");
  s.uTex = glGetUniformLocation(s.program, "uTex");
  s.uFogMode = glGetUniformLocation(s.program, "uFogMode");
  s.uFogParams = glGetUniformLocation(s.program, "uFogParams");
  s.uFogColor = glGetUniformLocation(s.program, "uFogColor");
  s.uCamPos = glGetUniformLocation(s.program, "uCamPos");
  glGenVertexArrays(1, &s.vao);
  glGenBuffers(1, &s.vbo);
  glGenBuffers(1, &s.ebo);
  glBindVertexArray(s.vao);
  glBindBuffer(GL_ARRAY_BUFFER, s.vbo);
  // The vertex array records this element buffer binding and, through the pointer calls below, the
  // vertex buffer, so it must be bound first.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.ebo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex2D), (void*)offsetof(Vertex2D, x));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex2D), (void*)offsetof(Vertex2D, u));
  glEnableVertexAttribArray(2);
  // Normalised bytes: 255 reaches the shader as 1.0.
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex2D), (void*)offsetof(Vertex2D, rgba));
  glBindVertexArray(0);
  glGenTextures(1, &s.atlas);
  for (auto [id, filter] : {std::pair{&s.linear, GL_LINEAR}, std::pair{&s.nearest, GL_NEAREST}}) {
    glGenSamplers(1, id);
    glSamplerParameteri(*id, GL_TEXTURE_MIN_FILTER, filter);
    glSamplerParameteri(*id, GL_TEXTURE_MAG_FILTER, filter);
    glSamplerParameteri(*id, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(*id, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  s.ready = true;
  return true;
}

void BindAtlas() {
  State& s = S();
  // Sampler and texture are bound before the early return because the previous batch may have left
  // its own picture on the unit.
  glBindSampler(0, s.linear);
  glBindTexture(GL_TEXTURE_2D, s.atlas);
  if (s.atlasVersion == GlyphAtlas::version() && s.atlasSize == GlyphAtlas::size()) return;
  // Rows of one-byte texels are packed tightly. With the usual alignment of 4, a 510-wide row
  // would be read as 512 bytes and the glyphs would shear.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const int n = GlyphAtlas::size();
  // One coverage channel, read as white with that alpha. GL ES (WebGL 2 above
  // all) has no swizzle for the whole texture, so there the atlas goes up as
  // white texels with the coverage in alpha.
  if (Glsl::ContextIsES()) {
    static std::vector<uint8_t> rgba;
    rgba.assign((size_t)n * n * 4, 255);
    const uint8_t* cover = GlyphAtlas::pixels();
    for (size_t i = 0, count = (size_t)n * n; i < count; ++i) rgba[i * 4 + 3] = cover[i];
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, n, n, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  } else {
#ifndef __EMSCRIPTEN__
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, n, n, 0, GL_RED, GL_UNSIGNED_BYTE, GlyphAtlas::pixels());
    const GLint swz[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swz);
#endif
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  s.atlasVersion = GlyphAtlas::version();
  s.atlasSize = n;
}

struct Fog {
  int mode = 0;
  Vector3 params, color, eye;
};

// mvps and models run parallel to spans, one entry each. Callers must have blending enabled on
// entry, and it is enabled again on return. The result counts the draws issued, not the batches
// given.
int Submit(const List2D& list, const Matrix4x4* mvps, const Matrix4x4* models, const Plane2D* spans, size_t spanCount,
           const Fog& fog) {
  State& s = S();
  glUseProgram(s.program);
  glUniform1i(s.uTex, 0);
  glUniform1i(s.uFogMode, fog.mode);
  glUniform3f(s.uFogParams, fog.params.x, fog.params.y, fog.params.z);
  glUniform3f(s.uFogColor, fog.color.x, fog.color.y, fog.color.z);
  glUniform3f(s.uCamPos, fog.eye.x, fog.eye.y, fog.eye.z);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(s.vao);
  glBindBuffer(GL_ARRAY_BUFFER, s.vbo);
  glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(list.vertexCount * sizeof(Vertex2D)), list.vertices, GL_STREAM_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.ebo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(list.indexCount * sizeof(uint32_t)), list.indices, GL_STREAM_DRAW);
  int calls = 0;
  bool blending = true;
  for (size_t p = 0; p < spanCount; ++p) {
    glUniformMatrix4fv(s.uMVP, 1, GL_FALSE, mvps[p].data());
    glUniformMatrix4fv(s.uModel, 1, GL_FALSE, models[p].data());
    // Clamps a span to the list: with 5 batches, a span of 4 starting at 3 ends at 5 and draws
    // batches 3 and 4.
    const size_t end = std::min<size_t>(list.batchCount, (size_t)spans[p].firstBatch + spans[p].batchCount);
    for (size_t i = spans[p].firstBatch; i < end; ++i) {
      const Batch2D& b = list.batches[i];
      // Empty batches, and those reaching past the uploaded indices, are skipped and not counted.
      if (!b.count || (size_t)b.first + b.count > list.indexCount) continue;
      if (b.texture) {
        glBindSampler(0, b.texture->filterMode == Texture2D::Filter::Point ? s.nearest : s.linear);
        // The GPU copy is the texture's own cache, kept by the renderer.
        glBindTexture(GL_TEXTURE_2D, render_internal::TextureId(const_cast<Texture2D*>(b.texture)));
      } else {
        BindAtlas();
      }
      // Equal values mean the current state is wrong for this batch (opaque while blending, or the
      // reverse), so GL is touched only on a change.
      if (b.opaque == blending) {
        blending = !b.opaque;
        if (blending) glEnable(GL_BLEND);
        else glDisable(GL_BLEND);
      }
      glDrawElements(GL_TRIANGLES, (GLsizei)b.count, GL_UNSIGNED_INT, (void*)(uintptr_t)(b.first * sizeof(uint32_t)));
      ++calls;
    }
  }
  if (!blending) glEnable(GL_BLEND);
  // A bound sampler overrides the filter and wrap settings of whatever texture is on the unit, so
  // leaving it would alter later draws.
  glBindSampler(0, 0);
  glBindVertexArray(0);
  glUseProgram(0);
  return calls;
}

}  // namespace

namespace Draw2D {

int Screen(const List2D& list, int w, int h) {
  if (!list.indexCount || !list.batchCount || w <= 0 || h <= 0) return 0;
  if (!Init()) return 0;
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glEnable(GL_BLEND);
  // Alpha uses GL_ONE so that coverage accumulates: 0.5 over 0.5 gives 0.5 + 0.5 * 0.5 = 0.75,
  // where a source-alpha factor would give 0.5.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glViewport(0, 0, w, h);
  // Screen pixels (bottom-left origin) to clip space.
  Matrix4x4 m;
  // For w = 800, x = 0 maps to -1, 400 to 0 and 800 to 1; m[3] holds the translation.
  m.m[0][0] = 2.0f / (float)w;
  m.m[1][1] = 2.0f / (float)h;
  m.m[3][0] = -1;
  m.m[3][1] = -1;
  Plane2D all;
  all.batchCount = (uint32_t)list.batchCount;
  return Submit(list, &m, &m, &all, 1, Fog{});
}

int Planes(const List2D& list, const Plane2D* planes, size_t planeCount, const Matrix4x4& viewProj, const Vector3& eye) {
  if (!planeCount || !list.indexCount) return 0;
  if (!Init()) return 0;
  std::vector<Matrix4x4> mvps, models;
  mvps.reserve(planeCount);
  models.reserve(planeCount);
  for (size_t i = 0; i < planeCount; ++i) {
    mvps.push_back(viewProj * planes[i].planeToWorld);
    models.push_back(planes[i].planeToWorld);
  }
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  // Scene geometry can hide a plane, but planes do not hide one another: where two overlap, the
  // later span paints over the earlier, so the caller's order matters.
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  Fog fog;
  if (RenderSettings::fog) {
    // The enum's number goes straight to the shader: 1 is linear, 2 exponential, any other nonzero
    // value squared exponential.
    fog.mode = (int)RenderSettings::fogMode;
    fog.params = {RenderSettings::fogStartDistance, RenderSettings::fogEndDistance, RenderSettings::fogDensity};
    Color fc = RenderSettings::fogColor;
    fog.color = {fc.r, fc.g, fc.b};
    fog.eye = eye;
  }
  return Submit(list, mvps.data(), models.data(), planes, planeCount, fog);
}

void ReleaseGL() {
  State& s = S();
  if (s.ready) {
    glDeleteTextures(1, &s.atlas);
    glDeleteBuffers(1, &s.vbo);
    glDeleteBuffers(1, &s.ebo);
    glDeleteVertexArrays(1, &s.vao);
    glDeleteSamplers(1, &s.linear);
    glDeleteSamplers(1, &s.nearest);
    glDeleteProgram(s.program);
  }
  // Back to zero names and ready = false, so the next draw runs Init again and uploads the atlas
  // afresh.
  s = State{};
}

}  // namespace Draw2D

}  // namespace bt
