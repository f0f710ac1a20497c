#pragma once
// The 2D layout of a UI object: anchors, pivot, anchored position and size
// delta, as the usual engines define them. It sits beside the object's plain
// Transform: the layout pass writes the Transform's local position (so that,
// below a screen-space canvas, transform()->position() is the pivot in screen
// pixels), and a position written to the Transform by game code is taken
// back as the new anchored position. Rotation (about z) and scale come from
// the Transform.
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/render/TextLayout.h"
#include "engine/core/Type.h"

namespace bt {

class Canvas;
class Graphic;
class Mask;
class LayoutGroup;
class ContentSizeFitter;
class CanvasGroup;


// A 2D affine map: (x, y) -> (a x + c y + tx, b x + d y + ty).
struct Affine2 {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  Vector2 operator*(Vector2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  Affine2 operator*(const Affine2& o) const;
  Affine2 inverse() const;
  static Affine2 TRS(Vector2 t, float degrees, Vector2 s);
};

class RectTransform : public Component {
  BT_COMPONENT(RectTransform)
 public:
  enum class Axis { Horizontal = 0, Vertical = 1 };
  enum class Edge { Left = 0, Right = 1, Top = 2, Bottom = 3 };

  Vector2 anchorMin() const { return anchorMin_; }
  Vector2 anchorMax() const { return anchorMax_; }
  Vector2 pivot() const { return pivot_; }
  Vector2 sizeDelta() const { return sizeDelta_; }
  Vector2 anchoredPosition() const;
  void SetAnchorMin(Vector2 v) { anchorMin_ = v; }
  void SetAnchorMax(Vector2 v) { anchorMax_ = v; }
  void SetAnchors(Vector2 mn, Vector2 mx) { anchorMin_ = mn; anchorMax_ = mx; }
  void SetPivot(Vector2 v) { pivot_ = v; }
  void SetSizeDelta(Vector2 v) { sizeDelta_ = v; }
  void SetAnchoredPosition(Vector2 v);
  // Corners relative to the anchors (lower-left and upper-right).
  Vector2 offsetMin() const;
  Vector2 offsetMax() const;
  void SetOffsetMin(Vector2 v);
  void SetOffsetMax(Vector2 v);
  void SetSizeWithCurrentAnchors(Axis axis, float size);
  void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size);

  // ---- results of the last layout pass ----
  // The rectangle in local canvas units, relative to the pivot.
  UIRect rect() const { return rect_; }
  // Local canvas units to the canvas's drawing space: screen pixels
  // (bottom-left origin) below an overlay canvas, the canvas plane (see
  // Canvas::planeToWorld) below a world-space one. Draw lists, masks and
  // clip rectangles are in this space.
  const Affine2& localToScreen() const { return toScreen_; }
  // Bounding box of the rectangle and hit test, in the drawing space.
  UIRect drawRect() const;
  bool ContainsDrawPoint(Vector2 p, bool respectMasks = true) const;
  // Screen pixels, for either kind of canvas (world-space ones go through
  // the main camera).
  Vector2 LocalToScreen(Vector2 local) const;
  Vector2 ScreenToLocal(Vector2 screen) const;
  // Bounding box of the rectangle on screen, in pixels.
  UIRect screenRect() const;
  // Inside the rectangle (and inside every mask above it).
  bool ContainsScreenPoint(Vector2 screen, bool respectMasks = true) const;
  // The canvas this object is laid out in (null when not below one).
  Canvas* canvas() const { return canvas_; }
  // Canvas units to screen pixels for this object's canvas.
  float scaleFactor() const;
  // Extra scale applied around the pivot by widget looks (a focused button grows).
  float visualScale = 1;
  // Opacity from canvas groups above (and on) this object.
  float groupAlpha() const { return groupAlpha_; }
  bool groupInteractable() const { return groupInteractable_; }
  bool groupBlocksRaycasts() const { return groupBlocksRaycasts_; }
  bool hasClip() const { return hasClip_; }
  UIRect clipRect() const { return clip_; }
  // Set each layout pass; false before the first one or when not drawn.
  bool laidOut() const { return laidOut_; }

  void OnCloned(const Component& src) override;

 private:
  friend struct UILayout;
  void AdoptTransformPosition() const;
  Vector2 anchorMin_{0.5f, 0.5f};
  Vector2 anchorMax_{0.5f, 0.5f};
  Vector2 pivot_{0.5f, 0.5f};
  mutable Vector2 anchoredPosition_{};
  Vector2 sizeDelta_{100, 100};

  // layout results
  UIRect rect_;
  Affine2 toScreen_;
  UIRect clip_;
  bool hasClip_ = false;
  float groupAlpha_ = 1;
  bool groupInteractable_ = true;
  bool groupBlocksRaycasts_ = true;
  bool laidOut_ = false;
  Canvas* canvas_ = nullptr;
  Vector2 anchorRef_{};        // pivot position for a zero anchored position, parent-pivot space
  UIRect parentRect_;          // the parent's rectangle at the last pass
  mutable bool wroteTransform_ = false;
  mutable Vector3 writtenLocal_{};
  // The object's layout-related components, found once and refreshed when
  // its component list changes (layout runs every frame).
  struct Parts {
    size_t count = (size_t)-1;
    const Component* last = nullptr;
    std::vector<Graphic*> graphics;
    std::vector<CanvasGroup*> groups;
    Mask* mask = nullptr;
    LayoutGroup* layout = nullptr;
    ContentSizeFitter* fitter = nullptr;
  };
  Parts parts_;
  const Parts& parts();
};

}  // namespace bt
