/*
 * Resolves anchors, pivots and sizes into rectangles and 2D maps, then answers hit tests and
 * coordinate conversions from the stored results. A pass starts in LayoutCanvas, which sets up the
 * root, and then alternates between Contents (draw order, masks, children) and Node (one child's
 * rectangle and matrix). A parent must be finished before its children, since Node reads the
 * parent's rect_ and toScreen_. Opacity, input flags and clipping travel down in a NodeState
 * passed by value, so siblings don't affect each other. Positions go both ways: the pass writes
 * the Transform and remembers what it wrote, and a later difference is taken as a move by game
 * code.
 */
#include "engine/ui/RectTransform.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Fields.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/UILayout.h"
#include "engine/ui/Widgets.h"

namespace bt {

UIRect UIRect::Intersect(const UIRect& o) const {
  float x0 = std::max(x, o.x), y0 = std::max(y, o.y);
  float x1 = std::min(xMax(), o.xMax()), y1 = std::min(yMax(), o.yMax());
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// The right-hand map applies first. Node relies on this: parent map * child map takes a child's
// local point through the parent and on to drawing space.
Affine2 Affine2::operator*(const Affine2& o) const {
  Affine2 r;
  r.a = a * o.a + c * o.b;
  r.b = b * o.a + d * o.b;
  r.c = a * o.c + c * o.d;
  r.d = b * o.c + d * o.d;
  r.tx = a * o.tx + c * o.ty + tx;
  r.ty = b * o.tx + d * o.ty + ty;
  return r;
}

Affine2 Affine2::inverse() const {
  float det = a * d - b * c;
  // A map scaled to nothing has no inverse. The all-zero result sends every point to the origin,
  // which usually lies inside a pivot-relative rectangle, so ContainsDrawPoint checks the
  // determinant itself before inverting.
  if (std::fabs(det) < 1e-12f) return Affine2{0, 0, 0, 0, 0, 0};
  float inv = 1.0f / det;
  Affine2 r;
  r.a = d * inv;
  r.b = -b * inv;
  r.c = -c * inv;
  r.d = a * inv;
  r.tx = -(r.a * tx + r.c * ty);
  r.ty = -(r.b * tx + r.d * ty);
  return r;
}

// Scales first, then rotates counter-clockwise, then translates, so scale and rotation act around
// the local origin, which for a RectTransform is its pivot.
Affine2 Affine2::TRS(Vector2 t, float degrees, Vector2 s) {
  float rad = degrees * 3.14159265358979f / 180.0f;
  float cs = std::cos(rad), sn = std::sin(rad);
  return Affine2{cs * s.x, sn * s.x, -sn * s.y, cs * s.y, t.x, t.y};
}

BT_REGISTER(RectTransform, Component) {
  t.Property<Vector2>("anchorMin", [](const RectTransform& r) { return r.anchorMin(); },
                      [](RectTransform& r, const Vector2& v) { r.SetAnchorMin(v); });
  t.Property<Vector2>("anchorMax", [](const RectTransform& r) { return r.anchorMax(); },
                      [](RectTransform& r, const Vector2& v) { r.SetAnchorMax(v); });
  t.Property<Vector2>("pivot", [](const RectTransform& r) { return r.pivot(); },
                      [](RectTransform& r, const Vector2& v) { r.SetPivot(v); });
  t.Property<Vector2>("anchoredPosition", [](const RectTransform& r) { return r.anchoredPosition(); },
                      [](RectTransform& r, const Vector2& v) { r.SetAnchoredPosition(v); });
  t.Property<Vector2>("sizeDelta", [](const RectTransform& r) { return r.sizeDelta(); },
                      [](RectTransform& r, const Vector2& v) { r.SetSizeDelta(v); });
  // Convenience for stretched rectangles; applied after the fields above.
  t.Property<Vector2>("offsetMin", [](const RectTransform& r) { return r.offsetMin(); },
                      [](RectTransform& r, const Vector2& v) { r.SetOffsetMin(v); });
  t.Property<Vector2>("offsetMax", [](const RectTransform& r) { return r.offsetMax(); },
                      [](RectTransform& r, const Vector2& v) { r.SetOffsetMax(v); });
}

// Compares the Transform with the last position written by layout. Any difference is a move from
// outside, converted back by subtracting the anchorRef_ of that same pass. Before the first write
// there is nothing to compare with, so the stored anchored position stands. It is const because
// the getters call it; the fields it changes are mutable.
void RectTransform::AdoptTransformPosition() const {
  if (!wroteTransform_ || !transform()) return;
  Vector3 lp = transform()->localPosition();
  if (lp == writtenLocal_) return;
  // Game code moved the Transform: that is the new anchored position.
  anchoredPosition_ = Vector2{lp.x, lp.y} - anchorRef_;
  writtenLocal_ = lp;
}

Vector2 RectTransform::anchoredPosition() const {
  AdoptTransformPosition();
  return anchoredPosition_;
}

void RectTransform::SetAnchoredPosition(Vector2 v) {
  AdoptTransformPosition();
  anchoredPosition_ = v;
  // Once layout has placed the object, the Transform is updated at once instead of at the next
  // pass. writtenLocal_ must follow, or the next AdoptTransformPosition would mistake this write
  // for a move by game code. Before the first pass only the field is stored.
  if (wroteTransform_ && transform()) {
    Vector3 lp = transform()->localPosition();
    Vector3 np{anchorRef_.x + v.x, anchorRef_.y + v.y, lp.z};
    if (!(np == lp)) transform()->SetLocalPosition(np);
    writtenLocal_ = np;
  }
}

// With size 100, pivot 0.5 and anchored position 0 this gives -50, and offsetMax gives 50. With
// split anchors sizeDelta_ may be negative, and the corners are still measured from their own
// anchors.
Vector2 RectTransform::offsetMin() const {
  Vector2 ap = anchoredPosition();
  return {ap.x - sizeDelta_.x * pivot_.x, ap.y - sizeDelta_.y * pivot_.y};
}

Vector2 RectTransform::offsetMax() const {
  Vector2 ap = anchoredPosition();
  return {ap.x + sizeDelta_.x * (1 - pivot_.x), ap.y + sizeDelta_.y * (1 - pivot_.y)};
}

// Moves the lower-left corner and keeps the upper-right one in place. From size 100, pivot 0.5,
// position 0, setting x to -30 gives off = 20, size 80 and position 10, so offsetMax stays 10 + 40
// = 50. The offset has to be taken before sizeDelta_ changes, because offsetMin() depends on it.
void RectTransform::SetOffsetMin(Vector2 v) {
  Vector2 off = v - offsetMin();
  sizeDelta_ -= off;
  Vector2 ap = anchoredPosition();
  SetAnchoredPosition({ap.x + off.x * (1 - pivot_.x), ap.y + off.y * (1 - pivot_.y)});
}

// The mirror case: the lower-left corner stays. Moving x from 50 to 70 with pivot 0.5 gives size
// 120 and position 10, and 10 - 60 is still -50.
void RectTransform::SetOffsetMax(Vector2 v) {
  Vector2 off = v - offsetMax();
  sizeDelta_ += off;
  Vector2 ap = anchoredPosition();
  SetAnchoredPosition({ap.x + off.x * pivot_.x, ap.y + off.y * pivot_.y});
}

// sizeDelta_ is what is added to the anchor span, so the span is subtracted: size 300 in an 800
// wide parent with anchors 0 to 1 stores -500. The parent size is the one saved by the last layout
// pass.
void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
  int i = (int)axis;
  float parent = i == 0 ? parentRect_.width : parentRect_.height;
  sizeDelta_[i] = size - parent * (anchorMax_[i] - anchorMin_[i]);
}

// Pins both anchors of one axis to the chosen edge, so sizeDelta_ becomes the plain size there.
// For Right with inset 10, size 100 and pivot 0.5 the position is -10 - 50 = -60, which puts the
// right side at -10. The other axis is left alone.
void RectTransform::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size) {
  int axis = (edge == Edge::Top || edge == Edge::Bottom) ? 1 : 0;
  bool end = edge == Edge::Top || edge == Edge::Right;
  float av = end ? 1.0f : 0.0f;
  anchorMin_[axis] = av;
  anchorMax_[axis] = av;
  sizeDelta_[axis] = size;
  Vector2 ap = anchoredPosition();
  ap[axis] = end ? -inset - size * (1 - pivot_[axis]) : inset + size * pivot_[axis];
  // The Transform is written with the old anchorRef_ here; the next pass recomputes the reference
  // for the new anchors and places the object from the stored anchored position.
  SetAnchoredPosition(ap);
}

namespace {
// Needs at least one point, since p[0] seeds both corners.
UIRect BoundsOf(const Vector2* p, int n) {
  Vector2 mn = p[0], mx = p[0];
  for (int i = 1; i < n; ++i) {
    mn = {std::min(mn.x, p[i].x), std::min(mn.y, p[i].y)};
    mx = {std::max(mx.x, p[i].x), std::max(mx.y, p[i].y)};
  }
  return UIRect::MinMax(mn, mx);
}
bool InWorld(const Canvas* c) { return c && c->renderMode == Canvas::RenderMode::WorldSpace; }
}  // namespace

// All four corners are mapped because rotation can make any of them the extreme one. The box of a
// rotated rectangle is therefore larger than the rectangle.
UIRect RectTransform::drawRect() const {
  Vector2 p[4] = {toScreen_ * rect_.min(), toScreen_ * Vector2{rect_.xMax(), rect_.y}, toScreen_ * rect_.max(),
                  toScreen_ * Vector2{rect_.x, rect_.yMax()}};
  return BoundsOf(p, 4);
}

UIRect RectTransform::screenRect() const {
  if (!InWorld(canvas_)) return drawRect();
  Vector2 p[4] = {rect_.min(), {rect_.xMax(), rect_.y}, rect_.max(), {rect_.x, rect_.yMax()}};
  for (Vector2& q : p)
    if (!canvas_->PlaneToScreen(toScreen_ * q, q)) return {};  // behind the camera: nowhere on screen
  return BoundsOf(p, 4);
}

Vector2 RectTransform::LocalToScreen(Vector2 local) const {
  Vector2 p = toScreen_ * local;
  // The far-off point stands for a position the camera can't project, so callers get coordinates
  // well outside the screen instead of a failure flag.
  if (InWorld(canvas_) && !canvas_->PlaneToScreen(p, p)) return {-1e9f, -1e9f};
  return p;
}

Vector2 RectTransform::ScreenToLocal(Vector2 screen) const {
  Vector2 p = screen;
  // A failed projection returns a default point, which looks like an ordinary result;
  // ContainsScreenPoint reports the same failure as false.
  if (InWorld(canvas_) && !canvas_->ScreenToPlane(screen, p)) return {};
  return toScreen_.inverse() * p;
}

// The clip rectangle is in drawing space and is tested on the point as given, while the object's
// own rectangle is tested after mapping back to local units. That keeps the hit test exact for
// rotated objects.
bool RectTransform::ContainsDrawPoint(Vector2 p, bool respectMasks) const {
  if (!laidOut_) return false;
  if (respectMasks && hasClip_ && !clip_.Contains(p)) return false;
  if (std::fabs(toScreen_.a * toScreen_.d - toScreen_.b * toScreen_.c) < 1e-9f) return false;  // scaled to nothing
  return rect_.Contains(toScreen_.inverse() * p);
}

bool RectTransform::ContainsScreenPoint(Vector2 screen, bool respectMasks) const {
  Vector2 p = screen;
  if (InWorld(canvas_) && !canvas_->ScreenToPlane(screen, p)) return false;
  return ContainsDrawPoint(p, respectMasks);
}

// The cache is keyed on the component count and the last component's address; the initial count of
// (size_t)-1 can't match a real list, so the first call builds it. All graphics and canvas groups
// are kept in component order, but only the first mask, layout group and fitter. Enabled state is
// not cached, so users check it on each pass.
const RectTransform::Parts& RectTransform::parts() {
  const auto& comps = gameObject()->components();
  const Component* last = comps.empty() ? nullptr : comps.back().get();
  if (parts_.count == comps.size() && parts_.last == last) return parts_;
  parts_ = Parts{};
  parts_.count = comps.size();
  parts_.last = last;
  for (auto& up : comps) {
    Component* c = up.get();
    if (auto* g = dynamic_cast<Graphic*>(c)) parts_.graphics.push_back(g);
    else if (auto* cg = dynamic_cast<CanvasGroup*>(c)) parts_.groups.push_back(cg);
    else if (auto* m = dynamic_cast<Mask*>(c); m && !parts_.mask) parts_.mask = m;
    else if (auto* l = dynamic_cast<LayoutGroup*>(c); l && !parts_.layout) parts_.layout = l;
    else if (auto* f = dynamic_cast<ContentSizeFitter*>(c); f && !parts_.fitter) parts_.fitter = f;
  }
  return parts_;
}

float RectTransform::scaleFactor() const { return canvas_ ? canvas_->currentScale() : 1.0f; }

// The copy has not been placed by layout yet. Clearing wroteTransform_ keeps its Transform
// position from being adopted as a move, and clearing laidOut_ makes hit tests fail until its
// first pass. The parent rectangle is carried over so that SetSizeWithCurrentAnchors has a size to
// work with before then.
void RectTransform::OnCloned(const Component& src) {
  wroteTransform_ = false;
  laidOut_ = false;
  auto& s = static_cast<const RectTransform&>(src);
  anchorRef_ = s.anchorRef_;
  parentRect_ = s.parentRect_;
}

// ---- Canvas ----

BT_REGISTER(Canvas, Component) {
  t.Field("renderMode", &Canvas::renderMode);
  t.Field("sortingOrder", &Canvas::sortingOrder);
  t.Field("uiScaleMode", &Canvas::uiScaleMode);
  t.Field("screenMatchMode", &Canvas::screenMatchMode);
  t.Field("referenceResolution", &Canvas::referenceResolution);
  t.Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight);
  t.Field("scaleFactor", &Canvas::scaleFactor);
  t.Field("worldUnitsPerUnit", &Canvas::worldUnitsPerUnit);
  t.Field("dynamicPixelsPerUnit", &Canvas::dynamicPixelsPerUnit);
  t.Field("billboard", &Canvas::billboard);
}

BT_REGISTER(CanvasGroup, Component) {
  t.Field("alpha", &CanvasGroup::alpha);
  t.Field("interactable", &CanvasGroup::interactable);
  t.Field("blocksRaycasts", &CanvasGroup::blocksRaycasts);
  t.Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
}

float Canvas::ScaleFor(int w, int h) const {
  if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor > 0 ? scaleFactor : 1.0f;
  // An empty window or reference size would break the logarithms below, so it falls back to 1.
  if (w <= 0 || h <= 0 || referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1.0f;
  // Blend of width and height matching in log space, as scalers usually do.
  float lw = std::log2((float)w / referenceResolution.x);
  float lh = std::log2((float)h / referenceResolution.y);
  float m = Mathf::Clamp01(matchWidthOrHeight);
  float byWidth = std::exp2(lw), byHeight = std::exp2(lh);
  switch (screenMatchMode) {
    case ScreenMatchMode::Expand: return std::min(byWidth, byHeight);
    case ScreenMatchMode::Shrink: return std::max(byWidth, byHeight);
    case ScreenMatchMode::MatchWidthOrHeight: break;
  }
  // In log space, opposite ratios cancel: twice the reference width and half its height with m =
  // 0.5 give 2^0 = 1, where a plain average would give 1.25.
  return std::pow(2.0f, lw + (lh - lw) * m);
}

// Looks only above this object, and a disabled canvas there doesn't count.
bool Canvas::isRootCanvas() const {
  for (Transform* t = transform() ? transform()->parent() : nullptr; t; t = t->parent())
    if (auto* c = t->gameObject()->GetComponent<Canvas>(); c && c->enabled()) return false;
  return true;
}

RectTransform* Canvas::rectTransform() const { return GetComponent<RectTransform>(); }

void Canvas::OnEnable() { UI::RegisterCanvas(this); }
void Canvas::OnDisable() {
  UI::UnregisterCanvas(this);
  drawOrder_.clear();
  // Its objects are no longer on screen: keys and pads must not reach them.
  if (transform() && !gameObject()->IsDestroyed() && isRootCanvas()) UILayout::Forget(transform());
}

void Canvas::OnDestroy() {
  UI::UnregisterCanvas(this);
  drawOrder_.clear();
}

// Clears only the laidOut_ flags, which is enough to make hit tests fail; the next pass sets them
// again. The walk stops at a destroyed object and doesn't enter its children.
void UILayout::Forget(Transform* t) {
  if (t->gameObject()->IsDestroyed()) return;
  if (auto* rt = t->gameObject()->GetComponent<RectTransform>()) rt->laidOut_ = false;
  for (Transform* c : t->children()) Forget(c);
}

// ---- layout pass ----

namespace {
// Where the anchors differ, sizeDelta is only a difference from the parent's span, so the width or
// height from the last pass is used on that axis.
Vector2 CurrentSize(RectTransform* rt) {
  Vector2 s = rt->sizeDelta();
  UIRect r = rt->rect();
  if (rt->anchorMin().x != rt->anchorMax().x) s.x = r.width;
  if (rt->anchorMin().y != rt->anchorMax().y) s.y = r.height;
  return s;
}
}  // namespace

// An enabled layout group decides before a text, and without either the current size stands. A
// LayoutElement then overrides per axis, with negative values meaning unset. Minimums come last
// and win: preferred 50 with minimum 80 gives 80.
Vector2 PreferredLayoutSize(RectTransform* rt) {
  Vector2 size = CurrentSize(rt);
  GameObject* go = rt->gameObject();
  if (auto* g = go->GetComponent<LayoutGroup>(); g && g->enabled()) {
    size = g->PreferredSize();
  } else if (auto* t = go->GetComponent<Text>(); t && t->enabled()) {
    size = {t->preferredWidth(), t->preferredHeight()};
  }
  if (auto* le = go->GetComponent<LayoutElement>(); le && le->enabled()) {
    if (le->preferredWidth >= 0) size.x = le->preferredWidth;
    if (le->preferredHeight >= 0) size.y = le->preferredHeight;
    if (le->minWidth >= 0) size.x = std::max(size.x, le->minWidth);
    if (le->minHeight >= 0) size.y = std::max(size.y, le->minHeight);
  }
  return size;
}

RectTransform* UILayout::EnsureRect(GameObject* go) {
  if (auto* rt = go->GetComponent<RectTransform>()) return rt;
  // A plain object below a canvas (a grouping node in scene data): it
  // stretches over its parent, so its children lay out as if it were not there.
  auto* rt = go->AddComponent<RectTransform>();
  // A new RectTransform starts as a centred 100 by 100 box, so both the anchors and the size delta
  // must be set to match the parent exactly.
  rt->SetAnchors({0, 0}, {1, 1});
  rt->SetSizeDelta({0, 0});
  return rt;
}

// Keeps the Transform's z and skips the write when nothing moved. Recording the position is what
// lets AdoptTransformPosition recognise later moves.
void UILayout::WriteTransform(RectTransform* rt, Vector2 localPos) {
  Transform* t = rt->transform();
  Vector3 lp = t->localPosition();
  Vector3 np{localPos.x, localPos.y, rt->wroteTransform_ ? lp.z : lp.z};
  if (!(np == lp)) t->SetLocalPosition(np);
  rt->writtenLocal_ = np;
  rt->wroteTransform_ = true;
}

void UILayout::LayoutCanvas(Canvas* canvas, int w, int h) {
  GameObject* go = canvas->gameObject();
  RectTransform* rt = EnsureRect(go);
  canvas->drawOrder_.clear();
  float s = 1;
  Affine2 m;
  UIRect rect;
  if (canvas->renderMode == Canvas::RenderMode::ScreenSpaceOverlay) {
    s = canvas->ScaleFor(w, h);
    // The window in canvas units: 1920 pixels at scale 1.5 make a 1280 unit wide canvas. The
    // matrix below scales it back up to pixels.
    Vector2 size{w / s, h / s};
    rt->anchorMin_ = rt->anchorMax_ = {0.5f, 0.5f};
    rt->sizeDelta_ = size;
    rect = {-size.x * rt->pivot_.x, -size.y * rt->pivot_.y, size.x, size.y};
    Vector2 pivotPx{w * rt->pivot_.x, h * rt->pivot_.y};
    m = Affine2::TRS(pivotPx, 0, {s, s});
    // Below an overlay canvas, world positions are screen pixels.
    Transform* t = go->transform();
    Vector3 want{pivotPx.x, pivotPx.y, 0};
    if (!(t->position() == want)) t->SetPosition(want);
    // Divides out the scale above the canvas so that its overall scale comes to s; a zero parent
    // scale is treated as 1 to avoid dividing by zero.
    float parentScale = t->parent() ? t->parent()->lossyScale().x : 1.0f;
    Vector3 ls{s / (parentScale != 0 ? parentScale : 1.0f), s / (parentScale != 0 ? parentScale : 1.0f), 1};
    if (!(t->localScale() == ls)) t->SetLocalScale(ls);
    if (!(t->localRotation() == Quaternion::identity())) t->SetLocalRotation(Quaternion::identity());
  } else {
    // World-space canvas: laid out in its own units on the canvas plane
    // (drawn by the 3D pass); the scale only sets how finely text is made.
    Vector2 size = rt->sizeDelta_;
    // The matrix m stays the identity here, so everything below ends up in canvas plane units, and
    // s doesn't enter the geometry.
    rect = {-size.x * rt->pivot_.x, -size.y * rt->pivot_.y, size.x, size.y};
    float ppu = canvas->dynamicPixelsPerUnit;
    // Zero, negative, infinite or NaN values fall back to 1, and large ones are capped at 16.
    s = std::isfinite(ppu) && ppu > 0 ? std::min(ppu, 16.0f) : 1.0f;
  }
  canvas->currentScale_ = s;
  rt->rect_ = rect;
  rt->toScreen_ = m;
  rt->canvas_ = canvas;
  rt->hasClip_ = false;
  // Node copies this flag from parent to child, so setting it on the root marks every object the
  // pass reaches.
  rt->laidOut_ = true;
  NodeState st;
  st.canvas = canvas;
  ApplyGroup(rt, st);
  rt->groupAlpha_ = st.alpha;
  rt->groupInteractable_ = st.interactable;
  rt->groupBlocksRaycasts_ = st.blocks;
  Contents(rt, st);
}

// Groups on one object combine in component order: two with alpha 0.5 give 0.25. One with
// ignoreParentGroups replaces everything gathered so far, including earlier groups on the same
// object.
void UILayout::ApplyGroup(RectTransform* rt, NodeState& st) {
  for (CanvasGroup* g : rt->parts().groups) {
    if (g->enabled() && !g->IsDestroyed()) {
      if (g->ignoreParentGroups) {
        st.alpha = g->alpha;
        st.interactable = g->interactable;
        st.blocks = g->blocksRaycasts;
      } else {
        st.alpha *= g->alpha;
        st.interactable = st.interactable && g->interactable;
        st.blocks = st.blocks && g->blocksRaycasts;
      }
    }
  }
}

// Graphics are appended before the children are visited, so parents come before children in
// drawOrder_ and siblings follow their order in the hierarchy.
void UILayout::Contents(RectTransform* rt, NodeState st) {
  GameObject* go = rt->gameObject();
  // Graphics of this object, in component order.
  bool maskHere = false;
  bool showMask = true;
  const RectTransform::Parts& parts = rt->parts();
  if (Mask* mk = parts.mask; mk && mk->enabled() && !mk->IsDestroyed()) {
    maskHere = true;
    showMask = mk->showMaskGraphic;
  }
  for (Graphic* g : parts.graphics) {
    if (g->enabled() && !g->IsDestroyed()) {
      g->maskHidden_ = maskHere && !showMask;
      st.canvas->drawOrder_.push_back(g);
    }
  }
  if (maskHere) {
    // This clip only reaches the children, since the object's own clip_ was stored before Contents
    // ran. Nested masks intersect. The clip is the axis-aligned box of the mask, also when the
    // mask is rotated.
    UIRect r = rt->drawRect();
    st.clip = st.clipOn ? st.clip.Intersect(r) : r;
    st.clipOn = true;
  }
  // Has to run before the children are visited, so that what the group sets on them is used in
  // this same pass.
  if (LayoutGroup* lg = parts.layout; lg && lg->enabled() && !lg->IsDestroyed()) lg->Arrange(rt->rect_);
  for (Transform* ct : go->transform()->children()) {
    GameObject* cg = ct->gameObject();
    if (!cg->activeSelf() || cg->IsDestroyed()) continue;
    Node(EnsureRect(cg), rt, st);
  }
}

void UILayout::Node(RectTransform* rt, RectTransform* parent, NodeState st) {
  GameObject* go = rt->gameObject();
  // Fitting comes first because the size computed below reads sizeDelta_. The anchor span is taken
  // off: a preferred width of 300 over a span of 200 stores 100.
  if (ContentSizeFitter* f = rt->parts().fitter; f && f->enabled() && !f->IsDestroyed()) {
    Vector2 pref = PreferredLayoutSize(rt);
    Vector2 span{parent->rect_.width * (rt->anchorMax_.x - rt->anchorMin_.x),
                 parent->rect_.height * (rt->anchorMax_.y - rt->anchorMin_.y)};
    if (f->horizontalFit != ContentSizeFitter::FitMode::Unconstrained) rt->sizeDelta_.x = pref.x - span.x;
    if (f->verticalFit != ContentSizeFitter::FitMode::Unconstrained) rt->sizeDelta_.y = pref.y - span.y;
  }
  const UIRect& pr = parent->rect_;
  Vector2 amin{pr.x + rt->anchorMin_.x * pr.width, pr.y + rt->anchorMin_.y * pr.height};
  Vector2 amax{pr.x + rt->anchorMax_.x * pr.width, pr.y + rt->anchorMax_.y * pr.height};
  // With anchors 0 to 1 in an 800 wide parent and a size delta of -20 the width is 780; with equal
  // anchors the span is 0 and the delta is the size.
  Vector2 size = (amax - amin) + rt->sizeDelta_;
  // Must come before anchorRef_ is replaced: a move by game code was made relative to the old
  // reference, and subtracting the new one would shift the object whenever its parent was resized.
  rt->AdoptTransformPosition();
  rt->anchorRef_ = {amin.x + (amax.x - amin.x) * rt->pivot_.x, amin.y + (amax.y - amin.y) * rt->pivot_.y};
  rt->parentRect_ = pr;
  Vector2 local = rt->anchorRef_ + rt->anchoredPosition_;
  rt->rect_ = {-size.x * rt->pivot_.x, -size.y * rt->pivot_.y, size.x, size.y};
  WriteTransform(rt, local);

  Transform* t = go->transform();
  Vector3 ls = t->localScale();
  Quaternion q = t->localRotation();
  float rotZ = q == Quaternion::identity() ? 0.0f : q.eulerAngles().z;
  float vs = rt->visualScale;
  // visualScale goes only into the matrix, never into the Transform, so game code doesn't see it
  // in localScale. Children inherit it through toScreen_.
  rt->toScreen_ = parent->toScreen_ * Affine2::TRS(local, rotZ, {ls.x * vs, ls.y * vs});
  rt->canvas_ = st.canvas;
  ApplyGroup(rt, st);
  rt->groupAlpha_ = st.alpha;
  rt->groupInteractable_ = st.interactable;
  rt->groupBlocksRaycasts_ = st.blocks;
  rt->hasClip_ = st.clipOn;
  rt->clip_ = st.clip;
  rt->laidOut_ = parent->laidOut_;
  Contents(rt, st);
}

}  // namespace bt
