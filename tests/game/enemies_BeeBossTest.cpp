// The bee queen's fight run headless in the hive's own room: which attack
// comes when over the 25, the platform nearest the bear (ties, the cut-off),
// the shock waves from the tenth attack, the knock-back only while her body
// is on, the lava, the bear's death and revival, the pit that puts a fallen
// bear back, and the end of the phase handing over to the finale.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "game/enemies/BeeBoss.h"
#include "game/enemies/HiveBossCinematic.h"
#include "game/enemies/ShockWave.h"
#include "game/level/Teleport.h"
#include "game/player/PlayerController.h"
#include "tests/support/EngineFixture.h"

namespace bt {
namespace {

class BeeBossTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    testing::CreateHeadlessSystems();
    HiveBossCinematic::respawnPoint = 1;  // straight into the queen's room
    std::string err;
    ASSERT_TRUE(SceneManager::LoadSceneNow("hive", &err)) << err;
    Step(3);
    GameObject* go = scene().Find("Level/Boss 1/Bee Queen");
    ASSERT_NE(go, nullptr);
    queen = go->GetComponent<BeeBoss>();
    bear = PlayerController::instance;
    ASSERT_NE(queen, nullptr);
    ASSERT_NE(bear, nullptr);
  }
  void Seconds(float s) {
    for (int i = 0, n = (int)(s * 60 + 0.5f); i < n; ++i) Frame();
  }
  // One frame with the bear kept alive (the fight is long and the lava hurts).
  void Frame() {
    if (bear->health < 3 && !bear->Dead()) bear->health = 3;
    Step(1);
  }
  // The bear walks onto the bridge; the introduction plays out and the fight starts.
  void StartFight() {
    bear->PutAt(Vector3(250, 0.5f, -37));
    for (int i = 0; i < 60 * 15 && !queen->activated; ++i) Step(1);
    ASSERT_TRUE(queen->activated);
  }
  int Platforms() { return (int)scene().Find("Level/Boss 1/Arena")->transform()->childCount(); }
  int Waves() { return (int)scene().FindObjectsOfType<ShockWave>().size(); }
  Ref<BeeBoss> queen;
  PlayerController* bear = nullptr;
};

TEST_F(BeeBossTest, TheIntroductionPutsTheBearInTheMiddleAndTheFightTakesTheCamera) {
  EXPECT_FALSE(queen->transform()->GetChild(0)->gameObject()->activeSelf()) << "hidden until the fight";
  EXPECT_FALSE(queen->bodyEnabled());
  bear->PutAt(Vector3(250, 0.5f, -37));
  Step(3);
  ASSERT_TRUE(queen->isInCinmeratic);
  EXPECT_NEAR(bear->Position().x, 250, 0.2f);
  EXPECT_NEAR(bear->Position().z, 0, 0.2f);
  for (int i = 0; i < 60 * 15 && !queen->activated; ++i) Step(1);
  ASSERT_TRUE(queen->activated);
  Step(2);
  EXPECT_TRUE(queen->transform()->GetChild(0)->gameObject()->activeSelf());
  EXPECT_TRUE(queen->bodyEnabled());
  EXPECT_EQ(scene().Find("Level/Boss 1/Begining"), nullptr) << "the bridge falls away";
  EXPECT_EQ(queen->transform()->Find("Cinematic"), nullptr);
  EXPECT_EQ(CameraController::main()->mode, CameraController::CameraMode::FixedFocus);
  EXPECT_EQ(CameraController::main()->focusTarget.get(), queen->focusPoint.get());
}

TEST_F(BeeBossTest, TwentyFiveAttacksInTheirOrderThenThePhaseEnds) {
  StartFight();
  const int platformsAtStart = Platforms();
  const float start = Time::time;
  // Each attack's kind as it starts: a platform breaking (p), or a charge
  // beginning its flight out (c); with the attack count at that moment.
  std::string order;
  std::vector<int> chargesAt;
  float firstBreak = -1, firstCharge = -1;
  int platforms = platformsAtStart, waves = 0, wavesMade = 0;
  bool bodyWasOn = queen->bodyEnabled();
  for (int i = 0; i < 60 * 140 && queen; ++i) {
    const int count = queen->attackCount;
    Frame();
    if (Platforms() < platforms) {
      platforms = Platforms();
      order += 'p';
      if (firstBreak < 0) firstBreak = Time::time - start;
    }
    if (!queen) break;
    // A charge begins with her flight out, her body off.
    if (bodyWasOn && !queen->bodyEnabled()) {
      order += 'c';
      chargesAt.push_back(count);
      if (firstCharge < 0) firstCharge = Time::time - start;
    }
    bodyWasOn = queen->bodyEnabled();
    const int w = Waves();
    if (w > waves) wavesMade += w - waves;
    waves = w;
  }
  EXPECT_FALSE(queen) << "the queen goes when the phase ends";
  EXPECT_EQ(order, "ppcppcppcppcppccppccppccppccp");
  EXPECT_EQ(chargesAt, (std::vector<int>{2, 5, 8, 11, 14, 14, 17, 17, 20, 20, 23, 23}));
  EXPECT_EQ(platformsAtStart - Platforms(), 17);
  // One for each dive from the tenth attack on; the last dive's goes with her
  // in the same frame, so it is never seen.
  EXPECT_EQ(wavesMade, 10);
  // 0.5 + 1 s before the first attack; a dive lasts 2 s.
  EXPECT_NEAR(firstBreak, 1.5f + 2, 0.1f);
  EXPECT_NEAR(firstCharge, 1.5f + 2 + 1 + 2 + 1, 0.1f);
  // The finale takes over: its set piece, the bear high above the field.
  EXPECT_TRUE(scene().Find("Level/Boss 1/Phase 1 End Cinematic")->activeSelf());
  EXPECT_TRUE(CinematicManager::Running());
  EXPECT_GT(bear->Position().y, 40);
}

TEST_F(BeeBossTest, TheNearestPlatformRule) {
  // The field's own platforms: the bear between two, then far beyond the cut-off.
  Transform* field = queen->arena.get();
  ASSERT_GE(field->childCount(), 3);
  Transform* a = field->GetChild(1);
  Transform* b = field->GetChild(2);
  struct Case {
    const char* what;
    Vector3 at;
    Transform* expected;
  } cases[] = {
      {"on a platform", a->position() + Vector3(0, 1, 0), a},
      {"halfway between two: the lower child wins", (a->position() + b->position()) * 0.5f, a},
      {"nothing within the cut-off: child 0", Vector3(250, 0, 300), field->GetChild(0)},
  };
  for (const Case& c : cases) {
    bear->transform()->SetPosition(c.at);
    EXPECT_EQ(queen->FindNearestPlatform(), c.expected) << c.what;
  }
  // Exactly at the cut-off a platform does not count; just inside it does.
  Transform* last = field->GetChild((int)field->childCount() - 1);
  bear->transform()->SetPosition(last->position() + Vector3(0, 0, std::sqrt(BeeBoss::kCutOff) + 0.01f));
  for (Transform* p : field->children())
    if (p != last) p->SetPosition(p->position() + Vector3(0, 0, -1000));
  EXPECT_EQ(queen->FindNearestPlatform(), field->GetChild(0)) << "just beyond the cut-off";
  bear->transform()->SetPosition(last->position() + Vector3(0, 0, std::sqrt(BeeBoss::kCutOff) - 0.05f));
  EXPECT_EQ(queen->FindNearestPlatform(), last) << "just inside it";
}

TEST_F(BeeBossTest, TheLavaRisesOnlyWhileTheFightRuns) {
  Transform* lava = queen->lava.get();
  const float before = lava->position().y;
  Seconds(2);
  EXPECT_EQ(lava->position().y, before) << "still before the fight";
  StartFight();
  const float y0 = lava->position().y;
  Seconds(5);
  EXPECT_NEAR(lava->position().y - y0, 1, 0.05f) << "0.2 a second";
  queen->PauseBoss();
  const float y1 = lava->position().y;
  Seconds(2);
  EXPECT_EQ(lava->position().y, y1);
}

TEST_F(BeeBossTest, FlyingOutForAChargeSheCannotKnockTheBearBackThenSheCan) {
  StartFight();
  // Into the first charge's flight out to the circle.
  while (queen->cameraOnBoss) Frame();
  Frame();
  ASSERT_FALSE(queen->bodyEnabled());
  bear->dashDirection = Vector3::zero();
  bear->transform()->SetPosition(queen->transform()->position());
  queen->Update();
  EXPECT_EQ(bear->dashDirection, Vector3::zero()) << "no knock-back while she flies out";
  Seconds(1.1f);  // on the circle: the charge begins
  ASSERT_TRUE(queen->bodyEnabled());
  bear->transform()->SetPosition(queen->transform()->position() + Vector3(1, 0, 0));
  queen->Update();
  EXPECT_GT(bear->dashDirection.y, 19);
}

TEST_F(BeeBossTest, ADeadBearFreezesTheCycleAfterTheAttackUnderWayAndItsRevivalPicksItUp) {
  StartFight();
  Seconds(2.5f);  // into the first dive
  ASSERT_EQ(queen->attackCount, 0);
  bear->Death();
  EXPECT_TRUE(queen->paused);
  Seconds(4);
  EXPECT_EQ(queen->attackCount, 1) << "the dive under way ends, then nothing";
  Seconds(4);
  EXPECT_EQ(queen->attackCount, 1);
  bear->Revive();
  EXPECT_FALSE(queen->paused);
  Seconds(4);
  EXPECT_EQ(queen->attackCount, 2) << "the cycle goes on from where it stopped";
}

TEST_F(BeeBossTest, OnlyThrownBlocksHurtHerAndThreeEndThePhase) {
  StartFight();
  GameObject* block = scene().CreateGameObject("Block");
  block->SetTag("GuardianBlock");
  auto* box = block->AddComponent<BoxCollider>();
  GameObject* paw = scene().Find("Bear/Player Attack");
  ASSERT_NE(paw, nullptr);
  queen->OnTriggerEnter(paw->GetComponent<Collider>());
  EXPECT_EQ(queen->health, 3) << "the bear's paw does nothing to her";
  for (int i = 0; i < 3; ++i) queen->OnTriggerEnter(box);
  EXPECT_EQ(queen->health, 0);
  EXPECT_TRUE(queen);
  Seconds(1.1f);
  EXPECT_FALSE(queen) << "a second after the third";
}

TEST_F(BeeBossTest, TheLavaPitPutsAFallenBearOnTheNearestPlatformAHeartThePoorer) {
  StartFight();
  Transform* platform = queen->arena->GetChild(4);
  bear->transform()->SetPosition(platform->position() + Vector3(0.5f, -15, 0));
  const int hearts = bear->health;
  scene().Find("Level/Boss 1/Lava/Pit")->GetComponent<Teleport>()->BeeBossHoney();
  EXPECT_NEAR((bear->Position() - (platform->position() + Vector3(0, 1, 0))).magnitude(), 0, 0.01f);
  EXPECT_EQ(bear->health, hearts - 1);
}

}  // namespace
}  // namespace bt
