#pragma once
// Perspective (or orthographic) cameras. The main camera is the first enabled
// camera on an active object tagged "MainCamera". The screen-space helpers
// use Screen::width/height, so they work headless too.
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class Camera : public Component {
  BT_COMPONENT(Camera)
 public:
  enum class ClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

  float fieldOfView = 60;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  ClearFlags clearFlags = ClearFlags::Skybox;
  Color backgroundColor{0.19f, 0.30f, 0.47f, 1};
  float depth = 0;  // cameras draw in increasing depth
  int cullingMask = -1;  // layer bits
  bool orthographic = false;
  float orthographicSize = 5;  // half height
  Vector4 rect{0, 0, 1, 1};  // viewport in 0..1 (x, y, w, h)

  static Camera* main();
  static std::vector<Camera*> allCameras();

  float aspect() const;
  // Pixel size of the viewport.
  float pixelWidth() const;
  float pixelHeight() const;
  Matrix4x4 projectionMatrix() const;
  Matrix4x4 worldToCameraMatrix() const;
  Matrix4x4 viewProjectionMatrix() const { return projectionMatrix() * worldToCameraMatrix(); }

  // Screen points are pixels from the bottom-left; z is the distance along
  // the view direction (world units).
  Vector3 WorldToScreenPoint(const Vector3& world) const;
  Vector3 ScreenToWorldPoint(const Vector3& screen) const;
  Ray ScreenPointToRay(const Vector3& screen) const;
  Vector3 WorldToViewportPoint(const Vector3& world) const;
  Vector3 ViewportToWorldPoint(const Vector3& viewport) const;
  Ray ViewportPointToRay(const Vector3& viewport) const;

  // Frustum test of a world box.
  bool InFrustum(const Bounds& b) const;

  ~Camera() override;
  void OnEnable() override;
  void OnDisable() override;
};

// Six planes (normal points inside): left, right, bottom, top, near, far.
struct Frustum {
  Vector4 planes[6];
  static Frustum FromMatrix(const Matrix4x4& viewProj);
  bool Intersects(const Bounds& b) const;
};

}  // namespace bt
