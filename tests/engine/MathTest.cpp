/*
 * Pins down the engine's maths by comparing results with hand-worked values. The WorldConventions
 * tests fix what rotations mean: which way yaw, pitch and roll turn, the order they combine in and
 * how angles are read back. The MathHelpers tests cover scalars, vectors, damping, noise and
 * matrices. Results are floats, so most checks use a tolerance, and rotations are compared by what
 * they do or by the size of a dot product.
 */
#include <gtest/gtest.h>

#include "engine/core/Math.h"

using namespace bt;

namespace {
// Compares axis by axis with an absolute tolerance, so a failure shows which component is off.
void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}
}  // namespace

// The numbers in the game's data assume these conventions.
TEST(WorldConventions, RotationsOfForward) {
  struct Case {
    Vector3 euler;
    Vector3 expected;
  } cases[] = {
      {{0, 90, 0}, {1, 0, 0}},                        // yaw 90 turns forward to the right
      {{0, -90, 0}, {-1, 0, 0}},
      {{0, 180, 0}, {0, 0, -1}},
      {{90, 0, 0}, {0, -1, 0}},                       // positive pitch looks down
      {{-90, 0, 0}, {0, 1, 0}},
      {{0, 0, 90}, {0, 0, 1}},                        // roll leaves forward alone
      {{45, 90, 0}, {0.70710678f, -0.70710678f, 0}},  // pitch first, then yaw
      {{0, 30, 0}, {0.5f, 0, 0.8660254f}},            // (sin a, 0, cos a)
  };
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.euler.x << "," << c.euler.y << "," << c.euler.z);
    // For the {45, 90, 0} row, pitch takes forward to (0, -0.707, 0.707), then yaw 90 carries z
    // onto x and gives (0.707, -0.707, 0). The opposite order would end somewhere else.
    ExpectNear(Quaternion::Euler(c.euler) * Vector3::forward(), c.expected);
  }
}

TEST(WorldConventions, EulerOrderIsZThenXThenY) {
  // Applying Z first, then X, then Y: q = qy * qx * qz.
  Vector3 e{30, 50, 70};
  // The product acts on a vector from right to left, so the factor written last, roll about
  // forward, is applied first.
  Quaternion expected = Quaternion::AngleAxis(e.y, Vector3::up()) * Quaternion::AngleAxis(e.x, Vector3::right()) *
                        Quaternion::AngleAxis(e.z, Vector3::forward());
  Quaternion q = Quaternion::Euler(e);
  // A quaternion and its negative stand for the same rotation, so the dot product may be 1 or -1;
  // its absolute value accepts both.
  EXPECT_NEAR(std::fabs(Quaternion::Dot(q, expected)), 1.0f, 1e-5f);
  // The right vector is tilted by roll only through Z before the others apply.
  ExpectNear(q * Vector3::right(), expected * Vector3::right());
}

TEST(WorldConventions, YawOfDirectionIsAtan2XZ) {
  for (float yaw : {0.f, 10.f, 45.f, 90.f, 135.f, 179.f, 200.f, 270.f, 359.f}) {
    Vector3 d = Quaternion::Euler(0, yaw, 0) * Vector3::forward();
    // Forward turned by yaw a is (sin a, 0, cos a), so x goes first in atan2. The result lies
    // within -180 to 180: yaw 200 comes back as -160, and DeltaAngle treats the two as equal.
    float back = std::atan2(d.x, d.z) * kRad2Deg;
    EXPECT_NEAR(Mathf::DeltaAngle(back, yaw), 0.0f, 1e-3f) << yaw;
    EXPECT_NEAR(Mathf::DeltaAngle(Quaternion::LookRotation(d).eulerAngles().y, yaw), 0.0f, 1e-3f) << yaw;
  }
}

TEST(WorldConventions, EulerAnglesRoundTrip) {
  struct Case { Vector3 e; } cases[] = {{{10, 20, 30}}, {{80, 200, 10}}, {{350, 5, 359}}, {{0, 0, 0}}, {{-30, -60, 15}}};
  for (auto& c : cases) {
    Quaternion q = Quaternion::Euler(c.e);
    // The angles themselves may differ from the input, since -30 cannot come back from a range
    // that starts at 0. The test therefore rebuilds the rotation and compares that.
    Quaternion q2 = Quaternion::Euler(q.eulerAngles());
    EXPECT_NEAR(std::fabs(Quaternion::Dot(q, q2)), 1.0f, 1e-5f) << c.e.x << " " << c.e.y << " " << c.e.z;
    Vector3 e = q.eulerAngles();
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(e[i], 0.0f);
      EXPECT_LT(e[i], 360.0f);
    }
  }
  // Gimbal lock at pitch 90 still gives a rotation that matches.
  Quaternion g = Quaternion::Euler(90, 40, 0);
  // At pitch 90, yaw and roll turn about the same axis, so many angle triples describe one
  // rotation. The rotation has to match, not the triple, and the tolerance is looser here.
  EXPECT_NEAR(std::fabs(Quaternion::Dot(g, Quaternion::Euler(g.eulerAngles()))), 1.0f, 1e-4f);
}

TEST(MathHelpers, ScalarTable) {
  struct Case { const char* what; float got, want; } cases[] = {
      {"Repeat wraps", Mathf::Repeat(7.5f, 3), 1.5f},
      {"Repeat negative", Mathf::Repeat(-1, 3), 2},
      {"PingPong up", Mathf::PingPong(0.5f, 1), 0.5f},
      {"PingPong down", Mathf::PingPong(1.5f, 1), 0.5f},
      {"PingPong end", Mathf::PingPong(2, 1), 0},
      {"Clamp low", Mathf::Clamp(-2.f, -1.f, 1.f), -1},
      {"Clamp high", Mathf::Clamp(5.f, -1.f, 1.f), 1},
      {"Lerp clamps", Mathf::Lerp(0, 10, 2), 10},
      {"MoveTowards step", Mathf::MoveTowards(0, 10, 3), 3},
      {"MoveTowards arrives", Mathf::MoveTowards(9, 10, 3), 10},
      {"DeltaAngle wraps", Mathf::DeltaAngle(350, 10), 20},
      {"DeltaAngle negative", Mathf::DeltaAngle(10, 350), -20},
      {"InverseLerp", Mathf::InverseLerp(2, 4, 3), 0.5f},
  };
  // Repeat(-1, 3) gives 2 because the result stays within 0 to 3, and PingPong(1.5, 1) gives 0.5
  // because it has turned back at 1. DeltaAngle(350, 10) takes the short way across 0, hence 20
  // and not -340.
  for (auto& c : cases) EXPECT_NEAR(c.got, c.want, 1e-5f) << c.what;
}

TEST(MathHelpers, VectorOperations) {
  ExpectNear(Vector3::MoveTowards({0, 0, 0}, {10, 0, 0}, 4), {4, 0, 0});
  ExpectNear(Vector3::MoveTowards({0, 0, 0}, {1, 0, 0}, 4), {1, 0, 0});
  EXPECT_NEAR(Vector3::Angle({1, 0, 0}, {0, 1, 0}), 90, 1e-4f);
  EXPECT_NEAR(Vector3::Angle({1, 0, 0}, {-1, 0, 0}), 180, 1e-3f);
  // The sign follows the axis: from +Z to +X about up is positive, which agrees with a yaw of 90
  // turning forward to the right.
  EXPECT_NEAR(Vector3::SignedAngle({0, 0, 1}, {1, 0, 0}, Vector3::up()), 90, 1e-4f);
  ExpectNear(Vector3::ProjectOnPlane({1, 1, 0}, {0, 1, 0}), {1, 0, 0});
  // A straight blend would give (0.5, 0, 0.5), which is shorter than 1; Slerp keeps the length.
  ExpectNear(Vector3::Slerp({1, 0, 0}, {0, 0, 1}, 0.5f), {0.70710678f, 0, 0.70710678f});
  // The vector version takes its step in radians, while the quaternion version below takes
  // degrees.
  ExpectNear(Vector3::RotateTowards({0, 0, 1}, {1, 0, 0}, 45 * kDeg2Rad, 0), {0.70710678f, 0, 0.70710678f});
  EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), Quaternion::Euler(0, 90, 0)), 90, 1e-3f);
  Quaternion r = Quaternion::RotateTowards(Quaternion::identity(), Quaternion::Euler(0, 90, 0), 30);
  EXPECT_NEAR(r.eulerAngles().y, 30, 1e-3f);
  ExpectNear(Quaternion::FromToRotation({0, 0, 1}, {0, 1, 0}) * Vector3::forward(), {0, 1, 0});
  ExpectNear(Quaternion::Slerp(Quaternion::identity(), Quaternion::Euler(0, 90, 0), 0.5f) * Vector3::forward(),
             {0.70710678f, 0, 0.70710678f});
}

TEST(MathHelpers, SmoothDampConvergesWithoutOvershoot) {
  float v = 0, x = 0;
  float prev = x;
  for (int i = 0; i < 600; ++i) {
    // The velocity v is carried from call to call. 600 steps of 1/60 second make ten seconds, long
    // against the 0.3 smoothing time.
    x = Mathf::SmoothDamp(x, 10, v, 0.3f, 1.0f / 60.0f);
    EXPECT_LE(x, 10.0f + 1e-4f);
    EXPECT_GE(x, prev - 1e-6f);  // monotone towards the target
    prev = x;
  }
  EXPECT_NEAR(x, 10, 1e-3f);
  // Speed limit holds.
  v = 0;
  x = 0;
  // With a top speed of 5 and a step of 0.1 seconds, x may move by 0.5 at most, however far away
  // the target is.
  x = Mathf::SmoothDamp(x, 1000, v, 0.1f, 0.1f, 5.0f);
  EXPECT_LE(x, 5.0f * 0.1f + 1e-3f);
}

TEST(MathHelpers, PerlinNoiseIsSmoothBoundedAndRepeatable) {
  // The extremes start at the wrong ends of the range so that samples can pull them apart.
  float mn = 1, mx = 0;
  for (int i = 0; i < 2000; ++i) {
    // Fractional steps matter, because gradient noise has the same value at whole-number
    // coordinates.
    float x = i * 0.137f, y = i * 0.071f;
    float n = Mathf::PerlinNoise(x, y);
    EXPECT_GE(n, 0.0f);
    EXPECT_LE(n, 1.0f);
    EXPECT_EQ(n, Mathf::PerlinNoise(x, y));
    EXPECT_LT(std::fabs(Mathf::PerlinNoise(x + 0.001f, y) - n), 0.01f);  // continuous
    mn = std::min(mn, n);
    mx = std::max(mx, n);
  }
  EXPECT_LT(mn, 0.3f);  // it actually varies
  EXPECT_GT(mx, 0.7f);
}

TEST(MathHelpers, MatrixInverseAndTRS) {
  // Unequal scale combined with rotation means that a plain transpose would not pass as the
  // inverse.
  Matrix4x4 m = Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(10, 20, 30), {2, 3, 4});
  Matrix4x4 id = m * m.inverse();
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(id.m[c][r], c == r ? 1.0f : 0.0f, 1e-4f);
  ExpectNear(m.MultiplyPoint3x4({0, 0, 0}), {1, 2, 3});
  // A point in front of a camera at the origin lands in the middle of clip space.
  Matrix4x4 vp = Matrix4x4::Perspective(60, 16.0f / 9.0f, 0.3f, 100) * Matrix4x4::View({0, 0, 0}, Quaternion::identity());
  Vector3 ndc = vp.MultiplyPoint({0, 0, 10});
  EXPECT_NEAR(ndc.x, 0, 1e-5f);
  EXPECT_NEAR(ndc.y, 0, 1e-5f);
  // Depth 10 lies between the near plane at 0.3 and the far plane at 100, so z must fall strictly
  // inside the clip range.
  EXPECT_GT(ndc.z, -1);
  EXPECT_LT(ndc.z, 1);
  Vector3 right = vp.MultiplyPoint({1, 0, 10});
  EXPECT_GT(right.x, 0);  // +X is to the right on screen
}
