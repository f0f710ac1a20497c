// The critters run headless: the flock's colours and its flight from the
// bear, the training dummy's flash and push, the burrowing mole following the
// bear on its patch, and the school of fish that only swims while seen.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/physics/Physics.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "game/enemies/Critters.h"
#include "game/player/PlayerController.h"
#include "tests/support/EngineFixture.h"

namespace bt {
namespace {

class CritterTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Has to come before LoadJson, because the tests step scenes with colliders, rigid bodies and
    // materials.
    testing::CreateHeadlessSystems();
  }
  // Builds n bird objects as comma-separated JSON, one unit apart along x, ready to be placed
  // inside a children array. The comma goes before each bird but the first, so the list has no
  // trailing comma.
  static std::string Birds(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
      s += std::string(i ? "," : "") + R"({"prefab": "critter_bird", "name": "Bird )" + std::to_string(i) + R"(", "position": [)" +
           std::to_string(i) + ", 0, 0]}";
    return s;
  }
};

TEST_F(CritterTest, BirdsTakeColoursInTurnAndFlyOffOnceWhenTheBearComes) {
  // The flock's trigger spans x -2 to 6, y -0.5 to 2.5 and z -4 to 4. The bear starts at z -20,
  // well outside it, so nothing disturbs the birds until the test moves the bear.
  LoadJson(R"({"name": "t", "objects": [
    {"name": "Floor", "static": true, "position": [0, -0.5, 0], "scale": [200, 1, 200], "components": [{"type": "BoxCollider"}]},
    {"prefab": "bear", "name": "Bear", "position": [0, 0.93, -20]},
    {"name": "Flock", "components": [{"type": "BoxCollider", "isTrigger": true, "center": [2, 1, 0], "size": [8, 3, 8]},
      {"type": "BirdsAI", "colors": ["#FF0000", "#00FF00", "#0000FF"]}], "children": [)" + Birds(5) + "]}]}");
  auto* flock = scene().Find("Flock")->GetComponent<BirdsAI>();
  Step(2);
  ASSERT_EQ(flock->nextJumps.size(), 5u);
  const Color palette[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
  for (int k = 0; k < 5; ++k) {
    Transform* bird = flock->transform()->GetChild(k);
    // The first colour may be any of the three, so the test asks the flock for it and counts on
    // from there. With firstColor 2 the five birds are blue, red, green, blue, red.
    Color want = palette[(flock->firstColor() + k) % 3];
    for (int part = 0; part < 3; ++part) {
      // Red and green are enough to tell the palette apart: (1, 0), (0, 1) and (0, 0) for blue.
      Color got = bird->GetChild(part)->gameObject()->GetComponent<Renderer>()->material()->color();
      EXPECT_NEAR(got.r, want.r, 1e-3f) << k << "/" << part;
      EXPECT_NEAR(got.g, want.g, 1e-3f) << k << "/" << part;
    }
    EXPECT_GE(flock->nextJumps[k], 1.0f);
    EXPECT_LE(flock->nextJumps[k], 4.9f + 0.1f);
  }
  // Two seconds with the bear far away: hopping alone must not set the flock flying.
  Step(60 * 2);
  EXPECT_FALSE(flock->flying);
  const Vector3 before = flock->transform()->GetChild(0)->position();

  // Moved through the rigid body into the middle of the trigger; the steps that follow let physics
  // report the contact.
  PlayerController::instance->GetComponent<Rigidbody>()->SetPosition({2, 0.93f, 0});
  Step(3);
  ASSERT_TRUE(flock->flying);
  // Taking off gives each bird a new value from 7 to 8.9, clear of the 1 to 5 seen on the ground,
  // so the two states cannot be confused here.
  for (float s : flock->nextJumps) {
    EXPECT_GE(s, 7.0f);
    EXPECT_LE(s, 8.9f);
  }
  Step(30);
  Transform* first = flock->transform()->GetChild(0);
  EXPECT_GT(first->position().y, before.y + 1.0f);  // climbing away
  EXPECT_GT((first->position() - before).magnitude(), 3.0f);
  Step(60 * 3);
  // The flock removes itself, here within 213 frames of the bear's arrival. From then on flock and
  // first point at removed objects and must not be read.
  EXPECT_EQ(scene().Find("Flock"), nullptr);
}

TEST_F(CritterTest, DummyFlashesRedIsPushedAndTurnsWhiteASecondAfterTheLastHit) {
  // The paw sits 2.2 in front of the swing's root, at world z -0.8, and its radius of 0.4 reaches
  // z -0.4. The root is at z -3, so a push away from it sends the dummy towards positive z.
  LoadJson(R"({"name": "t", "objects": [
    {"prefab": "critter_dummy", "name": "Training Dummy"},
    {"name": "Swing", "position": [0, 1.35, -3], "children": [
      {"name": "Paw", "tag": "PlayerAttack", "active": false, "position": [0, 0, 2.2],
       "components": [{"type": "Rigidbody", "isKinematic": true}, {"type": "SphereCollider", "isTrigger": true, "radius": 0.4}]}]}]})");
  GameObject* paw = scene().Find("Swing/Paw");
  auto* dummy = scene().Find("Training Dummy/Dummy")->GetComponent<Dummy>();
  auto colour = [&] { return dummy->GetComponent<Renderer>()->material()->color(); };
  Step(5);
  const float z0 = dummy->transform()->position().z;
  // One blow: the paw is active for three frames, then off for one, so that the next call counts
  // as a new contact and not as the old one going on.
  auto hit = [&] {
    paw->SetActive(true);
    Step(3);
    paw->SetActive(false);
    Step(1);
  };
  hit();
  EXPECT_TRUE(dummy->red());
  // Green tells the two colours apart: 0 while red, 1 once white again.
  EXPECT_FLOAT_EQ(colour().g, 0);
  Step(6);
  EXPECT_GT(dummy->transform()->position().z, z0 + 0.1f);  // pushed away from the swing's root
  Step(20);
  hit();  // a second hit within the second keeps it red a full second more
  // About 79 frames after the first blow began, so its second is over, but under 50 after the
  // second one. Red here shows that the timer was restarted; 20 frames more take the second blow
  // past its 60.
  Step(45);
  EXPECT_TRUE(dummy->red());
  Step(20);
  EXPECT_FALSE(dummy->red());
  EXPECT_FLOAT_EQ(colour().g, 1);
  Step(120);
  EXPECT_NEAR(dummy->transform()->position().z, z0, 0.15f);  // the spring brings it back
}

TEST_F(CritterTest, MoleFollowsTheBearOnItsPatchLeapsWhenCloseAndResetsWhenTheBearLeaves) {
  // The patch covers x and z from -8 to 8, with its top at y 0.02. The mole starts on it at z 5,
  // while the bear at z -30 is off it.
  LoadJson(R"({"name": "t", "objects": [
    {"name": "Floor", "static": true, "position": [0, -0.5, 0], "scale": [200, 1, 200], "components": [{"type": "BoxCollider"}]},
    {"name": "Patch", "static": true, "position": [0, -0.08, 0], "scale": [16, 0.2, 16], "components": [{"type": "BoxCollider"}]},
    {"prefab": "bear", "name": "Bear", "position": [0, 0.95, -30]},
    {"prefab": "critter_mole", "name": "Mole", "position": [0, 0, 5],
     "overrides": [{"path": ".", "type": "UndergroundEnemy", "fields": {"areaCollider": "Patch"}}]}]})");
  auto* mole = scene().Find("Mole")->GetComponent<UndergroundEnemy>();
  auto* bearBody = PlayerController::instance->GetComponent<Rigidbody>();
  Step(10);
  EXPECT_FALSE(UndergroundEnemy::playerInArea);
  EXPECT_NEAR(mole->transform()->position().z, 5, 1e-4f);  // rests while the bear is away

  bearBody->SetPosition({0, 0.95f, -6});
  Step(2);
  EXPECT_TRUE(UndergroundEnemy::lastPlayerInArea);
  bool leapt = false;
  // Stops at the first frame of the leap, so a short attack cannot begin and end unseen. The limit
  // is 180 frames, three seconds.
  for (int i = 0; i < 180 && !leapt; ++i) {
    Step();
    leapt = mole->isAttacking;
  }
  EXPECT_TRUE(leapt);
  EXPECT_LT(mole->transform()->position().z, 0);  // came towards the bear

  // Up to 10 units above the patch still counts as inside.
  bearBody->SetPosition({0, 8, -6});
  // A single frame, so the bear has hardly begun to fall from y 8 and is still in the air above
  // the patch.
  Step(1);
  EXPECT_TRUE(UndergroundEnemy::playerInArea);
  bearBody->SetPosition({0, 0.95f, -30});
  Step(2);
  EXPECT_FALSE(UndergroundEnemy::playerInArea);
  // Back at its starting place after only two frames, so the mole is put there and does not travel
  // back.
  EXPECT_NEAR(mole->transform()->position().z, 5, 1e-4f);
  EXPECT_FALSE(mole->isAttacking);
}

TEST_F(CritterTest, FishStandStillOffScreenAndNeverBreakTheSurface) {
  // The camera at z -10 looks along positive z and has the surface in view. High starts at y 1.5,
  // half a unit above the water height of 1, so it must first be brought down.
  LoadJson(R"({"name": "t", "objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 2, -10], "components": [{"type": "Camera"}]},
    {"name": "Surface", "position": [0, 1, 0], "scale": [10, 0.05, 10], "components": [{"type": "MeshRenderer", "mesh": "cube"}]},
    {"name": "School", "components": [{"type": "FishAI", "waterHeight": 1, "waterRenderer": "Surface"}], "children": [
      {"prefab": "critter_fish", "name": "Low", "position": [0, 0, 0]},
      {"prefab": "critter_fish", "name": "High", "position": [1, 1.5, 0]}]}]})");
  Transform* low = scene().Find("School/Low")->transform();
  Transform* high = scene().Find("School/High")->transform();
  Step(30);
  EXPECT_GT((low->position() - Vector3(0, 0, 0)).magnitude(), 1.0f);  // swims while seen
  // Held at the surface and pitched down at each turn: at most a quarter
  // second of climbing (1 unit per second at worst) above it.
  for (int i = 0; i < 60; ++i) {
    // The bound is checked on each frame, as a fish that broke the surface for a moment would be
    // missed by one look at the end. A quarter second at 1 unit per second is 0.25, and 0.3 leaves
    // a little room.
    Step();
    EXPECT_LE(high->position().y, 1.0f + 0.3f);
  }

  // Looking away: the school freezes.
  scene().Find("Main Camera")->transform()->SetEulerAngles({0, 180, 0});
  // One frame for the turned camera to take effect before the resting positions are recorded;
  // taken earlier, they could include a last bit of swimming.
  Step(1);
  const Vector3 a = low->position(), b = high->position();
  const Quaternion ra = low->rotation();
  Step(60);
  EXPECT_NEAR((low->position() - a).magnitude(), 0, 1e-5f);
  EXPECT_NEAR((high->position() - b).magnitude(), 0, 1e-5f);
  EXPECT_NEAR(Quaternion::Angle(low->rotation(), ra), 0, 1e-3f);
}

}  // namespace
}  // namespace bt
