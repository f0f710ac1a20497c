// Snow Valley's own pieces: the snow lift, started and stopped by its lever,
// carries the bear from the valley floor up to the plateau.
#include <gtest/gtest.h>

#include <string>

#include "engine/anim/Animator.h"
#include "engine/core/Math.h"
#include "engine/core/Scene.h"
#include "engine/physics/Physics.h"
#include "game/level/Lever.h"
#include "tests/support/EngineFixture.h"

namespace bt {
namespace {

class SnowValley : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    testing::CreateHeadlessSystems();
    std::string err;
    ASSERT_TRUE(SceneManager::LoadSceneNow("level_2", &err)) << err;
    Step(2);
    bear = scene().Find("Bear")->GetComponent<Rigidbody>();
    gondola = scene().Find("level_2_lift/Gondola")->transform();
    lever = scene().Find("Village/Lift Lever");
  }
  void Seconds(float s) { Step((int)(s * 60 + 0.5f)); }
  // The bear walks into the lever and away again.
  void ThrowLever() {
    const Vector3 away = lever->transform()->position() + Vector3(0, 1, -5);
    bear->SetPosition(lever->transform()->position() + Vector3(0, 1, 0));
    Step(3);
    bear->SetPosition(away);
    Step(3);
  }
  Rigidbody* bear = nullptr;
  Transform* gondola = nullptr;
  GameObject* lever = nullptr;
};

TEST_F(SnowValley, TheLiftsLeverStartsAndStopsTheGondola) {
  ASSERT_NE(lever, nullptr);
  ASSERT_NE(lever->GetComponent<Lever>(), nullptr);
  const Vector3 foot = gondola->position();
  Seconds(6);
  EXPECT_LT((gondola->position() - foot).magnitude(), 0.01f) << "the lift waits for its lever";

  ThrowLever();
  EXPECT_TRUE(lever->GetComponent<Lever>()->isActive);
  Seconds(11);  // it waits 4 s at the foot, then rides 12 s up
  const Vector3 riding = gondola->position();
  EXPECT_GT(riding.y, foot.y + 5) << "on its way up";

  ThrowLever();
  EXPECT_FALSE(lever->GetComponent<Lever>()->isActive);
  const Vector3 held = gondola->position();
  Seconds(3);
  EXPECT_LT((gondola->position() - held).magnitude(), 0.01f) << "stopped where it was";

  ThrowLever();
  Seconds(6);
  EXPECT_GT(gondola->position().y, 24) << "running again, up at the plateau";
}

TEST_F(SnowValley, ABearOnTheGondolaRidesUpToThePlateau) {
  ThrowLever();
  bear->SetPosition(gondola->position() + Vector3(0, 1, 0));
  Seconds(17);  // 4 s waiting, 12 s up (and the few frames of the lever)
  const Vector3 b = bear->position();
  const Vector3 g = gondola->position();
  EXPECT_GT(g.y, 24);
  EXPECT_NEAR(b.x, g.x, 1.8f);
  EXPECT_NEAR(b.z, g.z, 1.8f);
  EXPECT_GT(b.y, g.y) << "the bear stayed on the deck all the way up";
}

}  // namespace
}  // namespace bt
