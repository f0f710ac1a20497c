/*
 * Turns images, raw textures and texts into quads and polygons in a UIDrawList, and registers
 * their fields with the scene data system. Each Populate takes the rectangle and screen matrix
 * from the RectTransform and the blended colour from finalColor, then emits its shapes from back
 * to front. CrossFadeColor and CrossFadeAlpha only set up a fade; TickFades has to run for it to
 * move. Shapes without a texture sample the white texel of the glyph atlas, so they can share a
 * texture with text. Text keeps its laid-out glyphs and rebuilds them when an input to the layout
 * has changed.
 */
#include "engine/ui/Graphics.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/render/Texture.h"
#include "engine/render/TextLayout.h"
#include "engine/ui/UIDraw.h"

namespace bt {

// An explicit specialization has to be seen before its first use, so this stands ahead of the
// registrations that have UITexture fields.
template <> struct FieldTraits<UITexture> {
  static const char* Kind() { return "asset"; }
  static void Read(UITexture& v, const Json& j, LoadContext& c) {
    FieldTraits<std::shared_ptr<Texture2D>>::Read(v, j, c);
    // A name that failed to load becomes the placeholder, so the gap shows on screen. A field that
    // is not a string stays null, which draws as a plain coloured shape.
    if (!v && j.is_string()) v = Texture2D::Placeholder();  // the loader has said what is missing
  }
  static void Write(const UITexture& v, Json& j) { FieldTraits<std::shared_ptr<Texture2D>>::Write(v, j); }
  // The clone shares the texture with its source; a texture is not part of the cloned objects, so
  // the clone map is not needed.
  static void Copy(UITexture& d, const UITexture& s, CloneMap&) { d = s; }
};

BT_REGISTER(Graphic, Component) {
  t.Field("color", &Graphic::color);
  t.Field("raycastTarget", &Graphic::raycastTarget);
}

BT_ENUM_NAMES(Image::ImageType, Simple, Filled);
BT_ENUM_NAMES(Image::FillMethod, Horizontal, Vertical, Radial360);
BT_ENUM_NAMES(Text::HorizontalWrap, Wrap, Overflow);
BT_ENUM_NAMES(Text::VerticalWrap, Truncate, Overflow);

BT_REGISTER(Image, Graphic) {
  t.Field("sprite", &Image::sprite);
  t.Field("imageType", &Image::type);  // "type" names the component in scene data
  t.Field("fillMethod", &Image::fillMethod);
  t.Field("fillOrigin", &Image::fillOrigin);
  t.Field("fillAmount", &Image::fillAmount);
  t.Field("fillClockwise", &Image::fillClockwise);
  t.Field("preserveAspect", &Image::preserveAspect);
  t.Field("cornerRadius", &Image::cornerRadius);
  t.Field("borderWidth", &Image::borderWidth);
  t.Field("borderColor", &Image::borderColor);
  t.Field("shadowOffset", &Image::shadowOffset);
  t.Field("shadowColor", &Image::shadowColor);
}

BT_REGISTER(RawImage, Graphic) {
  t.Field("texture", &RawImage::texture);
  t.Field("uvRect", &RawImage::uvRect);
}

BT_REGISTER(Text, Graphic) {
  t.Field("text", &Text::text);
  // The font travels as its asset name. An empty name and a null font stand for each other, and
  // Relayout takes null as the default face.
  t.Property<std::string>(
      "font", [](const Text& x) { return x.font ? x.font->name : std::string(); },
      [](Text& x, const std::string& n) { x.font = n.empty() ? nullptr : Font::Find(n); });
  t.Field("fontSize", &Text::fontSize);
  t.Field("alignment", &Text::alignment);
  t.Field("lineSpacing", &Text::lineSpacing);
  t.Field("horizontalOverflow", &Text::horizontalOverflow);
  t.Field("verticalOverflow", &Text::verticalOverflow);
  t.Field("resizeTextForBestFit", &Text::resizeTextForBestFit);
  t.Field("resizeTextMinSize", &Text::resizeTextMinSize);
  t.Field("resizeTextMaxSize", &Text::resizeTextMaxSize);
}

BT_REGISTER(Outline, Component) {
  t.Field("effectColor", &Outline::effectColor);
  t.Field("effectDistance", &Outline::effectDistance);
}

BT_REGISTER(Mask, Component) { t.Field("showMaskGraphic", &Mask::showMaskGraphic); }

// ---- Graphic ----

RectTransform* Graphic::rectTransform() const {
  // The cached transform is used only while it is alive and still on this object; otherwise it is
  // looked up again. A failed lookup leaves null, so the next call tries once more.
  if (rt_ && !rt_->IsDestroyed() && rt_->gameObject() == gameObject()) return rt_;
  rt_ = GetComponent<RectTransform>();
  return rt_;
}

// Starts a fade from the tint showing now, so a new target in mid-fade does not jump. Instant or
// zero-length fades set the start, the end and the current value together, which leaves nothing
// for TickFades to do.
void Graphic::CrossFadeColor(const Color& target, float duration, bool instant) {
  if (instant || duration <= 0) {
    tint_ = tintFrom_ = tintTo_ = target;
    tintDuration_ = 0;
    return;
  }
  // Asking again for the target already being approached must not restart the clock, or a caller
  // repeating its request every frame would never see the fade finish.
  if (target == tintTo_) return;
  tintFrom_ = tint_;
  tintTo_ = target;
  tintTime_ = 0;
  tintDuration_ = duration;
}

// Works like CrossFadeColor but on its own clock, so a tint and an alpha fade can overlap with
// different lengths. finalColor multiplies the two.
void Graphic::CrossFadeAlpha(float alpha, float duration, bool instant) {
  if (instant || duration <= 0) {
    crossAlpha_ = alphaFrom_ = alphaTo_ = alpha;
    alphaDuration_ = 0;
    return;
  }
  if (alpha == alphaTo_) return;
  alphaFrom_ = crossAlpha_;
  alphaTo_ = alpha;
  alphaTime_ = 0;
  alphaDuration_ = duration;
}

// A duration of 0 marks a fade as idle. With a duration of 0.2 and 0.05 elapsed, k is 0.25 and the
// value is a quarter of the way; k is clamped, so a long frame lands exactly on the target and
// then clears the duration.
void Graphic::TickFades(float dt) {
  if (tintDuration_ > 0) {
    tintTime_ += dt;
    float k = Mathf::Clamp01(tintTime_ / tintDuration_);
    tint_ = Color::Lerp(tintFrom_, tintTo_, k);
    if (k >= 1) tintDuration_ = 0;
  }
  if (alphaDuration_ > 0) {
    alphaTime_ += dt;
    float k = Mathf::Clamp01(alphaTime_ / alphaDuration_);
    crossAlpha_ = Mathf::Lerp(alphaFrom_, alphaTo_, k);
    if (k >= 1) alphaDuration_ = 0;
  }
}

// The multipliers are applied to a copy, so the colour set by the user is never changed by fades
// or group alpha. Without a RectTransform the group alpha counts as 1.
Color Graphic::finalColor() const {
  Color c = color * tint_;
  RectTransform* rt = rectTransform();
  c.a *= crossAlpha_ * (rt ? rt->groupAlpha() : 1.0f);
  return c;
}

void Graphic::OnEnable() {}
void Graphic::OnDisable() {}

// ---- geometry helpers ----

namespace {

// Writes the centre, then the outline counter-clockwise: 4 corners when sharp, or 4 arcs of 7
// points (15 degrees apart) when rounded, 29 points in all. The straight sides come from joining
// the end of one arc to the start of the next.
void RoundedRectPoints(const UIRect& r, float radius, std::vector<Vector2>& pts) {
  pts.clear();
  pts.push_back(r.center());
  // Two arcs on one side may at most meet in the middle: on a 100 x 40 rectangle a radius of 30
  // becomes 20.
  radius = std::min(radius, std::min(r.width, r.height) * 0.5f);
  if (radius <= 0.01f) {
    pts.push_back({r.x, r.y});
    pts.push_back({r.xMax(), r.y});
    pts.push_back({r.xMax(), r.yMax()});
    pts.push_back({r.x, r.yMax()});
    return;
  }
  const int seg = 6;
  const Vector2 centres[4] = {{r.xMax() - radius, r.y + radius},
                              {r.xMax() - radius, r.yMax() - radius},
                              {r.x + radius, r.yMax() - radius},
                              {r.x + radius, r.y + radius}};
  // The start angles go with the centres above: lower right, upper right, upper left, lower left.
  // Reordering one without the other twists the outline.
  const float start[4] = {-90, 0, 90, 180};
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i <= seg; ++i) {
      float a = (start[k] + 90.0f * i / seg) * 3.14159265f / 180.0f;
      pts.push_back(centres[k] + Vector2{std::cos(a), std::sin(a)} * radius);
    }
}

// A rounded rectangle's outline and the one a border width inside it, point
// for point (seven per corner, the centre first, as RoundedRectPoints), so the
// border is drawn as the band between them.
void BorderOutlines(const UIRect& r, float radius, float border, std::vector<Vector2>& outer, std::vector<Vector2>& inner) {
  outer.clear();
  inner.clear();
  border = std::clamp(border, 0.0f, std::min(r.width, r.height) * 0.5f);
  radius = std::clamp(radius, 0.0f, std::min(r.width, r.height) * 0.5f);
  // With radius 8 and border 2 the inner radius is 6 and both arcs share a centre. With radius 4
  // and border 10 it is 0, and the seven inner points of a corner fall together on the sharp inner
  // corner, which keeps the two lists equal in length.
  const float ri = std::max(0.0f, radius - border);
  outer.push_back(r.center());
  inner.push_back(r.center());
  const int seg = 6;
  const float sx[4] = {1, 1, -1, -1}, sy[4] = {-1, 1, 1, -1};
  const float start[4] = {-90, 0, 90, 180};
  for (int k = 0; k < 4; ++k) {
    // The corner of the rectangle this arc rounds, and the arcs' centres.
    Vector2 corner{sx[k] > 0 ? r.xMax() : r.x, sy[k] > 0 ? r.yMax() : r.y};
    Vector2 co = corner - Vector2{sx[k] * radius, sy[k] * radius};
    // The offset is border plus inner radius, not the outer radius, so the inner outline stays a
    // full border width from the sides even when the border is thicker than the corner radius.
    Vector2 ci = corner - Vector2{sx[k] * (border + ri), sy[k] * (border + ri)};
    for (int i = 0; i <= seg; ++i) {
      float a = (start[k] + 90.0f * i / seg) * 3.14159265f / 180.0f;
      Vector2 d{std::cos(a), std::sin(a)};
      outer.push_back(co + d * radius);
      inner.push_back(ci + d * ri);
    }
  }
}

UIRect Inset(const UIRect& r, float d) { return {r.x + d, r.y + d, std::max(0.0f, r.width - 2 * d), std::max(0.0f, r.height - 2 * d)}; }

// The part of a rectangle a linear fill shows.
UIRect LinearFill(const UIRect& r, Image::FillMethod m, int origin, float amount) {
  UIRect f = r;
  if (m == Image::FillMethod::Horizontal) {
    f.width = r.width * amount;
    // Origin 1 keeps the far edge fixed: a 200 wide rectangle filled to 0.25 is 50 wide and starts
    // 150 in from the left. Other origins grow from the left or the bottom.
    if (origin == 1) f.x = r.xMax() - f.width;
  } else {
    f.height = r.height * amount;
    if (origin == 1) f.y = r.yMax() - f.height;
  }
  return f;
}

// Polygon (centre first) of a radial fill over a rectangle.
void RadialPoints(const UIRect& r, int origin, float amount, bool clockwise, std::vector<Vector2>& pts) {
  pts.clear();
  Vector2 c = r.center();
  pts.push_back(c);
  // Start angle (degrees, counter-clockwise from +x) for origin bottom, right, top, left.
  const float startDeg[4] = {-90, 0, 90, 180};
  float a0 = startDeg[Mathf::Clamp(origin, 0, 3)];
  float sweep = 360.0f * amount * (clockwise ? -1.0f : 1.0f);
  // One step per 6 degrees or less, and at least 2: a quarter fill sweeps 90 degrees in 15 steps,
  // giving 16 edge points after the centre.
  int steps = std::max(2, (int)std::ceil(std::fabs(sweep) / 6.0f));
  float hw = r.width * 0.5f, hh = r.height * 0.5f;
  for (int i = 0; i <= steps; ++i) {
    float a = (a0 + sweep * i / steps) * 3.14159265f / 180.0f;
    Vector2 d{std::cos(a), std::sin(a)};
    // Project the ray onto the rectangle's edge.
    float tx = std::fabs(d.x) > 1e-6f ? hw / std::fabs(d.x) : 1e9f;
    float ty = std::fabs(d.y) > 1e-6f ? hh / std::fabs(d.y) : 1e9f;
    // The nearer side is the one the ray meets first. At 45 degrees in a 100 x 40 rectangle tx is
    // about 70.7 and ty about 28.3, so the point lies 20 right and 20 up from the centre, on the
    // top edge.
    pts.push_back(c + d * std::min(tx, ty));
  }
}

// Null comes back both for no texture and for a texture lacking its 4 bytes per pixel. Callers
// test the shared pointer as well to tell a plain shape from a placeholder. The raw pointer is
// good only while the owner holds the texture.
const Texture2D* Usable(const std::shared_ptr<Texture2D>& t, const Component* owner) {
  if (!t) return nullptr;
  if (t->width() <= 0 || t->height() <= 0 || (int)t->pixels().size() < t->width() * t->height() * 4) {
    Log::Once(LogLevel::Warning, "ui-bad-texture:" + t->name, Cat("UI: texture '", t->name, "' on ", owner->DebugName(), " is empty; drawing a placeholder"));
    return nullptr;
  }
  return t.get();
}

// Takes the graphic's alpha, so a missing picture still fades and hides with its group.
void Placeholder(UIDrawList& out, const Affine2& m, const UIRect& r, float alpha) {
  out.UseTexture(nullptr);
  Vector2 w;
  GlyphAtlas::WhiteUV(w.x, w.y);
  out.RectQuad(m, r, w, w, PackColor({1, 0, 1, alpha}));
}

}  // namespace

void Image::Populate(UIDrawList& out) {
  RectTransform* rt = rectTransform();
  if (!rt) return;
  const Affine2& m = rt->localToScreen();
  UIRect r = rt->rect();
  Color c = finalColor();
  // What tint, fade and group do to the alpha, without the colour's own share: a colour alpha of
  // 0.5 and a final alpha of 0.25 give 0.5. The lower bound avoids dividing by zero.
  float groupA = c.a / std::max(color.a, 1e-6f);
  const Texture2D* tex = Usable(sprite, this);
  if (sprite && !tex) {
    Placeholder(out, m, r, c.a);
    return;
  }
  if (tex && preserveAspect && r.width > 0 && r.height > 0) {
    float ta = (float)tex->width() / tex->height(), ra = r.width / r.height;
    if (ta > ra) {
      float h = r.width / ta;
      // The space left over is split by the pivot. A square texture in a 200 x 100 rectangle is
      // drawn 100 wide, and with a pivot of 0.5 it moves 50 to the right, into the middle.
      r.y += (r.height - h) * rt->pivot().y;
      r.height = h;
    } else {
      float w = r.height * ta;
      r.x += (r.width - w) * rt->pivot().x;
      r.width = w;
    }
  }
  Vector2 white;
  GlyphAtlas::WhiteUV(white.x, white.y);
  // Scratch storage kept between calls to save allocations; the helpers clear it before filling.
  static thread_local std::vector<Vector2> pts;
  // The shadow goes out first so that the shape covers it. It uses the whole rectangle, ahead of
  // the fill amount test, and is left out for textured images.
  if (shadowColor.a > 0 && !tex) {
    out.UseTexture(nullptr);
    UIRect sr = r;
    sr.x += shadowOffset.x;
    sr.y += shadowOffset.y;
    Color sc = shadowColor;
    sc.a *= groupA;
    RoundedRectPoints(sr, cornerRadius, pts);
    out.SolidFan(m, pts, PackColor(sc), true);
  }
  float amount = type == ImageType::Filled ? Mathf::Clamp01(fillAmount) : 1.0f;
  if (amount <= 0) return;
  // A full radial fill takes the plain rectangle path instead: LinearFill with an amount of 1
  // returns the whole rectangle for any method or origin.
  bool radial = type == ImageType::Filled && fillMethod == FillMethod::Radial360 && amount < 1;
  if (tex) {
    out.UseTexture(tex);
    if (radial) {
      RadialPoints(r, fillOrigin, amount, fillClockwise, pts);
      out.SolidPolygonWithUV(m, pts, r, {0, 0}, {1, 1}, PackColor(c));
    } else {
      UIRect f = type == ImageType::Filled ? LinearFill(r, fillMethod, fillOrigin, amount) : r;
      // The texture coordinates follow the filled part, so the picture is cut off and not
      // squeezed: the right quarter of the rectangle shows u from 0.75 to 1.
      Vector2 uv0{(f.x - r.x) / r.width, (f.y - r.y) / r.height};
      Vector2 uv1{(f.xMax() - r.x) / r.width, (f.yMax() - r.y) / r.height};
      out.RectQuad(m, f, uv0, uv1, PackColor(c));
    }
    // Corner radius and border are handled below this point, so they affect untextured images
    // only.
    return;
  }
  out.UseTexture(nullptr);
  if (radial) {
    RadialPoints(r, fillOrigin, amount, fillClockwise, pts);
    out.SolidFan(m, pts, PackColor(c), false);
    return;
  }
  UIRect f = type == ImageType::Filled ? LinearFill(r, fillMethod, fillOrigin, amount) : r;
  if (cornerRadius <= 0 && borderWidth <= 0) {
    out.RectQuad(m, f, white, white, PackColor(c));
    return;
  }
  if (borderWidth > 0) {
    Color bc = borderColor;
    bc.a *= groupA * crossAlpha_;
    if (c.a >= 1) {
      // An opaque fill hides what is under it: the border is only the band
      // around it, so no pixel is drawn twice.
      static thread_local std::vector<Vector2> inner;
      BorderOutlines(f, cornerRadius, borderWidth, pts, inner);
      // The fill first: the band does not overlap it, and so joins the
      // fill's batch when both are opaque.
      out.SolidFan(m, inner, PackColor(c), true);
      // Both lists start with the centre, which is no part of the band; skipping it leaves 28
      // matching outline points in each.
      out.SolidRing(m, pts.data() + 1, inner.data() + 1, pts.size() - 1, PackColor(bc));
      return;
    }
    // A fill that is not opaque lies over a full shape in the border colour, so that colour shows
    // through it.
    RoundedRectPoints(f, cornerRadius, pts);
    out.SolidFan(m, pts, PackColor(bc), true);
  }
  // The radius shrinks with the inset to keep the corners concentric. With no border this is
  // simply the whole rounded shape.
  RoundedRectPoints(Inset(f, borderWidth), std::max(0.0f, cornerRadius - borderWidth), pts);
  out.SolidFan(m, pts, PackColor(c), true);
}

void RawImage::Populate(UIDrawList& out) {
  RectTransform* rt = rectTransform();
  if (!rt) return;
  Color c = finalColor();
  const Texture2D* tex = Usable(texture, this);
  if (texture && !tex) {
    Placeholder(out, rt->localToScreen(), rt->rect(), c.a);
    return;
  }
  // Without a texture the rectangle is filled with the plain colour.
  if (!tex) {
    Vector2 w;
    GlyphAtlas::WhiteUV(w.x, w.y);
    out.UseTexture(nullptr);
    out.RectQuad(rt->localToScreen(), rt->rect(), w, w, PackColor(c));
    return;
  }
  out.UseTexture(tex);
  // uvRect holds a corner and a size: (0.25, 0, 0.5, 1) shows u from 0.25 to 0.75, the middle half
  // of the texture.
  out.RectQuad(rt->localToScreen(), rt->rect(), {uvRect.x, uvRect.y}, {uvRect.x + uvRect.z, uvRect.y + uvRect.w},
               PackColor(c));
}

// ---- Text ----

void Text::Relayout() {
  RectTransform* rt = rectTransform();
  UIRect r = rt ? rt->rect() : UIRect{};
  float ppu = rt ? rt->scaleFactor() : 1.0f;
  std::shared_ptr<Font> f = font ? font : Font::Default();
  Key k;
  k.font = f.get();
  k.fontSize = fontSize;
  k.align = (int)alignment;
  k.hw = (int)horizontalOverflow;
  k.vw = (int)verticalOverflow;
  k.minS = resizeTextMinSize;
  k.maxS = resizeTextMaxSize;
  k.ppu = ppu;
  k.x = r.x;
  k.y = r.y;
  k.w = r.width;
  k.h = r.height;
  k.spacing = lineSpacing;
  k.best = resizeTextForBestFit;
  // Read before the layout runs. If adding glyphs clears or grows the atlas, the stored number is
  // already old and the next call lays out again with fresh coordinates.
  k.generation = GlyphAtlas::generation();
  // Compare the cheap parts first; the text last.
  if (k.font == key_.font && k.fontSize == key_.fontSize && k.align == key_.align && k.hw == key_.hw && k.vw == key_.vw &&
      k.minS == key_.minS && k.maxS == key_.maxS && k.ppu == key_.ppu && k.x == key_.x && k.y == key_.y && k.w == key_.w && k.h == key_.h &&
      k.spacing == key_.spacing && k.best == key_.best && k.generation == key_.generation && text == key_.text)
    return;
  k.text = text;
  key_ = std::move(k);
  TextLayoutSettings s;
  s.font = f;
  s.fontSize = fontSize;
  s.pixelsPerUnit = ppu;
  s.width = r.width;
  s.height = r.height;
  s.alignment = alignment;
  s.lineSpacing = lineSpacing;
  s.wrap = horizontalOverflow == HorizontalWrap::Wrap;
  s.truncate = verticalOverflow == VerticalWrap::Truncate;
  s.bestFit = resizeTextForBestFit;
  s.minSize = resizeTextMinSize;
  s.maxSize = resizeTextMaxSize;
  TextLayoutResult res;
  LayoutText(text, s, res);
  if (res.brokenUtf8)
    Log::Once(LogLevel::Warning, "ui-utf8:" + DebugName(), Cat("UI: broken UTF-8 in the text of ", DebugName()));
  if (res.missingGlyphs)
    Log::Once(LogLevel::Warning, "ui-glyph:" + DebugName(), Cat("UI: some characters of ", DebugName(), " have no glyph in any font"));
  glyphs_ = std::move(res.glyphs);
  // Glyph rectangles come relative to the lower-left corner; make them pivot-relative.
  for (auto& g : glyphs_) {
    // In a rectangle 100 wide with its pivot in the middle, r.x is -50, so a glyph 10 from the
    // left edge ends up at -40.
    g.rect.x += r.x;
    g.rect.y += r.y;
  }
  usedSize_ = res.usedSize;
  lines_ = res.lines;
  prefW_ = res.preferredWidth;
  prefH_ = res.preferredHeight;
}

// The reference is to the member list, whose contents are replaced by the next layout that finds a
// change.
const std::vector<TextGlyphQuad>& Text::glyphs() {
  Relayout();
  return glyphs_;
}

// Lays out first, so the size is current even when the text was changed since it was last drawn.
float Text::preferredWidth() {
  Relayout();
  return prefW_;
}

float Text::preferredHeight() {
  Relayout();
  return prefH_;
}

void Text::Populate(UIDrawList& out) {
  RectTransform* rt = rectTransform();
  if (!rt || text.empty()) return;
  Relayout();
  if (glyphs_.empty()) return;
  const Affine2& m = rt->localToScreen();
  Color c = finalColor();
  Vector2 white;
  // Asked for after Relayout, since adding glyphs may change the atlas and with it the texel's
  // coordinates.
  GlyphAtlas::WhiteUV(white.x, white.y);
  out.UseTexture(nullptr);
  auto emit = [&](Vector2 off, uint32_t rgba) {
    for (auto& g : glyphs_) {
      UIRect q = g.rect;
      q.x += off.x;
      q.y += off.y;
      if (g.box) {
        // A missing glyph is drawn as a frame of four bars a twelfth of its height thick, at least
        // 1: a height of 24 gives 2. The side bars stop short of the top and bottom ones, so
        // translucent corners are not painted twice.
        float t = std::max(1.0f, q.height / 12);
        out.RectQuad(m, {q.x, q.y, q.width, t}, white, white, rgba);
        out.RectQuad(m, {q.x, q.yMax() - t, q.width, t}, white, white, rgba);
        out.RectQuad(m, {q.x, q.y + t, t, q.height - 2 * t}, white, white, rgba);
        out.RectQuad(m, {q.xMax() - t, q.y + t, t, q.height - 2 * t}, white, white, rgba);
      } else {
        out.RectQuad(m, q, {g.u0, g.v0}, {g.u1, g.v1}, rgba);
      }
    }
  };
  if (auto* ol = GetComponent<Outline>(); ol && ol->enabled()) {
    Color oc = ol->effectColor;
    // The outline follows tint, fade and group alpha but not the text colour's own alpha, using
    // the same ratio as in Image::Populate.
    oc.a *= c.a / std::max(color.a, 1e-6f);
    uint32_t orgba = PackColor(oc);
    Vector2 d = ol->effectDistance;
    const Vector2 offs[4] = {{d.x, d.y}, {-d.x, d.y}, {d.x, -d.y}, {-d.x, -d.y}};
    // Four copies shifted along the diagonals make the outline, at the cost of five times the
    // quads. They come before the text itself, which must end up on top.
    for (auto& o : offs) emit(o, orgba);
  }
  emit({0, 0}, PackColor(c));
}

}  // namespace bt
