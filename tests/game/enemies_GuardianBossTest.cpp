// The Guardian's fight run headless in a small sand court: asleep under its
// tomb until the bear comes, the introduction, a paw that does nothing to
// stone, the blocks that do (a stun, then three minions round it), the slam's
// ring that hurts only at its rim and only a bear on the ground, the close
// swings that hold the slams back, the bear's death and revival, and the
// bridge and key 16 at the end.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "game/camera/CameraController.h"
#include "game/core/GameManager.h"
#include "game/enemies/Enemy.h"
#include "game/enemies/GuardianBoss.h"
#include "game/level/Collectible.h"
#include "game/player/PlayerController.h"
#include "tests/support/EngineFixture.h"

namespace bt {
namespace {

class GuardianBossTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    testing::CreateHeadlessSystems();
    Load();
  }
  void Load() {
    // A 120-wide court, the guardian in its middle facing the way in (+z),
    // the tomb over it, a bridge that is not there yet and a stone block
    // set aside, as the arena's rams and ledges would bring one.
    LoadJson(R"({"name": "level_3", "objects": [
      {"name": "Main Camera", "tag": "MainCamera", "position": [0, 10, 50],
       "components": [{"type": "Camera"}, {"type": "CameraController", "mode": 0, "player": "Bear"},
                      {"type": "AudioSource", "outputGroup": "Music"}]},
      {"prefab": "game_manager", "name": "GameManager", "overrides": [{"path": ".", "type": "GameManager",
        "fields": {"music": {"level": "music/level_3", "boss": "music/boss"}}}]},
      {"name": "Floor", "static": true, "position": [0, -0.5, 0], "scale": [120, 1, 120], "components": [{"type": "BoxCollider"}]},
      {"prefab": "bear", "name": "Bear", "position": [0, 0.93, 50]},
      {"name": "Tomb", "static": true, "position": [0, 1, 0], "scale": [4, 2, 6], "components": [{"type": "BoxCollider"}]},
      {"name": "Boss Spawn Particles", "components": [{"type": "ParticleSystem", "rateOverTime": 0, "playOnAwake": false}]},
      {"name": "Bridge", "active": false},
      {"name": "Block", "tag": "GuardianBlock", "position": [40, 5, -40],
       "components": [{"type": "Rigidbody", "isKinematic": true, "useGravity": false},
                      {"type": "BoxCollider", "isTrigger": true, "size": [3, 3, 3]}]},
      {"prefab": "boss_guardian", "name": "Guardian Boss", "overrides": [{"path": ".", "type": "GuardianBoss", "fields": {
        "bridge": "Bridge",
        "startCinematics": [{"text": "", "position": [0, 12, 40], "rotation": [10, 180, 0], "cameraMode": 3, "duration": 2}]}}]}
    ]})",
             "level_3");
    guardian = scene().Find("Guardian Boss")->GetComponent<GuardianBoss>();
    bear = PlayerController::instance;
    ASSERT_NE(guardian, nullptr);
    ASSERT_NE(bear, nullptr);
    Step(2);
  }
  void Seconds(float s) { Step((int)(s * 60 + 0.5f)); }
  Rigidbody* BearBody() { return bear->GetComponent<Rigidbody>(); }
  void PutBear(Vector3 p) {
    BearBody()->SetPosition(p);
    BearBody()->SetVelocity(Vector3::zero());
  }
  // The bear walks into the court and the introduction plays out.
  void Arrive() {
    PutBear(guardian->transform()->Find("Enable Trigger")->position());
    for (int i = 0; i < 60 * 6 && !guardian->activated; ++i) Step(1);
    ASSERT_TRUE(guardian->activated);
  }
  // The bear kept `d` in front of the guardian (and `up` above the floor) each frame for `s` seconds.
  void HoldBearAhead(float d, float s, float up = 0) {
    for (int i = 0; i < (int)(s * 60); ++i) {
      bear->health = 3;
      PutBear(guardian->transform()->position() + Vector3(0, 0.93f + up, d));
      Step(1);
    }
  }
  // Slides the stone block through the guardian, as a ram would.
  void RamIt() {
    Transform* block = scene().Find("Block")->transform();
    block->GetComponent<Rigidbody>()->SetPosition(guardian->transform()->position() + Vector3(0, 4, 0));
    Step(2);
    block->GetComponent<Rigidbody>()->SetPosition({40, 5, -40});
    Step(1);
  }
  // Until the stun is over, the bear kept whole against the minions.
  void UntilStunEnds() {
    while (guardian->hitAnim) {
      bear->health = 3;
      Step(1);
    }
  }
  std::vector<Enemy*> Minions() {
    std::vector<Enemy*> out;
    for (GameObject* g : scene().allObjects())
      if (!g->IsDestroyed())
        if (Enemy* e = g->GetComponent<Enemy>()) out.push_back(e);
    return out;
  }
  const std::string& Track() { return GameManager::instance->targetMusic(); }
  GuardianBoss* guardian = nullptr;
  PlayerController* bear = nullptr;
};

TEST_F(GuardianBossTest, ItSleepsUnderItsTombUntilTheBearArrivesThenRisesAndFightsWhenTheIntroductionEnds) {
  Transform* model = guardian->transform()->Find("Model");
  Transform* fx = guardian->transform()->Find("Awake FX");
  EXPECT_FALSE(model->gameObject()->activeSelf());
  EXPECT_FALSE(fx->gameObject()->activeSelf());
  EXPECT_FALSE(guardian->GetComponent<CapsuleCollider>()->enabled()) << "no solid body while asleep";
  const Vector3 start = guardian->transform()->position();
  PutBear(guardian->transform()->Find("Enable Trigger")->position());
  Step(2);
  EXPECT_TRUE(guardian->isInCinmeratic);
  EXPECT_TRUE(model->gameObject()->activeSelf());
  EXPECT_TRUE(fx->gameObject()->activeSelf());
  EXPECT_EQ(scene().Find("Tomb"), nullptr) << "the tomb breaks open";
  EXPECT_FALSE(guardian->transform()->Find("Enable Trigger")->gameObject()->activeSelf());
  EXPECT_NEAR(bear->Position().x, start.x, 0.1f);
  EXPECT_NEAR(bear->Position().z, start.z + 35, 0.1f);
  EXPECT_GT(bear->Position().y, start.y + 20) << "set down from above";
  EXPECT_EQ(Track(), "") << "the music falls silent";
  Seconds(1.5f);
  EXPECT_FALSE(guardian->activated) << "the introduction's two seconds play first";
  Seconds(1);
  ASSERT_TRUE(guardian->activated);
  EXPECT_TRUE(guardian->GetComponent<CapsuleCollider>()->enabled());
  EXPECT_EQ(Track(), "boss");
  CameraController* cam = CameraController::main();
  EXPECT_EQ(cam->mode, CameraController::CameraMode::Focus);
  EXPECT_EQ(cam->focusTarget.get(), guardian->transform()->Find("Focus Point"));
  EXPECT_FLOAT_EQ(cam->focusMultiplier, 1.5f);
  // It walks at the bear, turning by at most 1.5 degrees a frame.
  PutBear(start + Vector3(40, 0.93f, 0));
  const Vector3 before = guardian->transform()->position();
  Step(1);
  const float yaw0 = guardian->transform()->eulerAngles().y;
  Step(1);
  float turned = std::fabs(guardian->transform()->eulerAngles().y - yaw0);
  if (turned > 180) turned = 360 - turned;
  EXPECT_NEAR(turned, 1.5f, 0.05f);
  Seconds(1);
  const Vector3 walked = guardian->transform()->position() - before;
  EXPECT_NEAR(Vector3(walked.x, 0, walked.z).magnitude(), 3.5f, 0.4f) << "3.5 a second";
}

TEST_F(GuardianBossTest, TheBearsPawDoesNothingButABlockCostsAPointStunsItAndCallsUpThreeMinions) {
  Arrive();
  GameObject* paw = scene().Find("Bear/Player Attack");
  ASSERT_NE(paw, nullptr);
  guardian->OnTriggerEnter(paw->GetComponent<Collider>());
  EXPECT_EQ(guardian->health, 3) << "stone shrugs off a paw";
  RamIt();
  EXPECT_EQ(guardian->health, 2);
  EXPECT_TRUE(guardian->hitAnim);
  EXPECT_FLOAT_EQ(guardian->speed, 4);
  EXPECT_FALSE(guardian->GetComponent<CapsuleCollider>()->enabled());
  EXPECT_EQ(guardian->body()->velocity().magnitude(), 0) << "it stands stunned";
  ASSERT_NE(guardian->FlashMaterial(), nullptr);
  EXPECT_EQ(guardian->FlashMaterial()->color(), Color::red()) << "the stone flashes red";
  // A second block inside the three seconds costs nothing.
  guardian->OnTriggerEnter(scene().Find("Block")->GetComponent<Collider>());
  EXPECT_EQ(guardian->health, 2);
  EXPECT_TRUE(Minions().empty());
  UntilStunEnds();
  EXPECT_EQ(guardian->FlashMaterial()->color(), Color::white()) << "and white again";
  const Vector3 at = guardian->transform()->position();
  const std::vector<Enemy*> minions = Minions();
  ASSERT_EQ(minions.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const Vector3 want = at + GuardianBoss::kMinionOffsets[i];
    EXPECT_LT((minions[i]->transform()->position() - want).magnitude(), 0.2f) << "minion " << i;
    EXPECT_EQ(minions[i]->speed, 8);
  }
  Step(2);
  EXPECT_NEAR(minions[0]->activeRange(), 405.0f * 405.0f, 1) << "awake across the arena";
  EXPECT_TRUE(minions[0]->lastActive());
  EXPECT_TRUE(guardian->GetComponent<CapsuleCollider>()->enabled());
}

TEST_F(GuardianBossTest, ThreeBlocksBeatItWithoutMoreMinionsThenTheBridgeAppearsAndKey16Drops) {
  Arrive();
  RamIt();
  UntilStunEnds();
  RamIt();
  EXPECT_FLOAT_EQ(guardian->speed, 4.5f) << "faster after the second";
  UntilStunEnds();
  EXPECT_EQ(Minions().size(), 6u);
  for (Enemy* e : Minions()) Destroy(e->gameObject());
  RamIt();
  EXPECT_EQ(guardian->health, 0);
  const Vector3 at = guardian->transform()->position();
  Ref<GameObject> boss = guardian->gameObject();
  Seconds(0.8f);
  ASSERT_TRUE(boss) << "the death sequence comes a second after the last hit";
  Seconds(0.4f);
  EXPECT_FALSE(boss);
  EXPECT_TRUE(scene().Find("Bridge")->activeSelf());
  std::vector<GameObject*> keys;
  for (GameObject* k : scene().FindGameObjectsWithTag("Key"))
    if (auto* c = k->GetComponent<Collectible>(); c && c->keyID == 16) keys.push_back(k);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_LT((keys[0]->transform()->position() - (at + Vector3(0, 1, 0))).magnitude(), 0.3f);
  Seconds(3.5f);
  EXPECT_TRUE(Minions().empty()) << "no minions from the last hit";
  EXPECT_EQ(Track(), "level");
  EXPECT_EQ(CameraController::main()->mode, CameraController::CameraMode::Free);
}

// Minions still about when it falls fall with it: the death shot holds the
// bear still, and nothing may hurt it there.
TEST_F(GuardianBossTest, TheMinionsStillAboutFallWithIt) {
  Arrive();
  for (int hit = 0; hit < 2; ++hit) {
    RamIt();
    UntilStunEnds();
  }
  ASSERT_EQ(Minions().size(), 6u);
  RamIt();
  ASSERT_EQ(guardian->health, 0);
  for (int i = 0; i < 60 * 3; ++i) {
    bear->health = 3;
    Step(1);
  }
  EXPECT_TRUE(Minions().empty()) << "gone with their master";
  bear->health = 3;
  Seconds(2);
  EXPECT_EQ(bear->health, 3) << "nothing left to hurt the bear";
}

TEST_F(GuardianBossTest, TheFirstSlamWindsUpFiveSecondsInAndItsRingGrowsTwentyASecondForFiveSeconds) {
  Arrive();
  const float start = Time::time;
  PutBear(guardian->transform()->position() + Vector3(0, 0.93f, 55));
  while (guardian->currentAttack == 0 && Time::time - start < 10) Step(1);
  EXPECT_EQ(guardian->currentAttack, 1);
  EXPECT_NEAR(Time::time - start, 5, 0.05f);
  Seconds(2.9f);
  EXPECT_EQ(guardian->groundAttack.get(), nullptr);
  Seconds(0.15f);
  ASSERT_NE(guardian->groundAttack.get(), nullptr) << "the blow falls 3 s into the wind-up";
  const Vector3 centre = guardian->groundAttack->transform()->position();
  const Vector3 ahead = guardian->transform()->position() + guardian->transform()->forward() * 15;
  EXPECT_LT((centre - ahead).magnitude(), 0.3f) << "15 in front of it";
  const float r0 = guardian->waveRadius();
  const float born = Time::time;
  Seconds(0.5f);
  EXPECT_NEAR(guardian->waveRadius() - r0, 10, 0.4f);
  EXPECT_EQ(guardian->sequenceIndex, 0);
  while (guardian->sequenceIndex == 0 && Time::time - born < 2) Step(1);
  EXPECT_EQ(guardian->sequenceIndex, 1) << "the sequence moves on as the slam ends, a second after the blow";
  EXPECT_NEAR(Time::time - born, 1, 0.05f);
  EXPECT_EQ(guardian->currentAttack, 0);
  EXPECT_NEAR(guardian->nextGroundAttack - Time::time, 3, 0.02f) << "the second entry";
  while (guardian->groundAttack && Time::time - born < 6) Step(1);
  EXPECT_NEAR(Time::time - born, 5, 0.05f) << "the ring lasts 5 s";
}

TEST_F(GuardianBossTest, TheRingHurtsABearOnTheGroundAtItsRimButNotOneAboveItInsideItOrBeyondIt) {
  struct Case {
    const char* what;
    float behindRim;  // how far inside the spreading edge the bear is kept
    float up;         // the bear's height over the floor
    int heartsLost;
  };
  const Case cases[] = {
      {"standing in the rim", 1, 0, 1},
      {"jumping over the rim", 1, 2.5f, 0},
      {"well inside the ring", 4, 0, 0},
      {"ahead of the ring", -1.5f, 0, 0},
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!first) Load();
    first = false;
    Arrive();
    PutBear(guardian->transform()->position() + Vector3(0, 0.93f, 60));
    while (guardian->waveRadius() < 10) Step(1);  // spread past where the hammer fell
    const Vector3 centre = guardian->groundAttack->transform()->position();
    bear->health = 3;
    bear->isInvulnerable = false;
    // Kept at that place against the spreading edge, on its way out, for a second.
    for (int i = 0; i < 60; ++i) {
      PutBear(centre + Vector3(0, 0.93f + c.up, guardian->waveRadius() - c.behindRim));
      Step(1);
    }
    EXPECT_EQ(3 - bear->health, c.heartsLost);
  }
}

TEST_F(GuardianBossTest, ACloseBearDrawsASwingEveryThreeAndAHalfSecondsAndHoldsTheSlamsBack) {
  Arrive();
  std::vector<float> swings;
  int last = 0;
  bool slammed = false;
  const float start = Time::time;
  for (int i = 0; i < 60 * 12; ++i) {
    HoldBearAhead(10, 1.0f / 60);
    if (guardian->currentAttack == 2 && last != 2) swings.push_back(Time::time - start);
    slammed = slammed || guardian->currentAttack == 1;
    last = guardian->currentAttack;
  }
  ASSERT_GE(swings.size(), 3u);
  EXPECT_NEAR(swings[1] - swings[0], 3.5f, 0.05f);
  EXPECT_NEAR(swings[2] - swings[1], 3.5f, 0.05f);
  EXPECT_FALSE(slammed) << "each swing restarts the wait for a slam";
  EXPECT_EQ(guardian->sequenceIndex, 0);
  // The blow of a swing hurts a bear standing in front of it, out of reach of the knock-back.
  bear->health = 3;
  bear->isInvulnerable = false;
  for (int i = 0; i < 60 * 4 && bear->health == 3; ++i) {
    PutBear(guardian->transform()->position() + guardian->transform()->forward() * 7 + Vector3(0, 0.93f, 0));
    Step(1);
  }
  EXPECT_EQ(bear->health, 2);
  EXPECT_EQ(guardian->currentAttack, 2) << "only during a swing";
  EXPECT_TRUE(guardian->transform()->Find("Swing Trigger")->gameObject()->GetComponent<Collider>()->enabled());
  // Right up against it the bear is thrown back, 25 out and 20 up, whatever it does.
  HoldBearAhead(4, 1.0f / 60);
  EXPECT_NEAR(bear->dashDirection.y, 20, 0.01f);
  EXPECT_NEAR(Vector3(bear->dashDirection.x, 0, bear->dashDirection.z).magnitude(), 25, 0.1f);
}

TEST_F(GuardianBossTest, ABearOnItsHeadIsThrownOffAndLandsOutOfReach) {
  Arrive();
  // Offsets from the guardian's feet onto its head: dead centre and off to a side.
  for (Vector3 top : {Vector3(0, 8.4f, 0), Vector3(1.2f, 8.4f, -0.8f)}) {
    SCOPED_TRACE(Cat("on top at ", top.x, ", ", top.z));
    bear->health = 3;
    bear->dashDirection = Vector3::zero();
    PutBear(guardian->transform()->position() + top);
    Step(1);
    EXPECT_NEAR(Vector3(bear->dashDirection.x, 0, bear->dashDirection.z).magnitude(), 25, 0.1f);
    Seconds(2);
    Vector3 off = bear->transform()->position() - guardian->transform()->position();
    off.y = 0;
    EXPECT_GT(off.magnitude(), 6.3f) << "it came down clear of the guardian";
  }
}

TEST_F(GuardianBossTest, TheBearsDeathFreezesTheFightAndTheRevivalPutsBothBackToTheLevelsTrack) {
  Arrive();
  const Vector3 start = guardian->startPos;
  PutBear(guardian->transform()->position() + Vector3(20, 0.93f, 50));
  while (!guardian->groundAttack) Step(1);
  bear->health = 1;
  bear->isInvulnerable = false;
  bear->DamagePlayer(nullptr);
  Step(2);
  EXPECT_TRUE(guardian->paused);
  EXPECT_EQ(guardian->groundAttack.get(), nullptr) << "the live ring goes";
  const Vector3 frozen = guardian->transform()->position();
  Seconds(10);
  const int index = guardian->sequenceIndex;
  EXPECT_LT((guardian->transform()->position() - frozen).magnitude(), 0.05f);
  EXPECT_EQ(guardian->groundAttack.get(), nullptr);
  bear->Revive();
  Step(1);
  EXPECT_FALSE(guardian->paused);
  EXPECT_EQ(guardian->currentAttack, 0);
  EXPECT_LT((guardian->transform()->position() - start).magnitude(), 0.2f) << "back at its start";
  EXPECT_LT(Quaternion::Angle(guardian->transform()->rotation(), Quaternion::identity()), 2.0f);
  EXPECT_NEAR(bear->Position().x, start.x, 0.1f);
  EXPECT_NEAR(bear->Position().z, start.z + 20, 0.1f);
  EXPECT_EQ(Track(), "level") << "the fight goes on to the level's track";
  EXPECT_EQ(guardian->sequenceIndex, index);
  EXPECT_NEAR(guardian->nextGroundAttack - Time::time, guardian->attackSequence[index], 0.1f);
}

}  // namespace
}  // namespace bt
