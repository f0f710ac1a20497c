// The yeti's fight run headless in Snow Valley's own arena: the introduction,
// the attack rotation and the waves and snowball it sends, the barrier that
// sinks when it tires, the tired window in which alone the bear's paw hurts
// it, the counts between tired phases, the bear's death and revival, and the
// key it leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "game/enemies/YetiBoss.h"
#include "game/level/Collectible.h"
#include "game/player/PlayerController.h"
#include "tests/support/EngineFixture.h"

namespace bt {
namespace {

// Runs a boss fight from the bear's arrival to the key, stepping the engine at 60 steps a second
// and reading the boss's public state after each stretch. SetUp loads the level and finds both
// fighters. Most tests then call Arrive, which leaves the fight clock near zero, so the waits that
// follow count from the moment the yeti activates. Time limits are checked by straddling them: one
// look just before the limit, another just after. Some tests set sequenceIndex, nextStun or health
// by hand to reach a state sooner.
class YetiBossTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    testing::CreateHeadlessSystems();
    std::string err;
    // A fatal failure in SetUp keeps the test body from running, so the tests can use yeti and
    // bear without checking them again.
    ASSERT_TRUE(SceneManager::LoadSceneNow("level_2", &err)) << err;
    Step(2);
    yeti = Obj("Yeti Boss")->GetComponent<YetiBoss>();
    bear = PlayerController::instance;
    ASSERT_NE(yeti, nullptr);
    ASSERT_NE(bear, nullptr);
  }
  // Adding a half rounds to the nearest step: 0.95 s gives 57 steps even if the float product
  // falls a hair short of 57.
  void Seconds(float s) { Step((int)(s * 60 + 0.5f)); }
  Rigidbody* BearBody() { return bear->GetComponent<Rigidbody>(); }
  // The bear walks down into the arena; the introduction plays out and the fight starts.
  void Arrive() {
    BearBody()->SetPosition(Obj("Yeti Boss/Enable Trigger")->transform()->position());
    // Waits at most 600 steps, ten seconds, and stops on the very step the fight starts, so a
    // caller's timings begin there.
    for (int i = 0; i < 60 * 10 && !yeti->activated; ++i) Step(1);
    ASSERT_TRUE(yeti->activated);
    // Up on the landing by the way in, above the waves.
    BearBody()->SetPosition({50, 2.6f, -51});
  }
  // Steps until the yeti tires (or `limit` seconds), recording each attack it picks.
  std::vector<int> AttacksUntilTired(float limit = 60) {
    // Watches sequenceIndex rather than currentAttack, because the index moves on with each pick
    // while two picks in a row could be of the same kind. Reaching the limit is not reported as a
    // failure, so callers check invincible themselves. A yeti that is already tired gives an empty
    // list.
    std::vector<int> picks;
    int index = yeti->sequenceIndex;
    for (int i = 0; i < (int)(limit * 60) && yeti->invincible; ++i) {
      bear->health = 3;  // a snowball now and then must not end the run
      Step(1);
      if (yeti->sequenceIndex != index) {
        index = yeti->sequenceIndex;
        picks.push_back(yeti->currentAttack);
      }
    }
    return picks;
  }
  // Hands the paw's collider straight to the yeti's trigger handler, so a blow lands at a chosen
  // step wherever the bear stands.
  void Paw() {
    GameObject* paw = Obj("Bear/Player Attack");
    ASSERT_NE(paw, nullptr);
    yeti->OnTriggerEnter(paw->GetComponent<Collider>());
  }
  // A scene object that must be there.
  GameObject* Obj(const char* path) {
    GameObject* go = scene().Find(path);
    // The non-fatal ADD_FAILURE is used because gtest's fatal assertions only compile in functions
    // that return void.
    if (!go) ADD_FAILURE() << "no " << path;
    return go;
  }
  CapsuleCollider* Barrier() { return Obj("Yeti Protection")->GetComponent<CapsuleCollider>(); }
  YetiBoss* yeti = nullptr;
  PlayerController* bear = nullptr;
};

TEST_F(YetiBossTest, TheBearsArrivalShowsTheYetiAndShutsTheArenaWhenTheFightStarts) {
  Transform* model = Obj("Yeti Boss/Model")->transform();
  EXPECT_EQ(model->localScale(), Vector3::zero()) << "hidden until the bear comes";
  ASSERT_NE(yeti->beeCinematic.get(), nullptr);
  EXPECT_FALSE(yeti->beeCinematic->activeSelf());
  auto* entrance = Obj("Boss Entrance Collider")->GetComponent<BoxCollider>();
  EXPECT_FALSE(entrance->enabled());
  BearBody()->SetPosition(Obj("Yeti Boss/Enable Trigger")->transform()->position());
  Step(3);
  EXPECT_TRUE(yeti->isInCinmeratic);
  EXPECT_EQ(model->localScale(), Vector3::one());
  // The yeti stands at x 50, z -75, so the bear is put at x 50, z -60. Only x and z are compared,
  // since the bear is dropping and its height keeps changing.
  const Vector3 placed = yeti->transform()->position() + Vector3(0, 10, 15);
  EXPECT_NEAR(bear->Position().x, placed.x, 0.1f);
  EXPECT_NEAR(bear->Position().z, placed.z, 0.1f);
  EXPECT_FALSE(yeti->activated);
  for (int i = 0; i < 60 * 10 && !yeti->activated; ++i) Step(1);
  ASSERT_TRUE(yeti->activated);
  // The floor is at -3 and a standing bear's position is 0.93 above it, which gives -2.07.
  EXPECT_NEAR(bear->Position().y, -3 + 0.93f, 0.2f) << "dropped in, it stands on the arena's floor";
  EXPECT_TRUE(entrance->enabled());
  EXPECT_TRUE(Obj("Yeti Boss/Attack Trigger")->GetComponent<BoxCollider>()->enabled());
}

TEST_F(YetiBossTest, TheFirstWaveSetsOffThreeSecondsInAndSweepsNorthForTwoSeconds) {
  Arrive();
  EXPECT_EQ(yeti->currentAttack, 0);
  // 57 steps fall just short of the one-second wait; the 6 that follow make 63, or 1.05 s, just
  // past it.
  Seconds(0.95f);
  EXPECT_EQ(yeti->currentAttack, 0) << "the first wind-up waits a second";
  Seconds(0.1f);
  EXPECT_EQ(yeti->currentAttack, 2) << "a single wave first";
  EXPECT_TRUE(yeti->waves().empty());
  Seconds(2);  // the wind-up: the wave sets off at 3 s
  ASSERT_EQ(yeti->waves().size(), 1u);
  Transform* wave = yeti->waves()[0]->transform();
  const Vector3 w0 = wave->position();
  EXPECT_NEAR(w0.x, 50, 0.01f);
  EXPECT_NEAR(w0.y, -3, 0.01f);
  // The look comes about 0.05 s after the launch, by when the wave has gone some 0.75 at 15 a
  // second; the tolerance covers that.
  EXPECT_NEAR(w0.z, -80, 1.5f);
  Seconds(1);
  EXPECT_NEAR(wave->position().z - w0.z, 15, 0.5f) << "15 a second along the world's forward axis";
  Seconds(1.1f);
  // The list keeps its slot after the wave is destroyed and the reference in it reads as null, so
  // the slot is tested, not the size.
  EXPECT_TRUE(yeti->waves()[0] == nullptr) << "gone after 2 s";
}

TEST_F(YetiBossTest, AttacksFollowTheSequenceThreeSecondsApartAndItTiresAfterFive) {
  Arrive();
  const float start = Time::time;
  EXPECT_EQ(AttacksUntilTired(), (std::vector<int>{2, 1, 3, 2, 1}));
  EXPECT_FALSE(yeti->invincible);
  EXPECT_EQ(yeti->currentAttack, 0);
  EXPECT_NEAR(Time::time - start, 1 + 5 * 3, 0.1f) << "a second's wait, then 3 s an attack";
}

TEST_F(YetiBossTest, TheDoubleWaveCrossesFromBothSides) {
  // Set before Arrive so that the first pick of the fight is already this entry; the same index
  // order gives 2, 1, 3 from the start.
  yeti->sequenceIndex = 2;  // the third entry: a double wave
  Arrive();
  Seconds(1 + 2 + 0.05f);
  ASSERT_EQ(yeti->waves().size(), 2u);
  Transform* east = yeti->waves()[0]->transform();
  Transform* west = yeti->waves()[1]->transform();
  EXPECT_NEAR(east->position().x, 65, 1);
  EXPECT_NEAR(east->position().z, -65, 0.01f);
  EXPECT_NEAR(west->position().x, 35, 1);
  const float e0 = east->position().x, w0 = west->position().x;
  Seconds(1);
  EXPECT_NEAR(east->position().x - e0, -15, 1);
  EXPECT_NEAR(west->position().x - w0, 15, 1);
  // With the 0.05 s already flown and the second above, the waves are now about 2.55 s old, just
  // past their 2.5 s life.
  Seconds(1.5f);
  EXPECT_TRUE(yeti->waves()[0] == nullptr && yeti->waves()[1] == nullptr) << "both gone after 2.5 s";
}

TEST_F(YetiBossTest, TheSnowballRidesInTheHandFacingTheBearAndFliesAtIt) {
  yeti->sequenceIndex = 1;  // the second entry: a snowball
  Arrive();
  // A spot off the arena's north-south axis, 12 east and 15 north of the yeti, so the facing check
  // passes only if it really turns towards the bear.
  BearBody()->SetPosition({62, -2, -60});
  Seconds(1.5f);
  ASSERT_EQ(yeti->currentAttack, 1);
  Transform* ball = Obj("Yeti Boss/Model/Snowball")->transform();
  Transform* hand = Obj("Yeti Boss/Model/Arm R/hand_r")->transform();
  EXPECT_LT((ball->position() - hand->position()).magnitude(), 0.25f) << "in the hand (as it was before this frame's pose)";
  const Vector3 toBear = bear->Position() - yeti->transform()->position();
  EXPECT_GT(Vector3::Dot(yeti->transform()->forward(), Vector3(toBear.x, 0, toBear.z).normalized()), 0.99f) << "facing the bear";
  Seconds(1.55f);  // thrown at 3 s
  ASSERT_EQ(ball->parent(), nullptr);
  const Vector3 b0 = ball->position();
  Seconds(0.5f);
  EXPECT_NEAR((ball->position() - b0).magnitude(), 20, 1.5f) << "40 a second";
  // The ball has now been out for 0.05 + 0.5 + 1.6 = 2.15 s, just over its two seconds of flight.
  Seconds(1.6f);
  EXPECT_EQ(ball->parent(), Obj("Yeti Boss/Model")->transform()) << "back on the model after 2 s";
}

TEST_F(YetiBossTest, TheBarrierStandsHighAndWideWhileItAttacksAndSinksWhenItTires) {
  Arrive();
  Seconds(4);
  EXPECT_NEAR(Barrier()->radius, YetiBoss::kGuardRadius, 0.05f);
  EXPECT_NEAR(Barrier()->transform()->position().y, YetiBoss::kGuardHeight, 0.05f);
  AttacksUntilTired();
  Seconds(2);
  EXPECT_NEAR(Barrier()->radius, YetiBoss::kTiredRadius, 0.05f);
  EXPECT_NEAR(Barrier()->transform()->position().y, YetiBoss::kTiredHeight, 0.05f);
  EXPECT_NEAR(Barrier()->transform()->position().x, 50, 1e-3f);
  EXPECT_NEAR(Barrier()->transform()->position().z, -75, 1e-3f);
  // The wall's x scale is the barrier's diameter, so it must stay twice the collider's radius.
  EXPECT_NEAR(Obj("Yeti Protection/Wall")->transform()->localScale().x, 2 * Barrier()->radius, 1e-3f) << "the look follows";
}

TEST_F(YetiBossTest, OnlyATiredYetiCanBeHurtAndAHitRestartsTheCycleOneSecondLater) {
  Arrive();
  Seconds(2);
  Paw();
  EXPECT_EQ(yeti->health, 3) << "no harm while it attacks";
  AttacksUntilTired();
  ASSERT_FALSE(yeti->invincible);
  Seconds(3);
  Paw();
  // The first blow makes the yeti invincible again at once, which is what turns the second away.
  Paw();  // a second part struck in the same step costs nothing
  EXPECT_EQ(yeti->health, 2);
  EXPECT_TRUE(yeti->invincible);
  EXPECT_EQ(yeti->nextStun, 8);
  EXPECT_GT(bear->dashDirection.y, 19) << "knocked away";
  Seconds(0.95f);
  EXPECT_EQ(yeti->currentAttack, 0);
  Seconds(0.1f);
  EXPECT_EQ(yeti->currentAttack, 2) << "the sixth entry, a second after the hit";
}

TEST_F(YetiBossTest, TheBearsAttackButtonReachesATiredYetiOverItsLowBarrier) {
  Arrive();
  AttacksUntilTired();
  Seconds(2);  // the barrier has sunk
  // Standing height on the arena floor, 2.8 north of the yeti. This blow goes through the real
  // button and paw, not the Paw helper, so the distance matters.
  BearBody()->SetPosition({50, -2.07f, -72.2f});
  BearBody()->SetRotation(Quaternion::Euler(0, 180, 0));  // facing the yeti
  Step(2);
  const float now = Time::unscaledTime;
  // The press and release are stamped in unscaled time, 0.05 s and 0.2 s from now, and the 0.6 s
  // run below covers both.
  Replay(Cat(R"({"t": )", now + 0.05f, R"(, "button": "Attack", "down": true}, {"t": )", now + 0.2f,
             R"(, "button": "Attack", "down": false})"));
  Seconds(0.6f);
  EXPECT_EQ(yeti->health, 2) << "the paw lands";
}

TEST_F(YetiBossTest, ATiredYetiNeverHitStaysTiredAndThrowsBackABearCloseAtEachWindowsEnd) {
  Arrive();
  AttacksUntilTired();
  const float tiredAt = Time::time;
  Seconds(2);  // the barrier has sunk
  BearBody()->SetPosition({50, -2.5f, -71});  // 4 from the yeti, outside the low barrier
  Step(2);
  // The knock-back is the bear's dash, issued the moment the window closes.
  float before = 0, after = 0;
  for (int i = 0; i < 60 * 6; ++i) {
    Step(1);
    const float t = Time::time - tiredAt;
    // The split sits 0.02 s before the seven seconds, a little over one step, so a knock-back on
    // the closing step counts as after.
    if (t < 6.98f) before = std::max(before, bear->dashDirection.y);
    else after = std::max(after, bear->dashDirection.y);
    if (t > 7.1f) break;
  }
  EXPECT_LT(before, 1) << "not before the 7 s are up";
  EXPECT_GT(after, 19) << "thrown back as the window closes";
  // Brings the total to about 17 s, past the end of a second seven-second window, and the yeti
  // must still be tired.
  Seconds(10);
  EXPECT_FALSE(yeti->invincible);
  EXPECT_EQ(yeti->currentAttack, 0);
  EXPECT_GT(Time::time - tiredAt, 16);
}

TEST_F(YetiBossTest, TheBearsDeathPausesTheFightAndTheRevivalResumesWithTwoAttacksAtLeast) {
  Arrive();
  Seconds(3.05f);  // the first wave is out
  ASSERT_EQ(yeti->waves().size(), 1u);
  // One is below the least run of two, so the raise made by the revival shows.
  yeti->nextStun = 1;
  bear->health = 1;
  bear->DamagePlayer(nullptr);
  Step(2);
  EXPECT_TRUE(yeti->paused);
  EXPECT_TRUE(yeti->waves().empty()) << "a wave in flight goes";
  const int index = yeti->sequenceIndex;
  // Eight seconds would hold at least two attacks at three seconds apiece if the fight were still
  // running.
  Seconds(8);
  EXPECT_EQ(yeti->sequenceIndex, index) << "no attack while paused";
  bear->Revive();
  EXPECT_FALSE(yeti->paused);
  EXPECT_EQ(yeti->nextStun, 2);
  EXPECT_EQ(yeti->currentAttack, 0);
  Transform* ball = Obj("Yeti Boss/Model/Snowball")->transform();
  EXPECT_NEAR(ball->position().y, yeti->transform()->position().y - 10, 0.01f);
  EXPECT_EQ(AttacksUntilTired().size(), 2u);
}

TEST_F(YetiBossTest, AWholeFightTiresAfterFiveEightAndElevenAttacksAndEndsWithKeyEight) {
  Arrive();
  std::vector<size_t> runs;
  for (int hit = 0; hit < 3; ++hit) {
    // The longest run, eleven attacks, takes about 1 + 11 * 3 = 34 s, well within the limit.
    runs.push_back(AttacksUntilTired(60).size());
    ASSERT_FALSE(yeti->invincible);
    Paw();
  }
  EXPECT_EQ(runs, (std::vector<size_t>{5, 8, 11}));
  EXPECT_EQ(yeti->sequenceIndex, 0) << "24 attacks: the sequence twice";
  EXPECT_EQ(yeti->health, 0);
  // The position and the bee are taken now because the yeti's object is gone by the end, and the
  // yeti pointer must not be used after that.
  const Vector3 at = yeti->transform()->position();
  Ref<GameObject> bee = yeti->beeCinematic;
  ASSERT_TRUE(bee);
  Seconds(1.9f);
  auto keysOfBear8 = [&] {
    std::vector<GameObject*> out;
    // Filters by keyID so that other keys in the level are not counted.
    for (GameObject* k : scene().FindGameObjectsWithTag("Key"))
      if (auto* c = k->GetComponent<Collectible>(); c && c->keyID == 8) out.push_back(k);
    return out;
  };
  EXPECT_TRUE(keysOfBear8().empty()) << "the death shot comes 2 s after the last hit";
  Seconds(0.2f);
  auto keys = keysOfBear8();
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_LT((keys[0]->transform()->position() - (at + Vector3(0, 1, 0))).magnitude(), 0.3f) << "one above the yeti";
  // One more step lets the removals take effect before the scene is searched.
  Step(1);
  EXPECT_EQ(scene().Find("Yeti Boss"), nullptr);
  EXPECT_FALSE(Obj("Boss Entrance Collider")->GetComponent<BoxCollider>()->enabled()) << "the arena opens";
  GameObject* barrier = scene().Find("Yeti Protection");
  EXPECT_TRUE(!barrier || !barrier->activeInHierarchy()) << "the barrier goes, so the key can be reached";
  ASSERT_TRUE(bee);
  EXPECT_TRUE(bee->activeSelf()) << "the bee queen watches";
  Seconds(3.1f);
  EXPECT_FALSE(bee) << "for 3 s";
}

}  // namespace
}  // namespace bt
