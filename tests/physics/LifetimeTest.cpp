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

// A child collider whose shape changes while another child of the same body
// moves, in one step: the body's compound still holds the replaced shape until
// it is rebuilt, and must not be asked about it (a damaged enemy prefab did
// this; under a sanitizer or valgrind the stale read shows).
TEST_F(PhysicsTest, ChildShapeReplacedWhileASiblingMovesIsSafe) {
  Floor();
  GameObject* root = Make("Beetle", {0, 1, 0});
  Rigidbody* rb = root->AddComponent<Rigidbody>();
  rb->useGravity = false;
  auto* a = Make("Attack", {0, 1, 1}, root->transform())->AddComponent<BoxCollider>();
  auto* b = Make("Death", {0, 1.5f, 0}, root->transform())->AddComponent<BoxCollider>();
  root->AddComponent<CapsuleCollider>();
  Steps(3);
  for (int i = 0; i < 5; ++i) {
    a->size = Vector3(1 + 0.5f * i, 1, 1);
    b->transform()->SetLocalPosition(Vector3(0, 0.5f + 0.1f * i, 0));
    rb->SetVelocity(Vector3(0.1f, 0, 0));
    Steps(1);
  }
  Bounds ab = a->bounds();
  EXPECT_NEAR(ab.size().x, 3, 1e-3f) << "the rebuilt child has its new size";
  EXPECT_NEAR(b->transform()->position().y, 1.9f, 0.05f);
}

}  // namespace
}  // namespace bt::testing
