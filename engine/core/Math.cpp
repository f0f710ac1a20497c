/*
 * Implements the longer vector, quaternion, matrix and smoothing routines declared in Math.h. They
 * keep no state of their own; the SmoothDamp functions read and update a velocity that the caller
 * owns between frames. Degenerate input such as a zero-length vector or a singular matrix gets a
 * fixed fallback instead of a division by zero. Cosines are kept in range before acos, because
 * rounding can push them just past 1 and the result would be NaN. Several routines build on
 * others: Euler goes through AngleAxis, both RotateTowards through a slerp, and View through TRS
 * and inverse.
 */
#include "engine/core/Math.h"

namespace bt {

Vector2 Vector2::ClampMagnitude(Vector2 v, float max) {
  float sq = v.sqrMagnitude();
  // Comparing squares saves a root for vectors already short enough. The square also hides the
  // sign of max, so max has to be zero or more.
  if (sq > max * max) return v.normalized() * max;
  return v;
}
Vector2 Vector2::MoveTowards(Vector2 cur, Vector2 target, float maxDelta) {
  Vector2 d = target - cur;
  float dist = d.magnitude();
  // Returning target itself ends the motion exactly, without overshoot or rounding residue. The
  // zero test matters for a negative maxDelta, which moves away from the target: with no distance
  // there is no direction, and d / dist would be 0 / 0.
  if (dist <= maxDelta || dist == 0) return target;
  return cur + d / dist * maxDelta;
}

Vector3 Vector3::MoveTowards(const Vector3& cur, const Vector3& target, float maxDelta) {
  Vector3 d = target - cur;
  float dist = d.magnitude();
  if (dist <= maxDelta || dist == 0) return target;
  return cur + d / dist * maxDelta;
}

Vector3 Vector3::ClampMagnitude(const Vector3& v, float max) {
  if (v.sqrMagnitude() > max * max) return v.normalized() * max;
  return v;
}

Vector3 Vector3::Project(const Vector3& v, const Vector3& n) {
  float sq = Dot(n, n);
  // Dividing by the squared length means n need not be a unit vector: v (3,4,0) on n (0,2,0) gives
  // 8 / 4 = 2, so (0,4,0). A near-zero n has no direction and projects to zero.
  if (sq < 1e-12f) return zero();
  return n * (Dot(v, n) / sq);
}
// Removes the part of v along n, so (3,4,0) against (0,2,0) leaves (3,0,0). With a near-zero n the
// projection is zero and v comes back unchanged.
Vector3 Vector3::ProjectOnPlane(const Vector3& v, const Vector3& n) { return v - Project(v, n); }

float Vector3::Angle(const Vector3& a, const Vector3& b) {
  float denom = std::sqrt(a.sqrMagnitude() * b.sqrMagnitude());
  if (denom < 1e-15f) return 0;
  float d = Mathf::Clamp(Dot(a, b) / denom, -1.0f, 1.0f);
  return std::acos(d) * kRad2Deg;
}
float Vector3::SignedAngle(const Vector3& a, const Vector3& b, const Vector3& axis) {
  float ang = Angle(a, b);
  // The cross product points along axis for a positive turn. Around up, forward to right is +90
  // and right to forward is -90. When the cross product has no part along axis the angle stays
  // positive.
  float s = Dot(axis, Cross(a, b));
  return s < 0 ? -ang : ang;
}

Vector3 Vector3::Slerp(const Vector3& a, const Vector3& b, float t) {
  t = Mathf::Clamp01(t);
  float ma = a.magnitude(), mb = b.magnitude();
  // A vector this short has no usable direction, so the blend falls back to a straight line.
  if (ma < 1e-6f || mb < 1e-6f) return Lerp(a, b, t);
  Vector3 na = a / ma, nb = b / mb;
  float dot = Mathf::Clamp(Dot(na, nb), -1.0f, 1.0f);
  float theta = std::acos(dot) * t;
  // Takes from nb its part perpendicular to na. Once normalized, na and rel span the plane of the
  // turn, and cos and sin of theta place the result on the arc between them.
  Vector3 rel = nb - na * dot;
  if (rel.sqrMagnitude() < 1e-12f) {
    if (dot > 0) return Lerp(a, b, t);
    // Opposite: turn around any perpendicular axis.
    Vector3 axis = Cross(na, std::fabs(na.x) < 0.9f ? right() : up()).normalized();
    rel = axis;
  } else {
    rel = rel.normalized();
  }
  Vector3 dir = na * std::cos(theta) + rel * std::sin(theta);
  // Length is blended apart from direction: halfway from a vector of length 2 to one of length 4
  // at a right angle, the result points at 45 degrees and has length 3.
  return dir * Mathf::LerpUnclamped(ma, mb, t);
}

Vector3 Vector3::RotateTowards(const Vector3& cur, const Vector3& target, float maxRadians, float maxMagnitude) {
  float mc = cur.magnitude(), mt = target.magnitude();
  if (mc < 1e-6f || mt < 1e-6f) return MoveTowards(cur, target, maxMagnitude);
  float angle = std::acos(Mathf::Clamp(Dot(cur / mc, target / mt), -1.0f, 1.0f));
  // The fraction of the whole angle allowed in this call, at most 1 so it stops at the target. A
  // tiny angle counts as done, which avoids dividing by nearly zero. Slerp clamps t, so a negative
  // maxRadians does not turn at all.
  float t = angle > 1e-6f ? std::min(1.0f, maxRadians / angle) : 1.0f;
  Vector3 dir = Slerp(cur / mc, target / mt, t).normalized();
  // Direction and length change under separate limits: maxRadians bounds the turn, maxMagnitude
  // the change in length.
  float mag = Mathf::MoveTowards(mc, mt, maxMagnitude);
  return dir * mag;
}

Vector3 Vector3::SmoothDamp(const Vector3& cur, const Vector3& target, Vector3& vel, float smoothTime,
                            float dt, float maxSpeed) {
  Vector3 r;
  // Each axis runs its own spring, so maxSpeed bounds the axes separately and not the length of
  // the combined velocity.
  for (int i = 0; i < 3; ++i) {
    float v = vel[i];
    r[i] = Mathf::SmoothDamp(cur[i], target[i], v, smoothTime, dt, maxSpeed);
    vel[i] = v;
  }
  return r;
}

namespace Mathf {
float SmoothDamp(float cur, float target, float& velocity, float smoothTime, float dt, float maxSpeed) {
  // Critically damped spring (Game Programming Gems 4, 1.10).
  smoothTime = std::max(0.0001f, smoothTime);
  // The floor on smoothTime above keeps this division finite when a caller passes zero.
  float omega = 2.0f / smoothTime;
  float x = omega * dt;
  // A rational approximation of exp(-x) that avoids calling exp and stays between 0 and 1 for x of
  // zero or more, so a long frame cannot make the spring blow up.
  float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = cur - target;
  float original = target;
  // The speed limit works by limiting the distance the spring sees: with maxSpeed 10 and
  // smoothTime 0.5 a target further off than 5 is treated as 5 away. The real target stays in
  // original for the overshoot test.
  float maxChange = maxSpeed * smoothTime;
  change = Clamp(change, -maxChange, maxChange);
  target = cur - change;
  float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * e;
  float out = target + (change + temp) * e;
  // True when the step has passed the target on the far side. The value is then pinned to the
  // target and the velocity comes out as 0; the dt test avoids 0 / 0 on a paused frame.
  if ((original - cur > 0.0f) == (out > original)) {
    out = original;
    velocity = dt > 0 ? (out - original) / dt : 0;
  }
  return out;
}
float SmoothDampAngle(float cur, float target, float& velocity, float smoothTime, float dt, float maxSpeed) {
  // Moves target to the equivalent angle nearest cur, so 350 to 10 runs through 370 instead of
  // back through 180. The result is not wrapped to 0..360.
  target = cur + DeltaAngle(cur, target);
  return SmoothDamp(cur, target, velocity, smoothTime, dt, maxSpeed);
}

namespace {
// Ken Perlin's reference permutation.
const unsigned char kPerm[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};
// The mask keeps the index inside the table for large and negative i, and makes the noise repeat
// every 256 units on each axis.
inline int P(int i) { return kPerm[i & 255]; }
// This curve has zero first and second derivatives at 0 and 1, so neighbouring cells join without
// visible creases. Fade(0.5) is 0.5.
inline float Fade(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }
// The low three bits of the hash choose one of eight gradient directions; the result is its dot
// product with the offset from the corner.
inline float Grad(int h, float x, float y) {
  switch (h & 7) {
    case 0: return x + y;
    case 1: return -x + y;
    case 2: return x - y;
    case 3: return -x - y;
    case 4: return x;
    case 5: return -x;
    case 6: return y;
    default: return -y;
  }
}
}  // namespace

float PerlinNoise(float x, float y) {
  // floor and not a plain cast, so negative coordinates also get a cell offset in 0..1; a cast
  // would round -0.5 to 0.
  int xi = (int)std::floor(x), yi = (int)std::floor(y);
  float xf = x - xi, yf = y - yi;
  float u = Fade(xf), v = Fade(yf);
  // Hashes of the four cell corners; the first letter is the x side, the second the y side.
  // Neighbouring cells compute the same hash for a shared corner, which makes the noise
  // continuous.
  int aa = P(P(xi) + yi), ab = P(P(xi) + yi + 1), ba = P(P(xi + 1) + yi), bb = P(P(xi + 1) + yi + 1);
  float x1 = LerpUnclamped(Grad(aa, xf, yf), Grad(ba, xf - 1, yf), u);
  float x2 = LerpUnclamped(Grad(ab, xf, yf - 1), Grad(bb, xf - 1, yf - 1), u);
  float n = LerpUnclamped(x1, x2, v);  // about -1..1
  // At whole-number coordinates the offset to the corner is zero, so the result there is exactly
  // 0.5. The clamp catches the small excess of the diagonal gradients.
  return Clamp01(n * 0.5f + 0.5f);
}
}  // namespace Mathf

// ---- Quaternion ----

Vector3 Quaternion::operator*(const Vector3& v) const {
  // v' = v + 2w(q x v) + 2 q x (q x v)
  Vector3 q{x, y, z};
  // Two cross products replace building a matrix. The formula holds for unit quaternions; another
  // length would also scale the vector.
  Vector3 t = Vector3::Cross(q, v) * 2.0f;
  return v + t * w + Vector3::Cross(q, t);
}

Quaternion Quaternion::normalized() const {
  float m = std::sqrt(x * x + y * y + z * z + w * w);
  // A quaternion without length becomes identity, unlike a vector, which becomes zero.
  if (m < 1e-12f) return identity();
  return {x / m, y / m, z / m, w / m};
}

Quaternion Quaternion::AngleAxis(float degrees, const Vector3& axis) {
  Vector3 n = axis.normalized();
  if (n.sqrMagnitude() == 0) return identity();
  // A quaternion holds half the angle: 90 degrees about up gives sin and cos of 45, so (0, 0.7071,
  // 0, 0.7071).
  float h = degrees * kDeg2Rad * 0.5f;
  float s = std::sin(h);
  return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

Quaternion Quaternion::Euler(float ex, float ey, float ez) {
  // Z first, then X, then Y: q = qy * qx * qz.
  Quaternion qx = AngleAxis(ex, Vector3::right());
  Quaternion qy = AngleAxis(ey, Vector3::up());
  Quaternion qz = AngleAxis(ez, Vector3::forward());
  return (qy * qx * qz).normalized();
}

static float Wrap360(float a) {
  a = std::fmod(a, 360.0f);
  if (a < 0) a += 360.0f;
  // Adding 360 to a tiny negative angle can round to 360 itself, so values at the very top snap to
  // 0.
  if (a >= 360.0f - 1e-4f) a = 0;
  return a;
}

Vector3 Quaternion::eulerAngles() const {
  Quaternion q = normalized();
  // Rotation matrix entries needed for R = Ry * Rx * Rz.
  float m02 = 2 * (q.x * q.z + q.w * q.y);
  float m22 = 1 - 2 * (q.x * q.x + q.y * q.y);
  float m12 = 2 * (q.y * q.z - q.w * q.x);
  float m10 = 2 * (q.x * q.y + q.w * q.z);
  float m11 = 1 - 2 * (q.x * q.x + q.z * q.z);
  float m00 = 1 - 2 * (q.y * q.y + q.z * q.z);
  float m20 = 2 * (q.x * q.z - q.w * q.y);
  float sx = Mathf::Clamp(-m12, -1.0f, 1.0f);
  // asin gives -90..90, so a steeper pitch returns as another triple for the same rotation:
  // Euler(100, 0, 0) reads back as (80, 180, 180).
  float ex = std::asin(sx);
  float ey, ez;
  if (std::fabs(sx) < 0.99999f) {
    ey = std::atan2(m02, m22);
    ez = std::atan2(m10, m11);
  } else {
    // Looking straight up or down, yaw and roll turn about the same axis and only their
    // combination is known. Roll is set to 0 and yaw takes it all: Euler(90, 30, 10) reads back as
    // (90, 20, 0).
    ey = std::atan2(-m20, m00);
    ez = 0;
  }
  return {Wrap360(ex * kRad2Deg), Wrap360(ey * kRad2Deg), Wrap360(ez * kRad2Deg)};
}

Quaternion Quaternion::LookRotation(const Vector3& forward, const Vector3& up) {
  Vector3 f = forward.normalized();
  if (f.sqrMagnitude() == 0) return identity();
  Vector3 r = Vector3::Cross(up, f);
  if (r.sqrMagnitude() < 1e-10f) {
    // Looking straight along up: pick any right.
    r = Vector3::Cross(std::fabs(f.z) < 0.9f ? Vector3::forward() : Vector3::right(), f);
    // Flips the substitute so that with the default up, looking straight up and straight down both
    // give +X as right.
    if (f.y > 0) r = -r;
  }
  r = r.normalized();
  Vector3 u = Vector3::Cross(f, r);
  // Matrix with columns r, u, f -> quaternion.
  float m00 = r.x, m01 = u.x, m02 = f.x;
  float m10 = r.y, m11 = u.y, m12 = f.y;
  float m20 = r.z, m21 = u.z, m22 = f.z;
  float tr = m00 + m11 + m22;
  Quaternion q;
  // Each branch divides by four times one component of the quaternion, chosen so that it is not
  // near zero. Looking along -Z has trace -1 and m11 = 1, so the third branch runs with s = 4 and
  // gives (0, 1, 0, 0), a half turn about up.
  if (tr > 0) {
    float s = std::sqrt(tr + 1.0f) * 2;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q.normalized();
}

Quaternion Quaternion::FromToRotation(const Vector3& from, const Vector3& to) {
  Vector3 a = from.normalized(), b = to.normalized();
  float d = Vector3::Dot(a, b);
  if (d > 0.999999f) return identity();
  // For opposite vectors the cross product and 1 + d both vanish, leaving nothing to normalize. A
  // half turn about a perpendicular axis is used, taken from up when a lies along X.
  if (d < -0.999999f) {
    Vector3 axis = Vector3::Cross(Vector3::right(), a);
    if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3::up(), a);
    return AngleAxis(180.0f, axis);
  }
  Vector3 c = Vector3::Cross(a, b);
  // (cross, 1 + cos) points the same way as the half-angle quaternion, so normalizing is enough
  // and no trigonometry is needed. A zero-length input gives identity.
  return Quaternion{c.x, c.y, c.z, 1 + d}.normalized();
}

float Quaternion::Angle(const Quaternion& a, const Quaternion& b) {
  // q and -q are the same rotation, hence the fabs. Angles under about 0.16 degrees are reported
  // as 0, which RotateTowards uses as its sign to finish.
  float d = std::min(std::fabs(Dot(a.normalized(), b.normalized())), 1.0f);
  return d > 0.999999f ? 0.0f : std::acos(d) * 2.0f * kRad2Deg;
}

Quaternion Quaternion::SlerpUnclamped(const Quaternion& a, const Quaternion& bIn, float t) {
  Quaternion b = bIn;
  float d = Dot(a, b);
  // Negating b keeps its rotation but picks the shorter of the two arcs.
  if (d < 0) { b = {-b.x, -b.y, -b.z, -b.w}; d = -d; }
  // Close together, sin(th) nears zero and the weights lose precision; a normalized straight blend
  // is practically the same there.
  if (d > 0.9995f) {
    return Quaternion{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t}
        .normalized();
  }
  float th = std::acos(d);
  float s = std::sin(th);
  float wa = std::sin((1 - t) * th) / s, wb = std::sin(t * th) / s;
  return Quaternion{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}.normalized();
}
Quaternion Quaternion::Slerp(const Quaternion& a, const Quaternion& b, float t) {
  return SlerpUnclamped(a, b, Mathf::Clamp01(t));
}
Quaternion Quaternion::Lerp(const Quaternion& a, const Quaternion& bIn, float t) {
  t = Mathf::Clamp01(t);
  Quaternion b = bIn;
  // Takes the shorter arc as the slerp does. The path is the same too, but the turning speed is
  // not constant over t.
  if (Dot(a, b) < 0) b = {-b.x, -b.y, -b.z, -b.w};
  return Quaternion{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t}
      .normalized();
}
Quaternion Quaternion::RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegrees) {
  float angle = Angle(from, to);
  if (angle == 0) return to;
  // The min stops at the target. A negative maxDegrees gives a negative t and turns away from it,
  // as the slerp here is unclamped.
  return SlerpUnclamped(from, to, std::min(1.0f, maxDegrees / angle));
}

// ---- Matrix4x4 ----

Matrix4x4 Matrix4x4::TRS(const Vector3& t, const Quaternion& q, const Vector3& s) {
  Matrix4x4 r;
  // The first three columns are the rotated, scaled axes and the last is the translation, so a
  // point is scaled, then rotated, then moved.
  Vector3 cx = q * Vector3{s.x, 0, 0};
  Vector3 cy = q * Vector3{0, s.y, 0};
  Vector3 cz = q * Vector3{0, 0, s.z};
  r.m[0][0] = cx.x; r.m[0][1] = cx.y; r.m[0][2] = cx.z; r.m[0][3] = 0;
  r.m[1][0] = cy.x; r.m[1][1] = cy.y; r.m[1][2] = cy.z; r.m[1][3] = 0;
  r.m[2][0] = cz.x; r.m[2][1] = cz.y; r.m[2][2] = cz.z; r.m[2][3] = 0;
  r.m[3][0] = t.x;  r.m[3][1] = t.y;  r.m[3][2] = t.z;  r.m[3][3] = 1;
  return r;
}

Matrix4x4 Matrix4x4::Perspective(float fovY, float aspect, float n, float f) {
  // Left-handed view space (camera looks along +Z) to GL clip space.
  Matrix4x4 r;
  float t = 1.0f / std::tan(fovY * kDeg2Rad * 0.5f);
  r.m[0][0] = t / aspect; r.m[0][1] = 0; r.m[0][2] = 0; r.m[0][3] = 0;
  r.m[1][0] = 0; r.m[1][1] = t; r.m[1][2] = 0; r.m[1][3] = 0;
  // The 1 in the last row copies view depth into w for the divide. With n = 1 and f = 3 the depth
  // terms are 2 and -3: z = 1 gives -1 / 1 = -1 and z = 3 gives 3 / 3 = 1.
  r.m[2][0] = 0; r.m[2][1] = 0; r.m[2][2] = (f + n) / (f - n); r.m[2][3] = 1;
  r.m[3][0] = 0; r.m[3][1] = 0; r.m[3][2] = -2 * f * n / (f - n); r.m[3][3] = 0;
  return r;
}

Matrix4x4 Matrix4x4::Ortho(float l, float rt, float b, float t, float n, float f) {
  // Starts as identity, so the entries not set below are already 0. With l = 0 and rt = 800, x = 0
  // maps to -1 and x = 800 to 1.
  Matrix4x4 r;
  r.m[0][0] = 2 / (rt - l);
  r.m[1][1] = 2 / (t - b);
  r.m[2][2] = 2 / (f - n);
  r.m[3][0] = -(rt + l) / (rt - l);
  r.m[3][1] = -(t + b) / (t - b);
  r.m[3][2] = -(f + n) / (f - n);
  r.m[3][3] = 1;
  return r;
}

Matrix4x4 Matrix4x4::View(const Vector3& eye, const Quaternion& rot) {
  // The camera's own matrix takes view space to world space; its inverse goes the other way.
  return TRS(eye, rot, Vector3::one()).inverse();
}

Matrix4x4 Matrix4x4::operator*(const Matrix4x4& o) const {
  Matrix4x4 r;
  for (int c = 0; c < 4; ++c)
    for (int rr = 0; rr < 4; ++rr) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += m[k][rr] * o.m[c][k];
      r.m[c][rr] = s;
    }
  return r;
}
Vector4 Matrix4x4::operator*(const Vector4& v) const {
  Vector4 r;
  for (int rr = 0; rr < 4; ++rr) r[rr] = m[0][rr] * v.x + m[1][rr] * v.y + m[2][rr] * v.z + m[3][rr] * v.w;
  return r;
}
Vector3 Matrix4x4::MultiplyPoint(const Vector3& p) const {
  Vector4 r = *this * Vector4(p, 1);
  // A w near zero is replaced by a small positive number, so a point in the camera plane does not
  // divide by zero.
  float w = std::fabs(r.w) > 1e-12f ? r.w : 1e-12f;
  return {r.x / w, r.y / w, r.z / w};
}
Vector3 Matrix4x4::MultiplyPoint3x4(const Vector3& p) const {
  // Skips the last row and the divide, which is right for matrices such as those from TRS but not
  // for a perspective one.
  return {m[0][0] * p.x + m[1][0] * p.y + m[2][0] * p.z + m[3][0], m[0][1] * p.x + m[1][1] * p.y + m[2][1] * p.z + m[3][1],
          m[0][2] * p.x + m[1][2] * p.y + m[2][2] * p.z + m[3][2]};
}
Vector3 Matrix4x4::MultiplyVector(const Vector3& p) const {
  // Leaves out the translation, so it suits directions and offsets. Scale still applies, so a unit
  // vector may change length.
  return {m[0][0] * p.x + m[1][0] * p.y + m[2][0] * p.z, m[0][1] * p.x + m[1][1] * p.y + m[2][1] * p.z,
          m[0][2] * p.x + m[1][2] * p.y + m[2][2] * p.z};
}
Matrix4x4 Matrix4x4::transpose() const {
  Matrix4x4 r;
  for (int c = 0; c < 4; ++c)
    for (int rr = 0; rr < 4; ++rr) r.m[c][rr] = m[rr][c];
  return r;
}
Matrix4x4 Matrix4x4::inverse() const {
  // Flat view of the matrix: a[4 * col + row]. The terms below are the cofactors, already
  // transposed into place.
  const float* a = &m[0][0];
  float inv[16];
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  Matrix4x4 r;
  // A singular matrix, for example one with a zero scale on an axis, returns identity, since r is
  // still at its defaults.
  if (std::fabs(det) < 1e-30f) return r;
  det = 1.0f / det;
  float* o = &r.m[0][0];
  for (int i = 0; i < 16; ++i) o[i] = inv[i] * det;
  return r;
}

}  // namespace bt
