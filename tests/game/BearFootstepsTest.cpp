// The bear model's animation events: a footstep leaves one print and one
// sound per new spot, none on ice, and prints on moving things ride along.
// Also the jump pad's answers to things that are not the bear.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/physics/Physics.h"
#include "game/player/BearAnimationEvents.h"
#include "game/player/PlayerController.h"
#include "tests/support/EngineFixture.h"

namespace bt {
namespace {

class BearFootsteps : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    testing::CreateHeadlessSystems();
    PlayerController::onSound.AddListener([this](const std::shared_ptr<AudioClip>&, Vector3, float, float, float volume, float) {
      if (volume == 0.35f) ++steps;  // footsteps are the quiet ones
    });
    // Grass, an ice slab and a crate that can move, side by side along x.
    LoadJson(R"({"name": "t", "objects": [
      {"name": "Floor", "static": true, "position": [0, -0.5, 0], "scale": [200, 1, 200],
       "components": [{"type": "MeshRenderer", "mesh": "cube"}, {"type": "BoxCollider"}]},
      {"name": "Ice", "tag": "Ice", "static": true, "position": [10, 0.05, 0], "scale": [4, 0.1, 4],
       "components": [{"type": "MeshRenderer", "mesh": "cube"}, {"type": "BoxCollider"}]},
      {"name": "Crate", "position": [20, 0.05, 0], "scale": [4, 0.1, 4],
       "components": [{"type": "MeshRenderer", "mesh": "cube"}, {"type": "BoxCollider"}]},
      {"name": "Lift", "position": [30, 0.05, 0], "components": [{"type": "BoxCollider", "size": [4, 0.1, 4]}],
       "children": [{"name": "Deck", "scale": [4, 0.1, 4], "components": [{"type": "MeshRenderer", "mesh": "cube"}]}]},
      {"prefab": "bear", "name": "Bear", "position": [0, 0.93, 0]}]})");
    Step(2);
    PlayerController* p = PlayerController::instance;
    ASSERT_NE(p, nullptr);
    p->SetEnabled(false);  // the model is moved by hand here
    model = p->transform()->GetChild(0);
    events = model->gameObject()->GetComponent<BearAnimationEvents>();
    ASSERT_NE(events, nullptr);
  }
  // Puts the model's feet at `at` (the model's origin is at its feet).
  void StandAt(Vector3 at) {
    model->SetPosition(at);
    Physics::SyncTransforms();
  }
  std::vector<GameObject*> Prints() const {
    std::vector<GameObject*> out;
    for (GameObject* g : SceneManager::GetActiveScene()->allObjects())
      if (g->name().rfind("Footprint", 0) == 0 && !g->IsDestroyed()) out.push_back(g);
    return out;
  }
  Transform* model = nullptr;
  BearAnimationEvents* events = nullptr;
  int steps = 0;
};

TEST_F(BearFootsteps, OnePrintAndSoundPerNewSpotAndNoneOnIce) {
  struct Case { const char* what; Vector3 feet; float xOffset; int newPrints; };
  const Case cases[] = {
      {"first step on grass", {0, 0, 3}, 0.14f, 1},
      {"the same foot again", {0, 0, 3}, 0.14f, 0},
      {"the other foot, 0.28 away: still too close", {0, 0, 3}, -0.14f, 0},
      {"a stride further on", {0, 0, 4}, 0.14f, 1},
      {"on the ice", {10, 0.1f, 0}, 0.14f, 0},
      {"in the air, nothing under the foot", {0, 2, 5}, 0.14f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    size_t before = Prints().size();
    int stepsBefore = steps;
    StandAt(c.feet);
    events->PlayFootstep(c.xOffset);
    EXPECT_EQ((int)(Prints().size() - before), c.newPrints);
    EXPECT_EQ(steps - stepsBefore, c.newPrints);
  }
  // A print lies on the ground it was pressed into, just ahead of the foot.
  GameObject* print = Prints().front();
  EXPECT_NEAR(print->transform()->position().y, 0.03f, 0.01f);
  EXPECT_EQ(print->transform()->parent(), nullptr) << "static ground keeps its prints loose";
}

TEST_F(BearFootsteps, PrintsOnMovingThingsRideAlong) {
  // A crate that shows itself, and a lift whose look is on a child.
  for (const char* what : {"Crate", "Lift"}) {
    SCOPED_TRACE(what);
    size_t before = Prints().size();
    StandAt(SceneManager::GetActiveScene()->Find(what)->transform()->position() + Vector3(0, 0.05f, 0));
    events->PlayFootstep(0);
    auto prints = Prints();
    ASSERT_EQ(prints.size(), before + 1);
    EXPECT_EQ(prints.back()->transform()->parent(), SceneManager::GetActiveScene()->Find(what)->transform());
  }
}

class JumpPadAnswers : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    testing::CreateHeadlessSystems();
  }
};

TEST_F(JumpPadAnswers, VehiclesAreThrownUpAndOtherBodiesIgnored) {
  // Two boxes dropped onto a pad's trigger: a quad bike and a plain crate.
  LoadJson(R"({"name": "t", "objects": [
    {"name": "Floor", "static": true, "position": [0, -0.5, 0], "scale": [200, 1, 200], "components": [{"type": "BoxCollider"}]},
    {"name": "Pad A", "position": [0, 0.5, 0], "components": [{"type": "BoxCollider", "isTrigger": true, "size": [3, 1, 3]},
                                                            {"type": "JumpPad", "jumpForce": 15}]},
    {"name": "Pad B", "position": [10, 0.5, 0], "components": [{"type": "BoxCollider", "isTrigger": true, "size": [3, 1, 3]},
                                                             {"type": "JumpPad", "jumpForce": 15}]},
    {"name": "Quad", "tag": "Vehicle", "position": [0, 2, 0],
     "components": [{"type": "BoxCollider", "size": [1, 0.5, 1.5]}, {"type": "Rigidbody", "mass": 100}]},
    {"name": "Crate", "position": [10, 2, 0],
     "components": [{"type": "BoxCollider", "size": [1, 0.5, 1]}, {"type": "Rigidbody", "mass": 10}]}]})");
  float quadTop = 0, crateTop = 0, noseUp = 0;
  for (int i = 0; i < 120; ++i) {
    Step();
    if (auto* rb = scene().Find("Quad")->GetComponent<Rigidbody>())
      noseUp = std::min(noseUp, (rb->rotation().inverse() * rb->angularVelocity()).x);
    if (i > 30) {  // after the first drop into the trigger
      quadTop = std::max(quadTop, scene().Find("Quad")->transform()->position().y);
      crateTop = std::max(crateTop, scene().Find("Crate")->transform()->position().y);
    }
  }
  EXPECT_GT(quadTop, 5.0f) << "15 up against gravity lifts it over 10 units";
  EXPECT_LT(crateTop, 1.0f) << "a crate is not launched";
  EXPECT_LT(noseUp, -3.0f) << "the quad tips nose up about its own x axis";
}

}  // namespace
}  // namespace bt
