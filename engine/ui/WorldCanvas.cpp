// World-space canvases: the plane a canvas is laid out on, and the camera
// maths that takes screen pixels onto it and back (hit tests run headless).
#include <cmath>

#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"

namespace bt {

Matrix4x4 Canvas::planeToWorld(const Camera* cam) const {
  Transform* t = transform();
  float u = worldUnitsPerUnit;
  if (billboard && cam) {
    // Parallel to the camera's image plane, so text reads straight on.
    Vector3 s = t->lossyScale() * u;
    return Matrix4x4::TRS(t->position(), cam->transform()->rotation(), s);
  }
  return t->localToWorldMatrix() * Matrix4x4::TRS(Vector3::zero(), Quaternion::identity(), {u, u, u});
}

bool Canvas::ScreenToPlane(Vector2 screen, Vector2& plane, float* distance) const {
  if (renderMode != RenderMode::WorldSpace) return false;
  Camera* cam = Camera::main();
  if (!cam) return false;
  Ray ray = cam->ScreenPointToRay({screen.x, screen.y, 0});
  Matrix4x4 m = planeToWorld(cam);
  Vector3 o = m.MultiplyPoint3x4(Vector3::zero());
  Vector3 n = Vector3::Cross(m.MultiplyVector({1, 0, 0}), m.MultiplyVector({0, 1, 0}));
  float len = n.magnitude();
  if (!(len > 1e-12f)) return false;  // scaled to nothing
  n = n / len;
  // The readable side faces -n; a ray along +n sees it from the front.
  float dn = Vector3::Dot(ray.direction, n);
  if (dn < 1e-6f) return false;
  float t = Vector3::Dot(o - ray.origin, n) / dn;
  if (!(t >= 0) || !std::isfinite(t)) return false;
  Vector3 local = m.inverse().MultiplyPoint3x4(ray.GetPoint(t));
  plane = {local.x, local.y};
  if (distance) *distance = t;
  return true;
}

bool Canvas::PlaneToScreen(Vector2 plane, Vector2& screen) const {
  Camera* cam = Camera::main();
  if (!cam) return false;
  Vector3 w = planeToWorld(cam).MultiplyPoint3x4({plane.x, plane.y, 0});
  Vector3 s = cam->WorldToScreenPoint(w);
  if (!(s.z > 0)) return false;
  screen = {s.x, s.y};
  return true;
}

}  // namespace bt
