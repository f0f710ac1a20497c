// The small physical props of levels, stepped headless: the travelling
// platform leaves only from its start and goes back on request, the rope's
// line joins weight and anchor, and a pushed block locks into its target.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/anim/Animation.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/physics/Physics.h"
#include "engine/render/ParticleSystem.h"
#include "game/level/PushableObject.h"
#include "game/level/Rope.h"
#include "game/level/TravlingPlatform.h"
#include "tests/support/EngineFixture.h"

namespace bt {
namespace {

// Length of one physics step as these tests count time; Seconds relies on it to turn seconds into
// steps.
constexpr float kDt = 1.0f / 60.0f;

// Each test describes its props as JSON, loads them over a shared floor and then moves bodies
// directly, so the results depend on the components alone and not on a level's layout.
class MovingProps : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    testing::CreateHeadlessSystems();
  }
  // Takes one or more JSON objects separated by commas, without enclosing brackets, and places
  // them after the floor. The floor's top is at y = 0. One step has already run when this returns,
  // so components that act on their first step have done so.
  void Load(const std::string& objects) {
    LoadJson(R"({"name": "props", "objects": [
      {"name": "Floor", "static": true, "position": [0, -0.5, 0], "scale": [80, 1, 80], "components": [{"type": "BoxCollider"}]},
      )" + objects + "]}");
    Step(1);
  }
  // Rounds to the nearest step, because the float division can land just under a whole number: 1.5
  // seconds must give 90 steps, not 89.
  void Seconds(float s) { Step((int)std::lround(s / kDt)); }
  GameObject* Find(const std::string& path) { return scene().Find(path); }
};

// A stand-in for the bear's body: a kinematic "Player" sphere moved by the test.
const char* kBear = R"({"name": "Bear", "tag": "Player", "position": [0, 1, -8],
  "components": [{"type": "SphereCollider", "radius": 0.4}, {"type": "Rigidbody", "isKinematic": true, "useGravity": false}]})";

// The solid deck's top is at y = 0.75. The trigger above it covers y 0.6 to 1.6, so a bear placed
// 0.6 above the platform's position is at its centre. The clip does not play by itself, which
// leaves the start of the journey to the platform's component.
const char* kPlatform = R"({"name": "Rail", "position": [0, 0.5, 0], "children": [
  {"name": "Travel Platform", "layer": 9,
   "components": [{"type": "BoxCollider", "size": [3, 0.5, 3]},
                  {"type": "BoxCollider", "isTrigger": true, "size": [2.8, 1, 2.8], "center": [0, 0.6, 0]},
                  {"type": "Rigidbody", "isKinematic": true, "useGravity": false},
                  {"type": "Animation", "clip": "travel_platform", "clips": ["travel_platform"], "playAutomatically": false},
                  {"type": "TravlingPlatform"}]}]})";

// Sets the body and the transform together, so that both agree before the next step. The object
// must have a Rigidbody, as it is used without a check.
void Teleport(GameObject* go, Vector3 p) {
  go->GetComponent<Rigidbody>()->SetPosition(p);
  go->transform()->SetPosition(p);
}

TEST_F(MovingProps, TravellingPlatformLeavesOnlyFromItsStartAndResetTravelSendsItBack) {
  Load(std::string(kBear) + "," + kPlatform);
  GameObject* bear = Find("Bear");
  GameObject* plat = Find("Rail/Travel Platform");
  auto* tp = plat->GetComponent<TravlingPlatform>();
  const Vector3 start = tp->startPos;
  EXPECT_NEAR((start - Vector3(0, 0.5f, 0)).magnitude(), 0, 1e-4f);
  Seconds(1);
  EXPECT_TRUE(tp->atStart()) << "nobody stepped on it: it must wait";

  Teleport(bear, {0, 1.1f, 0});  // onto the deck
  Seconds(1.5f);
  Vector3 midway = plat->transform()->position();
  EXPECT_GT(midway.z, 1) << "stepping on it at its start sends it on its journey";

  // Off and on again while it travels: the journey goes on, it does not restart.
  Teleport(bear, {0, 1, -8});
  Step(3);
  Teleport(bear, plat->transform()->position() + Vector3(0, 0.6f, 0));
  Step(3);
  EXPECT_GT(plat->transform()->position().z, midway.z);

  Seconds(5);  // at the far end
  Vector3 end = plat->transform()->position();
  EXPECT_NEAR(end.z, 10, 0.05f);
  Teleport(bear, {0, 1, -8});
  Step(3);
  Teleport(bear, end + Vector3(0, 0.6f, 0));
  Seconds(1);
  EXPECT_NEAR(plat->transform()->position().z, 10, 0.05f) << "at its far end it stays";

  Teleport(bear, {0, 1, -8});
  // What a teleport's action does (a pit catcher, a cage ending): by name.
  ASSERT_TRUE(plat->SendMessage("ResetTravel")) << "the platform answers the teleports' action";
  Step(3);
  EXPECT_TRUE(tp->atStart()) << "ResetTravel puts it on the first pose of its journey";
  Seconds(1);
  EXPECT_TRUE(tp->atStart()) << "and it waits there";
  Teleport(bear, start + Vector3(0, 0.6f, 0));
  Seconds(1);
  EXPECT_GT(plat->transform()->position().z, 0.5f) << "from its start it leaves again";
}

// With a return delay the platform does not strand a bear that fell off on
// the way: once the bear has left it at the far end, it glides back.
TEST_F(MovingProps, AReturningPlatformComesBackOnceTheBearHasLeftIt) {
  std::string platform = kPlatform;
  platform.replace(platform.find(R"({"type": "TravlingPlatform"})"), 28, R"({"type": "TravlingPlatform", "returnDelay": 2})");
  Load(std::string(kBear) + "," + platform);
  GameObject* bear = Find("Bear");
  GameObject* plat = Find("Rail/Travel Platform");
  auto* tp = plat->GetComponent<TravlingPlatform>();
  Teleport(bear, {0, 1.1f, 0});
  Step(3);
  for (int i = 0; i < 60 * 6; ++i) {
    Step();
    Teleport(bear, plat->transform()->position() + Vector3(0, 0.6f, 0));  // riding along
  }
  ASSERT_NEAR(plat->transform()->position().z, 10, 0.05f);
  Seconds(3);
  EXPECT_NEAR(plat->transform()->position().z, 10, 0.05f) << "it waits while the bear stands on it";
  Teleport(bear, {0, 1, -8});  // off it (it fell)
  Seconds(1.5f);
  EXPECT_NEAR(plat->transform()->position().z, 10, 0.05f) << "a moment at the far end first";
  Seconds(1.5f);
  EXPECT_TRUE(tp->returning());
  EXPECT_LT(plat->transform()->position().z, 9.5f);
  Seconds(6);
  EXPECT_TRUE(tp->atStart()) << "back at its start";
  Teleport(bear, tp->startPos + Vector3(0, 0.6f, 0));
  Seconds(1);
  EXPECT_GT(plat->transform()->position().z, 0.5f) << "and it takes the bear again";
}

TEST_F(MovingProps, RopeLineJoinsTheSwingingWeightAndItsFixedAnchor) {
  Load(R"({"name": "Weight", "position": [2, 3, 0],
    "components": [{"type": "SphereCollider", "radius": 0.4}, {"type": "Rigidbody", "mass": 1},
                   {"type": "SpringJoint", "spring": 60, "damper": 0.5, "maxDistance": 0.2},
                   {"type": "LineRenderer", "startWidth": 0.08, "endWidth": 0.08},
                   {"type": "Rope", "jointPos": [0, 4, 0]}]})");
  GameObject* w = Find("Weight");
  auto* lr = w->GetComponent<LineRenderer>();
  ASSERT_EQ(lr->positionCount(), 2);
  // The rope's jointPos is an offset from where the weight starts: (2, 3, 0) + (0, 4, 0) gives
  // this point in world space. The joint's connectedAnchor and the line's second point must both
  // hold it.
  const Vector3 anchor(2, 7, 0);
  EXPECT_NEAR((lr->GetPosition(1) - anchor).magnitude(), 0, 1e-4f);
  EXPECT_NEAR((w->GetComponent<SpringJoint>()->connectedAnchor - anchor).magnitude(), 0, 1e-4f);

  // Knock it sideways and let it swing; the line follows the weight every drawn frame.
  w->GetComponent<Rigidbody>()->AddForce({300, 0, 0});
  float farthest = 0;
  for (int i = 0; i < 120; ++i) {
    // A whole frame is run rather than a bare physics step, since the line's points are checked as
    // they stand when drawn.
    Engine::Frame(kDt, true);
    Vector3 p = w->transform()->position();
    ASSERT_NEAR((lr->GetPosition(0) - p).magnitude(), 0, 1e-4f) << "frame " << i;
    ASSERT_NEAR((lr->GetPosition(1) - anchor).magnitude(), 0, 1e-4f);
    // The largest swing is kept because after two seconds the weight may be passing close to its
    // starting x again.
    farthest = std::max(farthest, std::fabs(p.x - 2));
  }
  EXPECT_GT(farthest, 0.5f) << "the push moved the weight";
  // The weight starts 4 units from the anchor, so the limit leaves 0.6 for the spring to stretch.
  float hang = (w->transform()->position() - anchor).magnitude();
  EXPECT_LT(hang, 4.6f) << "the spring keeps the weight near its anchor";
}

// A cube with sides of 1.5 centred at 0.76 rests a hundredth above the floor. Its target is 3
// units away, squared distance 9, so it starts well out of range. The string holds two objects and
// relies on Load to put them in the list.
const char* kBlock = R"({"name": "Block", "position": [0, 0.76, 0],
  "components": [{"type": "BoxCollider", "size": [1.5, 1.5, 1.5]}, {"type": "Rigidbody", "mass": 4},
                 {"type": "PushableObject", "snapTarget": "Target"}]},
  {"name": "Target", "position": [3, 0.76, 0]})";

// Two thresholds on the squared distance are at work: the block locks below about 2 and may lock
// again only after it has been beyond 3. The gap between them stops a block that is pulled away
// from jumping straight back.
TEST_F(MovingProps, PushedBlockLocksJustInsideTheSnapRangeAndNotAgainUntilMovedOut) {
  Load(kBlock);
  GameObject* block = Find("Block");
  auto* push = block->GetComponent<PushableObject>();
  auto* rb = block->GetComponent<Rigidbody>();
  Seconds(0.5f);
  EXPECT_TRUE(push->canSnap);
  EXPECT_FALSE(push->snapped());

  // Just outside: squared distance 2.05 stays free.
  rb->SetPosition({3 - std::sqrt(2.05f), 0.76f, 0});
  Step(2);
  EXPECT_TRUE(push->canSnap);
  // Just inside: 1.95 locks onto the target exactly and stops it.
  rb->SetVelocity({1.0f, 0, 0});
  rb->SetPosition({3 - std::sqrt(1.95f), 0.76f, 0});
  Step(1);
  ASSERT_TRUE(push->snapped());
  EXPECT_NEAR((block->transform()->position() - Vector3(3, 0.76f, 0)).magnitude(), 0, 0.02f);
  Seconds(1);
  // At the speed of 1 it had on arrival the block would be a whole unit away by now, so this also
  // shows that locking took its velocity.
  EXPECT_NEAR((block->transform()->position() - Vector3(3, 0.76f, 0)).magnitude(), 0, 0.05f) << "a locked block stays";

  // Moved to squared distance 2.5 (inside 3): still locked out, so it does not snap back.
  rb->SetPosition({3 - std::sqrt(2.5f), 0.76f, 0});
  Step(2);
  EXPECT_FALSE(push->canSnap);
  // The block was put at 2.5. Staying above 2.2 shows it neither jumped to the target, which would
  // give nearly 0, nor drifted far.
  EXPECT_GT((block->transform()->position() - Vector3(3, 0.76f, 0)).sqrMagnitude(), 2.2f);
  // Beyond 3 it may lock again, and coming back in does.
  rb->SetPosition({3 - 2.0f, 0.76f, 0});
  Step(1);
  EXPECT_TRUE(push->canSnap);
  // At distance 1 the squared distance is 1, well inside the range. The step before, at distance 2
  // and so 4 squared, is what made this lock possible.
  rb->SetPosition({3 - 1.0f, 0.76f, 0});
  Step(1);
  EXPECT_TRUE(push->snapped());
}

TEST_F(MovingProps, BlockStartingOnItsTargetLocksAtOnceAndThePlayerPushesAFreeOne) {
  Load(std::string(R"({"name": "Block", "position": [0.6, 0.76, 0.4],
    "components": [{"type": "BoxCollider", "size": [1.5, 1.5, 1.5]}, {"type": "Rigidbody", "mass": 4},
                   {"type": "PushableObject", "snapTarget": "Target"}]},
    {"name": "Target", "position": [0, 0.76, 0]},
    {"name": "Free Block", "position": [10, 0.76, 0],
     "components": [{"type": "BoxCollider", "size": [1.5, 1.5, 1.5]}, {"type": "Rigidbody", "mass": 4},
                    {"type": "PushableObject"}]},
    {"name": "Pusher", "tag": "Player", "position": [8.6, 0.76, 0],
     "components": [{"type": "SphereCollider", "radius": 0.5}, {"type": "Rigidbody", "mass": 1, "useGravity": false}]})"));
  // The offset of 0.6 and 0.4 gives a squared distance of 0.52, so the single step inside Load is
  // enough to lock it.
  EXPECT_TRUE(Find("Block")->GetComponent<PushableObject>()->snapped());
  EXPECT_NEAR(Find("Block")->transform()->position().x, 0, 0.02f);
  // The bear leans on the free block: it slides away from the bear.
  auto* pusher = Find("Pusher")->GetComponent<Rigidbody>();
  float x0 = Find("Free Block")->transform()->position().x;
  // The pusher's edge starts 0.15 short of the block. Its speed is set again before each step
  // because contact with the heavier block slows it; a second at speed 2 leaves ample room for the
  // half unit required.
  for (int i = 0; i < 60; ++i) {
    pusher->SetVelocity({2, 0, 0});
    Step(1);
  }
  EXPECT_GT(Find("Free Block")->transform()->position().x, x0 + 0.5f);
}

TEST(PushableSound, ImpactVolumeRisesWithSpeedAndIsFullFromTen) {
  // The volume is the square of a tenth of the speed, held at 1: speed 5 gives 0.5 squared, 0.25,
  // and 9.9 gives 0.9801, so it meets full volume at 10 without a jump.
  struct Case { float speed, volume; } cases[] = {{0, 0}, {1, 0.01f}, {5, 0.25f}, {9.9f, 0.9801f}, {10, 1}, {25, 1}};
  for (auto c : cases) EXPECT_NEAR(PushableObject::ImpactVolume(c.speed), c.volume, 1e-4f) << c.speed;
}

}  // namespace
}  // namespace bt
