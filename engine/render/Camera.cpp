/*
 * Keeps a registry of enabled cameras and converts points between world, viewport and screen
 * space. OnEnable and OnDisable maintain the registry, which main() and allCameras() filter again
 * on each call. The conversions share one path: screen helpers remove or add the viewport
 * rectangle and leave the rest to the viewport helpers, which use the transform and the lens
 * fields. Culling turns the combined view and projection matrix into six planes and tests boxes
 * against them.
 */
#include "engine/render/Camera.h"

#include "engine/core/App.h"
#include "engine/core/Fields.h"

namespace bt {

namespace {
// A function-local static is built on first use, so it does not depend on initialization order
// between source files. The pointers are non-owning.
std::vector<Camera*>& Cams() {
  static std::vector<Camera*> c;
  return c;
}
}  // namespace

BT_ENUM_NAMES(Camera::ClearFlags, Skybox, SolidColor, Depth, Nothing);

BT_REGISTER(Camera, Component) {
  t.Field("fieldOfView", &Camera::fieldOfView).Range(1, 179);
  t.Field("nearClipPlane", &Camera::nearClipPlane).Range(0.001f, 1e4f);
  t.Field("farClipPlane", &Camera::farClipPlane).Range(0.01f, 1e6f);
  t.Field("clearFlags", &Camera::clearFlags);
  t.Field("backgroundColor", &Camera::backgroundColor);
  t.Field("depth", &Camera::depth);
  t.Field("cullingMask", &Camera::cullingMask);
  t.Field("orthographic", &Camera::orthographic);
  t.Field("orthographicSize", &Camera::orthographicSize);
  t.Field("rect", &Camera::rect);
}

// The search keeps a camera from being listed twice if it is enabled again while still registered.
void Camera::OnEnable() {
  for (auto* c : Cams())
    if (c == this) return;
  Cams().push_back(this);
}
// Erasing here as well covers destruction without a prior OnDisable; erasing an absent pointer
// does nothing.
Camera::~Camera() { std::erase(Cams(), this); }
void Camera::OnDisable() { std::erase(Cams(), this); }

// With several tagged cameras the one registered earliest wins. Disabling and re-enabling a camera
// moves it to the end. The result is null when none qualifies.
Camera* Camera::main() {
  for (Camera* c : Cams())
    if (c->isActiveAndEnabled() && c->gameObject()->CompareTag("MainCamera")) return c;
  return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
  std::vector<Camera*> out;
  for (Camera* c : Cams())
    if (c->isActiveAndEnabled()) out.push_back(c);
  // The stable sort keeps cameras of equal depth in registration order, so their order does not
  // flicker between calls.
  std::stable_sort(out.begin(), out.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
  return out;
}

// The floor of one pixel keeps aspect() and the screen conversions from dividing by zero with an
// empty rectangle or window. A width of 0.5 on a 1280 pixel screen gives 640.
float Camera::pixelWidth() const { return std::max(1.0f, rect.z * (float)Screen::width); }
float Camera::pixelHeight() const { return std::max(1.0f, rect.w * (float)Screen::height); }
float Camera::aspect() const { return pixelWidth() / pixelHeight(); }

Matrix4x4 Camera::projectionMatrix() const {
  // Forces a positive near plane and a far plane beyond it, so the depth range never collapses:
  // near 10 with far 5 gives a far plane of 10.001.
  float n = std::max(1e-4f, nearClipPlane), f = std::max(n + 1e-3f, farClipPlane);
  if (orthographic) {
    float h = orthographicSize, w = h * aspect();
    return Matrix4x4::Ortho(-w, w, -h, h, n, f);
  }
  return Matrix4x4::Perspective(Mathf::Clamp(fieldOfView, 0.01f, 179.0f), aspect(), n, f);
}

Matrix4x4 Camera::worldToCameraMatrix() const {
  Transform* t = transform();
  return Matrix4x4::View(t->position(), t->rotation());
}

Vector3 Camera::WorldToViewportPoint(const Vector3& w) const {
  Matrix4x4 view = worldToCameraMatrix();
  Vector3 v = view.MultiplyPoint3x4(w);
  Vector4 clip = projectionMatrix() * Vector4(v, 1);
  // A w near zero would make the division blow up; a factor of 0 puts such a point at the viewport
  // centre (0.5, 0.5) instead. The returned z is taken from view space, not from the projected
  // depth.
  float iw = std::fabs(clip.w) > 1e-8f ? 1.0f / clip.w : 0.0f;
  return {(clip.x * iw) * 0.5f + 0.5f, (clip.y * iw) * 0.5f + 0.5f, v.z};
}

Vector3 Camera::WorldToScreenPoint(const Vector3& w) const {
  Vector3 vp = WorldToViewportPoint(w);
  return {rect.x * Screen::width + vp.x * pixelWidth(), rect.y * Screen::height + vp.y * pixelHeight(), vp.z};
}

// Rebuilds the view-space point from the lens instead of inverting a matrix. With a 60 degree
// field of view, the top edge (y = 1) at z = 10 lies 10 * tan(30), about 5.77 units, above the
// axis. In perspective, z = 0 always gives the camera position.
Vector3 Camera::ViewportToWorldPoint(const Vector3& vp) const {
  float nx = vp.x * 2 - 1, ny = vp.y * 2 - 1, z = vp.z;
  Vector3 local;
  if (orthographic) {
    local = {nx * orthographicSize * aspect(), ny * orthographicSize, z};
  } else {
    float t = std::tan(fieldOfView * kDeg2Rad * 0.5f);
    local = {nx * t * aspect() * z, ny * t * z, z};
  }
  Transform* tr = transform();
  return tr->position() + tr->rotation() * local;
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& s) const {
  return ViewportToWorldPoint({(s.x - rect.x * Screen::width) / pixelWidth(), (s.y - rect.y * Screen::height) / pixelHeight(), s.z});
}

Ray Camera::ViewportPointToRay(const Vector3& vp) const {
  Transform* tr = transform();
  float nx = vp.x * 2 - 1, ny = vp.y * 2 - 1;
  // Orthographic rays are parallel: the viewport point shifts the origin and the direction stays
  // the camera's forward.
  if (orthographic) {
    Vector3 o = ViewportToWorldPoint({vp.x, vp.y, nearClipPlane});
    return Ray(o, tr->forward());
  }
  float t = std::tan(fieldOfView * kDeg2Rad * 0.5f);
  // The local z of 1 matters: scaling this unnormalized vector by nearClipPlane lands exactly at
  // that depth, even for slanted rays. The normalized copy serves as the ray's direction.
  Vector3 dir = tr->rotation() * Vector3(nx * t * aspect(), ny * t, 1);
  Vector3 d = dir.normalized();
  // Start on the near plane, as picking expects.
  return Ray(tr->position() + dir * nearClipPlane, d);
}

Ray Camera::ScreenPointToRay(const Vector3& s) const {
  return ViewportPointToRay({(s.x - rect.x * Screen::width) / pixelWidth(), (s.y - rect.y * Screen::height) / pixelHeight(), 0});
}

bool Camera::InFrustum(const Bounds& b) const { return Frustum::FromMatrix(viewProjectionMatrix()).Intersects(b); }

Frustum Frustum::FromMatrix(const Matrix4x4& m) {
  // Matrix elements are stored as m[column][row], so a row is gathered across the four columns.
  auto row = [&](int r) { return Vector4(m.m[0][r], m.m[1][r], m.m[2][r], m.m[3][r]); };
  Vector4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
  auto add = [](Vector4 a, Vector4 b, float s) { return Vector4(a.x + s * b.x, a.y + s * b.y, a.z + s * b.z, a.w + s * b.w); };
  Frustum f;
  // A point is inside when -w <= x <= w, and likewise for y and z. Each bound is the last row plus
  // or minus another row, giving a value that is non-negative inside. The planes are not
  // normalized, which is enough for sign tests but not for distances.
  f.planes[0] = add(r3, r0, 1);
  f.planes[1] = add(r3, r0, -1);
  f.planes[2] = add(r3, r1, 1);
  f.planes[3] = add(r3, r1, -1);
  f.planes[4] = add(r3, r2, 1);
  f.planes[5] = add(r3, r2, -1);
  return f;
}

bool Frustum::Intersects(const Bounds& b) const {
  for (const Vector4& p : planes) {
    float d = p.x * b.center.x + p.y * b.center.y + p.z * b.center.z + p.w;
    // This is the box's reach along the plane normal, so d + r belongs to its innermost corner.
    // For the plane (1, 0, 0, 10), a centre at x = -12 gives d = -2: an extent of 1 is rejected,
    // an extent of 3 is kept. A box outside near a frustum corner can still pass, as no single
    // plane excludes it.
    float r = std::fabs(p.x) * b.extents.x + std::fabs(p.y) * b.extents.y + std::fabs(p.z) * b.extents.z;
    if (d + r < 0) return false;
  }
  return true;
}

}  // namespace bt
