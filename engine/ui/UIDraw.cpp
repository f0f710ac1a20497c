#include "engine/ui/UIDraw.h"

#include <algorithm>
#include <cmath>

#include "engine/core/App.h"
#include "engine/render/Camera.h"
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

void UIDrawList::UseTexture(const Texture2D* t) {
  if (!batches.empty() && batches.back().texture == t) return;
  if (!batches.empty() && batches.back().count == 0) {
    batches.back().texture = t;
    batches.back().opaque = false;
    return;
  }
  batches.push_back({t, (uint32_t)indices.size(), 0, false});
}

namespace {
// A fill this large (screen pixels) covers whole tiles of a software
// rasteriser, which then skips what lies under it.
constexpr float kOpaqueSplitPixels = 256.0f * 256.0f;
}  // namespace

void UIDrawList::Begin(bool opaque, float areaPx) {
  if (batches.empty()) UseTexture(nullptr);
  UIBatch& b = batches.back();
  if (b.texture) return;  // pictures may have alpha of their own: blended
  // A batch is drawn opaque only when everything in it is. Large opaque
  // fills (panels, backgrounds) get a batch of their own for that; small
  // ones join whatever is being drawn, so a HUD stays a few calls.
  const bool split = opaque ? (splitOpaque && areaPx >= kOpaqueSplitPixels && !b.opaque) : b.opaque;
  if (!split) return;
  if (b.count == 0) b.opaque = opaque;
  else batches.push_back({nullptr, (uint32_t)indices.size(), 0, opaque});
}

namespace {
float Area(const Vector2* p, size_t n) {
  float a = 0;
  for (size_t i = 0; i < n; ++i) a += p[i].x * p[(i + 1) % n].y - p[(i + 1) % n].x * p[i].y;
  return std::fabs(a) * 0.5f;
}
}  // namespace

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
  Vector2 p[4] = {p0, p1, p2, p3};
  Vector2 uv[4] = {uv0, {uv2.x, uv0.y}, uv2, {uv0.x, uv2.y}};
  if (clipOn) {
    if (Outside(clip, p, 4)) return;
    if (!Inside(clip, p, 4)) {
      bool axisAligned = p0.y == p1.y && p1.x == p2.x && p2.y == p3.y && p3.x == p0.x;
      if (axisAligned && p2.x != p0.x && p2.y != p0.y) {
        // Exact cut with matching texture coordinates.
        for (int i = 0; i < 4; ++i) {
          Vector2 q = ClampTo(clip, p[i]);
          float tu = (q.x - p0.x) / (p2.x - p0.x), tv = (q.y - p0.y) / (p2.y - p0.y);
          uv[i] = {uv0.x + (uv2.x - uv0.x) * tu, uv0.y + (uv2.y - uv0.y) * tv};
          p[i] = q;
        }
      } else {
        for (auto& q : p) q = ClampTo(clip, q);
      }
    }
  }
  // One texel of the atlas's white at full alpha: a solid, opaque fill.
  Begin(uv0 == uv2 && (rgba >> 24) == 255, Area(p, 4));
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

void UIDrawList::SolidPolygonWithUV(const Affine2& m, const std::vector<Vector2>& pts, const UIRect& uvRectLocal,
                                    Vector2 uvMin, Vector2 uvMax, uint32_t rgba) {
  if (pts.size() < 3) return;
  const bool solid = uvMin == uvMax && (rgba >> 24) == 255;
  if (solid) {
    // The screen area decides whether the fill is worth a batch of its own.
    static thread_local std::vector<Vector2> sp;
    sp.clear();
    for (size_t i = 1; i < pts.size(); ++i) sp.push_back(m * pts[i]);
    Begin(true, Area(sp.data(), sp.size()));
  } else {
    Begin(false, 0);
  }
  uint32_t base = (uint32_t)vertices.size();
  Affine2 inv = m.inverse();
  for (const Vector2& lp : pts) {
    Vector2 sp = m * lp;
    Vector2 l = lp;
    if (clipOn) {
      Vector2 c = ClampTo(clip, sp);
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

void UIDrawList::SolidRing(const Affine2& m, const Vector2* outer, const Vector2* inner, size_t n, uint32_t rgba) {
  if (n < 2) return;
  Vector2 w;
  GlyphAtlas::WhiteUV(w.x, w.y);
  Begin((rgba >> 24) == 255, 0);  // a band: thin, never worth a batch
  const uint32_t base = (uint32_t)vertices.size();
  for (size_t i = 0; i < n; ++i)
    for (const Vector2* lp : {&outer[i], &inner[i]}) {
      Vector2 sp = m * *lp;
      if (clipOn) sp = ClampTo(clip, sp);
      vertices.push_back({sp.x, sp.y, w.x, w.y, rgba});
    }
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t j = (i + 1) % (uint32_t)n;
    const uint32_t o0 = base + 2 * i, i0 = o0 + 1, o1 = base + 2 * j, i1 = o1 + 1;
    for (uint32_t k : {o0, o1, i1, o0, i1, i0}) indices.push_back(k);
    batches.back().count += 6;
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

void Build(int w, int h, UIDrawList& out) {
  UI::Layout(w, h);
  // New glyphs may fill the atlas midway, which starts it over: what was
  // added before points at old places, so build once more (at most twice).
  for (int pass = 0; pass < 2; ++pass) {
    out.Clear();
    uint32_t gen = GlyphAtlas::generation();
    out.splitOpaque = true;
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
List2D ListOf(const UIDrawList& l) {
  return {l.vertices.data(), l.vertices.size(), l.indices.data(), l.indices.size(), l.batches.data(), l.batches.size()};
}
}  // namespace

int Draw(const UIDrawList& list, int w, int h) { return Draw2D::Screen(ListOf(list), w, h); }

int DrawWorld(const UIWorldDrawList& w, const Matrix4x4& viewProj) {
  if (w.canvases.empty()) return 0;
  std::vector<Plane2D> planes;
  planes.reserve(w.canvases.size());
  for (const auto& s : w.canvases) planes.push_back({s.planeToWorld, s.firstBatch, s.batchCount});
  // Seen from either side; hidden by the scene in front but hiding nothing,
  // fogged like the scene around it.
  return Draw2D::Planes(ListOf(w.list), planes.data(), planes.size(), viewProj, w.eye);
}

}  // namespace UIRender

}  // namespace bt
