// Rigid bodies: force modes, teleports, kinematic moves, constraints, sleep,
// interpolation and bad input.
#include <cmath>
#include <cstring>
#include <functional>

#include "engine/core/Log.h"
#include "engine/physics/PhysicsInternal.h"
#include "tests/physics/PhysicsTestUtil.h"

namespace bt::testing {
namespace {

// Pairs a push along x with the x velocity it should leave. Each mode appears with a mass of 2 and
// of 0.5, so the table shows which modes divide by the mass and which ignore it.
struct ForceCase {
  ForceMode mode;
  float mass;
  float force;
  float expected;  // velocity after one step of 0.02 s
};

TEST_F(PhysicsTest, ForceModesGiveTheVelocityOfOneStep) {
  // Force gives F / m x dt: 10 / 2 x 0.02 = 0.1, and 0.4 at mass 0.5. Acceleration drops the mass:
  // 10 x 0.02 = 0.2. Impulse drops the time instead: 10 / 2 = 5, and 20 at mass 0.5.
  // VelocityChange drops both and adds 10 as it is.
  const ForceCase cases[] = {
      {ForceMode::Force, 2, 10, 0.1f},         {ForceMode::Force, 0.5f, 10, 0.4f},
      {ForceMode::Acceleration, 2, 10, 0.2f},  {ForceMode::Acceleration, 0.5f, 10, 0.2f},
      {ForceMode::Impulse, 2, 10, 5},          {ForceMode::Impulse, 0.5f, 10, 20},
      {ForceMode::VelocityChange, 2, 10, 10},  {ForceMode::VelocityChange, 0.5f, 10, 10},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(Cat("case ", i));
    // Bodies of earlier cases stay in the scene and keep gliding, so the start points must leave
    // room. The fastest, at 20 units per second, covers 2.4 units in the six steps it lives and
    // does not reach its neighbour.
    auto* col = Box(Cat("Body", i), {i * 3.0f, 10, 0}, {1, 1, 1});
    auto* rb = Body(col, c.mass, false);
    rb->angularDrag = 0;
    rb->AddForce({c.force, 0, 0}, c.mode);
    Steps(1);
    EXPECT_NEAR(rb->velocity().x, c.expected, 1e-4f);
    EXPECT_NEAR(rb->velocity().y, 0, 1e-6f);
    // Forces last one step only; impulses stay in the velocity.
    Steps(1);
    EXPECT_NEAR(rb->velocity().x, c.expected, 1e-4f);
    ++i;
  }
}

TEST_F(PhysicsTest, TorqueAndForceAtPositionSpinTheBody) {
  auto* col = Box("Spinner", {0, 10, 0}, {1, 1, 1});
  auto* rb = Body(col, 1, false);
  // Damping would eat into the spin during the step and spoil the exact comparison with 2.
  rb->angularDrag = 0;
  rb->AddTorque({0, 2, 0}, ForceMode::VelocityChange);
  Steps(1);
  EXPECT_NEAR(rb->angularVelocity().y, 2, 1e-4f);
  auto* col2 = Box("Pushed", {5, 10, 0}, {1, 1, 1});
  auto* rb2 = Body(col2, 1, false);
  // The arm from the centre is (1, 0, 0), and its cross product with the impulse (0, 0, 1) is (0,
  // -1, 0), hence the negative y spin. The linear part does not depend on the arm: 1 / mass 1 = 1.
  // Angular drag keeps its default here, so the spin is checked against a bound and not a value.
  rb2->AddForceAtPosition({0, 0, 1}, {6, 10, 0}, ForceMode::Impulse);  // off-centre push
  Steps(1);
  EXPECT_NEAR(rb2->velocity().z, 1, 1e-4f);
  EXPECT_LT(rb2->angularVelocity().y, -0.1f);  // pushing +Z at +X turns about -Y
  // About its own axes: a car turned a quarter to the right pitching its nose up.
  auto* car = Body(Box("Car", {10, 10, 0}, {1, 1, 1}), 1, false);
  car->angularDrag = 0;
  car->SetRotation(Quaternion::Euler(0, 90, 0));
  // A yaw of 90 degrees takes the local +X axis to world -Z, so -5 about local X must come out as
  // +5 about world Z. Reading the torque in world axes would leave (-5, 0, 0).
  car->AddRelativeTorque({-5, 0, 0}, ForceMode::VelocityChange);
  Steps(1);
  EXPECT_NEAR((car->angularVelocity() - Vector3{0, 0, 5}).magnitude(), 0, 1e-3f);
}

TEST_F(PhysicsTest, ExplosionForceFadesWithDistanceAndLifts) {
  // The impulse alone gives 10 / 2 = 5, scaled by 1 - distance / radius: at 2 of 4 units that is
  // 2.5. Distance runs to the crate's centre; its near face, at 1.5, would give 3.125. A radius of
  // 0 switches the fading off. The upwards value lowers the centre of the blast, so a crate
  // sitting right on it is pushed straight up.
  struct Case {
    const char* name;
    Vector3 at;
    float radius, upwards;
    Vector3 expected;  // velocity after an impulse of 10 on a mass of 2
  } cases[] = {
      {"at half the radius", {2, 0, 0}, 4, 0, {2.5f, 0, 0}},
      {"no radius: full force", {20, 0, 0}, 0, 0, {5, 0, 0}},
      {"outside the radius", {5, 0, 0}, 4, 0, {0, 0, 0}},
      {"lifted from below", {0, 0, 0}, 0, 1, {0, 5, 0}},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Blasts are 50 units apart because the second crate sits 20 units from its own centre and the
    // crates share one scene.
    Vector3 centre{i * 50.0f, 10, 0};
    auto* rb = Body(Box(Cat("Crate", i), centre + c.at, {1, 1, 1}), 2, false);
    rb->AddExplosionForce(10, centre, c.radius, c.upwards, ForceMode::Impulse);
    Steps(1);
    EXPECT_NEAR((rb->velocity() - c.expected).magnitude(), 0, 1e-3f);
    ++i;
  }
}

TEST_F(PhysicsTest, GravityAndDrag) {
  auto* a = Body(Box("Falling", {0, 100, 0}, {1, 1, 1}));
  auto* b = Body(Box("Dragged", {5, 100, 0}, {1, 1, 1}));
  // Falling settles where drag x speed equals gravity: 9.81 / 5 = 1.96, which the bounds of 1.8
  // and 2.2 enclose. One second is enough to get there.
  b->drag = 5;
  auto* c = Body(Box("Floating", {10, 100, 0}, {1, 1, 1}), 1, false);
  Steps(50);  // one second
  EXPECT_NEAR(a->velocity().y, -9.81f, 0.05f);
  EXPECT_LT(b->velocity().y, -1.8f);
  EXPECT_GT(b->velocity().y, -2.2f);  // near the terminal speed g / drag
  // Compared exactly, not within a tolerance: without gravity or a push, a step may not change the
  // body by even a rounding error.
  EXPECT_EQ(c->velocity().y, 0);
  EXPECT_EQ(c->transform()->position().y, 100);
  // Changes the world while bodies are falling. With gravity gone and no drag on it, the first
  // body has to coast at the speed it had.
  Physics::SetGravity({0, 0, 0});
  Vector3 v = a->velocity();
  Steps(10);
  EXPECT_NEAR(a->velocity().y, v.y, 1e-4f);
}

TEST_F(PhysicsTest, TransformTeleportsAndBodyWritesBack) {
  Floor();
  auto* col = Box("Crate", {0, 0.5f, 0}, {1, 1, 1});
  auto* rb = Body(col);
  Steps(30);
  EXPECT_NEAR(col->transform()->position().y, 0.5f, 0.02f);
  // Only the transform is written, so the next step must carry the new pose into the body before
  // it simulates. One step of falling from 5 loses about 0.004 units, which is why 4.9 is a fair
  // lower bound.
  col->transform()->SetPosition({3, 5, 0});  // teleport
  Steps(1);
  EXPECT_NEAR(rb->position().x, 3, 1e-4f);
  EXPECT_GT(rb->position().y, 4.9f);
  EXPECT_LT(rb->velocity().y, 0);  // falls again from there
  rb->SetPosition({-2, 3, 0});
  // The opposite direction needs no step: a position set on the body shows on the transform at
  // once, exactly.
  EXPECT_EQ(col->transform()->position(), (Vector3{-2, 3, 0}));
  // Dropping 2.5 units takes about 0.71 s, or 36 steps, which leaves the rest of the 60 for coming
  // to rest.
  Steps(60);
  EXPECT_NEAR(col->transform()->position().x, -2, 0.01f);
  EXPECT_NEAR(col->transform()->position().y, 0.5f, 0.02f);
}

TEST_F(PhysicsTest, ConstraintsFreezeAxes) {
  auto* col = Box("Frozen", {0, 10, 0}, {1, 1, 1});
  auto* rb = Body(col);
  // Gravity is on for this body, so the frozen y axis has to hold it up as well. X stays free and
  // must still move: 1 unit per second over 25 steps of 0.02 s is 0.5.
  rb->constraints = RigidbodyConstraints::FreezePositionY | RigidbodyConstraints::FreezeRotation;
  rb->AddForce({1, 0, 0}, ForceMode::VelocityChange);
  rb->AddTorque({0, 0, 5}, ForceMode::VelocityChange);
  Steps(25);
  EXPECT_NEAR(col->transform()->position().y, 10, 1e-4f);
  EXPECT_NEAR(col->transform()->position().x, 0.5f, 0.01f);
  EXPECT_LT(Quaternion::Angle(col->transform()->rotation(), Quaternion::identity()), 0.01f);
}

TEST_F(PhysicsTest, KinematicPlatformCarriesABox) {
  Floor(-5);
  auto* plat = Box("Platform", {0, 0, 0}, {6, 0.5f, 6});
  auto* prb = Body(plat, 1, false, true);
  // The platform's top is at 0.25 and the crate is half a unit from centre to base, so it rests at
  // 0.75. The same height after the ride shows that it was neither left behind nor dropped to the
  // floor below.
  auto* crate = Box("Crate", {0, 0.75f, 0}, {1, 1, 1});
  Body(crate);
  Steps(50);  // settle (and let the crate fall asleep)
  float x0 = crate->transform()->position().x;
  Vector3 p{0, 0, 0};
  for (int i = 0; i < 100; ++i) {
    p.x += 1.0f * Time::fixedDeltaTime;
    // The target is an absolute position summed up in p, not an offset. Each step moves it 0.02
    // units in 0.02 s, so the body reports a speed of 1 although nobody sets a velocity, and 100
    // steps add up to 2 units.
    prb->MovePosition(p);
    Steps(1);
  }
  EXPECT_NEAR(plat->transform()->position().x, 2, 1e-4f);
  EXPECT_NEAR(prb->velocity().x, 1, 1e-3f);
  // Without spin, a point anywhere on the body moves at the body's own velocity.
  EXPECT_NEAR(prb->GetPointVelocity({3, 0.25f, 1}).x, 1, 1e-3f);
  // Friction does the carrying, so the crate may slip a little while the platform starts; hence
  // the wide tolerance.
  EXPECT_NEAR(crate->transform()->position().x - x0, 2, 0.15f);
  EXPECT_NEAR(crate->transform()->position().y, 0.75f, 0.05f);

  // Moved by its transform, as an animation would, it gets a velocity too.
  for (int i = 0; i < 20; ++i) {
    plat->transform()->SetPosition(plat->transform()->position() + Vector3{0, 0, 0.02f});
    Steps(1);
  }
  EXPECT_NEAR(prb->velocity().z, 1, 1e-3f);
  // The earlier ride along x must not linger: velocity follows the latest step's movement, which
  // is along z alone.
  EXPECT_NEAR(prb->velocity().x, 0, 1e-3f);

  // Turned with MoveRotation, a quarter turn a second: its edge moves round.
  float yaw = 0;
  for (int i = 0; i < 10; ++i) {
    yaw += 90 * Time::fixedDeltaTime;
    // Ten steps of 90 x 0.02 = 1.8 degrees add up to the 18 checked at the end, while the rate of
    // 90 degrees a second is pi / 2 in radians.
    prb->MoveRotation(Quaternion::Euler(0, yaw, 0));
    Steps(1);
  }
  EXPECT_NEAR(prb->angularVelocity().y, 3.14159f / 2, 1e-3f);
  Vector3 edge = plat->transform()->TransformPoint({1, 0, 0});
  // A point on a turning body moves at spin x arm. No linear term is added because the platform
  // now turns in place.
  Vector3 expected = Vector3::Cross({0, 3.14159f / 2, 0}, edge - prb->position());
  EXPECT_NEAR((prb->GetPointVelocity(edge) - expected).magnitude(), 0, 1e-3f);
  EXPECT_NEAR(plat->transform()->eulerAngles().y, 18, 1e-2f);
}

TEST_F(PhysicsTest, SleepAndWake) {
  Floor();
  auto* col = Box("Crate", {0, 0.5f, 0}, {1, 1, 1});
  auto* rb = Body(col);
  Steps(200);
  EXPECT_TRUE(rb->IsSleeping());
  rb->WakeUp();
  // Waking takes effect in the call itself, without waiting for a step.
  EXPECT_FALSE(rb->IsSleeping());
  rb->AddForce({0, 5, 0}, ForceMode::VelocityChange);
  Steps(1);
  // One step at 5 units per second lifts the crate by just under 0.1, from 0.5 to about 0.596.
  EXPECT_GT(col->transform()->position().y, 0.55f);
  auto* flying = Body(Box("Flying", {5, 10, 0}, {1, 1, 1}), 1, false);
  flying->SetVelocity({1, 0, 0});
  Steps(1);
  // Put to sleep by hand in mid-flight. Awake it would drift 0.1 units in five steps; asleep it
  // must keep exactly the same position.
  flying->Sleep();
  EXPECT_TRUE(flying->IsSleeping());
  Vector3 at = flying->position();
  Steps(5);
  EXPECT_EQ(flying->position(), at);
}

// A platform without a body, moved by animation or code, under a crate that
// fell asleep on it.
TEST_F(PhysicsTest, MovingAColliderWithoutABodyWakesTheBodiesOnIt) {
  struct Case {
    const char* name;
    float dy;
    // Rest height is the platform's y + 0.25 + 0.5. Lowered to -3, the crate ends near -2.25, far
    // above the floor at -10; raised to 0.4, it is pushed out to about 1.15.
    float expectAbove, expectBelow;  // crate height after the move
  } cases[] = {{"moved away below", -3, -10, -1.5f}, {"moved up into it", 0.4f, 1.1f, 1.3f}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Engine::ResetForTests();
    NewScene(c.name);
    Floor(-10);
    auto* plat = Box("Platform", {0, 0, 0}, {4, 0.5f, 4});
    auto* crate = Box("Crate", {0, 0.75f, 0}, {1, 1, 1});
    auto* rb = Body(crate);
    Steps(150);
    // The case proves nothing unless the crate is asleep first, since a body that is awake would
    // follow the platform anyway.
    ASSERT_TRUE(rb->IsSleeping());
    plat->transform()->SetPosition({0, c.dy, 0});
    Steps(60);
    EXPECT_GT(crate->transform()->position().y, c.expectAbove);
    EXPECT_LT(crate->transform()->position().y, c.expectBelow);
  }
}

TEST_F(PhysicsTest, InterpolatedBodyShowsAPoseBetweenSteps) {
  auto* col = Box("Smooth", {0, 0, 0}, {1, 1, 1});
  auto* rb = Body(col, 1, false);
  rb->interpolation = RigidbodyInterpolation::Interpolate;
  rb->SetVelocity({3, 0, 0});
  float last = -1;
  for (int i = 0; i < 30; ++i) {
    // A frame of 1/60 s is shorter than a step of 0.02 s, so some frames run no step at all, and
    // the transform has to be moved between the two latest poses to look smooth.
    Engine::Frame(1.0f / 60.0f, false);
    float x = col->transform()->position().x;
    EXPECT_GE(x, last);
    EXPECT_LE(x, rb->position().x + 1e-5f);  // never ahead of the simulation
    // The drawn pose may trail the body by one step of travel at most: 3 x 0.02 = 0.06 units.
    EXPECT_GE(x, rb->position().x - 3 * Time::fixedDeltaTime - 1e-5f);
    last = x;
  }
  // A teleport through the transform still wins over the drawn pose.
  col->transform()->SetPosition({10, 0, 0});
  // Two frames last 0.033 s, longer than a step, so at least one step runs and has to take up the
  // new place. Without the teleport the body would be near 1.5.
  Engine::Frame(1.0f / 60.0f, false);
  Engine::Frame(1.0f / 60.0f, false);
  EXPECT_GT(rb->position().x, 9.9f);
}

// The bear's attack volume is a child trigger shown and hidden during play;
// switching it must not pull an interpolated body back to its drawn pose.
TEST_F(PhysicsTest, SwitchingAChildColliderKeepsAnInterpolatedBodyWhereItIs) {
  struct Case {
    const char* name;
    bool trigger;
  } cases[] = {{"child trigger", true}, {"child solid", false}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Engine::ResetForTests();
    NewScene(c.name);
    std::vector<Rigidbody*> bodies;
    std::vector<GameObject*> children;
    // Two equal bears run side by side. Only the first has its child switched; the second is the
    // yardstick it is compared with.
    for (int i = 0; i < 2; ++i) {
      auto* col = Box(Cat("Bear", i), {0, 0, i * 3.0f}, {1, 1, 1});
      auto* rb = Body(col, 1, false);
      rb->interpolation = RigidbodyInterpolation::Interpolate;
      rb->constraints = RigidbodyConstraints::FreezeRotation;
      rb->SetVelocity({3, 0, 0});
      auto* attack = Make("Attack", {0, 0, i * 3.0f + 1.2f}, col->transform());
      auto* s = attack->AddComponent<SphereCollider>();
      s->radius = 0.3f;
      s->isTrigger = c.trigger;
      bodies.push_back(rb);
      children.push_back(attack);
    }
    for (int f = 0; f < 31; ++f) {
      // Switched off at frame 10 and on again at frame 20. These fall at about 8.3 and 16.7 steps,
      // between two steps, where the drawn pose trails the body and a mix-up of the two would cost
      // distance.
      if (f == 10 || f == 20) children[0]->SetActive(f == 20);
      Engine::Frame(1.0f / 60.0f, false);
    }
    EXPECT_NEAR(bodies[0]->position().x, bodies[1]->position().x, 1e-4f);
    EXPECT_NEAR(bodies[0]->transform()->position().x, bodies[1]->transform()->position().x, 1e-4f);
    EXPECT_NEAR(bodies[0]->velocity().x, 3, 1e-4f);
  }
}

TEST_F(PhysicsTest, BadInputIsReportedOnceKeptOutAndNeverSpread) {
  Floor();
  auto* good = Box("Good", {0, 3, 0}, {1, 1, 1});
  auto* goodRb = Body(good);
  Log::StartCapture();
  Box("ZeroBox", {2, 3, 0}, {0, 1, 1});
  Body(Box("NegativeBox", {4, 3, 0}, {1, -1, 1}));
  Sphere("ZeroSphere", {6, 3, 0}, 0);
  auto* lonely = Make("NoCollider", {8, 3, 0});
  lonely->AddComponent<Rigidbody>();
  auto* mesh = Make("EmptyMesh", {10, 0, 0})->AddComponent<MeshCollider>();
  mesh->SetTriangles({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {});
  auto* nanBox = Box("NanBox", {12, 3, 0}, {1, 1, 1});
  Body(nanBox);
  // Lets the box enter the world in a valid state first, so the NaN below has to take it out again
  // and not merely keep it from getting in.
  Steps(2);
  nanBox->transform()->SetPosition({NAN, 0, 0});
  goodRb->SetVelocity({NAN, 0, 0});
  // Infinity is refused with the same "not a number" message as NaN.
  goodRb->AddForce({0, INFINITY, 0});
  Steps(60);
  auto lines = Log::StopCapture();
  // Counts log lines that contain the text. A result of exactly 1 after 60 steps also shows that a
  // lasting fault is not logged again on each step.
  auto count = [&](const std::string& needle) {
    int n = 0;
    for (auto& l : lines) n += l.find(needle) != std::string::npos;
    return n;
  };
  EXPECT_EQ(count("ZeroBox (BoxCollider): zero or negative size"), 1);
  EXPECT_EQ(count("NegativeBox (BoxCollider): zero or negative size"), 1);
  EXPECT_EQ(count("ZeroSphere (SphereCollider): zero or negative radius"), 1);
  EXPECT_EQ(count("NoCollider (Rigidbody): body has no collider"), 1);
  EXPECT_EQ(count("EmptyMesh (MeshCollider): mesh has no triangles"), 1);
  // This object has both a collider and a body, yet one line between them is expected.
  EXPECT_EQ(count("NanBox ("), 1);
  EXPECT_EQ(count("position or rotation is not a number"), 1);
  EXPECT_EQ(count("Good (Rigidbody): velocity is not a number"), 1);
  EXPECT_EQ(count("Good (Rigidbody): force is not a number"), 1);
  EXPECT_FALSE(scene().Find("ZeroBox")->GetComponent<Collider>()->inWorld());
  EXPECT_FALSE(lonely->GetComponent<Rigidbody>()->inWorld());
  EXPECT_FALSE(mesh->inWorld());
  EXPECT_FALSE(nanBox->GetComponent<Rigidbody>()->inWorld());
  EXPECT_TRUE(good->transform()->position().isFinite());
  // Refused values are dropped and the body carries on: it falls from 3 and lands as if they had
  // never been given.
  EXPECT_NEAR(good->transform()->position().y, 0.5f, 0.02f);
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({2, 10, 0}, Vector3::down(), hit, 20));
  EXPECT_EQ(hit.collider->gameObject()->name(), "Floor");  // not the zero-size box

  // Fixed input brings the body back.
  nanBox->transform()->SetPosition({12, 3, 0});
  Steps(1);
  EXPECT_TRUE(nanBox->GetComponent<Rigidbody>()->inWorld());
}

// Finite but absurd speeds: without a limit the neighbours are thrown to
// 1e36 in one step and on to infinity after.
TEST_F(PhysicsTest, AbsurdSpeedsAreHeldToALimitAndNeverThrowNeighboursAway) {
  // Inputs sit just under the largest float, about 3.4e38. Squaring one for a length already
  // overflows, and the two velocity changes sum to 6e38, which is infinity, so the limit has to
  // cope with both.
  struct Case {
    const char* name;
    std::function<void(Rigidbody*)> push;
  } cases[] = {
      {"velocity", [](Rigidbody* rb) { rb->SetVelocity({3e38f, 3e38f, 0}); }},
      {"force", [](Rigidbody* rb) { rb->AddForce({3e38f, 0, 0}); }},
      {"velocity change beyond the float range", [](Rigidbody* rb) {
         rb->AddForce({3e38f, 0, 0}, ForceMode::VelocityChange);
         rb->AddForce({3e38f, 0, 0}, ForceMode::VelocityChange);
       }},
      {"spin", [](Rigidbody* rb) { rb->SetAngularVelocity({0, 3e38f, 0}); }},
  };
  int i = 0;
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Engine::ResetForTests();
    NewScene(c.name);
    Floor();
    std::string name = Cat("A", i++);  // each reported once, by path
    // B touches A's side and Top rests on it, so whatever speed A gets beyond the limit would pass
    // straight into them through the contacts.
    auto* a = Body(Box(name, {0, 0.5f, 0}, {1, 1, 1}));
    auto* b = Body(Box("B", {1, 0.5f, 0}, {1, 1, 1}));
    auto* top = Body(Box("Top", {0, 1.5f, 0}, {1, 1, 1}));
    Steps(5);
    Log::StartCapture();
    c.push(a);
    Steps(5);
    auto lines = Log::StopCapture();
    int reports = 0;
    for (auto& l : lines) reports += l.find(name + " (Rigidbody): speed beyond") != std::string::npos;
    EXPECT_EQ(reports, 1);
    for (Rigidbody* rb : {a, b, top}) {
      EXPECT_TRUE(rb->velocity().isFinite());
      // The limits are 1e4 for speed and 1e3 for spin, with a thousandth of slack for rounding.
      EXPECT_LE(rb->velocity().magnitude(), 1e4f * 1.001f);
      EXPECT_LE(rb->angularVelocity().magnitude(), 1e3f * 1.001f);
      EXPECT_LT(rb->position().magnitude(), 1e3f);  // five steps at the limit at most
    }
  }
}

// Same input, same bits.
TEST_F(PhysicsTest, RunsAreBitIdentical) {
  auto run = [&]() {
    Engine::ResetForTests();
    NewScene("determinism");
    Floor();
    auto* slope = Box("Slope", {0, 1, 0}, {10, 0.5f, 4});
    // The tilt makes the falling bodies roll into one another, so a difference in the order of
    // contacts would show up in the final poses.
    slope->transform()->SetEulerAngles({0, 0, 20});
    std::vector<Rigidbody*> bodies;
    for (int i = 0; i < 30; ++i) {
      // Odd numbers are boxes and even ones spheres, stacked upwards in a repeating pattern:
      // number 7 is a box at (-1, 8.9, 0). The casts give both branches one common type.
      Component* c = i % 2 ? (Component*)Box(Cat("B", i), {-3.0f + (i % 5), 4.0f + i * 0.7f, (i % 3) - 1.0f}, {0.5f, 0.5f, 0.5f})
                           : (Component*)Sphere(Cat("S", i), {-3.0f + (i % 5), 4.0f + i * 0.7f, (i % 3) - 1.0f}, 0.3f);
      bodies.push_back(Body(c));
    }
    Steps(150);
    std::vector<float> out;
    for (auto* b : bodies) {
      Vector3 p = b->transform()->position();
      Quaternion q = b->transform()->rotation();
      out.insert(out.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
    }
    return out;
  };
  auto a = run();
  auto b = run();
  ASSERT_EQ(a.size(), b.size());
  // Compares raw bytes, which is stricter than ==: 0 and -0 would count as different.
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
}

}  // namespace
}  // namespace bt::testing

namespace bt::testing {
namespace {

// A body that falls out of the world is switched off once it passes the kill
// height, instead of falling for ever (a lost sled reached y = -4.5e7).
TEST_F(PhysicsTest, BodyBelowTheKillHeightIsSwitchedOffWithOneLine) {
  // Near enough to be reached in a short run: falling 30 units takes about 2.5 s, or 124 of the
  // 200 steps.
  physics_detail::World::Get().killHeight = -30;
  auto* lost = Body(Box("Lost", {0, 0, 0}, {1, 1, 1}));
  auto* held = Body(Box("Held", {5, 0, 0}, {1, 1, 1}), 1, true, true);  // kinematic: never falls
  Log::StartCapture();
  Steps(200);  // 4 s: about 78 units of fall
  auto log = Log::StopCapture();
  EXPECT_FALSE(lost->enabled());
  // At -30 the body drops about half a unit per step, so it should stop close below that height.
  // Left on, it would be near -78.
  EXPECT_GT(lost->transform()->position().y, -40.0f);
  EXPECT_LT(lost->transform()->position().y, -30.0f);
  EXPECT_TRUE(held->enabled());
  // One line in total, although the body stays below the limit for the remaining steps.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("Lost"), std::string::npos);
  EXPECT_NE(log[0].find("fell below the world"), std::string::npos);
  physics_detail::World::Get().killHeight = physics_detail::World::kDefaultKillHeight;
}

}  // namespace
}  // namespace bt::testing
