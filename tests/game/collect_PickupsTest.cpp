// Pick-ups stepped headless: a coin flies into whoever touched it and counts
// once, keys hand their number to the bear, hearts regrow on their clock,
// coin holders spin their coins and the coin detector points at the nearest.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/Fields.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/Graphics.h"
#include "game/core/GameManager.h"
#include "game/level/Coins.h"
#include "game/level/Collectible.h"
#include "game/level/Heart.h"
#include "game/player/BearView.h"
#include "game/player/PlayerController.h"
#include "tests/support/EngineFixture.h"
#include "game/services/SettingsService.h"

namespace bt {

// Stands in for the bear's trigger handling: a kinematic body that walks at
// a set speed and collects the coins and keys it runs into.
class PickupToucher : public Behaviour {
  BT_COMPONENT(PickupToucher)
 public:
  // In units per second. Tests set it from the scene text and zero it to stop the body.
  Vector3 velocity;
  // Counts trigger entries and not coins, so one coin touched twice would show up as 2.
  int coinTouches = 0;
  void FixedUpdate() override {
    if (auto* rb = GetComponent<Rigidbody>()) rb->MovePosition(rb->position() + velocity * Time::deltaTime);
  }
  // Passes its own transform to Collect, which makes this body the target the pick-up flies to.
  // Anything not tagged Coin or Key is ignored.
  void OnTriggerEnter(Collider* other) override {
    if (!other->CompareTag("Coin") && !other->CompareTag("Key")) return;
    if (other->CompareTag("Coin")) ++coinTouches;
    if (auto* c = other->GetComponent<Collectible>()) c->Collect(transform());
  }
};

// Registering the type and its field lets the scene text below create a PickupToucher by name and
// set its velocity.
BT_REGISTER(PickupToucher, Behaviour) { t.Field("velocity", &PickupToucher::velocity); }

namespace {

constexpr float kDt = 1.0f / 60.0f;

// The comma is added only when there is something to follow it, since a trailing comma would break
// the JSON. The extra text may hold several objects separated by commas.
std::string SceneJson(const std::string& extra) {
  return std::string(R"({"name": "level_1", "objects": [
    {"name": "Floor", "static": true, "position": [0, -0.5, 0], "scale": [60, 1, 60],
     "components": [{"type": "BoxCollider"}]},
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 3, -6], "components": [{"type": "Camera"}]},
    {"prefab": "game_manager", "name": "GameManager"})") +
         (extra.empty() ? "" : ",\n" + extra) + "]}";
}

// Starts at z = -2 and moves at 6 units per second at the coins' height of 0.7, so it reaches a
// coin at z = 1 within half a second.
const char* kToucher = R"({"name": "Toucher", "tag": "Player", "position": [0, 0.7, -2],
     "components": [{"type": "SphereCollider", "radius": 0.4},
                    {"type": "Rigidbody", "isKinematic": true, "useGravity": false},
                    {"type": "PickupToucher", "velocity": [0, 0, 6]}]})";

// One-shot sound copies in the scene that play `clip`.
std::vector<AudioSource*> SoundsOf(Scene& s, const std::string& clipName) {
  std::vector<AudioSource*> out;
  for (AudioSource* a : s.FindObjectsOfType<AudioSource>(true))
    if (a->clip && a->clip->name == clipName) out.push_back(a);
  return out;
}

// Destroyed objects can still be in the scene's list, so they are left out of the count.
int CountNamed(Scene& s, const std::string& name) {
  int n = 0;
  for (GameObject* go : s.allObjects())
    if (go->name() == name && !go->IsDestroyed()) ++n;
  return n;
}

class Pickups : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    testing::CreateHeadlessSystems();
  }
  // Runs one frame so the objects are up before the test looks at them. A failing ASSERT here ends
  // only this helper, not the test that called it.
  void Load(const std::string& extra) {
    LoadJson(SceneJson(extra));
    Step(1);
    ASSERT_NE(GameManager::instance, nullptr);
  }
  // Rounds to the nearest frame, because a division such as 0.5 / kDt may land just under 30 and a
  // plain cast would then lose a frame.
  void Seconds(float s) { Step((int)std::lround(s / kDt)); }
  GameObject* Find(const std::string& path) { return scene().Find(path); }
};

// ---- coins ----

TEST_F(Pickups, CoinTouchedFliesIntoTheToucherShrinksAndCountsOnceAfterAboutAHalfSecond) {
  Load(std::string(kToucher) + R"(,
    {"name": "Coins", "components": [{"type": "CoinsAnimation"}],
     "children": [{"prefab": "coin", "name": "Coin", "position": [0, 0.7, 1]}]})");
  GameObject* toucher = Find("Toucher");
  auto* touch = toucher->GetComponent<PickupToucher>();
  GameObject* coin = Find("Coins/Coin");
  ASSERT_NE(coin, nullptr);
  // The Ref becomes empty when the coin is destroyed, so it can be tested after the flight, when
  // the plain pointer must no longer be used.
  Ref<GameObject> coinRef = coin;
  auto* col = coin->GetComponent<SphereCollider>();

  int frames = 0;
  // At most two seconds, several times what the walk needs, so a missed trigger ends in the assert
  // below and not in an endless loop.
  while (touch->coinTouches == 0 && frames < 120) {
    Step(1);
    ++frames;
  }
  ASSERT_EQ(touch->coinTouches, 1) << "the toucher never reached the coin";
  EXPECT_FALSE(col->enabled()) << "a coin in flight must not be collectible again";
  // Stopped so that the target stays put. Otherwise the distance checks below would mix the coin's
  // approach with the toucher's own movement.
  touch->velocity = Vector3::zero();

  // Flying: shrinking and closing in on half a unit above the toucher.
  Vector3 target = toucher->transform()->position() + Vector3(0, 0.5f, 0);
  float lastDist = (coin->transform()->position() - target).magnitude();
  float lastScale = coin->transform()->localScale().x;
  for (int i = 0; i < 10; ++i) {
    Step(1);
    float d = (coin->transform()->position() - target).magnitude();
    float s = coin->transform()->localScale().x;
    EXPECT_LT(d, lastDist);
    EXPECT_LT(s, lastScale);
    lastDist = d;
    lastScale = s;
  }
  // Touching again while it flies, and a second Collect, change nothing.
  coin->GetComponent<Collectible>()->Collect();
  Step(12);  // 0.37 s into the flight
  EXPECT_EQ(GameManager::coinCount, 0) << "counted before the flight ended";
  ASSERT_TRUE(coinRef);

  // 10 + 12 + 8 frames make 30 since the touch was seen, half a second in all.
  Step(8);  // 0.5 s
  EXPECT_EQ(GameManager::coinCount, 1);
  EXPECT_FALSE(coinRef) << "a collected coin is removed";
  ASSERT_NE(GameManager::instance->coinUI(), nullptr);
  EXPECT_EQ(GameManager::instance->coinUI()->text, "x1");

  // The sparkle and the pick-up sound, flat (2D), at the pick-up's pitch and volume.
  EXPECT_EQ(CountNamed(scene(), "Coin Sparkle"), 1);
  // Exactly one sound, although Collect was called twice on this coin.
  auto sounds = SoundsOf(scene(), "sounds/coin");
  ASSERT_EQ(sounds.size(), 1u);
  // The pitch is only held to a range, while the volume must be exactly 0.6 times the player's
  // effects setting.
  EXPECT_GE(sounds[0]->pitch, 1.4f);
  EXPECT_LE(sounds[0]->pitch, 1.8f);
  EXPECT_FLOAT_EQ(sounds[0]->volume, 0.6f * Engine::Get<SettingsService>().sfxVolume);
  EXPECT_FLOAT_EQ(sounds[0]->spatialBlend, 0.0f);

  // Leaves time for a second flight to finish, had the repeated Collect started one.
  Seconds(1);
  EXPECT_EQ(GameManager::coinCount, 1) << "one coin is worth exactly one";
}

TEST_F(Pickups, ARowOfCoinsCountsEachOnceAsTheToucherRunsThrough) {
  std::string coins;
  for (int i = 0; i < 5; ++i)
    coins += std::string(i ? "," : "") + R"({"prefab": "coin", "name": "Coin )" + std::to_string(i) +
             R"(", "position": [0, 0.7, )" + std::to_string(1 + 1.5 * i) + "]}";
  Load(std::string(kToucher) + R"(,
    {"name": "Coins", "components": [{"type": "CoinsAnimation"}], "children": [)" + coins + "]}");
  // The coins lie at z = 1 to 7, 1.5 apart, so one is reached every 0.25 s while a flight lasts up
  // to half a second. Several are in the air together, and each must keep its own state. In three
  // seconds the toucher covers 18 units, well past the last coin.
  Seconds(3);  // runs through all five at 6 units per second, flights overlapping
  EXPECT_EQ(Find("Toucher")->GetComponent<PickupToucher>()->coinTouches, 5);
  EXPECT_EQ(GameManager::coinCount, 5);
  EXPECT_EQ(Find("Coins")->transform()->childCount(), 0);
}

TEST_F(Pickups, CoinWithoutABearShrinksInPlaceAndStillCounts) {
  Load(R"({"prefab": "coin", "name": "Coin", "position": [2, 0.7, 2]})");
  // Makes sure there really is nobody to fly to; Collect is then called without a target as well.
  ASSERT_EQ(BearView::In(&scene()), nullptr);
  GameObject* coin = Find("Coin");
  Ref<GameObject> ref = coin;
  coin->GetComponent<Collectible>()->Collect();
  Step(10);
  EXPECT_LT(coin->transform()->localScale().x, 0.8f);
  EXPECT_NEAR((coin->transform()->position() - Vector3(2, 0.7f, 2)).magnitude(), 0.0f, 1e-4f);
  Seconds(0.5f);
  EXPECT_FALSE(ref);
  EXPECT_EQ(GameManager::coinCount, 1);
}

// ---- keys ----

TEST_F(Pickups, KeysSpinGiveTheirNumberToTheBearAndALaterKeyReplacesTheFirst) {
  // The overrides give two copies of the same prefab different key numbers. Both keys lie over
  // four units from the bear, so neither is picked up before the test calls Collect.
  Load(R"({"prefab": "bear", "name": "Bear", "position": [0, 0.93, 0]},
    {"prefab": "key", "name": "Key A", "position": [3, 1, 3], "overrides": [{"path": ".", "type": "Collectible", "fields": {"keyID": 7}}]},
    {"prefab": "key", "name": "Key B", "position": [-3, 1, 3], "overrides": [{"path": ".", "type": "Collectible", "fields": {"keyID": 2}}]})");
  PlayerController* bear = PlayerController::instance;
  ASSERT_NE(bear, nullptr);
  // -1 stands for no key.
  EXPECT_EQ(bear->currentKey, -1);

  GameObject* a = Find("Key A");
  float yaw0 = a->transform()->eulerAngles().y;
  Seconds(0.5f);
  // DeltaAngle takes the short way round, so the check still works when the yaw wraps past 360.
  EXPECT_NEAR(Mathf::DeltaAngle(yaw0, a->transform()->eulerAngles().y), 0.5f * Collectible::kKeySpin, 3.0f)
      << "a key turns by itself";

  Ref<GameObject> aRef = a;
  a->GetComponent<Collectible>()->Collect();
  EXPECT_FALSE(a->GetComponent<SphereCollider>()->enabled());
  Step(10);
  EXPECT_EQ(bear->currentKey, -1) << "the key counts when its flight ends";
  // With the ten frames before, 34 frames have passed, about 0.57 s, which is just beyond the
  // flight.
  Seconds(0.4f);
  EXPECT_FALSE(aRef);
  EXPECT_EQ(bear->currentKey, 7);
  EXPECT_EQ(GameManager::coinCount, 0) << "a key is not a coin";
  EXPECT_EQ(CountNamed(scene(), "Key Sparkle"), 1);
  EXPECT_EQ(SoundsOf(scene(), "sounds/key").size(), 1u);

  // The bear already holds 7; afterwards it must hold 2 alone, since there is room for a single
  // key number.
  Find("Key B")->GetComponent<Collectible>()->Collect();
  Seconds(0.6f);
  EXPECT_EQ(bear->currentKey, 2);
}

// ---- hearts ----

TEST_F(Pickups, HeartTakenGoesGreyAndRegrowsOverThirtySecondsThenCanBeTakenAgainAt31) {
  // Placed at 1.5 and not at 1, so the checks show that the heart grows back to its placed scale.
  Load(R"({"prefab": "heart", "name": "Heart", "position": [0, 0.85, 2], "scale": [1.5, 1.5, 1.5]})");
  GameObject* heartGo = Find("Heart");
  auto* heart = heartGo->GetComponent<Heart>();
  auto* col = heartGo->GetComponent<SphereCollider>();
  auto* lobe = Find("Heart/Model/Lobe L")->GetComponent<MeshRenderer>();
  ASSERT_TRUE(heart && col && lobe);
  // Copied before the pick-up, because the material's colour changes when the heart goes grey.
  const Color red = lobe->material()->color();

  heart->Collect();
  Step(1);
  EXPECT_FALSE(col->enabled());
  EXPECT_FALSE(heart->available());
  EXPECT_EQ(heartGo->transform()->localScale(), Vector3::zero());
  EXPECT_NE(lobe->material()->color(), red);
  EXPECT_EQ(CountNamed(scene(), "Heart Sparkle"), 1);
  auto sounds = SoundsOf(scene(), "sounds/heart");
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_FLOAT_EQ(sounds[0]->volume, 1.0f * Engine::Get<SettingsService>().sfxVolume);

  heart->Collect();  // while regrowing: nothing restarts
  struct Check {
    float at;           // seconds after the pick-up
    float scale;        // of the placed scale
    bool collectible;
  };
  // Growth comes in whole steps of 1/30 per full second: at 15.5 s the heart is at 15/30, which is
  // 0.75 of a unit for a placed scale of 1.5. It is full at 30 s but can be taken only from 31 s.
  // Sampling on the half seconds keeps each check clear of the moment a step happens.
  const Check checks[] = {{0.5f, 0, false},        {1.5f, 1 / 30.0f, false}, {15.5f, 15 / 30.0f, false},
                          {29.5f, 29 / 30.0f, false}, {30.5f, 1, false},     {31.5f, 1, true}};
  // One frame has already run since the pick-up, so the clock starts there. The first wait is then
  // 29 frames, which ends exactly at 0.5 s.
  float now = kDt;
  for (const Check& c : checks) {
    Seconds(c.at - now);
    now = c.at;
    EXPECT_NEAR(heartGo->transform()->localScale().x, 1.5f * c.scale, 1e-4f) << "at " << c.at << " s";
    EXPECT_EQ(col->enabled(), c.collectible) << "at " << c.at << " s";
    EXPECT_EQ(heart->available(), c.collectible) << "at " << c.at << " s";
  }
  EXPECT_EQ(lobe->material()->color(), red) << "an available heart shows its colour again";

  // Only possible because the last check above found the heart available again.
  heart->Collect();  // the second round starts from nothing again
  Step(1);
  EXPECT_FALSE(col->enabled());
  EXPECT_EQ(heartGo->transform()->localScale(), Vector3::zero());
}

TEST_F(Pickups, HeartRegrowthStallsWhileTheGameIsPaused) {
  Load(R"({"prefab": "heart", "name": "Heart", "position": [0, 0.85, 2]})");
  GameObject* heartGo = Find("Heart");
  heartGo->GetComponent<Heart>()->Collect();
  Seconds(5.5f);
  // At 5.5 s the heart has made five steps. Sixty more seconds would regrow it fully if it
  // followed real time, so a scale still at 5/30 shows that it uses scaled time.
  Time::timeScale = 0;
  Seconds(60);
  EXPECT_NEAR(heartGo->transform()->localScale().x, 5 / 30.0f, 1e-4f);
  EXPECT_FALSE(heartGo->GetComponent<SphereCollider>()->enabled());
  // timeScale is shared by the whole engine, so it is put back before the test ends.
  Time::timeScale = 1;
}

// ---- coin holders ----

TEST_F(Pickups, HolderGivesEachCoinAStartAngleAndTurnsThemEveryFrame) {
  Load(R"({"name": "Coins", "components": [{"type": "CoinsAnimation"}], "children": [
    {"prefab": "coin", "name": "A", "position": [0, 0.7, 0]},
    {"prefab": "coin", "name": "B", "position": [1, 0.7, 0]},
    {"prefab": "coin", "name": "C", "position": [2, 0.7, 0]}]})");
  auto* anim = Find("Coins")->GetComponent<CoinsAnimation>();
  ASSERT_EQ(anim->angles.size(), 3u);
  auto yawOf = [&](int i) { return Find("Coins")->transform()->GetChild(i)->localRotation(); };
  for (int i = 0; i < 3; ++i) {
    // Start angles stay within half a turn, because a coin looks the same from both sides.
    EXPECT_LE(anim->angles[i], 180);
    EXPECT_LT(Quaternion::Angle(yawOf(i), Quaternion::Euler(0, anim->angles[i], 0)), 0.1f);
  }

  // A frame turns each coin by 180 degrees a second times the frame time;
  // half a turn on, a coin looks the same, so the angle starts over at 180.
  struct Case {
    float dt;
    uint8_t from, to;
  };
  // At 180 degrees a second, 1/60 s adds 3 degrees, 1/30 s adds 6 and 0.1 s adds 18. The wrap
  // subtracts 180 and keeps the rest: 179 + 3 = 182 becomes 2, and 170 + 18 = 188 becomes 8.
  const Case cases[] = {{kDt, 0, 3}, {kDt, 100, 103}, {kDt, 179, 2},
                        {0.1f, 20, 38}, {0.1f, 170, 8}, {1.0f / 30, 20, 26}};
  for (const Case& c : cases) {
    // Writes the stored angles directly, so each case starts from a known value whatever random or
    // earlier angle was there.
    anim->angles = {c.from, c.from, c.from};
    Step(1, c.dt);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(anim->angles[i], c.to) << "from " << (int)c.from << " with dt " << c.dt;
      EXPECT_LT(Quaternion::Angle(yawOf(i), Quaternion::Euler(0, c.to, 0)), 0.6f);
    }
  }
}

// The spin follows the clock, not the frame count: half a second turns a
// coin 90 degrees at 30, 60 or 144 frames per second.
TEST_F(Pickups, HolderSpinsAtTheSameSpeedAtEveryFrameRate) {
  Load(R"({"name": "Coins", "components": [{"type": "CoinsAnimation"}], "children": [
    {"prefab": "coin", "name": "A", "position": [0, 0.7, 0]}]})");
  auto* anim = Find("Coins")->GetComponent<CoinsAnimation>();
  Transform* coin = Find("Coins")->transform()->GetChild(0);
  for (int fps : {30, 60, 144}) {
    SCOPED_TRACE(fps);
    // From 10 a quarter turn ends at 100, below 180, so no wrap blurs the comparison.
    anim->angles = {10};
    // At 144 frames per second each frame adds 1.25 degrees, but the angles are whole numbers.
    // Dropping the fraction each time would give 72 degrees after 72 frames instead of 90, so the
    // remainder has to carry over between frames.
    Step(fps / 2, 1.0f / (float)fps);
    EXPECT_NEAR(anim->angles[0], 100, 1);
    EXPECT_LT(Quaternion::Angle(coin->localRotation(), Quaternion::Euler(0, 100, 0)), 1.0f);
  }
}

// Past 255 coins (an arcade run leaves thousands) every coin still turns.
TEST_F(Pickups, HolderTurnsEveryCoinPast255AndSkipsCollectedOnes) {
  // Bare objects are enough here, since the holder turns its children whatever they are.
  std::string children;
  for (int i = 0; i < 300; ++i)
    children += std::string(i ? "," : "") + R"({"name": "C)" + std::to_string(i) + R"("})";
  Load(R"({"name": "Coins", "components": [{"type": "CoinsAnimation"}], "children": [)" + children + "]}");
  auto* anim = Find("Coins")->GetComponent<CoinsAnimation>();
  EXPECT_EQ(anim->angles.size(), 300u);
  Transform* holder = Find("Coins")->transform();
  // The first and last coin, and the two on either side of the point where a one-byte index would
  // wrap back to 0.
  for (int i : {0, 254, 255, 299}) {
    Quaternion before = holder->GetChild(i)->localRotation();
    Step(1);
    EXPECT_NE(holder->GetChild(i)->localRotation(), before) << "coin " << i << " stands still";
  }

  // Coins leaving the holder (collected) must not make it reach past its children.
  for (int i = 0; i < 250; ++i) Destroy(holder->GetChild(i)->gameObject());
  // Destroyed coins leave the holder only later, which keeps the indices in the loop above valid.
  // These frames then run the spin with far fewer children than the 300 angles it started with.
  Step(3);
  EXPECT_EQ(holder->childCount(), 50);

  // Rebuilds the angle list from the children present now, so it shrinks to the 50 coins left.
  anim->UpdateCoins();
  EXPECT_EQ(anim->angles.size(), 50u);
}

// ---- coin detector ----

TEST_F(Pickups, DetectorStaysOffWithoutTheBooster) {
  // A coin is there to be found, so the detector can be off only because boosterActive was not
  // set.
  Load(R"({"name": "Coins", "children": [{"prefab": "coin", "name": "A", "position": [3, 0.7, 0]}]},
    {"prefab": "coin_detector", "name": "Coin Detector"})");
  EXPECT_FALSE(Find("Coin Detector")->activeSelf());
}

TEST_F(Pickups, DetectorLinesUpTheBearWithTheNearestCoinAndGoesAwayWhenNoneAreLeft) {
  // Set before Load, because the detector has already decided whether to stay active by the time
  // Load returns.
  CoinHelper::boosterActive = true;
  Load(R"({"name": "Bear Stand-in", "position": [0, 1, 0]},
    {"name": "Coins", "children": [
      {"prefab": "coin", "name": "Far", "position": [8, 0.7, 0]},
      {"prefab": "coin", "name": "Near", "position": [0, 0.7, 3]},
      {"prefab": "coin", "name": "Tied", "position": [0, 0.7, -3]}]},
    {"prefab": "coin_detector", "name": "Coin Detector"})");
  GameObject* det = Find("Coin Detector");
  ASSERT_TRUE(det->activeSelf());
  auto* lr = det->GetComponent<LineRenderer>();
  Transform* bear = Find("Bear Stand-in")->transform();
  det->GetComponent<CoinHelper>()->follow = bear;

  Step(1);
  ASSERT_EQ(lr->positionCount(), 2);
  EXPECT_EQ(lr->GetPosition(0), Vector3(0, 1, 0));
  // From (0, 1, 0) both Near and Tied are about 3.01 away and Far about 8. Near comes first among
  // the children, so a tie must not replace the coin already chosen.
  EXPECT_EQ(lr->GetPosition(1), Vector3(0, 0.7f, 3)) << "the first of two equally near coins wins";

  // Now Far is about 1.04 away and Near about 7.6, so the line has to switch coins as the bear
  // moves.
  bear->SetPosition(Vector3(7, 1, 0));
  Step(1);
  EXPECT_EQ(lr->GetPosition(0), Vector3(7, 1, 0));
  EXPECT_EQ(lr->GetPosition(1), Vector3(8, 0.7f, 0));
  EXPECT_TRUE(lr->enabled());

  for (Transform* c : Find("Coins")->transform()->children()) Destroy(c->gameObject());
  // Two frames let the coins really go and the detector search again and find none; it then hides
  // its line.
  Step(2);
  EXPECT_FALSE(lr->enabled());
}

}  // namespace
}  // namespace bt
