#pragma once
// Canvases (the roots of UI trees) and canvas groups (opacity and input
// switches for a whole subtree).
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class RectTransform;
class Graphic;
class Camera;

class Canvas : public Component {
  BT_COMPONENT(Canvas)
 public:
  enum class RenderMode { ScreenSpaceOverlay = 0, WorldSpace = 2 };
  enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };

  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
  int sortingOrder = 0;
  // Scaling (folded in from the usual separate scaler component).
  ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
  // How a screen of another shape than the reference is met. Expand (the
  // default) keeps the whole reference area on screen: on wider screens it
  // matches the height, on narrower ones (16:10, 4:3) the width, and the
  // extra room goes to the anchors. Shrink fills the screen with the
  // reference area and cuts what does not fit; MatchWidthOrHeight blends the
  // two matches by `matchWidthOrHeight`, whatever the shape.
  enum class ScreenMatchMode { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2 };
  ScreenMatchMode screenMatchMode = ScreenMatchMode::Expand;
  Vector2 referenceResolution{1280, 720};
  float matchWidthOrHeight = 1;  // 0 = match width, 1 = match height
  float scaleFactor = 1;         // used by ConstantPixelSize
  // World-space canvases: world units per canvas unit.
  float worldUnitsPerUnit = 0.01f;
  // World-space canvases: glyphs are made at this many pixels per canvas
  // unit, so text seen close up stays sharp.
  float dynamicPixelsPerUnit = 2;
  // World-space canvases: turn to face the camera (name labels, health bars).
  bool billboard = false;

  // Canvas units to pixels for a screen of w x h pixels.
  float ScaleFor(int w, int h) const;
  // The scale of the last layout pass.
  float currentScale() const { return currentScale_; }
  bool isRootCanvas() const;
  RectTransform* rectTransform() const;

  // ---- world-space canvases ----
  // The canvas plane (canvas units around the root's pivot, z = 0) to world
  // space; a billboard takes the rotation of `cam` when one is given.
  Matrix4x4 planeToWorld(const Camera* cam) const;
  // Where the main camera's ray through a screen pixel meets the plane, seen
  // from the front; `distance` along the ray. False for an overlay canvas,
  // without a main camera, or when the ray misses or sees the back.
  bool ScreenToPlane(Vector2 screen, Vector2& plane, float* distance = nullptr) const;
  // A plane point on screen (pixels); false without a main camera or when
  // the point is behind it.
  bool PlaneToScreen(Vector2 plane, Vector2& screen) const;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  // Draw order of the last layout pass: every visible graphic, back to front.
  const std::vector<Graphic*>& drawOrder() const { return drawOrder_; }

 private:
  friend struct UILayout;
  float currentScale_ = 1;
  std::vector<Graphic*> drawOrder_;
};

class CanvasGroup : public Component {
  BT_COMPONENT(CanvasGroup)
 public:
  float alpha = 1;
  bool interactable = true;
  bool blocksRaycasts = true;
  bool ignoreParentGroups = false;
};

}  // namespace bt
