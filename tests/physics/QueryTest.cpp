// Scene queries against masks and triggers.
#include "tests/physics/PhysicsTestUtil.h"

namespace bt::testing {
namespace {

// Checks ray, sweep and overlap queries against small scenes whose answers can be worked out by
// hand. The fixture stacks a trigger, a crate and a floor along the y axis, so a downward cast
// from y = 10 meets them in a known order, and the mask and trigger setting decide which one is
// reported. The tests on plain PhysicsTest build their own objects for meshes, capsules and bodies
// with several colliders. The last of them sets a height field and a mesh of the same triangles
// side by side and compares the casts.
class QueryTest : public PhysicsTest {
 protected:
  // The distances in the tests follow from these boxes: from y = 10 the cloud's top at 5.5 is 4.5
  // away, the crate's top at 2.5 is 7.5 away and the floor is 10 away. Moving or resizing a box
  // means reworking those numbers.
  void SetUp() override {
    PhysicsTest::SetUp();
    Floor();                                          // layer 0, top at y = 0
    Box("Cloud", {0, 5, 0}, {4, 1, 4}, true);         // trigger, layer 0, bottom at 4.5
    auto* crate = Box("Crate", {0, 2, 0}, {1, 1, 1});  // layer 8, top at 2.5
    crate->gameObject()->SetLayer(8);
    // Gives hits on the crate a rigidbody to report. The crate has to stay at y = 2 through the
    // step below, or the 7.5 expected of it no longer holds.
    auto* rb = Body(crate, 1, false, true);
    (void)rb;
    Steps(1);
  }
};

struct CastCase {
  const char* name;
  int mask;
  QueryTriggerInteraction q;
  const char* expected;  // object name, or "" for no hit
  float distance;
};

TEST_F(QueryTest, CastsHonourMasksAndTriggers) {
  const int all = Physics::AllLayers;
  // Clears bit 8 alone, so the floor and the cloud on layer 0 stay in the mask.
  const int noCrate = ~(1 << 8);
  const CastCase cases[] = {
      {"hits the trigger first", all, QueryTriggerInteraction::Collide, "Cloud", 4.5f},
      {"global setting hits triggers", all, QueryTriggerInteraction::UseGlobal, "Cloud", 4.5f},
      {"ignoring triggers finds the crate", all, QueryTriggerInteraction::Ignore, "Crate", 7.5f},
      {"masking the crate out finds the floor", noCrate, QueryTriggerInteraction::Ignore, "Floor", 10},
      {"only the crate layer", 1 << 8, QueryTriggerInteraction::Collide, "Crate", 7.5f},
      {"an empty layer", 1 << 20, QueryTriggerInteraction::Collide, "", 0},
  };
  const Vector3 origin{0, 10, 0};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RaycastHit h;
    bool hit = Physics::Raycast(origin, Vector3::down(), h, 100, c.mask, c.q);
    ASSERT_EQ(hit, c.expected[0] != 0);
    if (!hit) {
      // A miss has no hit details to compare, so the sweep needs just to agree that nothing is
      // there; the null pointer shows that a caller may leave the details out.
      EXPECT_FALSE(Physics::SphereCast(origin, 0.2f, Vector3::down(), nullptr, 100, c.mask, c.q));
      continue;
    }
    EXPECT_EQ(h.collider->gameObject()->name(), c.expected);
    EXPECT_NEAR(h.distance, c.distance, 1e-3f);
    // The hit point lies on the ray: for the cloud 10 - 4.5 = 5.5, its top face.
    EXPECT_NEAR(h.point.y, 10 - c.distance, 1e-3f);
    EXPECT_NEAR(h.normal.y, 1, 1e-3f);

    RaycastHit s;
    ASSERT_TRUE(Physics::SphereCast(origin, 0.2f, Vector3::down(), &s, 100, c.mask, c.q));
    EXPECT_EQ(s.collider->gameObject()->name(), c.expected);
    // A sweep's distance is how far the shape's centre travels before its surface touches, so the
    // radius comes off: 4.5 - 0.2 = 4.3 for the cloud.
    EXPECT_NEAR(s.distance, c.distance - 0.2f, 0.02f);
    RaycastHit k;
    ASSERT_TRUE(Physics::CapsuleCast({0, 10.5f, 0}, {0, 11, 0}, 0.2f, Vector3::down(), &k, 100, c.mask, c.q));
    EXPECT_EQ(k.collider->gameObject()->name(), c.expected);
    // The capsule's lower end centre starts at 10.5, half a unit above the ray's origin, and its
    // cap reaches 0.2 below that: 4.5 + 0.5 - 0.2 = 4.8 for the cloud.
    EXPECT_NEAR(k.distance, c.distance + 0.5f - 0.2f, 0.02f);
    RaycastHit b;
    ASSERT_TRUE(Physics::BoxCast(origin, {0.2f, 0.2f, 0.2f}, Vector3::down(), &b, Quaternion::identity(), 100, c.mask, c.q));
    EXPECT_EQ(b.collider->gameObject()->name(), c.expected);
    // The box argument holds half extents. Read as full sizes, 0.2 would take off just 0.1, which
    // is outside the 0.03 tolerance.
    EXPECT_NEAR(b.distance, c.distance - 0.2f, 0.03f);
    RaycastHit l;
    // Ends at y = -1, below the floor's top at 0, so the segment is long enough for the floor case
    // too.
    ASSERT_TRUE(Physics::Linecast(origin, {0, -1, 0}, &l, c.mask, c.q));
    EXPECT_EQ(l.collider->gameObject()->name(), c.expected);
  }
}

TEST_F(QueryTest, DistanceLimitsAndHitDetails) {
  // The cloud is 4.5 away, so a reach of 4 stops short and 4.6 gets there. The second check also
  // shows that triggers count when no setting is passed.
  EXPECT_FALSE(Physics::Raycast({0, 10, 0}, Vector3::down(), nullptr, 4));
  EXPECT_TRUE(Physics::Raycast({0, 10, 0}, Vector3::down(), nullptr, 4.6f));
  // A direction without length or an origin that is not a number gives a miss, not a hit with
  // meaningless details.
  EXPECT_FALSE(Physics::Raycast({0, 10, 0}, Vector3::zero(), nullptr));
  EXPECT_FALSE(Physics::Raycast({NAN, 10, 0}, Vector3::down(), nullptr));
  // Stops at y = 6, half a unit above the cloud's top.
  EXPECT_FALSE(Physics::Linecast({0, 10, 0}, {0, 6, 0}));
  RaycastHit h;
  // The direction has length 2, so this also covers callers that pass one that is not normalized.
  ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -2, 0}, h, 100, Physics::AllLayers, QueryTriggerInteraction::Ignore));
  EXPECT_EQ(h.rigidbody, h.collider->attachedRigidbody());
  // For a collider with a body, the hit's transform is the body's.
  EXPECT_EQ(h.transform, h.rigidbody->transform());
  EXPECT_EQ(h.gameObject()->name(), "Crate");

  auto all = Physics::RaycastAll({0, 10, 0}, Vector3::down(), 100, Physics::AllLayers, QueryTriggerInteraction::Collide);
  ASSERT_EQ(all.size(), 3u);
  // Hits come nearest first, at 4.5, 7.5 and 10, which differs from the order SetUp made them in:
  // floor, cloud, crate.
  EXPECT_EQ(all[0].collider->gameObject()->name(), "Cloud");
  EXPECT_EQ(all[1].collider->gameObject()->name(), "Crate");
  EXPECT_EQ(all[2].collider->gameObject()->name(), "Floor");
  EXPECT_EQ(Physics::RaycastAll({0, 10, 0}, Vector3::down(), 100, Physics::AllLayers, QueryTriggerInteraction::Ignore).size(), 2u);
}

TEST_F(QueryTest, OverlapsAndDisabledColliders) {
  // Keeps the order of the query's result, so the comparisons below check order as well as
  // content.
  auto names = [](const std::vector<Collider*>& v) {
    std::vector<std::string> out;
    for (auto* c : v) out.push_back(c->gameObject()->name());
    return out;
  };
  using N = std::vector<std::string>;
  // The sphere spans y from 2.3 to 4.7, so it reaches the crate's top at 2.5 and the cloud's
  // bottom at 4.5 but not the floor. Both are 1 unit from its centre, so distance does not settle
  // the order expected here.
  EXPECT_EQ(names(Physics::OverlapSphere({0, 3.5f, 0}, 1.2f)), (N{"Cloud", "Crate"}));
  EXPECT_EQ(names(Physics::OverlapSphere({0, 3.5f, 0}, 1.2f, Physics::AllLayers, QueryTriggerInteraction::Ignore)), (N{"Crate"}));
  // Mask 1 is bit 0, layer 0 alone, which drops the crate on layer 8.
  EXPECT_EQ(names(Physics::OverlapSphere({0, 3.5f, 0}, 1.2f, 1)), (N{"Cloud"}));
  EXPECT_TRUE(Physics::OverlapSphere({10, 3.5f, 10}, 1).empty());
  EXPECT_EQ(names(Physics::OverlapBox({0, 0, 0}, {0.3f, 0.3f, 0.3f})), (N{"Floor"}));
  EXPECT_TRUE(Physics::CheckSphere({0, 2, 0}, 0.1f));  // inside the crate

  // A collider switched off or added is seen by the very next query.
  Collider* crate = scene().Find("Crate")->GetComponent<Collider>();
  // No step follows until the end of the test, so the queries themselves have to pick up the
  // change. Triggers are ignored below because the cloud would otherwise be hit before the floor.
  crate->SetEnabled(false);
  RaycastHit h;
  ASSERT_TRUE(Physics::Raycast({0, 10, 0}, Vector3::down(), h, 100, Physics::AllLayers, QueryTriggerInteraction::Ignore));
  EXPECT_EQ(h.collider->gameObject()->name(), "Floor");
  auto* roof = Box("Roof", {0, 8, 0}, {1, 1, 1});
  EXPECT_NEAR(roof->bounds().max().y, 8.5f, 1e-3f);  // before any step
  ASSERT_TRUE(Physics::Raycast({0, 10, 0}, Vector3::down(), h, 100, Physics::AllLayers, QueryTriggerInteraction::Ignore));
  EXPECT_EQ(h.collider->gameObject()->name(), "Roof");
  Bounds b = h.collider->bounds();
  EXPECT_NEAR(b.min().y, 7.5f, 1e-3f);
  EXPECT_NEAR(b.max().x, 0.5f, 1e-3f);
}

TEST_F(PhysicsTest, MeshAndCapsuleAndCompoundColliders) {
  // A mesh floor of two triangles, scaled by its object.
  GameObject* ground = Make("Ground", {0, 0, 0});
  // The corners at -1 and 1 land at -10 and 10, so the ray at x = 8 hits and the one at x = 12
  // misses. Without the scale both would miss.
  ground->transform()->SetLocalScale({10, 1, 10});
  ground->AddComponent<MeshCollider>()->SetTriangles({{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}}, {0, 2, 1, 0, 3, 2});
  RaycastHit h;
  ASSERT_TRUE(Physics::Raycast({8, 5, 8}, Vector3::down(), h));
  EXPECT_NEAR(h.distance, 5, 1e-3f);
  EXPECT_FALSE(Physics::Raycast({12, 5, 0}, Vector3::down(), nullptr));
  // A mesh with two floors is one collider: RaycastAll gives it once, at the nearer floor.
  Make("Shelf", {30, 0, 0})->AddComponent<MeshCollider>()->SetTriangles(
      {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}, {-1, 2, -1}, {1, 2, -1}, {1, 2, 1}, {-1, 2, 1}},
      {0, 2, 1, 0, 3, 2, 4, 6, 5, 4, 7, 6});
  // The ray starts at y = 5 and crosses the floors at 2 and 0; the single hit is at 5 - 2 = 3.
  auto shelf = Physics::RaycastAll({30.2f, 5, 0.1f}, Vector3::down(), 10);
  ASSERT_EQ(shelf.size(), 1u);
  EXPECT_NEAR(shelf[0].distance, 3, 1e-3f);

  // A capsule stands on it at half its height.
  auto* cap = Make("Capsule", {0, 3, 0})->AddComponent<CapsuleCollider>();
  cap->radius = 0.5f;
  // The height includes the round caps: with 2 in all, the centre comes to rest at y = 1.
  cap->height = 2;
  Body(cap);
  // A body made of two offset child boxes (a dumbbell) rests on both.
  GameObject* bell = Make("Bell", {4, 2, 0});
  // The body sits on the parent and the children carry just colliders, so both boxes belong to
  // this one body, including those added after it.
  Rigidbody* rb = bell->AddComponent<Rigidbody>();
  for (float x : {-1.0f, 1.0f}) {
    auto* c = Make(x < 0 ? "Left" : "Right", {4 + x, 2, 0}, bell->transform())->AddComponent<BoxCollider>();
    c->size = {0.5f, 0.5f, 0.5f};
  }
  Steps(100);
  EXPECT_NEAR(cap->transform()->position().y, 1, 0.03f);
  // Each box is 0.5 high and level with the parent, so the parent rests at 0.25.
  EXPECT_NEAR(bell->transform()->position().y, 0.25f, 0.03f);
  ASSERT_TRUE(Physics::Raycast({5, 5, 0}, Vector3::down(), h));
  EXPECT_EQ(h.collider->gameObject()->name(), "Right");
  EXPECT_EQ(h.rigidbody, rb);
  ASSERT_TRUE(Physics::Raycast({3, 5, 0}, Vector3::down(), h));
  EXPECT_EQ(h.collider->gameObject()->name(), "Left");
}

// A kinematic platform made of a box and a mesh: contacts, rays and overlaps
// name the child actually touched, also on the mesh's triangles.
TEST_F(PhysicsTest, ChildMeshOfACompoundBodyIsTheColliderHit) {
  GameObject* plat = Make("Platform", {0, 0, 0});
  Body(plat->AddComponent<BoxCollider>(), 1, false, true)->GetComponent<BoxCollider>()->size = {2, 0.5f, 2};
  auto* deck = Make("Deck", {5, 0, 0}, plat->transform())->AddComponent<MeshCollider>();
  // The third triangle, number 2, overlaps number 0 near the edge at z = -2. The body has two
  // child shapes, numbered 0 and 1, so taking a triangle number for a child number would go out of
  // range there.
  deck->SetTriangles({{-2, 0, -2}, {2, 0, -2}, {2, 0, 2}, {-2, 0, 2}, {-2, 0, -1}, {2, 0, -1}},
                     {0, 2, 1, 0, 3, 2, 4, 5, 1});  // a few triangles, so triangle numbers exceed child numbers
  auto* ball = Sphere("Ball", {6.5f, 2, -1.5f}, 0.3f);  // over triangles 0 and 2
  Body(ball);
  auto* rec = ball->gameObject()->AddComponent<EventRecorder>();
  // The ball stays in contact for many steps; with stays left out, one landing gives one record.
  rec->recordStay = false;
  Steps(60);
  ASSERT_EQ(rec->collisions.size(), 1u);
  EXPECT_EQ(rec->collisions[0].collider, deck);
  EXPECT_EQ(Events("Ball"), (std::vector<std::string>{"Ball collision_enter Deck"}));
  RaycastHit h;
  ASSERT_TRUE(Physics::Raycast({6.8f, 5, -1.2f}, Vector3::down(), h, 10));
  EXPECT_EQ(h.collider, deck);
  RaycastHit s;
  ASSERT_TRUE(Physics::SphereCast({6.8f, 5, -1.2f}, 0.1f, Vector3::down(), &s, 10));
  EXPECT_EQ(s.collider, deck);
  // In deck coordinates this is (1.8, -1.2), still over triangles 0 and 2, and about 0.42 across
  // from where the ball was dropped.
  auto over = Physics::OverlapSphere({6.8f, 0, -1.2f}, 0.1f);  // clear of the ball
  ASSERT_EQ(over.size(), 1u);
  EXPECT_EQ(over[0], deck);
}

// A sphere cast onto a height field is swept triangle by triangle; it must
// find what the same triangles as a mesh give (Bullet's general cast), also on
// a turned field, on ridges and corners, and when it starts touching a slope.
TEST_F(PhysicsTest, SphereCastsOnAHeightFieldMatchTheSameTrianglesAsAMesh) {
  const int n = 6;
  const float cell = 1.5f;
  std::vector<float> h((size_t)n * n);
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x) h[(size_t)z * n + x] = 0.8f * std::sin(x * 1.3f) + 0.6f * std::cos(z * 0.9f) + (x == 3 && z == 2 ? 1.5f : 0);
  h[(size_t)4 * n + 1] = -1.2f;  // a pit
  // The height field's own split of each cell, as a mesh 100 units over.
  std::vector<Vector3> verts;
  std::vector<int> tris;
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x) verts.push_back({x * cell, h[(size_t)z * n + x], z * cell});
  for (int z = 0; z + 1 < n; ++z)
    for (int x = 0; x + 1 < n; ++x) {
      // The corners are a, b along x and c, d one row on, split along the diagonal from b to c.
      // For the first cell that gives 0, 6, 1 and 1, 6, 7. The other diagonal would make a
      // different surface wherever the four corners are not in one plane.
      const int a = z * n + x, b = z * n + x + 1, c = (z + 1) * n + x, d = (z + 1) * n + x + 1;
      for (int i : {a, c, b, b, c, d}) tris.push_back(i);
    }
  const Quaternion turn = Quaternion::Euler(0, 30, 0);
  GameObject* field = Make("Field", {2, 1, -3});
  field->transform()->SetRotation(turn);
  field->AddComponent<TerrainCollider>()->SetHeights(n, n, cell, h);
  // The grid is 5 cells of 1.5, or 7.5 units, on a side and the longest reach is 30, so a cast at
  // one copy cannot touch the other.
  const Vector3 over{100, 0, 0};
  GameObject* mesh = Make("Mesh", Vector3(2, 1, -3) + over);
  mesh->transform()->SetRotation(turn);
  mesh->AddComponent<MeshCollider>()->SetTriangles(verts, tris);
  Steps(1);
  // A point of the field's grid, in the world.
  auto at = [&](float gx, float gz, float up) { return Vector3(2, 1, -3) + turn * Vector3(gx * cell, up, gz * cell); };
  struct Case {
    const char* what;
    Vector3 from, dir;
    float radius, reach;
  } cases[] = {
      {"straight down onto a face", at(1.3f, 1.7f, 6), Vector3::down(), 0.4f, 20},
      {"down onto the peak's corner", at(3, 2, 8), Vector3::down(), 0.4f, 20},
      {"down into the pit", at(1, 4, 5), Vector3::down(), 0.5f, 20},
      {"down across a ridge", at(2.5f, 2, 6), Vector3::down(), 0.3f, 20},
      {"slanting over the field", at(0.2f, 0.5f, 5), Vector3(0.6f, -0.5f, 0.4f), 0.4f, 30},
      {"sideways into the peak", at(0.5f, 2, 1.2f), turn * Vector3(1, 0, 0), 0.35f, 10},
      {"up from under the field", at(2.2f, 2.8f, -6), Vector3::up(), 0.4f, 20},
      {"short of the ground", at(1.3f, 1.7f, 6), Vector3::down(), 0.4f, 2},
      {"beside the field", at(-3, 2, 5), Vector3::down(), 0.4f, 20},
      {"starting in the slope", at(3, 2, 0.9f), Vector3::down(), 0.6f, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RaycastHit a, b;
    const bool onField = Physics::SphereCast(c.from, c.radius, c.dir, &a, c.reach);
    const bool onMesh = Physics::SphereCast(c.from + over, c.radius, c.dir, &b, c.reach);
    // Both must also agree on a miss, as in the cases that stop short or pass beside the field.
    ASSERT_EQ(onField, onMesh);
    if (!onField) continue;
    EXPECT_EQ(a.collider->gameObject()->name(), "Field");
    EXPECT_NEAR(a.distance, b.distance, 0.01f);
    EXPECT_LT((a.point + over - b.point).magnitude(), 0.02f);
    // Allows about 2.5 degrees between the normals.
    EXPECT_GT(Vector3::Dot(a.normal, b.normal), 0.999f);
  }
}

}  // namespace
}  // namespace bt::testing
