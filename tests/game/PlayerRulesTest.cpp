// Rules of the bear's physics step checked one step at a time: landing,
// attacking jumps, the lean, the air flip's state, vehicles and dashes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/physics/Physics.h"
#include "game/controls/Joystick.h"
#include "game/controls/TouchButton.h"
#include "game/player/PlayerController.h"
#include "tests/support/EngineFixture.h"

namespace bt {
namespace {

// Drives the bear one physics step at a time and checks the controller's public fields after each
// one. Load builds a scene from JSON with a floor, the bear prefab and whatever extra objects a
// test passes, then points p at the live controller, so it has to come before stepping or reading
// p. Tests write straight to the static Joystick and TouchButton values, or call the controller,
// and then advance with OneStep or a single engine frame. Sounds are gathered by a listener added
// in SetUp, so clips can be counted afterwards.
class PlayerRules : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    testing::CreateHeadlessSystems();
    PlayerController::onSound.AddListener([this](const std::shared_ptr<AudioClip>& clip, Vector3, float, float, float, float) {
      sounds.push_back(clip);
    });
  }
  void Load(const std::string& bearPos = "[0, 0.93, 0]", const std::string& extra = "") {
    // The floor's top lies at -0.5 + 0.5 = 0, and the default height of 0.93 puts the bear
    // standing on it. The extra text is pasted right after the bear's closing brace, so it must
    // begin with a comma.
    LoadJson(std::string(R"({"name": "t", "objects": [
      {"name": "Floor", "static": true, "position": [0, -0.5, 0], "scale": [200, 1, 200],
       "components": [{"type": "BoxCollider"}]},
      {"prefab": "bear", "name": "Bear", "position": )") + bearPos + "}" + extra + "]}");
    p = PlayerController::instance;
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->ready());
  }
  // Runs frames until one physics step has happened.
  void OneStep() {
    // A frame can pass without a physics step, so frames run until one reports a step. The limit
    // of five keeps a stalled clock from hanging the test.
    for (int i = 0; i < 5; ++i) {
      Engine::Frame(1 / 60.f, false);
      if (Engine::FixedStepsLastFrame() > 0) return;
    }
  }
  int Count(const std::shared_ptr<AudioClip>& clip) const {
    int n = 0;
    // Clips match by pointer, not by name or content, and each match adds 1.
    for (auto& s : sounds) n += s == clip;
    return n;
  }
  int DustCount() const {
    int n = 0;
    // Counts only the dust that exists now: objects already marked destroyed may still be listed.
    for (GameObject* g : SceneManager::GetActiveScene()->allObjects()) n += g->name() == "Jump Dust" && !g->IsDestroyed();
    return n;
  }
  PlayerController* p = nullptr;
  std::vector<std::shared_ptr<AudioClip>> sounds;
};

TEST_F(PlayerRules, LandingPressesDownOneStepAndMakesOneFootstep) {
  Load("[0, 3, 0]");
  ASSERT_NE(p->footstepSound, nullptr);
  int landedAt = -1;
  std::vector<float> vy;
  for (int i = 0; i < 120; ++i) {
    OneStep();
    vy.push_back(p->yVelocity);
    if (landedAt < 0 && p->isGrounded) landedAt = i;
  }
  // Also guards the indexing below, since landedAt stays -1 if the bear never touches down.
  ASSERT_GT(landedAt, 0);
  EXPECT_FLOAT_EQ(vy[landedAt], -10);
  EXPECT_FLOAT_EQ(vy[landedAt + 1], 0);
  EXPECT_EQ(Count(p->footstepSound), 1);
  EXPECT_EQ(DustCount(), 1);
}

TEST_F(PlayerRules, AttackingJumpNeedsTheStickForALongJump) {
  Load();
  for (int i = 0; i < 30; ++i) OneStep();
  ASSERT_TRUE(p->isGrounded);
  // Attacking with the stick released: no jump during the swipe; the press
  // waits for the swipe's end instead of being lost.
  p->isAttacking = true;
  TouchButton::jump = true;
  OneStep();
  EXPECT_FLOAT_EQ(p->yVelocity, 0);
  EXPECT_TRUE(p->isGrounded);
  EXPECT_FALSE(TouchButton::jump);  // taken from the buttons by the step
  for (int i = 0; i < 10; ++i) OneStep();
  EXPECT_FLOAT_EQ(p->yVelocity, 0) << "still swiping";
  p->isAttacking = false;
  OneStep();
  EXPECT_FLOAT_EQ(p->yVelocity, p->jumpForce) << "the swipe ended: the kept press jumps";
  for (int i = 0; i < 60; ++i) OneStep();
  ASSERT_TRUE(p->isGrounded);

  // With the stick pushed: a long jump, far and flat, without an air jump.
  p->isAttacking = true;
  Joystick::input = Vector2(0, 1);
  OneStep();
  TouchButton::jump = true;
  // Taken before the jump step, because the dash is expected along the facing the bear had when it
  // jumped.
  Quaternion facing = p->body->rotation();
  OneStep();
  EXPECT_FLOAT_EQ(p->yVelocity, p->jumpForce);
  EXPECT_TRUE(p->doubleJumped);
  EXPECT_FALSE(p->canAttack);
  EXPECT_EQ(p->anim->GetInteger("jump"), 3);
  Vector3 want = facing * Vector3(0, 0.1f, 18);
  EXPECT_NEAR((p->dashDirection - want).magnitude(), 0, 0.5f);  // less one step of fading
  // The air jump stays blocked.
  p->isAttacking = false;
  TouchButton::jump = true;
  OneStep();
  // Gravity must have lowered the speed by now; an accepted air jump would have set it back to
  // jumpForce.
  EXPECT_LT(p->yVelocity, p->jumpForce - 0.1f);
}

TEST_F(PlayerRules, LeansIntoTurnsExceptDuringTheAirFlip) {
  Load();
  for (int i = 0; i < 30; ++i) OneStep();
  Joystick::input = Vector2(1, 0);
  Engine::Frame(1 / 60.f, false);
  // The lean is applied to the model child, so it is read there and not on the bear's own
  // transform.
  Transform* model = p->transform()->GetChild(0);
  EXPECT_NEAR(Quaternion::Angle(model->localRotation(), Quaternion::Euler(0, 0, -15)), 0, 0.5f);

  // Jump, then jump again in the air: the model flips in "double_jump".
  Joystick::input = Vector2(0, 0);
  TouchButton::jump = true;
  OneStep();
  for (int i = 0; i < 15; ++i) OneStep();
  TouchButton::jump = true;
  bool flipped = false, turnedModel = false;
  for (int i = 0; i < 40; ++i) {
    Engine::Frame(1 / 60.f, false);
    if (p->anim->IsInState(0, "double_jump")) {
      flipped = true;
      // 45 degrees is well beyond the 15 of the lean, so only the flip can pass. The result is
      // kept across frames because a full turn comes back to zero.
      turnedModel = turnedModel || Quaternion::Angle(model->localRotation(), Quaternion::identity()) > 45;
    }
  }
  EXPECT_TRUE(flipped);
  EXPECT_TRUE(turnedModel);
}

TEST_F(PlayerRules, DashRules) {
  Load();
  p->SetDash(Vector3(0, 6, 0));
  EXPECT_FLOAT_EQ(p->yVelocity, 6);  // a purely vertical dash is also the vertical speed
  // This dash has a horizontal part, so yVelocity keeps the 6 from the call before.
  p->SetDash(Vector3(1, 7, 0));
  EXPECT_FLOAT_EQ(p->yVelocity, 6);
  EXPECT_EQ(p->dashDirection, Vector3(1, 7, 0));
  p->SetDash(Vector3(NAN, 1, 0));
  EXPECT_TRUE(p->dashDirection.isFinite());
  p->StopVelocity();
  EXPECT_EQ(p->dashDirection, Vector3::zero());
  EXPECT_FLOAT_EQ(p->yVelocity, 0);
}

TEST_F(PlayerRules, LeavingAStandingVehicleThrowsTheBearUpAndBack) {
  Load("[0, 0.93, 0]", R"(, {"name": "Quad", "tag": "Vehicle", "position": [0, 0.5, 3],
      "components": [{"type": "BoxCollider", "size": [1.4, 0.6, 2]}, {"type": "Rigidbody", "isKinematic": true, "useGravity": false}]})");
  for (int i = 0; i < 10; ++i) OneStep();
  Transform* quad = scene().Find("Quad")->transform();
  // A press left pending before boarding, to show that SetVehicle clears it.
  TouchButton::attack = true;
  p->SetVehicle(quad);
  EXPECT_TRUE(p->inVehicle);
  EXPECT_EQ(p->transform()->parent(), quad);
  EXPECT_TRUE(p->body->isKinematic);
  EXPECT_FALSE(p->GetComponent<CapsuleCollider>()->enabled());
  EXPECT_FALSE(TouchButton::attack);
  EXPECT_EQ(p->anim->GetInteger("driving"), 1);
  EXPECT_NEAR((p->transform()->localPosition() - Vector3(0, 1, 0)).magnitude(), 0, 1e-4f);
  Vector3 seat = p->transform()->position();
  for (int i = 0; i < 10; ++i) OneStep();  // the physics step is suspended while driving
  EXPECT_NEAR((p->transform()->position() - seat).magnitude(), 0, 1e-3f);

  p->SetVehicle(nullptr);
  EXPECT_FALSE(p->inVehicle);
  EXPECT_EQ(p->transform()->parent(), nullptr);
  EXPECT_FALSE(p->body->isKinematic);
  EXPECT_TRUE(p->GetComponent<CapsuleCollider>()->enabled());
  // Up 8 and back 6 in the bear's own frame. No step runs after leaving, so nothing has faded and
  // the tolerance can be tight.
  Vector3 want = p->transform()->rotation() * Vector3(0, 8, -6);
  EXPECT_NEAR((p->dashDirection - want).magnitude(), 0, 1e-3f);
  EXPECT_EQ(p->lastVehicle, nullptr);
}

TEST_F(PlayerRules, JumpingOffAPlatformDetaches) {
  // The lift's top is at 0.25 + 0.25 = 0.5, so the bear starts at 0.5 + 0.93 = 1.43.
  Load("[0, 1.43, 0]", R"(, {"name": "Lift", "layer": 9, "position": [0, 0.25, 0],
      "components": [{"type": "BoxCollider", "size": [4, 0.5, 4]}, {"type": "Rigidbody", "isKinematic": true, "useGravity": false}]})");
  for (int i = 0; i < 20; ++i) OneStep();
  ASSERT_EQ(p->transform()->parent(), scene().Find("Lift")->transform());
  TouchButton::jump = true;
  OneStep();
  OneStep();
  EXPECT_EQ(p->transform()->parent(), nullptr);
  EXPECT_FALSE(p->isGrounded);
}

}  // namespace
}  // namespace bt
