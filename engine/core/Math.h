/*
 * Defines the value types for positions, rotations, colours, matrices, rays and boxes, together
 * with scalar helpers in Mathf. Short operations are inline here and the longer ones live in
 * Math.cpp. Positions and directions share Vector3; a Quaternion or a Matrix4x4 acts on them by
 * multiplication, and TRS joins position, rotation and scale into one matrix. Angles are in
 * degrees unless a parameter says radians. The types own no memory and are copied freely.
 */
#pragma once
// Small vector, quaternion and matrix maths with the world conventions of the
// game: Y up, Z forward, X right (left-handed); Euler angles in degrees applied
// Z, then X, then Y; a * b applies b first.
#include <cmath>
#include <algorithm>
#include <cstdint>

namespace bt {

constexpr float kPI = 3.14159265358979323846f;
constexpr float kDeg2Rad = kPI / 180.0f;
constexpr float kRad2Deg = 180.0f / kPI;
constexpr float kEpsilon = 1.17549435e-38f;

struct Vector2 {
  float x = 0, y = 0;
  constexpr Vector2() = default;
  constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
  constexpr Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vector2 operator-() const { return {-x, -y}; }
  constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vector2 operator/(float s) const { return {x / s, y / s}; }
  Vector2& operator+=(Vector2 o) { x += o.x; y += o.y; return *this; }
  Vector2& operator-=(Vector2 o) { x -= o.x; y -= o.y; return *this; }
  Vector2& operator*=(float s) { x *= s; y *= s; return *this; }
  // Exact comparison, component by component. Computed values seldom match to the last bit;
  // Mathf::Approximately allows for rounding.
  constexpr bool operator==(const Vector2&) const = default;
  float magnitude() const { return std::sqrt(x * x + y * y); }
  constexpr float sqrMagnitude() const { return x * x + y * y; }
  // A length of 1e-5 or less gives the zero vector and not a division by almost nothing, so the
  // result is either unit length or exactly zero.
  Vector2 normalized() const { float m = magnitude(); return m > 1e-5f ? *this / m : Vector2{}; }
  // An index other than 0 means y.
  float& operator[](int i) { return i == 0 ? x : y; }
  float operator[](int i) const { return i == 0 ? x : y; }
  static constexpr Vector2 zero() { return {0, 0}; }
  static constexpr Vector2 one() { return {1, 1}; }
  static float Distance(Vector2 a, Vector2 b) { return (a - b).magnitude(); }
  static constexpr float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
  // Defined at the end of the header, because it needs Mathf::Clamp01, which is declared further
  // down.
  static Vector2 Lerp(Vector2 a, Vector2 b, float t);
  static Vector2 ClampMagnitude(Vector2 v, float max);
  static Vector2 MoveTowards(Vector2 cur, Vector2 target, float maxDelta);
  static Vector2 Scale(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
};
inline constexpr Vector2 operator*(float s, Vector2 v) { return v * s; }

struct Vector3 {
  float x = 0, y = 0, z = 0;
  constexpr Vector3() = default;
  constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  // Implicit, with z set to 0, so a Vector2 can be passed where a Vector3 is expected. The way
  // back is explicit because it drops z.
  constexpr Vector3(Vector2 v) : x(v.x), y(v.y), z(0) {}
  constexpr Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vector3 operator-() const { return {-x, -y, -z}; }
  constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vector3& operator+=(const Vector3& o) { x += o.x; y += o.y; z += o.z; return *this; }
  Vector3& operator-=(const Vector3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  Vector3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
  Vector3& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
  constexpr bool operator==(const Vector3&) const = default;
  // Lets code loop over the axes, as SmoothDamp does. An index other than 0 or 1 means z.
  float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
  explicit operator Vector2() const { return {x, y}; }
  float magnitude() const { return std::sqrt(x * x + y * y + z * z); }
  constexpr float sqrMagnitude() const { return x * x + y * y + z * z; }
  // Vectors of length 1e-5 or less become exactly zero. AngleAxis and LookRotation rely on this:
  // they test the normalized result against 0 to detect a missing direction.
  Vector3 normalized() const { float m = magnitude(); return m > 1e-5f ? *this / m : Vector3{}; }
  void Normalize() { *this = normalized(); }
  // False as soon as one component is NaN or infinite.
  bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

  static constexpr Vector3 zero() { return {0, 0, 0}; }
  static constexpr Vector3 one() { return {1, 1, 1}; }
  static constexpr Vector3 up() { return {0, 1, 0}; }
  static constexpr Vector3 down() { return {0, -1, 0}; }
  static constexpr Vector3 forward() { return {0, 0, 1}; }
  static constexpr Vector3 back() { return {0, 0, -1}; }
  static constexpr Vector3 right() { return {1, 0, 0}; }
  static constexpr Vector3 left() { return {-1, 0, 0}; }
  static constexpr float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  // Perpendicular to both inputs and zero when they are parallel. Order matters: Cross(up,
  // forward) is right, and swapping the two gives left. LookRotation depends on this order.
  static constexpr Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static float Distance(const Vector3& a, const Vector3& b) { return (a - b).magnitude(); }
  static constexpr Vector3 Scale(const Vector3& a, const Vector3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  static Vector3 Lerp(const Vector3& a, const Vector3& b, float t);
  // t outside 0..1 extends the line past a or b; Lerp stops at the ends.
  static Vector3 LerpUnclamped(const Vector3& a, const Vector3& b, float t) { return a + (b - a) * t; }
  static Vector3 Slerp(const Vector3& a, const Vector3& b, float t);
  static Vector3 MoveTowards(const Vector3& cur, const Vector3& target, float maxDelta);
  // maxRadians is in radians, unlike the other angles of this struct; maxMagnitude limits the
  // change in length per call.
  static Vector3 RotateTowards(const Vector3& cur, const Vector3& target, float maxRadians, float maxMagnitude);
  // velocity is both input and output: keep one variable per smoothed value, start it at zero and
  // pass it again each frame.
  static Vector3 SmoothDamp(const Vector3& cur, const Vector3& target, Vector3& velocity, float smoothTime,
                            float deltaTime, float maxSpeed = 1e30f);
  static Vector3 Project(const Vector3& v, const Vector3& onNormal);
  static Vector3 ProjectOnPlane(const Vector3& v, const Vector3& planeNormal);
  // normal must be unit length, or the bounce is scaled wrongly. A dir of (1,-1,0) against up has
  // dot -1 and becomes (1,1,0).
  static Vector3 Reflect(const Vector3& dir, const Vector3& normal) { return dir - normal * (2 * Dot(dir, normal)); }
  static float Angle(const Vector3& a, const Vector3& b);  // degrees, 0..180
  // The sign is positive when the turn from a to b follows axis, as in forward to right around up.
  static float SignedAngle(const Vector3& a, const Vector3& b, const Vector3& axis);
  static Vector3 ClampMagnitude(const Vector3& v, float max);
  static Vector3 Min(const Vector3& a, const Vector3& b) { return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)}; }
  static Vector3 Max(const Vector3& a, const Vector3& b) { return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}; }
};
inline constexpr Vector3 operator*(float s, const Vector3& v) { return v * s; }

struct Vector4 {
  float x = 0, y = 0, z = 0, w = 0;
  constexpr Vector4() = default;
  constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  constexpr Vector4(const Vector3& v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}
  constexpr bool operator==(const Vector4&) const = default;
  // Indexing counts on the four floats being declared in the order x, y, z, w. The product of a
  // matrix and a vector fills its result this way.
  float& operator[](int i) { return (&x)[i]; }
  float operator[](int i) const { return (&x)[i]; }
};

// Linear RGBA in 0..1 as authored (sRGB values are taken as they are).
struct Color {
  // The default is opaque white, which leaves another colour unchanged when multiplied with it.
  float r = 1, g = 1, b = 1, a = 1;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
  // Alpha is scaled as well, so dimming a colour this way also makes it more transparent. Results
  // are not clamped and may leave 0..1.
  constexpr Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
  constexpr Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
  constexpr Color operator+(const Color& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
  constexpr Color operator-(const Color& o) const { return {r - o.r, g - o.g, b - o.b, a - o.a}; }
  constexpr bool operator==(const Color&) const = default;
  static Color Lerp(const Color& a, const Color& b, float t);
  // Reads red, green and blue from the high byte to the low: 0xFF8000 gives about (1, 0.502, 0).
  // Bits above the lowest 24 are ignored, so alpha comes from its own parameter.
  static Color FromHex(uint32_t rgb, float alpha = 1.0f) {
    return {((rgb >> 16) & 255) / 255.0f, ((rgb >> 8) & 255) / 255.0f, (rgb & 255) / 255.0f, alpha};
  }
  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }
  static constexpr Color red() { return {1, 0, 0, 1}; }
  static constexpr Color green() { return {0, 1, 0, 1}; }
  static constexpr Color blue() { return {0, 0, 1, 1}; }
  static constexpr Color yellow() { return {1, 0.92f, 0.016f, 1}; }
  static constexpr Color gray() { return {0.5f, 0.5f, 0.5f, 1}; }
  static constexpr Color magenta() { return {1, 0, 1, 1}; }
};

// A rotation stored as four numbers. The rotation routines expect unit length, and q and -q stand
// for the same rotation.
struct Quaternion {
  // w starts at 1, so a default quaternion is the identity and does not turn anything.
  float x = 0, y = 0, z = 0, w = 1;
  constexpr Quaternion() = default;
  constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  // Compares numbers and not rotations: q and -q are unequal here although they turn a vector
  // alike. Angle treats them as the same.
  constexpr bool operator==(const Quaternion&) const = default;
  // Not commutative. For a child, parent * local gives the world rotation, while the reverse order
  // turns about other axes.
  constexpr Quaternion operator*(const Quaternion& b) const {
    return {w * b.x + x * b.w + y * b.z - z * b.y, w * b.y + y * b.w + z * b.x - x * b.z,
            w * b.z + z * b.w + x * b.y - y * b.x, w * b.w - x * b.x - y * b.y - z * b.z};
  }
  Vector3 operator*(const Vector3& v) const;
  Vector3 eulerAngles() const;  // degrees, each in [0, 360)
  Quaternion normalized() const;
  constexpr Quaternion inverse() const { return {-x, -y, -z, w}; }  // unit quaternions only
  bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w); }

  static constexpr Quaternion identity() { return {0, 0, 0, 1}; }
  static Quaternion Euler(float x, float y, float z);
  static Quaternion Euler(const Vector3& e) { return Euler(e.x, e.y, e.z); }
  static Quaternion AngleAxis(float degrees, const Vector3& axis);
  static Quaternion LookRotation(const Vector3& forward, const Vector3& up = Vector3::up());
  static Quaternion FromToRotation(const Vector3& from, const Vector3& to);
  static Quaternion Inverse(const Quaternion& q) { return q.inverse(); }
  // The sign shows whether two quaternions lie on the same side; the blends negate one of them
  // when it is below zero to take the shorter way round.
  static float Dot(const Quaternion& a, const Quaternion& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
  static float Angle(const Quaternion& a, const Quaternion& b);  // degrees
  static Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);
  // Expects unit quaternions, as the dot product is used directly as a cosine. t outside 0..1
  // turns on past the ends.
  static Quaternion SlerpUnclamped(const Quaternion& a, const Quaternion& b, float t);
  static Quaternion Lerp(const Quaternion& a, const Quaternion& b, float t);
  static Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegrees);
};

// Column-major 4x4 matrix (m[col][row]), the layout OpenGL takes.
struct Matrix4x4 {
  // Starts as identity. In the first index each inner brace is a column, so the translation sits
  // in m[3][0] to m[3][2].
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  static Matrix4x4 identity() { return {}; }
  static Matrix4x4 TRS(const Vector3& t, const Quaternion& r, const Vector3& s);
  // Needs zFar different from zNear, zNear above 0 and a non-zero aspect; depth from near to far
  // maps to -1..1.
  static Matrix4x4 Perspective(float fovYDegrees, float aspect, float zNear, float zFar);
  static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
  // View matrix for a camera at eye looking along rot*forward (left-handed).
  static Matrix4x4 View(const Vector3& eye, const Quaternion& rot);
  Matrix4x4 operator*(const Matrix4x4& o) const;
  Vector4 operator*(const Vector4& v) const;
  Vector3 MultiplyPoint(const Vector3& p) const;      // with perspective divide
  Vector3 MultiplyPoint3x4(const Vector3& p) const;   // affine
  Vector3 MultiplyVector(const Vector3& v) const;
  // Returns identity when the matrix cannot be inverted, so a caller gets no error and has to
  // check for such input itself.
  Matrix4x4 inverse() const;
  Matrix4x4 transpose() const;
  // Sixteen floats in column order, valid as long as the matrix itself lives.
  const float* data() const { return &m[0][0]; }
};

// A half-line for picking and casts; direction is kept normalized.
struct Ray {
  Vector3 origin;
  Vector3 direction{0, 0, 1};
  Ray() = default;
  // Normalizing here makes the distance in GetPoint a real length: a ray along (0,0,5) at distance
  // 2 is 2 units from its origin. A zero direction stays zero, and each distance then gives the
  // origin.
  Ray(const Vector3& o, const Vector3& d) : origin(o), direction(d.normalized()) {}
  Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

// Axis-aligned box as centre and half size.
struct Bounds {
  // A default box has zero size and sits at the origin. Growing it with Encapsulate would keep the
  // origin inside, so start from the first point instead.
  Vector3 center;
  Vector3 extents;
  Bounds() = default;
  // Takes the full size and stores half of it: a size of (2,4,6) gives extents of (1,2,3).
  Bounds(const Vector3& c, const Vector3& size) : center(c), extents(size * 0.5f) {}
  Vector3 size() const { return extents * 2.0f; }
  Vector3 min() const { return center - extents; }
  Vector3 max() const { return center + extents; }
  // lo must not exceed hi on an axis, or the extents turn negative and Contains fails for every
  // point.
  void SetMinMax(const Vector3& lo, const Vector3& hi) { center = (lo + hi) * 0.5f; extents = (hi - lo) * 0.5f; }
  // Both corners are worked out from the old box before SetMinMax changes center and extents.
  void Encapsulate(const Vector3& p) { SetMinMax(Vector3::Min(min(), p), Vector3::Max(max(), p)); }
  void Encapsulate(const Bounds& b) { SetMinMax(Vector3::Min(min(), b.min()), Vector3::Max(max(), b.max())); }
  // Points on a face count as inside.
  bool Contains(const Vector3& p) const {
    Vector3 lo = min(), hi = max();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
  }
  // Boxes are apart when they are separated on at least one axis. Touching faces count as an
  // overlap.
  bool Intersects(const Bounds& b) const {
    Vector3 a0 = min(), a1 = max(), b0 = b.min(), b1 = b.max();
    return a0.x <= b1.x && a1.x >= b0.x && a0.y <= b1.y && a1.y >= b0.y && a0.z <= b1.z && a1.z >= b0.z;
  }
};

namespace Mathf {
// NaN fails both comparisons and is passed through. lo must not exceed hi.
inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
inline float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
// The reverse of Lerp. It works for falling ranges too: from 10 to 0, the value 7 gives 0.3. An
// empty range gives 0 where the division would fail.
inline float InverseLerp(float a, float b, float v) { return a != b ? Clamp01((v - a) / (b - a)) : 0.0f; }
// Zero counts as positive, so the result is never 0.
inline float Sign(float v) { return v >= 0 ? 1.0f : -1.0f; }
inline float Abs(float v) { return std::fabs(v); }
// floor makes negative values wrap upwards: Repeat(-30, 360) is 330. The clamp removes rounding
// errors at either end. length must be above 0.
inline float Repeat(float t, float length) { return Clamp(t - std::floor(t / length) * length, 0.0f, length); }
// Runs up and back down over twice the length: with length 3, t = 4 gives 3 - |4 - 3| = 2.
inline float PingPong(float t, float length) { t = Repeat(t, length * 2); return length - std::fabs(t - length); }
inline float DeltaAngle(float current, float target) {
  // The shortest signed turn, above -180 and up to 180. From 350 to 10 the difference -340 wraps
  // to 20; from 10 to 350 it wraps to 340 and becomes -20.
  float d = Repeat(target - current, 360.0f);
  return d > 180.0f ? d - 360.0f : d;
}
// Goes the short way round and does not wrap: halfway from 350 to 10 is 360, not 0.
inline float LerpAngle(float a, float b, float t) { return a + DeltaAngle(a, b) * Clamp01(t); }
inline float MoveTowards(float cur, float target, float maxDelta) {
  // Lands on target exactly once it is within reach. A negative maxDelta moves away from it.
  return std::fabs(target - cur) <= maxDelta ? target : cur + Sign(target - cur) * maxDelta;
}
inline float MoveTowardsAngle(float cur, float target, float maxDelta) {
  float d = DeltaAngle(cur, target);
  // Close enough, target is returned as given. Otherwise the value carries on from cur and may
  // leave 0..360: 350 towards 10 by 5 gives 355, and later steps go on past 360.
  if (-maxDelta < d && d < maxDelta) return target;
  return MoveTowards(cur, cur + d, maxDelta);
}
float SmoothDamp(float cur, float target, float& velocity, float smoothTime, float deltaTime, float maxSpeed = 1e30f);
float SmoothDampAngle(float cur, float target, float& velocity, float smoothTime, float deltaTime, float maxSpeed = 1e30f);
inline float SmoothStep(float from, float to, float t) {
  t = Clamp01(t);
  // Eases in and out with zero slope at both ends: t = 0.25 becomes 0.15625, while 0.5 stays 0.5.
  t = -2.0f * t * t * t + 3.0f * t * t;
  return to * t + from * (1.0f - t);
}
inline bool Approximately(float a, float b) {
  // The tolerance grows with the larger value, about 0.001 at 1000, and has a fixed floor just
  // under 1e-6 so that numbers near zero can still match.
  return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), 1.1920929e-7f * 8);
}
// Classic 2D gradient noise in 0..1, the same values on every machine.
float PerlinNoise(float x, float y);
// Halves go to the nearest even number in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
inline int RoundToInt(float v) { return (int)std::nearbyint(v); }
// Rounds down for negative values as well: -0.5 gives -1, where a plain cast would give 0.
inline int FloorToInt(float v) { return (int)std::floor(v); }
inline int CeilToInt(float v) { return (int)std::ceil(v); }
}  // namespace Mathf

inline Vector2 Vector2::Lerp(Vector2 a, Vector2 b, float t) { t = Mathf::Clamp01(t); return a + (b - a) * t; }
inline Vector3 Vector3::Lerp(const Vector3& a, const Vector3& b, float t) { t = Mathf::Clamp01(t); return a + (b - a) * t; }
// Blends alpha together with the colour channels, each on a straight line.
inline Color Color::Lerp(const Color& a, const Color& b, float t) { t = Mathf::Clamp01(t); return a + (b - a) * t; }

}  // namespace bt
