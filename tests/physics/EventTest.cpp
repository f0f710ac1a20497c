// Trigger and collision events: sequences, removal while inside, callbacks
// that change the world, child colliders, and the layer matrix.
#include <filesystem>
#include <fstream>

#include "engine/core/Assets.h"
#include "tests/physics/PhysicsTestUtil.h"
#include "tests/support/RunBinary.h"

namespace bt::testing {
namespace {

using Seq = std::vector<std::string>;

// A ball on a straight path through a trigger volume.
struct Crossing {
  BoxCollider* gate;
  SphereCollider* ball;
  Rigidbody* body;
};

// Gives the trigger tests one common scene, with a recorder on both sides, so that the events can
// be compared from the gate's view and from the ball's.
class TriggerTest : public PhysicsTest {
 protected:
  // A dynamic ball flies by itself at 5 units per second. A kinematic one gets no velocity and
  // stays where it is until the test moves it.
  Crossing MakeCrossing(bool kinematicBall = false) {
    Crossing c;
    // Covers x from -1 to 1. The ball's front starts at -2.75, so it arrives after 1.75 / 5 = 0.35
    // s.
    c.gate = Box("Gate", {0, 5, 0}, {2, 2, 2}, true);
    c.gate->gameObject()->AddComponent<EventRecorder>();
    c.ball = Sphere("Ball", {-3, 5, 0}, 0.25f);
    c.body = Body(c.ball, 1, false, kinematicBall);
    c.ball->gameObject()->AddComponent<EventRecorder>();
    if (!kinematicBall) c.body->SetVelocity({5, 0, 0});
    return c;
  }
};

TEST_F(TriggerTest, EnterStayExitOnBothObjects) {
  MakeCrossing();
  // In 1.2 s the ball covers 6 units and ends at x = 3, clear of the far side, so the exit falls
  // within the run.
  Steps(60);
  // Without the second argument the list leaves out stay events, which keeps the expected
  // sequences short; passing true brings them in.
  Seq gate = Events("Gate"), ball = Events("Ball");
  EXPECT_EQ(gate, (Seq{"Gate trigger_enter Ball", "Gate trigger_exit Ball"}));
  EXPECT_EQ(ball, (Seq{"Ball trigger_enter Gate", "Ball trigger_exit Gate"}));
  // Inside for (2 + 0.5) / 5 = 0.5 s: about 25 steps of stay, one per step.
  int stays = Count("Gate trigger_stay Ball");
  // The range leaves room for where the steps fall at both faces and for whether the enter and
  // exit steps count as stays.
  EXPECT_GE(stays, 22);
  EXPECT_LE(stays, 26);
  EXPECT_EQ(Count("Ball trigger_stay Gate"), stays);
  // Order: enter first, stays in between, exit last.
  auto all = Events("Gate", true);
  EXPECT_EQ(all.front(), "Gate trigger_enter Ball");
  EXPECT_EQ(all.back(), "Gate trigger_exit Ball");
}

TEST_F(TriggerTest, KinematicBodyMovedByItsTransformTriggersStaticVolume) {
  auto c = MakeCrossing(true);
  for (int i = 0; i < 60; ++i) {
    // Moves 0.1 units per step from -3 to 2.9, through the whole gate. The gate has no body, so
    // the pair depends on the ball's body even though only its transform is written.
    c.ball->transform()->SetPosition({-3 + i * 0.1f, 5, 0});
    Steps(1);
  }
  EXPECT_EQ(Events("Gate"), (Seq{"Gate trigger_enter Ball", "Gate trigger_exit Ball"}));
}

// One way to make an overlap end without anything moving. Where restore is given, it undoes the
// removal while the ball is still inside the gate.
struct RemoveCase {
  const char* name;
  std::function<void(Crossing&)> remove;
  std::function<void(Crossing&)> restore;  // may be empty
};

// Whichever side goes (switched off, destroyed, its collider or body
// removed), both sides hear one exit: the one that stays, and the one that
// leaves, whose behaviours may be tracking what is inside (a water volume
// and the bear swimming in it).
TEST_F(TriggerTest, RemovingAnObjectInsideDeliversOneExitToBothSides) {
  const RemoveCase cases[] = {
      {"destroy", [](Crossing& c) { Destroy(c.ball->gameObject()); }, {}},
      {"deactivate", [](Crossing& c) { c.ball->gameObject()->SetActive(false); },
       [](Crossing& c) { c.ball->gameObject()->SetActive(true); }},
      {"disable collider", [](Crossing& c) { c.ball->SetEnabled(false); }, [](Crossing& c) { c.ball->SetEnabled(true); }},
      {"destroy body", [](Crossing& c) { Destroy(c.body); }, {}},
      {"deactivate gate", [](Crossing& c) { c.gate->gameObject()->SetActive(false); },
       [](Crossing& c) { c.gate->gameObject()->SetActive(true); }},
      {"destroy gate", [](Crossing& c) { Destroy(c.gate->gameObject()); }, {}},
  };
  for (const auto& rc : cases) {
    SCOPED_TRACE(rc.name);
    Engine::ResetForTests();
    NewScene(rc.name);
    EventRecorder::Log().clear();
    Crossing c = MakeCrossing(true);
    c.ball->transform()->SetPosition({0, 5, 0});
    Steps(5);
    rc.remove(c);
    Steps(5);
    EXPECT_EQ(Events("Gate"), (Seq{"Gate trigger_enter Ball", "Gate trigger_exit Ball"}));
    EXPECT_EQ(Events("Ball"), (Seq{"Ball trigger_enter Gate", "Ball trigger_exit Gate"}));
    int before = (int)EventRecorder::Log().size();
    Steps(5);
    EXPECT_EQ((int)EventRecorder::Log().size(), before) << "events after the exit";
    if (rc.restore) {
      rc.restore(c);
      Steps(2);
      EXPECT_EQ(Events("Gate").back(), "Gate trigger_enter Ball");
    }
  }
}

TEST_F(TriggerTest, ASolidRemovedUnderABodyEndsTheContactOnBothSides) {
  const std::function<void(GameObject*)> removals[] = {
      [](GameObject* floor) { floor->SetActive(false); },
      [](GameObject* floor) { Destroy(floor); },
      [](GameObject* floor) { floor->GetComponent<BoxCollider>()->SetEnabled(false); },
  };
  for (const auto& remove : removals) {
    Engine::ResetForTests();
    NewScene("floor");
    EventRecorder::Log().clear();
    BoxCollider* floor = Box("Floor", {0, 0, 0}, {10, 1, 10}, false);
    floor->gameObject()->AddComponent<EventRecorder>();
    BoxCollider* crate = Box("Crate", {0, 1, 0}, {1, 1, 1}, false);
    Body(crate, 1, true);
    crate->gameObject()->AddComponent<EventRecorder>();
    Steps(20);
    ASSERT_EQ(Count("Crate collision_enter Floor"), 1);
    remove(floor->gameObject());
    Steps(2);
    EXPECT_EQ(Count("Crate collision_exit Floor"), 1);
    EXPECT_EQ(Count("Floor collision_exit Crate"), 1);
  }
}

TEST_F(TriggerTest, CallbacksThatChangeTheWorldAreSafe) {
  // Three balls enter in the same step. The gate switches the first off and,
  // on the second, destroys the third at once: the gate sees enter and exit of
  // the first, the third's events are either both there or both missing, and
  // nothing is delivered twice.
  auto c = MakeCrossing();
  // Same x and same speed as the first ball, shifted only in z, so that the enters fall in one
  // step.
  auto* b2 = Sphere("Ball2", {-3, 5, 0.5f}, 0.25f);
  Body(b2, 1, false)->SetVelocity({5, 0, 0});
  auto* b3 = Sphere("Ball3", {-3, 5, -0.5f}, 0.25f);
  Body(b3, 1, false)->SetVelocity({5, 0, 0});
  b3->gameObject()->AddComponent<EventRecorder>();
  // The pointer to the third ball is captured raw, which holds up because the branch using it runs
  // on the second ball's enter, and that is expected exactly once.
  c.gate->GetComponent<EventRecorder>()->onTriggerEnter = [b3](EventRecorder&, Collider* other) {
    if (other->gameObject()->name() == "Ball") other->gameObject()->SetActive(false);
    if (other->gameObject()->name() == "Ball2") DestroyImmediate(b3->gameObject());
  };
  Steps(60);
  EXPECT_EQ(Count("Gate trigger_enter Ball"), 1);
  EXPECT_EQ(Count("Gate trigger_exit Ball"), 1);
  // The gate's callback switches the ball off before the ball's own turn, so its recorder gets
  // neither the enter nor a matching exit.
  EXPECT_EQ(Count("Ball trigger_enter Gate"), 0);
  EXPECT_EQ(Count("Ball trigger_exit Gate"), 0);
  EXPECT_EQ(Count("Gate trigger_enter Ball2"), 1);
  EXPECT_EQ(Count("Gate trigger_exit Ball2"), 1);
  EXPECT_EQ(Count("Gate trigger_enter Ball3"), Count("Gate trigger_exit Ball3"));
  EXPECT_EQ(Count("Ball3 trigger_enter Gate"), Count("Ball3 trigger_exit Gate"));
  EXPECT_EQ(scene().Find("Ball3"), nullptr);
}

TEST_F(TriggerTest, ChildColliderEventsReachTheBodyObject) {
  Box("Gate", {0, 5, 0}, {2, 2, 2}, true);
  GameObject* root = Make("Bear", {-3, 5, 0});
  root->AddComponent<EventRecorder>();
  // The body sits on the root, which has no collider of its own; the only shape is on the child.
  auto* rb = root->AddComponent<Rigidbody>();
  rb->useGravity = false;
  GameObject* feet = Make("Feet", {-3, 4.5f, 0}, root->transform());
  feet->AddComponent<SphereCollider>()->radius = 0.25f;
  feet->AddComponent<EventRecorder>();
  Steps(1);
  // Asked after a step, once the child's collider has been joined to the body above it.
  EXPECT_EQ(feet->GetComponent<Collider>()->attachedRigidbody(), rb);
  rb->SetVelocity({5, 0, 0});
  Steps(60);
  // Both the object with the body and the object with the collider hear of the crossing, once
  // each.
  EXPECT_EQ(Events("Bear"), (Seq{"Bear trigger_enter Gate", "Bear trigger_exit Gate"}));
  EXPECT_EQ(Events("Feet"), (Seq{"Feet trigger_enter Gate", "Feet trigger_exit Gate"}));
}

TEST_F(PhysicsTest, CollisionEventsWithContacts) {
  Floor()->gameObject()->AddComponent<EventRecorder>();
  auto* ball = Sphere("Ball", {0, 3, 0}, 0.5f);
  Body(ball);
  auto* rec = ball->gameObject()->AddComponent<EventRecorder>();
  // Stays are left out for the ball only; the floor's recorder keeps them, and they are counted
  // below.
  rec->recordStay = false;
  // The ball falls 2.5 units in about 0.71 s, or 36 steps, which leaves some 24 steps of contact
  // for the stay count.
  Steps(60);
  ASSERT_EQ(Count("Ball collision_enter Floor"), 1);
  EXPECT_EQ(Count("Floor collision_enter Ball"), 1);
  EXPECT_GT(Count("Floor collision_stay Ball"), 10);
  const Collision& c = rec->collisions.at(0);
  ASSERT_GT(c.contactCount(), 0);
  EXPECT_NEAR(c.contacts[0].normal.y, 1, 1e-3f);  // points from the floor to the ball
  EXPECT_NEAR(c.contacts[0].point.y, 0, 0.1f);
  // Falling 2.5 units gives about 7 units per second. The sign is positive although the ball moves
  // down, because the value is the floor's velocity minus the ball's.
  EXPECT_GT(c.relativeVelocity.y, 5);  // the speed of the impact, before it was stopped
  // The floor has no body, so this is null while the collider is still set.
  EXPECT_EQ(c.rigidbody, nullptr);
  EXPECT_EQ(c.collider->gameObject()->name(), "Floor");
  // Lifting it off ends the contact.
  ball->GetComponent<Rigidbody>()->SetPosition({0, 5, 0});
  Steps(2);
  EXPECT_EQ(Count("Ball collision_exit Floor"), 1);
  EXPECT_EQ(Count("Floor collision_exit Ball"), 1);
}

TEST_F(PhysicsTest, LayerMatrixAndRunTimeSwitching) {
  EXPECT_FALSE(Physics::GetIgnoreLayerCollision(8, 14));
  auto* floor = Floor();
  auto* crate = Box("Crate", {0, 0.5f, 0}, {1, 1, 1});
  crate->gameObject()->SetLayer(8);
  Body(crate);
  auto* other = Box("Enemy", {3, 0.5f, 0}, {1, 1, 1});
  other->gameObject()->SetLayer(14);
  Body(other);
  Steps(20);
  EXPECT_NEAR(crate->transform()->position().y, 0.5f, 0.02f);

  // Switch layer 8 against the floor's layer off: the crate falls through.
  Physics::IgnoreLayerCollision(0, 8, true);
  // The matrix is symmetric: set as (0, 8), it reads the same as (8, 0).
  EXPECT_TRUE(Physics::GetIgnoreLayerCollision(8, 0));
  Steps(40);
  // In 0.8 s a free fall covers about 3 units, so -1 is well within reach. The enemy on layer 14
  // must stay on the same floor, as its pair was not switched.
  EXPECT_LT(crate->transform()->position().y, -1.0f);
  EXPECT_NEAR(other->transform()->position().y, 0.5f, 0.02f);
  Physics::IgnoreLayerCollision(0, 8, false);
  EXPECT_FALSE(Physics::GetIgnoreLayerCollision(0, 8));

  // Triggers follow the matrix too.
  Physics::IgnoreLayerCollision(9, 14, true);
  // Placed around the enemy from the start, after the pair was switched off, so there must be no
  // enter at all. It also overlaps the floor, but neither of those has a body, so no event comes
  // from that.
  auto* zone = Box("Zone", {3, 0.5f, 0}, {3, 3, 3}, true);
  zone->gameObject()->SetLayer(9);
  zone->gameObject()->AddComponent<EventRecorder>();
  Steps(5);
  EXPECT_TRUE(Events("Zone").empty());
  Physics::IgnoreLayerCollision(9, 14, false);
  Steps(2);
  // Nothing moved in between: allowing the pair again is enough to turn the existing overlap into
  // an enter.
  EXPECT_EQ(Events("Zone"), (Seq{"Zone trigger_enter Enemy"}));

  // One pair of colliders.
  auto* a = Box("A", {10, 3, 0}, {1, 1, 1});
  Body(a);
  auto* b = Box("B", {10, 0.5f, 0}, {1, 1, 1});
  Body(b);
  Physics::IgnoreCollision(a, b, true);
  // Asked in the opposite order on purpose; the pair has no first and second.
  EXPECT_TRUE(Physics::GetIgnoreCollision(b, a));
  Steps(60);
  EXPECT_NEAR(a->transform()->position().y, 0.5f, 0.05f);  // fell through B onto the floor

  // One child of a compound body: that side sinks into the block, the other rests on it.
  auto* block = Box("Block", {20, 0.5f, 0}, {4, 1, 2});
  GameObject* cart = Make("Cart", {20, 1.5f, 0});
  // Held in x and z, the cart can sink and tilt but not slide off the block.
  Body(cart->AddComponent<BoxCollider>(), 1)->constraints = RigidbodyConstraints::FreezePositionX | RigidbodyConstraints::FreezePositionZ;
  // Kept smaller than the side boxes, so that the level cart rests on those and not on its middle.
  cart->GetComponent<BoxCollider>()->size = {0.2f, 0.2f, 0.2f};
  auto* left = Make("Left", {19, 1.5f, 0}, cart->transform())->AddComponent<BoxCollider>();
  auto* right = Make("Right", {21, 1.5f, 0}, cart->transform())->AddComponent<BoxCollider>();
  left->size = right->size = {0.5f, 0.5f, 0.5f};
  Steps(30);
  // Level while both sides still touch the block, so the tilt measured later comes from the
  // ignored pair.
  EXPECT_NEAR(left->transform()->position().y, right->transform()->position().y, 0.02f);
  // The pair is ignored by collider and not by body: the right box belongs to the same body and
  // must go on holding its side up.
  Physics::IgnoreCollision(left, block, true);
  Steps(60);
  EXPECT_LT(left->transform()->position().y, right->transform()->position().y - 0.3f);
  (void)floor;
}

TEST_F(PhysicsTest, SwitchingALayerPairLeavesOtherLayersAsleep) {
  Floor();
  auto* crate = Box("Crate", {0, 0.5f, 0}, {1, 1, 1});
  auto* rb = Body(crate);
  Steps(150);
  ASSERT_TRUE(rb->IsSleeping());
  // The crate and the floor are on neither of these layers. Each switch is followed by a step so
  // that it takes effect, and waking more than the affected layers would show as a crate no longer
  // asleep.
  Physics::IgnoreLayerCollision(14, 8, true);  // the bear's hurt window
  Steps(1);
  Physics::IgnoreLayerCollision(14, 8, false);
  Steps(1);
  EXPECT_TRUE(rb->IsSleeping());
  EXPECT_EQ(Count("Crate collision_exit Floor"), 0);
}

// The project's settings file in a folder of its own: the layer matrix it
// sets, and a damaged file falling back to all layers colliding.
TEST_F(PhysicsTest, TheSettingsFileSetsTheLayerMatrix) {
  struct Case {
    const char* name;
    // In the first row a name stands for its place in the layers list: Player is 8, Enemy is 14,
    // Water is 4 and MovingPlatform is 9. One pair is given by name and one by number, and both
    // must work.
    const char* file;
    bool playerMeetsEnemy, waterMeetsPlatform;
    const char* error;  // part of the logged error, or ""
  } cases[] = {
      {"names and numbers",
       R"({"layers": ["Default", "", "", "", "Water", "", "", "", "Player", "MovingPlatform", "", "", "", "", "Enemy"],
           "ignore": [["Player", "Enemy"], [4, 9]], "gravity": [0, -12, 0]})",
       false, false, ""},
      {"unknown layer name", R"({"ignore": [["Player", "Nobody"]]})", true, true, "physics.json: /ignore/0"},
      {"not an object", R"([1, 2])", true, true, "physics.json: expected an object"},
  };
  // The asset root is shared state. It is put back at the end and followed by another reset, so
  // that later tests read the project's own settings again.
  const std::string oldRoot = Assets::Root();
  const std::string dir = MakeTempDir("physics_settings");
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // reset reads it. Opening it also replaces the previous case's content.
    std::ofstream(dir + "/physics.json") << c.file;
    Assets::SetRoot(dir);
    Log::StartCapture();
    Engine::ResetForTests();  // the settings are read again with the world
    EXPECT_EQ(!Physics::GetIgnoreLayerCollision(8, 14), c.playerMeetsEnemy);
    EXPECT_EQ(!Physics::GetIgnoreLayerCollision(9, 4), c.waterMeetsPlatform);
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(8, 8));
    auto lines = Log::StopCapture();
    bool logged = false;
    // The row's text is tested first because searching for an empty one succeeds in any line.
    for (auto& l : lines) logged = logged || (c.error[0] && l.find(c.error) != std::string::npos);
    EXPECT_EQ(logged, c.error[0] != 0);
    if (!c.error[0]) {
      EXPECT_EQ(Physics::gravity(), (Vector3{0, -12, 0}));
    }
  }
  Assets::SetRoot(oldRoot);
  Engine::ResetForTests();
  std::filesystem::remove_all(dir);
  EXPECT_FALSE(Physics::GetIgnoreLayerCollision(8, 14));
}

TEST_F(PhysicsTest, ASceneCanSetGravityAndSwitchLayerPairsOff) {
  LoadJson(R"({"physics": {"gravity": [0, -5, 0], "ignore": [["Water", "MovingPlatform"]]},
               "objects": [{"name": "Ball", "position": [0, 10, 0],
                            "components": [{"type": "SphereCollider"}, {"type": "Rigidbody"}]}]})");
  EXPECT_EQ(Physics::gravity(), (Vector3{0, -5, 0}));
  EXPECT_TRUE(Physics::GetIgnoreLayerCollision(4, 9));
  // A pair sharing one layer with the ignored pair stays on.
  EXPECT_FALSE(Physics::GetIgnoreLayerCollision(4, 8));
  Steps(50);
  // One second at the scene's gravity of 5 gives -5; the usual 9.81 would fail.
  EXPECT_NEAR(scene().Find("Ball")->GetComponent<Rigidbody>()->velocity().y, -5, 0.01f);
}

TEST_F(PhysicsTest, LayerNamesComeFromTheSettingsFile) {
  EXPECT_EQ(LayerMask::NameToLayer("Default"), 0);
  EXPECT_EQ(LayerMask::NameToLayer("Water"), 4);
  int platform = LayerMask::NameToLayer("MovingPlatform");
  EXPECT_EQ(platform, 9);
  // A mask has one bit per layer number: 1 for layer 0 and 512 for layer 9, together 513.
  EXPECT_EQ(LayerMask::GetMask({"Default", "MovingPlatform"}), 1 | (1 << 9));
  // An unknown name gives -1, which is not a layer number, so check it before shifting by it.
  EXPECT_EQ(LayerMask::NameToLayer("No Such Layer"), -1);
  EXPECT_EQ(LayerMask::LayerToName(9), "MovingPlatform");
}

}  // namespace
}  // namespace bt::testing

namespace bt::testing {
namespace {
TEST_F(PhysicsTest, ReparentedColliderMovesWithItsNewBody) {
  auto* hat = Box("Hat", {0, 5, 0}, {0.5f, 0.5f, 0.5f});  // static, hangs in the air
  auto* bear = Box("Bear", {3, 5, 0}, {1, 1, 1});
  Rigidbody* rb = Body(bear, 1, false);
  // Puts the hat into the world as a static collider first, so that the new parent has to change
  // an existing entry.
  Steps(1);
  EXPECT_EQ(hat->attachedRigidbody(), nullptr);
  hat->transform()->SetParent(bear->transform());
  rb->SetVelocity({0, 0, 2});
  // Half a second at 2 units per second carries the bear, and the hat with it, 1 unit along z.
  Steps(25);
  EXPECT_EQ(hat->attachedRigidbody(), rb);
  RaycastHit h;
  ASSERT_TRUE(Physics::Raycast({0, 10, 1}, Vector3::down(), h, 20));
  EXPECT_EQ(h.collider, hat);
  // The hat now covers z from 0.75 to 1.25. A hit at its old place would mean that a static copy
  // was left behind.
  EXPECT_FALSE(Physics::Raycast({0, 10, 0}, Vector3::down(), nullptr, 20));
}
}  // namespace
}  // namespace bt::testing
