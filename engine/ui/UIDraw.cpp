/*
 * Turns UI canvases into a triangle list on the CPU and draws that list with OpenGL. Building lays
 * the canvases out, then lets the graphics of a canvas append quads and fans, which are clipped
 * here and grouped into batches by texture. Overlay canvases share one list in screen pixels,
 * while world canvases get a list in their own plane units with a run of batches and a matrix for
 * each. Drawing uploads the whole list once and issues one call per non-empty batch. The GL
 * objects live in one shared state that is made on the first draw and reset by ReleaseGL. Building
 * touches no GL itself, but a draw needs a current context.
 */
#include "engine/ui/UIDraw.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderHooks.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Texture.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/render/TextLayout.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/UILayout.h"

namespace bt {

// Channels are clamped to 0..1 and rounded, so 0.5 becomes 128. Red lands in the low byte: opaque
// red packs to 0xFF0000FF. In little-endian memory the bytes then lie in r, g, b, a order, as the
// colour attribute set up in Init reads them.
uint32_t PackColor(const Color& c) {
  auto b = [](float v) { return (uint32_t)std::lround(Mathf::Clamp01(v) * 255.0f); };
  return b(c.r) | (b(c.g) << 8) | (b(c.b) << 16) | (b(c.a) << 24);
}

// Clearing keeps the vectors' capacity, so a list reused from frame to frame need not allocate
// again. The clip is switched off too, or the last graphic's mask would cut the first quads of the
// next build.
void UIDrawList::Clear() {
  vertices.clear();
  indices.clear();
  batches.clear();
  clipOn = false;
}

void UIDrawList::UseTexture(const Texture2D* t, std::weak_ptr<const Texture2D> owner) {
  if (!batches.empty() && batches.back().texture == t) {
    // The texture may have been added before without an owner, or with one that has died; a later
    // caller that knows the owner fills it in.
    if (t && batches.back().owner.expired()) batches.back().owner = std::move(owner);
    return;
  }
  // A batch that has no indices yet is retargeted instead of leaving an empty one behind. Its
  // first index stays right because the methods that append indices raise the count of the last
  // batch by the same number.
  if (!batches.empty() && batches.back().count == 0) {
    batches.back().texture = t;
    batches.back().owner = std::move(owner);
    return;
  }
  batches.push_back({t, (uint32_t)indices.size(), 0, std::move(owner)});
}

namespace {
// True when all points lie on or beyond the same edge of the clip. A shape that passes diagonally
// by a corner can fail this test and still be invisible; it is then clamped flat rather than
// skipped.
bool Outside(const UIRect& c, const Vector2* p, int n) {
  bool l = true, r = true, b = true, t = true;
  for (int i = 0; i < n; ++i) {
    l = l && p[i].x <= c.x;
    r = r && p[i].x >= c.xMax();
    b = b && p[i].y <= c.y;
    t = t && p[i].y >= c.yMax();
  }
  return l || r || b || t;
}
// Points on the border count as inside, so a shape that just touches the clip is left unchanged.
bool Inside(const UIRect& c, const Vector2* p, int n) {
  for (int i = 0; i < n; ++i)
    if (p[i].x < c.x || p[i].x > c.xMax() || p[i].y < c.y || p[i].y > c.yMax()) return false;
  return true;
}
Vector2 ClampTo(const UIRect& c, Vector2 p) { return {Mathf::Clamp(p.x, c.x, c.xMax()), Mathf::Clamp(p.y, c.y, c.yMax())}; }
}  // namespace

void UIDrawList::Quad(Vector2 p0, Vector2 p1, Vector2 p2, Vector2 p3, Vector2 uv0, Vector2 uv2, uint32_t rgba) {
  // Without a batch there is nothing to count indices in, so drawing defaults to the glyph atlas.
  if (batches.empty()) UseTexture(nullptr);
  Vector2 p[4] = {p0, p1, p2, p3};
  Vector2 uv[4] = {uv0, {uv2.x, uv0.y}, uv2, {uv0.x, uv2.y}};
  if (clipOn) {
    if (Outside(clip, p, 4)) return;
    if (!Inside(clip, p, 4)) {
      // Exact comparison is enough to choose the path: a rotated or skewed quad takes the
      // approximate one below. The next test also keeps zero width or height out of the divisions.
      bool axisAligned = p0.y == p1.y && p1.x == p2.x && p2.y == p3.y && p3.x == p0.x;
      if (axisAligned && p2.x != p0.x && p2.y != p0.y) {
        // Exact cut with matching texture coordinates.
        for (int i = 0; i < 4; ++i) {
          Vector2 q = ClampTo(clip, p[i]);
          // The clamped corner's place in the original quad gives its new uv. With a quad from x 0
          // to 100, u 0 to 1 and a clip ending at 50, the right corners move to 50, tu is 0.5 and
          // u becomes 0.5, so the picture is cut and not squeezed.
          float tu = (q.x - p0.x) / (p2.x - p0.x), tv = (q.y - p0.y) / (p2.y - p0.y);
          uv[i] = {uv0.x + (uv2.x - uv0.x) * tu, uv0.y + (uv2.y - uv0.y) * tv};
          p[i] = q;
        }
      } else {
        // Corners of a turned quad are pulled to the clip border with their uv unchanged. Nothing
        // is drawn outside the clip, but the shape and its picture are distorted near the edge.
        for (auto& q : p) q = ClampTo(clip, q);
      }
    }
  }
  // Indices are absolute positions in the shared vertex vector, so the base must be read before
  // the four corners are pushed.
  uint32_t base = (uint32_t)vertices.size();
  for (int i = 0; i < 4; ++i) vertices.push_back({p[i].x, p[i].y, uv[i].x, uv[i].y, rgba});
  const uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
  for (uint32_t k : idx) indices.push_back(base + k);
  batches.back().count += 6;
}

// An empty or negative rect adds nothing. The corners go through the map one by one, so a rotated
// canvas element reaches Quad as a turned quad.
void UIDrawList::RectQuad(const Affine2& m, const UIRect& r, Vector2 uvMin, Vector2 uvMax, uint32_t rgba) {
  if (r.width <= 0 || r.height <= 0) return;
  Quad(m * r.min(), m * Vector2{r.xMax(), r.y}, m * r.max(), m * Vector2{r.x, r.yMax()}, uvMin, uvMax, rgba);
}

void UIDrawList::SolidFan(const Affine2& m, const std::vector<Vector2>& pts, uint32_t rgba, bool closed) {
  if (pts.size() < 3) return;
  Vector2 w;
  // Both uv corners are the atlas's white texel, so interpolation yields that one point everywhere
  // and the vertex colour comes out plain. The caller must have the atlas batch current, since no
  // texture is chosen here.
  GlyphAtlas::WhiteUV(w.x, w.y);
  SolidPolygonWithUV(m, pts, UIRect{0, 0, 1, 1}, w, w, rgba);
  if (closed && !indices.empty()) {
    // Close the ring: last rim point back to the first.
    uint32_t base = (uint32_t)vertices.size() - (uint32_t)pts.size();
    indices.push_back(base);
    indices.push_back((uint32_t)vertices.size() - 1);
    indices.push_back(base + 1);
    batches.back().count += 3;
  }
}

// Builds a fan from the first point, so the outline must be visible from that point without
// crossing itself. n points give n - 2 triangles. The uv follow from where a point lies in
// uvRectLocal, and a rect side of zero gives the minimum uv instead of a division by zero.
void UIDrawList::SolidPolygonWithUV(const Affine2& m, const std::vector<Vector2>& pts, const UIRect& uvRectLocal,
                                    Vector2 uvMin, Vector2 uvMax, uint32_t rgba) {
  if (pts.size() < 3) return;
  if (batches.empty()) UseTexture(nullptr);
  uint32_t base = (uint32_t)vertices.size();
  Affine2 inv = m.inverse();
  for (const Vector2& lp : pts) {
    Vector2 sp = m * lp;
    Vector2 l = lp;
    if (clipOn) {
      Vector2 c = ClampTo(clip, sp);
      // Clamping happens in screen space, while uv are measured in local space. A moved point is
      // therefore mapped back through the inverse, so the texture stays in place under the cut.
      if (!(c == sp)) {
        sp = c;
        l = inv * sp;
      }
    }
    float tu = uvRectLocal.width != 0 ? (l.x - uvRectLocal.x) / uvRectLocal.width : 0;
    float tv = uvRectLocal.height != 0 ? (l.y - uvRectLocal.y) / uvRectLocal.height : 0;
    vertices.push_back({sp.x, sp.y, uvMin.x + (uvMax.x - uvMin.x) * tu, uvMin.y + (uvMax.y - uvMin.y) * tv, rgba});
  }
  for (uint32_t i = 1; i + 1 < pts.size(); ++i) {
    indices.push_back(base);
    indices.push_back(base + i);
    indices.push_back(base + i + 1);
    batches.back().count += 3;
  }
}

namespace UIRender {

namespace {
// Adds the graphics in the canvas's draw order, which is also their stacking order since nothing
// is depth-sorted later. Graphics without a finished layout are skipped, as their rect and clip
// come from it.
void PopulateCanvas(Canvas* c, UIDrawList& out) {
  for (Graphic* g : c->drawOrder()) {
    if (!g || g->IsDestroyed() || !g->isActiveAndEnabled() || g->maskHidden()) continue;
    // Fully transparent graphics (touch areas, hidden controls) still take
    // pointer events but cost a blended fill of their whole rect to draw.
    if (g->finalColor().a <= 0) continue;
    RectTransform* rt = g->rectTransform();
    if (!rt || !rt->laidOut()) continue;
    out.clipOn = rt->hasClip();
    out.clip = rt->clipRect();
    // An empty clip hides the graphic completely, so its geometry need not be produced.
    if (out.clipOn && (out.clip.width <= 0 || out.clip.height <= 0)) continue;
    g->Populate(out);
  }
  // Whatever is added to the list after this canvas must not inherit the last graphic's mask.
  out.clipOn = false;
}
}  // namespace

// Layout runs once, before the loop, because a second pass changes glyph places and not positions.
// The result of the second pass is kept even if the atlas starts over again.
void Build(int w, int h, UIDrawList& out) {
  UI::Layout(w, h);
  // New glyphs may fill the atlas midway, which starts it over: what was
  // added before points at old places, so build once more (at most twice).
  for (int pass = 0; pass < 2; ++pass) {
    out.Clear();
    uint32_t gen = GlyphAtlas::generation();
    for (Canvas* c : UI::SortedCanvases())
      if (c->renderMode == Canvas::RenderMode::ScreenSpaceOverlay) PopulateCanvas(c, out);
    if (GlyphAtlas::generation() == gen) break;
  }
  // Drop empty batches.
  out.batches.erase(std::remove_if(out.batches.begin(), out.batches.end(), [](const UIBatch& b) { return b.count == 0; }),
                    out.batches.end());
}

// A null camera stands for an eye at the origin looking along the default forward axis. Canvases
// in which nothing was drawn get no span, so DrawWorld sets no matrix for them.
void BuildWorld(const Camera* cam, UIWorldDrawList& out) {
  out.list.Clear();
  out.canvases.clear();
  out.eye = cam ? cam->transform()->position() : Vector3::zero();
  struct Entry {
    Canvas* canvas;
    float depth;
  };
  std::vector<Entry> order;
  Vector3 eye = cam ? cam->transform()->position() : Vector3::zero();
  Vector3 fwd = cam ? cam->transform()->forward() : Vector3::forward();
  for (Canvas* c : UI::SortedCanvases()) {
    if (c->renderMode != Canvas::RenderMode::WorldSpace) continue;
    UILayout::LayoutCanvas(c, Screen::width, Screen::height);
    // Depth is the distance along the view direction, not the straight-line distance. Canvases of
    // equal sorting order at depths 4 and 10 are drawn 10 first, so the nearer one blends over the
    // farther one.
    order.push_back({c, Vector3::Dot(c->transform()->position() - eye, fwd)});
  }
  // Blended without depth writes: lower sorting order first, then back to front.
  std::stable_sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) {
    if (a.canvas->sortingOrder != b.canvas->sortingOrder) return a.canvas->sortingOrder < b.canvas->sortingOrder;
    return a.depth > b.depth;
  });
  UIDrawList& l = out.list;
  // Restarts the list and the spans together, since the spans index into the list. It is a lambda
  // so that the sorted order can be reused for a second run.
  auto populate = [&] {
    l.Clear();
    out.canvases.clear();
    for (const Entry& e : order) {
      UIWorldDrawList::Span span;
      span.canvas = e.canvas;
      span.planeToWorld = e.canvas->planeToWorld(cam);
      span.firstBatch = (uint32_t)l.batches.size();
      // A fresh batch: canvases never share one (each has its own matrix).
      l.batches.push_back({nullptr, (uint32_t)l.indices.size(), 0});
      PopulateCanvas(e.canvas, l);
      span.batchCount = (uint32_t)l.batches.size() - span.firstBatch;
      bool any = false;
      for (uint32_t i = 0; i < span.batchCount; ++i) any = any || l.batches[span.firstBatch + i].count > 0;
      if (any) out.canvases.push_back(span);
    }
  };
  uint32_t gen = GlyphAtlas::generation();
  populate();
  // The atlas started over midway (see Build): once more with the new places.
  if (GlyphAtlas::generation() != gen) populate();
}

namespace {
// GL names and what was last uploaded under them. Textures are keyed by address, which can be
// reused after a texture is freed, so an entry also remembers its owner and version.
struct GLState {
  bool ready = false;
  bool failed = false;
  GLuint program = 0, vao = 0, vbo = 0, ebo = 0, atlas = 0;
  GLint uMVP = -1, uModel = -1, uTex = -1;
  GLint uFogMode = -1, uFogParams = -1, uFogColor = -1, uCamPos = -1;
  uint32_t atlasVersion = 0;
  int atlasSize = 0;
  struct GpuTexture {
    GLuint id = 0;
    uint32_t version = 0;
    std::weak_ptr<const Texture2D> owner;  // empty: not known
  };
  std::unordered_map<const Texture2D*, GpuTexture> textures;
};
GLState& G() {
  static GLState g;
  return g;
}

// Builds the shader and buffers on first use. A failed link is remembered, so the error is logged
// once and later draws return early; ReleaseGL clears that memory.
bool Init() {
  GLState& g = G();
  if (g.ready) return true;
  if (g.failed) return false;
  const char* vs = R"(#version 330 core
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
  // The fog factor f is the share of the graphic's own colour that remains. In linear mode with
  // start 10 and end 30, a point at distance 20 gives f = 0.5. Alpha is not changed, so fog tints
  // a graphic without making it more or less transparent.
  const char* fs = R"(#version 330 core
in vec2 vUV;
in vec4 vColor;
in vec3 vWorld;
uniform sampler2D uTex;
uniform int uFogMode;     // 0 off (overlays), else as the scene shader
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
  std::string err;
  g.program = LinkProgram(vs, fs, &err);
  if (!g.program) {
    Log::Error("UI: ", err, "; the UI is not drawn");
    g.failed = true;
    return false;
  }
  g.uMVP = glGetUniformLocation(g.program, "uMVP");
  g.uModel = glGetUniformLocation(g.program, "uModel");
  g.uFogMode = glGetUniformLocation(g.program, "uFogMode");
  g.uFogParams = glGetUniformLocation(g.program, "uFogParams");
  g.uFogColor = glGetUniformLocation(g.program, "uFogColor");
  g.uCamPos = glGetUniformLocation(g.program, "uCamPos");
  g.uTex = glGetUniformLocation(g.program, "uTex");
  glGenVertexArrays(1, &g.vao);
  glGenBuffers(1, &g.vbo);
  glGenBuffers(1, &g.ebo);
  // The vertex array records the attribute layout and the index buffer binding, so it must be
  // bound before them. Submit then needs to bind just this object to get the layout back.
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UIVertex), (void*)0);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UIVertex), (void*)(2 * sizeof(float)));
  glEnableVertexAttribArray(2);
  // The four colour bytes follow four floats, hence offset 16. The normalize flag turns 0..255
  // into 0..1 for the shader. These offsets must change together with UIVertex.
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(UIVertex), (void*)(4 * sizeof(float)));
  glBindVertexArray(0);
  glGenTextures(1, &g.atlas);
  g.ready = true;
  return true;
}

void UploadAtlas() {
  GLState& g = G();
  // The bind comes before the early return because the draw call that follows needs the atlas
  // bound even when nothing changed.
  glBindTexture(GL_TEXTURE_2D, g.atlas);
  if (g.atlasVersion == GlyphAtlas::version() && g.atlasSize == GlyphAtlas::size()) return;
  // Rows are tightly packed single bytes, while GL assumes rows padded to 4 bytes by default. The
  // default is put back below for other uploads.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  int n = GlyphAtlas::size();
  // One coverage channel, read as white with that alpha.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, n, n, 0, GL_RED, GL_UNSIGNED_BYTE, GlyphAtlas::pixels());
  // Sampling yields (1, 1, 1, coverage), so one shader can multiply by the vertex colour for both
  // glyphs and ordinary textures.
  GLint swz[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swz);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  g.atlasVersion = GlyphAtlas::version();
  g.atlasSize = n;
}

// Compares which shared object two weak pointers belong to, which still works after that object
// has died. Two empty pointers count as equal, and that is how the callers test for an unknown
// owner.
bool SameOwner(const std::weak_ptr<const Texture2D>& a, const std::weak_ptr<const Texture2D>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

// GPU copies of textures that are gone: freed, so a long run does not
// collect them (and a new texture at a freed one's address is not mistaken for it).
void DropDeadTextures() {
  auto& m = G().textures;
  for (auto it = m.begin(); it != m.end();) {
    // Entries without a known owner cannot be told dead from alive, so they stay until ReleaseGL.
    bool known = !SameOwner(it->second.owner, {});
    if (known && it->second.owner.expired()) {
      if (it->second.id) glDeleteTextures(1, &it->second.id);
      it = m.erase(it);
    } else {
      ++it;
    }
  }
}

// Makes the GPU copy on first use and refreshes it when the texture's version moves on. The
// texture is read through its raw pointer, so it must still be alive when the list is drawn.
void BindTexture(const UIBatch& b) {
  GLState& g = G();
  const Texture2D* t = b.texture;
  auto& e = g.textures[t];
  if (!e.id) glGenTextures(1, &e.id);
  glBindTexture(GL_TEXTURE_2D, e.id);
  bool known = !SameOwner(b.owner, {});
  // This must be worked out before the owner is stored below. A new entry has an empty owner, so a
  // batch with a known one also counts as different here and gets its first upload.
  bool other = known && !SameOwner(b.owner, e.owner);  // another texture at this address
  if (known) e.owner = b.owner;
  if (other || e.version != t->version()) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->width(), t->height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, t->pixels().data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    GLint filter = t->filterMode == Texture2D::Filter::Point ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    e.version = t->version();
  }
}

struct Fog {
  int mode = 0;
  Vector3 params, color, eye;
};

// Uploads a list and draws batches [first, first + count) with each span's
// matrices (clip and world).
int Submit(const UIDrawList& list, const Matrix4x4* mvps, const Matrix4x4* models, const uint32_t* firsts,
           const uint32_t* counts, size_t spans, const Fog& fog) {
  GLState& g = G();
  DropDeadTextures();
  glUseProgram(g.program);
  glUniform1i(g.uTex, 0);
  glUniform1i(g.uFogMode, fog.mode);
  glUniform3f(g.uFogParams, fog.params.x, fog.params.y, fog.params.z);
  glUniform3f(g.uFogColor, fog.color.x, fog.color.y, fog.color.z);
  glUniform3f(g.uCamPos, fog.eye.x, fog.eye.y, fog.eye.z);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(list.vertices.size() * sizeof(UIVertex)), list.vertices.data(), GL_STREAM_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(list.indices.size() * sizeof(uint32_t)), list.indices.data(), GL_STREAM_DRAW);
  int calls = 0;
  for (size_t s = 0; s < spans; ++s) {
    glUniformMatrix4fv(g.uMVP, 1, GL_FALSE, mvps[s].data());
    glUniformMatrix4fv(g.uModel, 1, GL_FALSE, models[s].data());
    for (uint32_t i = firsts[s]; i < firsts[s] + counts[s] && i < list.batches.size(); ++i) {
      const UIBatch& b = list.batches[i];
      if (!b.count) continue;
      if (b.texture) BindTexture(b);
      else UploadAtlas();
      // With an index buffer bound, the last argument is a byte offset into it: first index 6
      // means byte 24.
      glDrawElements(GL_TRIANGLES, (GLsizei)b.count, GL_UNSIGNED_INT, (void*)(uintptr_t)(b.first * sizeof(uint32_t)));
      ++calls;
    }
  }
  glBindVertexArray(0);
  glUseProgram(0);
  return calls;
}
}  // namespace

// Overlays lie on top of the scene, so depth, culling and scissor are off. The GL state set here
// is not restored, and the next renderer has to set what it needs.
int Draw(const UIDrawList& list, int w, int h) {
  if (list.indices.empty() || w <= 0 || h <= 0) return 0;
  if (!Init()) return 0;
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glEnable(GL_BLEND);
  // Alpha uses its own factors so that the target's alpha adds up as coverage: 0.5 drawn over 0.5
  // gives 0.75.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glViewport(0, 0, w, h);
  // Screen pixels (bottom-left origin) to clip space.
  Matrix4x4 m;
  // Scales pixels to a range of 2 and shifts by -1: at width 800, x = 0 maps to -1, 400 to 0 and
  // 800 to 1. The translation sits in m[3], the column-first layout that Submit uploads without
  // transposing.
  m.m[0][0] = 2.0f / (float)w;
  m.m[1][1] = 2.0f / (float)h;
  m.m[3][0] = -1;
  m.m[3][1] = -1;
  uint32_t first = 0, count = (uint32_t)list.batches.size();
  // The list is one span here. The same matrix serves as model matrix, as world positions matter
  // just for fog and the default Fog turns that off.
  return Submit(list, &m, &m, &first, &count, 1, Fog{});
}

// Uses the span order that BuildWorld set up, which blending depends on. Each span's plane matrix
// is passed twice: combined with the view for the position, and alone for the fog distance.
int DrawWorld(const UIWorldDrawList& w, const Matrix4x4& viewProj) {
  if (w.canvases.empty() || w.list.indices.empty()) return 0;
  if (!Init()) return 0;
  std::vector<Matrix4x4> mvps, models;
  std::vector<uint32_t> firsts, counts;
  for (const auto& s : w.canvases) {
    mvps.push_back(viewProj * s.planeToWorld);
    models.push_back(s.planeToWorld);
    firsts.push_back(s.firstBatch);
    counts.push_back(s.batchCount);
  }
  // Seen from either side; hidden by the scene in front but hiding nothing.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  // Fogged like the scene around it.
  Fog fog;
  if (RenderSettings::fog) {
    fog.mode = (int)RenderSettings::fogMode;
    fog.params = {RenderSettings::fogStartDistance, RenderSettings::fogEndDistance, RenderSettings::fogDensity};
    Color fc = RenderSettings::fogColor;
    fog.color = {fc.r, fc.g, fc.b};
    fog.eye = w.eye;
  }
  return Submit(w.list, mvps.data(), models.data(), firsts.data(), counts.data(), mvps.size(), fog);
}

// Needs the context that made the objects to be current. Resetting the whole state also forgets
// the upload versions, so a later draw rebuilds everything from the CPU copies.
void ReleaseGL() {
  GLState& g = G();
  if (g.ready) {
    for (auto& [t, e] : g.textures)
      if (e.id) glDeleteTextures(1, &e.id);
    glDeleteTextures(1, &g.atlas);
    glDeleteBuffers(1, &g.vbo);
    glDeleteBuffers(1, &g.ebo);
    glDeleteVertexArrays(1, &g.vao);
    glDeleteProgram(g.program);
  }
  g = GLState{};
}

}  // namespace UIRender

}  // namespace bt
