// Physics cost: the same world (boxes and spheres falling on a static mesh
// floor through trigger volumes) stepped through our wrapper, events
// included, and through Bullet directly; and scene queries into it.
#include <benchmark/benchmark.h>
#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/physics/Physics.h"

namespace bt {

// Counts what the trigger volumes receive, so delivery does real work.
class PhysicsBenchCounter : public Behaviour {
 public:
  BT_COMPONENT(PhysicsBenchCounter)
  static inline long long events = 0;
  // The count is static, so the 50 trigger volumes add to one total.
  void OnTriggerEnter(Collider*) override { ++events; }
  void OnTriggerExit(Collider*) override { ++events; }
};
BT_REGISTER(PhysicsBenchCounter, Behaviour) {}

namespace {

constexpr int kSteps = 150;  // 3 s: the fall, the landing and most of the settling
constexpr float kDt = 0.02f;
constexpr int kTriggers = 50;

// Plain data that both the wrapper world and the raw Bullet world are built from, so the two runs
// start from the same positions and the same floor.
struct Layout {
  struct Body {
    Vector3 pos;
    bool box;
  };
  std::vector<Body> bodies;
  std::vector<Vector3> triggers;
  std::vector<Vector3> floorVerts;
  std::vector<int> floorTris;
};

// Uses no random numbers, so a given n gives the same layout on every call.
Layout MakeLayout(int n) {
  Layout l;
  for (int i = 0; i < n; ++i) {
    // Layers of 10 x 10 bodies: 500 bodies make five layers. Body 123 gets x = 3, z = 2, y = 1.
    int x = i % 10, z = (i / 10) % 10, y = i / 100;
    // Odd layers are shifted by 0.3 so bodies don't land squarely on the ones below. Body 123
    // becomes a ball at (-1.4, 2.2, -2.8). Even indices are boxes.
    l.bodies.push_back({{x * 1.1f - 5 + (y % 2) * 0.3f, 1.0f + y * 1.2f, z * 1.1f - 5}, i % 2 == 0});
  }
  // Ten columns by five rows, centred at 0.5. The volumes are 1.5 wide but 1.1 apart in x, so
  // neighbours overlap and one body can be inside several at once.
  for (int i = 0; i < kTriggers; ++i) l.triggers.push_back({(i % 10) * 1.1f - 5, 0.5f, (i / 10) * 2.2f - 5});
  // A 40 x 40 floor of 20 x 20 cells, slightly uneven so it is a real mesh.
  const int cells = 20;
  // 20 cells need 21 vertices a side, 441 in total, stored row by row along x. The index
  // arithmetic below relies on that order.
  for (int z = 0; z <= cells; ++z)
    for (int x = 0; x <= cells; ++x)
      l.floorVerts.push_back({x * 2.0f - 20, 0.05f * std::sin(x * 1.3f) * std::cos(z * 0.7f), z * 2.0f - 20});
  for (int z = 0; z < cells; ++z)
    for (int x = 0; x < cells; ++x) {
      // The first cell has a = 0, b = 1, c = 21, d = 22 and gives triangles (0, 21, 1) and (1, 21,
      // 22). This winding makes both normals point up.
      int a = z * (cells + 1) + x, b = a + 1, c = a + cells + 1, d = c + 1;
      l.floorTris.insert(l.floorTris.end(), {a, c, b, b, c, d});
    }
  return l;
}

// Resets the engine first, so a world left by an earlier call doesn't mix with this one. The
// returned pointers are for reading before the next reset; the caller doesn't delete them.
std::vector<Rigidbody*> BuildWrapperWorld(const Layout& l) {
  std::vector<Rigidbody*> bodies;
  Engine::ResetForTests();
  SceneManager::SetActiveScene(std::make_unique<Scene>("physics_bench"));
  Scene& s = *SceneManager::GetActiveScene();
  s.CreateGameObject("Floor")->AddComponent<MeshCollider>()->SetTriangles(l.floorVerts, l.floorTris);
  for (size_t i = 0; i < l.triggers.size(); ++i) {
    GameObject* go = s.CreateGameObject("Trigger");
    go->transform()->SetPosition(l.triggers[i]);
    auto* b = go->AddComponent<BoxCollider>();
    // These are full sizes, while Bullet's btBoxShape takes half extents. RawWorld therefore has
    // 0.75, 0.5, 0.75 here and 0.25 for the falling boxes; change both sides together.
    b->size = {1.5f, 1, 1.5f};
    b->isTrigger = true;
    go->AddComponent<PhysicsBenchCounter>();
  }
  for (auto& b : l.bodies) {
    GameObject* go = s.CreateGameObject(b.box ? "Box" : "Ball");
    go->transform()->SetPosition(b.pos);
    if (b.box) go->AddComponent<BoxCollider>()->size = {0.5f, 0.5f, 0.5f};
    else go->AddComponent<SphereCollider>()->radius = 0.25f;
    bodies.push_back(go->AddComponent<Rigidbody>());
  }
  return bodies;
}

void BM_PhysicsWrapper(benchmark::State& state) {
  Log::SetLevel(LogLevel::Error);
  Layout l = MakeLayout((int)state.range(0));
  int awake = 0;
  // The library may call this function several times while it looks for an iteration count.
  // Without the reset, events of earlier calls would be added to the reported average.
  PhysicsBenchCounter::events = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto bodies = BuildWrapperWorld(l);
    Physics::SyncTransforms();  // bodies enter the world outside the timing, as in the raw run
    state.ResumeTiming();
    for (int i = 0; i < kSteps; ++i) Physics::Simulate(kDt);
    state.PauseTiming();
    // Cleared in each iteration, so the counter shows the last world and not a sum over the
    // iterations.
    awake = 0;
    for (Rigidbody* b : bodies) awake += !b->IsSleeping();
    Engine::ResetForTests();
    state.ResumeTiming();
  }
  // A rate inverted is seconds per step: 10 iterations are 1,500 steps, and 0.6 s of timed work
  // gives 0.0004 s. Paused time is left out.
  state.counters["per_step"] = benchmark::Counter((double)kSteps * (double)state.iterations(),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["events"] = benchmark::Counter((double)PhysicsBenchCounter::events, benchmark::Counter::kAvgIterations);
  state.counters["awake"] = awake;  // bodies still moving at the end: the two worlds should agree
}
BENCHMARK(BM_PhysicsWrapper)->Arg(500)->Unit(benchmark::kMillisecond);

// The same world made and stepped with Bullet alone, with the settings the
// wrapper uses (sleep thresholds, damping, no forced AABB updates).
struct RawWorld {
  // Bullet multiplies the two surfaces' frictions; the wrapper's default
  // material gives 0.6 for a pair (the average of 0.6 and 0.6).
  const float kFriction = std::sqrt(0.6f);
  // Members are built in this order and destroyed in reverse. The solver must precede boxTriangle,
  // and the configuration, dispatcher, broadphase and constraint solver must precede the world,
  // which keeps pointers to them.
  btGjkEpaPenetrationDepthSolver penetration;
  btConvexConvexAlgorithm::CreateFunc boxTriangle{&penetration};
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  // Bullet's mesh reads these two arrays in place and makes no copy. They must stay unchanged in
  // size and outlive mesh and floorShape, which is why they are declared first.
  std::vector<btVector3> verts;
  std::vector<int> tris;
  std::unique_ptr<btTriangleIndexVertexArray> mesh;
  std::unique_ptr<btBvhTriangleMeshShape> floorShape;
  btBoxShape boxShape{btVector3(0.25f, 0.25f, 0.25f)};
  btSphereShape ballShape{0.25f};
  btBoxShape triggerShape{btVector3(0.75f, 0.5f, 0.75f)};
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  std::vector<std::unique_ptr<btRigidBody>> bodies;

  explicit RawWorld(const Layout& l) {
    // As the wrapper: boxes get a full contact patch on meshes at once.
    boxTriangle.m_numPerturbationIterations = 3;
    boxTriangle.m_minimumPointsPerturbationThreshold = 3;
    // The dispatcher looks up a pair by its ordered shape types, so both orders are registered.
    dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, TRIANGLE_SHAPE_PROXYTYPE, &boxTriangle);
    dispatcher.registerCollisionCreateFunc(TRIANGLE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &boxTriangle);
    world.setForceUpdateAllAabbs(false);
    world.setGravity(btVector3(0, -9.81f, 0));
    for (auto& v : l.floorVerts) verts.emplace_back(v.x, v.y, v.z);
    tris = l.floorTris;
    // One triangle is three ints, so the index stride is 12 bytes. The vertex stride is the size
    // of btVector3, which carries a fourth padding float, not three floats.
    mesh = std::make_unique<btTriangleIndexVertexArray>((int)tris.size() / 3, tris.data(), 3 * (int)sizeof(int), (int)verts.size(),
                                                        &verts[0][0], (int)sizeof(btVector3));
    floorShape = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true);
    auto floor = std::make_unique<btCollisionObject>();
    floor->setCollisionShape(floorShape.get());
    floor->setFriction(kFriction);
    world.addCollisionObject(floor.get());
    objects.push_back(std::move(floor));
    for (auto& t : l.triggers) {
      auto o = std::make_unique<btCollisionObject>();
      o->setCollisionShape(&triggerShape);
      o->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(t.x, t.y, t.z)));
      // The flag keeps overlaps detected but without any push, so bodies fall through these
      // volumes as through the wrapper's triggers.
      o->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
      world.addCollisionObject(o.get());
      objects.push_back(std::move(o));
    }
    // Bullet scales the velocity by (1 - damping)^dt each step. Solving for a factor of 1 / (1 +
    // 0.05 * dt) gives 1 - (1 / 1.001)^50, about 0.049, at a step of 0.02.
    float angular = 1.0f - std::pow(1.0f / (1.0f + 0.05f * kDt), 1.0f / kDt);
    for (auto& b : l.bodies) {
      btCollisionShape* shape = b.box ? (btCollisionShape*)&boxShape : (btCollisionShape*)&ballShape;
      btVector3 inertia;
      // The inertia has to be computed for the same mass of 1 that is passed to the construction
      // info; a zero inertia would stop the body from rotating.
      shape->calculateLocalInertia(1, inertia);
      btRigidBody::btRigidBodyConstructionInfo ci(1, nullptr, shape, inertia);
      // No motion state is given, so the start position comes from this field.
      ci.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(b.pos.x, b.pos.y, b.pos.z));
      ci.m_friction = kFriction;
      auto body = std::make_unique<btRigidBody>(ci);
      body->setSleepingThresholds(0.1f, 0.1f);
      body->setDamping(0, angular);
      world.addRigidBody(body.get());
      bodies.push_back(std::move(body));
    }
  }
  // The world holds plain pointers, and bodies and objects are destroyed before it because they
  // are declared later. Removing them here keeps the world's own destructor from touching freed
  // objects.
  ~RawWorld() {
    for (auto& b : bodies) world.removeRigidBody(b.get());
    for (auto& o : objects) world.removeCollisionObject(o.get());
  }
};

void BM_PhysicsRawBullet(benchmark::State& state) {
  Layout l = MakeLayout((int)state.range(0));
  int awake = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<RawWorld>(l);
    state.ResumeTiming();
    // Zero substeps makes Bullet advance by exactly the given time in one step, without its
    // accumulator or interpolation, to match one Simulate(kDt).
    for (int i = 0; i < kSteps; ++i) w->world.stepSimulation(kDt, 0, kDt);
    state.PauseTiming();
    awake = 0;
    for (auto& b : w->bodies) awake += b->isActive();
    // Destroyed while the timer is paused, so teardown isn't counted.
    w.reset();
    state.ResumeTiming();
  }
  state.counters["per_step"] = benchmark::Counter((double)kSteps * (double)state.iterations(),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["awake"] = awake;
}
BENCHMARK(BM_PhysicsRawBullet)->Arg(500)->Unit(benchmark::kMillisecond);

// A level of 2,000 coin triggers and 50 bodies where one body's child
// trigger (the bear's attack volume) is switched on or off every step.
void BM_PhysicsColliderToggle(benchmark::State& state) {
  Log::SetLevel(LogLevel::Error);
  Engine::ResetForTests();
  SceneManager::SetActiveScene(std::make_unique<Scene>("physics_toggle_bench"));
  Scene& s = *SceneManager::GetActiveScene();
  auto* floor = s.CreateGameObject("Floor")->AddComponent<BoxCollider>();
  floor->size = {200, 1, 200};
  floor->transform()->SetPosition({0, -0.5f, 0});
  for (int i = 0; i < 2000; ++i) {
    GameObject* holder = s.CreateGameObject("Coin Holder");
    // 50 columns by 40 rows, two units apart: the last coin, 1999, is at x = 48, z = 38. The
    // crates stand in a row at z = 60, away from the coins.
    holder->transform()->SetPosition({(i % 50) * 2.0f - 50, 1, (i / 50) * 2.0f - 40});
    auto* c = s.CreateGameObject("Coin", holder->transform())->AddComponent<SphereCollider>();
    c->isTrigger = true;
  }
  std::vector<Rigidbody*> bodies;
  for (int i = 0; i < 50; ++i) {
    GameObject* go = s.CreateGameObject("Crate");
    go->transform()->SetPosition({i * 2.0f - 50, 0.5f, 60});
    go->AddComponent<BoxCollider>();
    bodies.push_back(go->AddComponent<Rigidbody>());
  }
  GameObject* attack = s.CreateGameObject("Attack", bodies[0]->transform());
  attack->AddComponent<SphereCollider>()->isTrigger = true;
  // Takes the new colliders into the world and lets the crates begin to settle before timing
  // starts.
  for (int i = 0; i < 10; ++i) Physics::Simulate(kDt);
  bool on = true;
  for (auto _ : state) {
    // The first timed step switches the volume off, the next one on, so the result averages both
    // directions.
    on = !on;
    attack->SetActive(on);
    Physics::Simulate(kDt);
  }
  Engine::ResetForTests();
}
BENCHMARK(BM_PhysicsColliderToggle)->Unit(benchmark::kMicrosecond);

// Queries into the settled world from above, at points spread over it.
struct QueryWorld {
  std::vector<Vector3> origins;
  QueryWorld() {
    BuildWrapperWorld(MakeLayout(500));
    for (int i = 0; i < 100; ++i) Physics::Simulate(kDt);
    // A fixed seed gives the same 10,000 points on each run, so hit rates can be compared. The
    // unsigned multiplication wraps at 32 bits, as the generator needs.
    uint32_t seed = 12345;
    auto next = [&] {
      seed = seed * 1664525u + 1013904223u;
      // The upper 24 bits fit a float exactly, so the result is at least 0 and below 1.
      return (float)(seed >> 8) / (float)(1u << 24);
    };
    // Points cover -7 up to 7 in x and z. The height of 10 is above the top layer's start at 5.8.
    for (int i = 0; i < 10000; ++i) origins.push_back({next() * 14 - 7, 10, next() * 14 - 7});
  }
  ~QueryWorld() { Engine::ResetForTests(); }
};

void BM_Raycast(benchmark::State& state) {
  Log::SetLevel(LogLevel::Error);
  QueryWorld q;
  long hits = 0;
  for (auto _ : state) {
    RaycastHit h;
    // From height 10, a length of 20 reaches down to -10, well past the floor.
    for (const Vector3& o : q.origins) hits += Physics::Raycast(o, Vector3::down(), h, 20);
  }
  benchmark::DoNotOptimize(hits);
  // Each iteration casts from every origin, so the item rate is casts per second.
  state.SetItemsProcessed(state.iterations() * (long)q.origins.size());
  state.counters["hit_rate"] = (double)hits / ((double)state.iterations() * (double)q.origins.size());
}
BENCHMARK(BM_Raycast)->Unit(benchmark::kMillisecond);

void BM_SphereCast(benchmark::State& state) {
  Log::SetLevel(LogLevel::Error);
  QueryWorld q;
  long hits = 0;
  for (auto _ : state) {
    RaycastHit h;
    // Same origins and length as the raycasts, so the two costs compare directly; the 0.3 radius
    // can also catch bodies that a thin ray passes by.
    for (const Vector3& o : q.origins) hits += Physics::SphereCast(o, 0.3f, Vector3::down(), &h, 20);
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * (long)q.origins.size());
  state.counters["hit_rate"] = (double)hits / ((double)state.iterations() * (double)q.origins.size());
}
BENCHMARK(BM_SphereCast)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bt
