// Materials (combine rules, bounce, friction) and joints.
#include "tests/physics/PhysicsTestUtil.h"

namespace bt::testing {
namespace {

using C = PhysicMaterialCombine;

TEST(PhysicMaterialTest, CombineModesAndTheirPriority) {
  struct Case {
    float a;
    C ma;
    float b;
    C mb;
    float expected;
  } cases[] = {
      {0.2f, C::Average, 0.6f, C::Average, 0.4f},   {0.2f, C::Minimum, 0.6f, C::Average, 0.2f},
      {0.2f, C::Average, 0.6f, C::Maximum, 0.6f},   {0.5f, C::Multiply, 0.6f, C::Average, 0.3f},
      {0.5f, C::Multiply, 0.6f, C::Minimum, 0.3f},  {0.5f, C::Multiply, 0.6f, C::Maximum, 0.6f},
      {0.5f, C::Minimum, 0.1f, C::Minimum, 0.1f},
  };
  for (auto& c : cases) {
    EXPECT_FLOAT_EQ(PhysicMaterial::Combine(c.a, c.ma, c.b, c.mb), c.expected);
    EXPECT_FLOAT_EQ(PhysicMaterial::Combine(c.b, c.mb, c.a, c.ma), c.expected);  // order does not matter
  }
}

std::shared_ptr<PhysicMaterial> Mat(float friction, float bounce, C fc, C bc) {
  auto m = std::make_shared<PhysicMaterial>();
  m->dynamicFriction = m->staticFriction = friction;
  m->bounciness = bounce;
  m->frictionCombine = fc;
  m->bounceCombine = bc;
  return m;
}

TEST_F(PhysicsTest, BouncinessFollowsTheCombineMode) {
  struct Case {
    C mode;
    bool bounces;
  } cases[] = {{C::Maximum, true}, {C::Multiply, false}, {C::Minimum, false}, {C::Average, true}};
  int i = 0;
  for (auto& c : cases) {
    SCOPED_TRACE(i);
    float x = i * 4.0f;
    auto* floor = Box(Cat("Floor", i), {x, -0.5f, 0}, {3, 1, 3});
    floor->material = Mat(0.5f, 0, C::Average, C::Average);
    auto* ball = Sphere(Cat("Ball", i), {x, 3, 0}, 0.5f);
    ball->material = Mat(0.5f, 1, C::Average, c.mode);
    Body(ball);
    ++i;
  }
  // Falls 2.5 m, hits at about t = 0.71 s; look at the highest point after.
  std::vector<float> top(4, -1);
  Steps(40);
  for (int s = 0; s < 40; ++s) {
    Steps(1);
    for (int k = 0; k < 4; ++k) top[k] = std::max(top[k], scene().Find(Cat("Ball", k))->transform()->position().y);
  }
  EXPECT_GT(top[0], 2.5f);   // full bounce
  EXPECT_LT(top[1], 0.6f);   // 1 x 0 = 0
  EXPECT_LT(top[2], 0.6f);   // min 0
  EXPECT_GT(top[3], 0.9f);   // half bounce
  EXPECT_LT(top[3], 2.0f);
}

TEST_F(PhysicsTest, FrictionFollowsTheCombineMode) {
  struct Case {
    float crate;
    C mode;
    float floor;
    bool slides;
  } cases[] = {{0, C::Minimum, 1, true}, {0, C::Maximum, 1, false}, {0.0f, C::Multiply, 1, true}, {1, C::Average, 1, false}};
  int i = 0;
  std::vector<Rigidbody*> bodies;
  for (auto& c : cases) {
    float z = i * 4.0f;
    auto* floor = Box(Cat("Floor", i), {0, -0.5f, z}, {40, 1, 3});
    floor->material = Mat(c.floor, 0, C::Average, C::Average);
    auto* crate = Box(Cat("Crate", i), {0, 0.5f, z}, {1, 1, 1});
    crate->material = Mat(c.crate, 0, c.mode, C::Average);
    bodies.push_back(Body(crate));
    ++i;
  }
  Steps(5);
  for (auto* b : bodies) b->SetVelocity({4, 0, 0});
  Steps(50);
  for (size_t k = 0; k < bodies.size(); ++k) {
    SCOPED_TRACE(k);
    float x = bodies[k]->transform()->position().x;
    if (cases[k].slides) EXPECT_GT(x, 3.8f);
    else EXPECT_LT(x, 2.0f);
  }
}

std::shared_ptr<PhysicMaterial> Grip(float stat, float dyn, C mode = C::Average) {
  auto m = Mat(dyn, 0, mode, C::Average);
  m->staticFriction = stat;
  return m;
}

// A crate laid on a ramp of the same material, at rest or pushed down it.
TEST_F(PhysicsTest, StaticFrictionHoldsARestingBodyAndDynamicFrictionAMovingOne) {
  struct Case {
    const char* name;
    float stat, dyn, degrees, push, drop;
    bool stays;
    float slidesAtLeast;  // metres in one second: (sin - dyn cos) g t^2 / 2 + push t
    bool meshRamp = false;
  } cases[] = {
      {"held by static friction", 0.8f, 0.1f, 25, 0, 0, true, 0},
      {"held on a mesh ramp", 0.8f, 0.1f, 25, 0, 0, true, 0, true},
      {"dropped onto it, held once landed", 0.8f, 0.1f, 25, 0, 0.1f, true, 0},
      {"pushed, slides on the dynamic friction", 0.8f, 0.1f, 25, 3, 0, false, 4.2f},
      {"pushed on a mesh ramp, slides too", 0.8f, 0.1f, 25, 3, 0, false, 4.2f, true},
      {"static friction too weak", 0.3f, 0.3f, 25, 0, 0, false, 0.6f},
      {"slope steeper than the static friction allows", 0.8f, 0.1f, 45, 0, 0, false, 2.8f},
      {"grippy both ways, pushed, stops", 0.8f, 0.8f, 25, 3, 0, true, 0},
  };
  std::vector<Rigidbody*> crates;
  std::vector<Vector3> starts;
  int i = 0;
  for (auto& c : cases) {
    float z = i * 5.0f;
    Collider* ramp;
    if (c.meshRamp) {  // the same top face as the box ramp's
      auto* m = Make(Cat("Ramp", i), {0, 0, z})->AddComponent<MeshCollider>();
      m->SetTriangles({{-6, 0.25f, -1.5f}, {6, 0.25f, -1.5f}, {6, 0.25f, 1.5f}, {-6, 0.25f, 1.5f}}, {0, 2, 1, 0, 3, 2});
      ramp = m;
    } else {
      ramp = Box(Cat("Ramp", i), {0, 0, z}, {12, 0.5f, 3});
    }
    ramp->transform()->SetEulerAngles({0, 0, c.degrees});
    ramp->material = Grip(c.stat, c.dyn);
    // On the mesh, off the middle: over both triangles and off their shared edge.
    auto* crate = Box(Cat("Crate", i), ramp->transform()->TransformPoint({2, 0.75f + c.drop, c.meshRamp ? 0.7f : 0}), {1, 1, 1});
    crate->transform()->SetRotation(ramp->transform()->rotation());
    crate->material = Grip(c.stat, c.dyn);
    crates.push_back(Body(crate));
    starts.push_back(crate->transform()->position());
    if (c.push > 0) crates.back()->SetVelocity(ramp->transform()->rotation() * Vector3{-c.push, 0, 0});
    ++i;
  }
  Steps(50);
  for (size_t k = 0; k < crates.size(); ++k) {
    SCOPED_TRACE(cases[k].name);
    float moved = (crates[k]->transform()->position() - starts[k]).magnitude();
    if (cases[k].stays) EXPECT_LT(moved, cases[k].push > 0 ? 1.5f : 0.05f + 2 * cases[k].drop);
    else EXPECT_GT(moved, cases[k].slidesAtLeast);
  }
}

// An enemy asleep on a slope: its velocity is set straight down every step,
// and only its material decides whether it stays (static friction 1, combine
// maximum) or slides off (static friction 0, combine minimum).
TEST_F(PhysicsTest, StaticFrictionHoldsABodyWhoseVelocityIsSetIntoTheSlope) {
  struct Case {
    std::shared_ptr<PhysicMaterial> material;
    bool stays;
  } cases[] = {{Grip(1, 0, C::Maximum), true}, {Grip(0, 0, C::Minimum), false}};
  std::vector<Rigidbody*> bodies;
  std::vector<Vector3> starts;
  int i = 0;
  for (auto& c : cases) {
    auto* ramp = Box(Cat("Hill", i), {0, 0, i * 5.0f}, {12, 0.5f, 3});
    ramp->transform()->SetEulerAngles({0, 0, 20});
    ramp->material = Grip(0.2f, 0);
    auto* cap = Make(Cat("Enemy", i), ramp->transform()->TransformPoint({0, 1.25f, 0}))->AddComponent<CapsuleCollider>();
    cap->material = c.material;
    auto* rb = Body(cap, 1, false);
    rb->constraints = RigidbodyConstraints::FreezeRotation;
    bodies.push_back(rb);
    starts.push_back(cap->transform()->position());
    ++i;
  }
  for (int s = 0; s < 50; ++s) {
    for (auto* b : bodies) b->SetVelocity({0, -4, 0});
    Steps(1);
  }
  EXPECT_LT((bodies[0]->position() - starts[0]).magnitude(), 0.1f);
  EXPECT_GT((bodies[1]->position() - starts[1]).magnitude(), 1.0f);
}

// Each child collider of a compound body touches with its own material: a
// sled whose first collider is sticky still glides on icy runners.
TEST_F(PhysicsTest, ChildCollidersOfACompoundBodyKeepTheirOwnMaterials) {
  Floor();
  auto ice = Grip(0, 0, C::Minimum);
  auto sticky = Grip(1, 1, C::Maximum);
  struct Case {
    const char* name;
    std::shared_ptr<PhysicMaterial> knob, runners;
    bool glides;
  } cases[] = {{"Icy", sticky, ice, true}, {"Grippy", ice, sticky, false}};
  std::vector<Rigidbody*> sleds;
  int i = 0;
  for (auto& c : cases) {
    float z = i * 4.0f;
    GameObject* root = Make(c.name, {0, 0.25f, z});
    sleds.push_back(root->AddComponent<Rigidbody>());
    // The knob comes first in the body and never touches the ground.
    auto* knob = Make("Knob", {0, 1, z}, root->transform())->AddComponent<SphereCollider>();
    knob->radius = 0.2f;
    knob->material = c.knob;
    for (float x : {-0.8f, 0.8f}) {
      auto* r = Make("Runner", {x, 0.25f, z}, root->transform())->AddComponent<BoxCollider>();
      r->size = {0.3f, 0.5f, 1};
      r->material = c.runners;
    }
    ++i;
  }
  Steps(10);
  for (auto* s : sleds) s->SetVelocity({4, 0, 0});
  Steps(50);
  EXPECT_GT(sleds[0]->transform()->position().x, 3.8f);
  EXPECT_LT(sleds[1]->transform()->position().x, 2.0f);
}

TEST_F(PhysicsTest, SpringJointSettlesAtItsRestLength) {
  // Tied to a world point without gravity: pulled back to the rest length.
  auto* weight = Sphere("Weight", {0, 0, 0}, 0.25f);
  Body(weight, 1, false);
  auto* j = weight->gameObject()->AddComponent<SpringJoint>();
  j->autoConfigureConnectedAnchor = false;
  j->connectedAnchor = {0, 5, 0};
  j->spring = 50;
  j->damper = 3;
  j->minDistance = 2;
  j->maxDistance = 2;
  Steps(500);
  EXPECT_NEAR(weight->transform()->position().y, 3, 0.02f);
  EXPECT_NEAR(weight->GetComponent<Rigidbody>()->velocity().magnitude(), 0, 0.02f);

  // With gravity the rest length stretches by m g / k.
  auto* rope = Sphere("Rope", {10, 5, 0}, 0.25f);
  Body(rope, 2);
  auto* sj = rope->gameObject()->AddComponent<SpringJoint>();  // anchor where it starts
  sj->spring = 100;
  sj->damper = 5;
  Steps(600);
  EXPECT_NEAR(sj->connectedAnchor.y, 5, 1e-4f);
  EXPECT_NEAR(rope->transform()->position().y, 5 - 2 * 9.81f / 100, 0.02f);
}

TEST_F(PhysicsTest, FixedJointHoldsTwoBodiesTogether) {
  auto* a = Box("A", {0, 5, 0}, {1, 1, 1});
  auto* b = Box("B", {1.5f, 5, 0}, {1, 1, 1});
  auto* ra = Body(a, 1, false);
  auto* rbb = Body(b, 1, false);
  a->gameObject()->AddComponent<FixedJoint>()->connectedBody = rbb;
  Steps(1);
  ra->AddForce({0, 3, 0}, ForceMode::VelocityChange);
  Steps(50);
  Vector3 d = b->transform()->position() - a->transform()->position();
  EXPECT_NEAR(d.magnitude(), 1.5f, 0.02f);
  EXPECT_GT(a->transform()->position().y, 5.5f);
  EXPECT_GT(b->transform()->position().y, 5.5f);
}

}  // namespace
}  // namespace bt::testing
