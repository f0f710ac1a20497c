// Objects that physics components point at going away while the pointer lives on.
#include "tests/physics/PhysicsTestUtil.h"

namespace bt::testing {
namespace {

TEST_F(PhysicsTest, JointWhoseConnectedBodyIsDestroyedLetsGoAndReadsNull) {
  auto* a = Box("A", {0, 5, 0}, {1, 1, 1});
  auto* b = Box("B", {1.5f, 5, 0}, {1, 1, 1});
  Body(a, 1, true);
  Body(b, 1, false, true);  // kinematic: holds A up through the joint
  auto* j = a->gameObject()->AddComponent<FixedJoint>();
  j->connectedBody = b->GetComponent<Rigidbody>();
  Steps(20);
  EXPECT_NEAR(a->transform()->position().y, 5, 0.05f);

  Destroy(b->gameObject());
  Steps(1);
  EXPECT_EQ(j->connectedBody, nullptr);
  // Something new may take the freed memory; the joint must not pick it up.
  auto* c = Box("C", {30, 0, 0}, {1, 1, 1});
  Body(c, 1, false, true);
  Steps(30);
  EXPECT_LT(a->transform()->position().y, 4.0f);  // falls once let go

  // A copy of the jointed object does not inherit the stale target either.
  GameObject* copy = Instantiate(a->gameObject());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetComponent<FixedJoint>()->connectedBody, nullptr);
  Steps(2);
}

}  // namespace
}  // namespace bt::testing
