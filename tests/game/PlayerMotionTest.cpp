// The bear's movement rules one at a time.
#include <gtest/gtest.h>

#include <cmath>

#include "game/player/PlayerMotion.h"

namespace bt {
namespace {
using namespace PlayerMotion;

// Calls the movement rules directly with plain values, so no scene or physics engine is needed.
// Each rule takes the current value and returns the next, and the tests that span many steps feed
// the result back in, with 0.02 s as the time step where a rule takes one. Table-driven cases
// print their input or name on failure. Inexact results get a small tolerance, while values that
// must pass through unchanged are compared exactly.
TEST(PlayerMotion, StateRows) {
  struct Case { int state; bool ok; StateRow row; };
  const Case cases[] = {{0, true, {9, 10, 25}}, {1, true, {5, 12, 0}}, {2, true, {5, 5, 5}},
                        {3, true, {4, 10, 0}},  {4, false, {}},         {-1, false, {}}};
  for (const auto& c : cases) {
    // No valid row has speed 1, jump force 2 or gravity 3, so a value left unwritten shows up in
    // the comparison.
    StateRow r{1, 2, 3};
    EXPECT_EQ(RowFor(c.state, r), c.ok) << c.state;
    if (c.ok) {
      EXPECT_EQ(r.speed, c.row.speed);
      EXPECT_EQ(r.jumpForce, c.row.jumpForce);
      EXPECT_EQ(r.gravity, c.row.gravity);
    } else {
      EXPECT_EQ(r.speed, 1);  // untouched
    }
  }
}

TEST(PlayerMotion, GravityIsCappedAndGivesTheJumpHeight) {
  EXPECT_FLOAT_EQ(ApplyGravity(0, 25, 0.02f), -0.5f);
  // One step takes 25 * 0.02 = 0.5, which would give -40.3; the cap holds it at -40.
  EXPECT_FLOAT_EQ(ApplyGravity(-39.8f, 25, 0.02f), -40);
  EXPECT_FLOAT_EQ(ApplyGravity(-40, 25, 0.02f), -40);
  // A Normal jump: 10 up against 25 down reaches about 2 units.
  float y = 0, v = 10;
  float apex = 0;
  for (int i = 0; i < 200; ++i) {
    // Gravity comes before the move, so the rise sums 9.5, 9.0 and so on down to 0, times 0.02:
    // 1.9 units. The ideal 10 * 10 / (2 * 25) is 2.0, hence the tolerance.
    v = ApplyGravity(v, 25, 0.02f);
    y += v * 0.02f;
    apex = std::max(apex, y);
  }
  EXPECT_NEAR(apex, 2.0f, 0.15f);
}

TEST(PlayerMotion, CameraRelativeDirection) {
  struct Case { float yaw; Vector2 stick; Vector3 want; };
  const Case cases[] = {
      {0, {0, 1}, {0, 3, 9}},
      {90, {0, 1}, {9, 3, 0}},
      {90, {1, 0}, {0, 3, -9}},
      {180, {0.5f, 0}, {-4.5f, 3, 0}},
  };
  for (const auto& c : cases) {
    // The third argument scales the stick, so half a stick gives 4.5; the fourth passes through as
    // y whatever the yaw.
    Vector3 d = CameraRelative(c.yaw, c.stick, 9, 3);
    EXPECT_NEAR(d.x, c.want.x, 1e-4f) << c.yaw;
    EXPECT_NEAR(d.y, c.want.y, 1e-4f) << c.yaw;
    EXPECT_NEAR(d.z, c.want.z, 1e-4f) << c.yaw;
  }
}

TEST(PlayerMotion, SlopesAndWalkableGround) {
  Vector3 n = Vector3(0, std::cos(30 * kDeg2Rad), -std::sin(30 * kDeg2Rad));  // rises along +z
  Vector3 up = FollowSlope({0, 0, 9}, n);
  EXPECT_GT(up.y, 0);  // walking uphill climbs
  EXPECT_NEAR(Vector3::Dot(up, n), 0, 1e-4f);
  EXPECT_EQ(FollowSlope({1, 2, 3}, Vector3::zero()), Vector3(1, 2, 3));
  // Flat ground must keep the y of 2; a bare projection onto the plane would lose it.
  EXPECT_EQ(FollowSlope({1, 2, 3}, Vector3::up()), Vector3(1, 2, 3));
  struct Case { float degrees; bool walkable; };
  // The limit lies between 59 and 61 degrees.
  for (Case c : {Case{0, true}, Case{30, true}, Case{59, true}, Case{61, false}, Case{65, false}, Case{90, false}}) {
    Vector3 normal(0, std::cos(c.degrees * kDeg2Rad), std::sin(c.degrees * kDeg2Rad));
    EXPECT_EQ(IsWalkable(normal), c.walkable) << c.degrees;
  }
}

TEST(PlayerMotion, DashFades) {
  struct Case { const char* name; Vector3 dash; bool grounded, ice, attacking; Vector3 want; };
  const Case cases[] = {
      {"air fades by speed x dt", {0, 0, 18}, false, false, false, {0, 0, 17.82f}},
      {"ordinary ground drops it", {0, 0, 18}, true, false, false, {0, 0, 0}},
      {"ice keeps it", {0, 0, 18}, true, true, false, {0, 0, 17.82f}},
      {"attacking keeps it", {0, 0, 18}, true, false, true, {0, 0, 17.82f}},
      {"tiny dash ends", {0.3f, 0, 0}, false, false, false, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    // A fading step takes 9 * 0.02 = 0.18 off the length. That alone would leave 0.12 of the tiny
    // dash, so its expected zero checks the cutoff.
    Vector3 d = DecayDash(c.dash, 9, 0.02f, c.grounded, c.ice, c.attacking);
    EXPECT_NEAR(d.z, c.want.z, 1e-4f) << c.name;
    EXPECT_NEAR(d.x, c.want.x, 1e-4f) << c.name;
  }
}

TEST(PlayerMotion, FacingTurnsAt600DegreesPerSecond) {
  Quaternion q = Quaternion::identity();
  q = TurnTowards(q, {1, 0, 0}, 0.02f);  // 12 degrees of 90
  EXPECT_NEAR(Quaternion::Angle(q, Quaternion::identity()), 12, 0.05f);
  // The eighth step overall would reach 96 degrees, so the remaining ones prove that the turn
  // stops at 90 without overshooting.
  for (int i = 0; i < 10; ++i) q = TurnTowards(q, {1, 0, 0}, 0.02f);
  EXPECT_NEAR(Quaternion::Angle(q, Quaternion::Euler(0, 90, 0)), 0, 0.05f);
}

TEST(PlayerMotion, IceKeepsMostOfTheLastVelocity) {
  Vector3 d = IceBlend({0, 0, 9}, {0, 0, 0});
  EXPECT_NEAR(d.z, 9 * 0.98f, 1e-4f);
  EXPECT_NEAR(d.y, -1, 1e-4f);
  // Step after step the press stays one unit per second, and a jump's
  // vertical speed goes through whole.
  Vector3 last = d;
  // A press that added up, or was itself scaled by 0.98, would drift away from -1 here.
  for (int i = 0; i < 100; ++i) last = IceBlend(last, {0, 0, 0});
  EXPECT_NEAR(last.y, -1, 1e-4f);
  EXPECT_NEAR(IceBlend(last, {0, 10, 0}).y, 9, 1e-4f);
}

TEST(PlayerMotion, SafeStick) {
  EXPECT_EQ(SafeStick({NAN, 1}), Vector2(0, 0));
  // Squaring 1e20 overflows a float to infinity, so dividing by a plainly computed length would
  // give 0 instead of 1.
  Vector2 big = SafeStick({1e20f, 0});
  EXPECT_NEAR(big.magnitude(), 1, 1e-5f);
  EXPECT_EQ(SafeStick({0.3f, 0.4f}), Vector2(0.3f, 0.4f));
}

}  // namespace
}  // namespace bt
