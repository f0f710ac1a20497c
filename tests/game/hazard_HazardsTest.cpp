// Hazards and ambience stepped headless: the fireball arena, breakable props,
// cave and interior zones, and the small touches (glow, scrolling, animation
// offsets, looking heads, snow, scatter, editor-only helpers, HD leaves).
// A kinematic sphere tagged "Player" stands in for the bear.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/anim/Animation.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/ParticleSystem.h"
#include "game/camera/CameraController.h"
#include "game/level/Ambience.h"
#include "game/level/Destructible.h"
#include "game/level/FireArena.h"
#include "game/level/LevelBlocker.h"
#include "game/level/UndergroundFX.h"
#include "game/save/SaveManager.h"
#include "game/services/SettingsService.h"
#include "tests/game/StandInFixture.h"

namespace bt {
namespace {

using Mode = CameraController::CameraMode;

class Hazards : public testing::StandInFixture {
 protected:
  void Load(const std::string& objects, const std::string& head = R"({"prefab": "game_manager", "name": "GameManager"})") {
    LoadWith(objects, head);
  }
};

// ---- the fireball arena ----

// An arena at (40, 0, 0) (far from the world's origin) and its own coin
// holder whose child 0 is the coin template.
const char* kArena = R"({"name": "Arena", "position": [40, 0, 0], "components": [
    {"type": "BoxCollider", "isTrigger": true, "size": [34, 6, 34], "center": [0, 3, 0]},
    {"type": "FireArena", "cameraPos": [0, 24, -24], "cameraRot": [45, 0, 0], "coinsHolder": "Arena Coins"}],
   "children": [{"name": "Fireball", "components": [{"type": "SphereCollider", "isTrigger": true, "radius": 0.6}]}]},
  {"name": "Arena Coins", "components": [{"type": "CoinsAnimation"}],
   "children": [{"prefab": "coin", "name": "Coin Template", "active": false}]})";

// Adds the arena component and its coin holder to the fixture. LoadArena has to run first, since
// it fills both pointers, and they are good only as long as that scene is loaded.
class FireArenaTest : public Hazards {
 protected:
  void LoadArena() {
    Load(kArena);
    arena = Find("Arena")->GetComponent<FireArena>();
    coins = Find("Arena Coins")->transform();
  }
  // The trigger reaches 17 to each side of x = 40 and from 0 to 6 in height, so this spot is well
  // inside; the step lets the contact be noticed.
  void Enter() {
    PutBear({40, 1, 0});
    Step(1);
  }
  // Child 0, the template that flies along with its copies, is counted too, so an idle arena reads
  // 1.
  int Fireballs() { return Find("Arena")->transform()->childCount(); }
  FireArena* arena = nullptr;
  Transform* coins = nullptr;
};

TEST_F(FireArenaTest, FireballsComeBackFromARandomEdgeWithAnInwardSpeedOfFiveToFifteen) {
  LoadArena();
  Enter();
  ASSERT_TRUE(arena->isRunning);
  EXPECT_EQ(CameraController::main()->mode, Mode::Wait);
  // cameraPos is relative to the arena: (0, 24, -24) added to (40, 0, 0).
  EXPECT_NEAR((Camera::main()->transform()->position() - Vector3(40, 24, -24)).magnitude(), 0, 1e-3f);
  // arenaSize is half a side: fireballs run from -s to s in the arena's local x and z.
  const float s = (float)arena->arenaSize;
  std::map<int, int> edges;  // 0 west, 1 north, 2 east, 3 south (the near edge)
  std::vector<Vector2> last = arena->directions;
  for (int frame = 0; frame < 60 * 90; ++frame) {
    Step(1);
    Transform* t = Find("Arena")->transform();
    // Entry i of directions belongs to child i. The two lengths may differ for a moment, so the
    // loop stays within both.
    for (int i = 0; i < t->childCount() && i < (int)arena->directions.size(); ++i) {
      const Vector3 p = t->GetChild(i)->localPosition();
      // A copy made this frame waits outside the square until the next.
      if (p == arena->ParkedPosition() && i == t->childCount() - 1) continue;
      // At the top speed of 15 a fireball covers 0.25 in a frame, so it can pass the edge by that
      // much before it is sent back; 0.3 allows for it.
      ASSERT_LE(std::fabs(p.x), s + 0.3f) << "fireball " << i << " stays on the square";
      ASSERT_LE(std::fabs(p.z), s + 0.3f);
      const Vector2 d = arena->directions[i];
      // A direction changes only on re-entry, so the same one as a frame ago means that the
      // fireball is still crossing. An index that last does not have yet is new and goes on to the
      // check.
      if (i < (int)last.size() && d.x == last[i].x && d.y == last[i].y) continue;
      // A new direction: it re-entered this frame from an edge (a corner is on two), heading in.
      struct Side {
        bool on;
        float inward, along;
      } sides[4] = {{p.x <= -s + 0.3f, d.x, d.y}, {p.z >= s - 0.3f, -d.y, d.x}, {p.x >= s - 0.3f, -d.x, d.y},
                    {p.z <= -s + 0.3f, d.y, d.x}};
      int edge = -1;
      // Takes the first edge that fits in position and speed alike. In a corner the position alone
      // fits two, and the ranges of the speeds, 5 to 15 inward and -5 to 4 along, help to decide.
      for (int e = 0; e < 4 && edge < 0; ++e)
        if (sides[e].on && sides[e].inward >= 5 && sides[e].inward <= 15 && sides[e].along >= -5 && sides[e].along <= 4)
          edge = e;
      ASSERT_GE(edge, 0) << "fireball " << i << " at " << p.x << ", " << p.z << " heading " << d.x << ", " << d.y;
      ++edges[edge];
      EXPECT_EQ(p.y, 2);
    }
    last = arena->directions;
  }
  int total = 0;
  for (auto& [e, n] : edges) total += n;
  // A floor for the number of entries, so that the shares below are not judged from a handful.
  ASSERT_GT(total, 150);
  // Of 200 entries about 80 should come from the near edge and 40 from each other one. Bounds of
  // 30 and 50 percent here, and 10 percent for the others, leave room for chance.
  EXPECT_GT(edges[3], total * 3 / 10) << "the near edge is twice as likely as each other one (2 in 5)";
  EXPECT_LT(edges[3], total * 5 / 10);
  for (int e = 0; e < 3; ++e) EXPECT_GT(edges[e], total / 10) << "edge " << e;
}

TEST_F(FireArenaTest, OneMoreFireballEveryFiveSecondsAndCoinsFasterDownToOneASecond) {
  LoadArena();
  Enter();
  std::vector<float> coinTimes;
  const float start = Time::time;
  int lastCoins = coins->childCount();
  for (int frame = 0; frame < 60 * 60; ++frame) {
    Step(1);
    const float t = Time::time - start;
    // True only in the frame nearest to 19.9 s, half a frame to either side, because summed float
    // times rarely hit a value exactly. At that point copies have come at 5, 10 and 15 s, which
    // makes four with the template.
    if (std::fabs(t - 19.9f) < kDt / 2) {
      EXPECT_EQ(Fireballs(), 4);
    }
    if (std::fabs(t - 20.1f) < kDt / 2) {
      EXPECT_EQ(Fireballs(), 5) << "child 0 and four copies after 20 s";
    }
    // A growing child count marks a new coin. Nobody collects any here, so the count does not
    // fall.
    if (coins->childCount() > lastCoins) coinTimes.push_back(t);
    lastCoins = coins->childCount();
  }
  // The first gaps shrink from 3 s to 1 s, which puts the 21st coin at about 42 s. One a second
  // after that makes about 39 in the minute.
  ASSERT_GT(coinTimes.size(), 30u);
  EXPECT_NEAR(coinTimes[0], 3, 2 * kDt);
  // Each gap 0.1 s shorter than the one before, from 2.9 s, until 1 s.
  for (size_t i = 1; i < coinTimes.size(); ++i) {
    // For example 2.5 s for i = 5, and 1 s from i = 20 on, where the lower bound takes over.
    const float expected = std::max(1.0f, 3.0f - 0.1f * (float)i);
    EXPECT_NEAR(coinTimes[i] - coinTimes[i - 1], expected, 2 * kDt) << "coin " << i;
  }
  // Coins stand on the 4 x 4 grid (or the one spot beside it) above the arena.
  for (int i = 1; i < coins->childCount(); ++i) {
    const Vector3 p = coins->GetChild(i)->position() - Vector3(40, 0, 0);
    EXPECT_TRUE(coins->GetChild(i)->gameObject()->activeSelf());
    EXPECT_EQ(p.y, 2);
    const bool extra = p.x == -9 && p.z == 15;
    // Relative to the arena the grid has -9, -3, 3 and 9 on both axes; adding 9 gives 0, 6, 12 and
    // 18, all multiples of 6. Such small whole numbers are exact in floats, so comparing with ==
    // works.
    EXPECT_TRUE(extra || (std::fmod(p.x + 9, 6) == 0 && std::fmod(p.z + 9, 6) == 0 && p.x <= 9 && p.z <= 9)) << p.x << " " << p.z;
  }
}

TEST_F(FireArenaTest, NoCoinWhileTheHolderHoldsTwoHundred) {
  LoadArena();
  // Fill the holder by hand up to 200 children, the template included.
  GameObject* templ = coins->GetChild(0)->gameObject();
  while (coins->childCount() < FireArena::kMaxCoins) Instantiate(templ, coins);
  Enter();
  // Entering clears the old round's coins; refill, then wait.
  while (coins->childCount() < FireArena::kMaxCoins) Instantiate(templ, coins);
  // Without the limit two coins would have come in this time, at 3 s and 5.9 s.
  Seconds(8);
  EXPECT_EQ(coins->childCount(), FireArena::kMaxCoins);
}

TEST_F(FireArenaTest, LeavingClearsTheFireballsKeepsTheCoinsAndReentryStartsOver) {
  LoadArena();
  Enter();
  // After 12 s there are copies from 5 s and 10 s beside the template. Coins came at 3, 5.9, 8.7
  // and 11.4 s, so the holder has more than three children.
  Seconds(12);
  ASSERT_EQ(Fireballs(), 3);
  const int coinsLeft = coins->childCount();
  ASSERT_GT(coinsLeft, 3);
  Away();
  Step(2);
  EXPECT_FALSE(arena->isRunning);
  EXPECT_EQ(CameraController::main()->mode, Mode::Free);
  EXPECT_EQ(Fireballs(), 1);
  // The directions have to go together with the copies, or the next round would pair old entries
  // with new fireballs.
  EXPECT_TRUE(arena->directions.empty());
  EXPECT_EQ(Find("Arena")->transform()->GetChild(0)->localPosition(), arena->ParkedPosition());
  // Longer than the 3 s to a first coin, so a coin clock that kept running would show.
  Seconds(4);
  EXPECT_EQ(coins->childCount(), coinsLeft) << "the coins stay to be picked up; none come while idle";

  Enter();
  EXPECT_EQ(Fireballs(), 1);
  EXPECT_EQ(arena->directions.size(), 1u);
  EXPECT_EQ(arena->coinRate, 3);
  EXPECT_EQ(coins->childCount(), 1) << "a new round starts with an empty holder";
  // The first copy is due 5 s after this entry. Time left over from the old round would bring it
  // sooner, and the count of 1 above would soon be wrong.
  Seconds(5.1f);
  EXPECT_EQ(Fireballs(), 2);
}

TEST_F(Hazards, ArenaWithoutItsFireballTemplateSaysSoAndDoesNothing) {
  // The capture spans both load and entry, so the message is caught whichever of the two logs it.
  Log::StartCapture();
  Load(R"({"name": "Arena", "position": [40, 0, 0], "components": [
      {"type": "BoxCollider", "isTrigger": true, "size": [34, 6, 34], "center": [0, 3, 0]}, {"type": "FireArena"}]})");
  PutBear({40, 1, 0});
  // Past the 5 s at which a working arena would make its first copy.
  Seconds(6);
  bool said = false;
  for (const std::string& l : Log::StopCapture()) said = said || l.find("fireball template") != std::string::npos;
  EXPECT_TRUE(said);
  EXPECT_FALSE(Find("Arena")->GetComponent<FireArena>()->isRunning);
  EXPECT_EQ(CameraController::main()->mode, Mode::Free);
}

// ---- breakable props ----

TEST_F(Hazards, DestructibleBreaksOnItsLastHitAndLeavesItsEffectOnce) {
  for (int hp : {1, 3}) {
    SCOPED_TRACE(Cat(hp, " hit points"));
    Load(Cat(R"({"name": "Crate", "tag": "Destructible", "position": [5, 0.5, 5], "components": [
        {"type": "BoxCollider", "isTrigger": true, "size": [1.2, 1.2, 1.2]},
        {"type": "Destructible", "hitPoints": )", hp, R"(, "destroyParticles": "Splinters"}]},
      {"name": "Splinters", "active": false})"));
    auto* crate = Find("Crate")->GetComponent<Destructible>();
    // One blow fewer than it can take: none for 1 hit point, two for 3.
    for (int i = 1; i < hp; ++i) crate->Hit();
    Step(1);
    ASSERT_NE(Find("Crate"), nullptr) << "still standing after " << hp - 1 << " hits";
    crate->Hit();
    crate->Hit();  // a second blow in the same frame breaks nothing more
    Step(1);
    EXPECT_EQ(Find("Crate"), nullptr);
    // The switched-off original is also called Splinters, so only active objects count. The one
    // expected is a copy standing where the crate was, and two would mean that the second blow had
    // worked again.
    int effects = 0;
    for (GameObject* go : scene().allObjects())
      if (!go->IsDestroyed() && go->name() == "Splinters" && go->activeSelf()) {
        ++effects;
        EXPECT_NEAR((go->transform()->position() - Vector3(5, 0.5f, 5)).magnitude(), 0, 1e-4f);
      }
    EXPECT_EQ(effects, 1);
    // Ends the case with an empty world, so that the next count does not meet this one's
    // splinters.
    SceneManager::UnloadAll();
  }
}

TEST_F(Hazards, ThePawHitsADestructible) {
  Load(R"({"name": "Crate", "position": [5, 0.5, 5], "components": [
      {"type": "BoxCollider", "isTrigger": true, "size": [1.2, 1.2, 1.2]}, {"type": "Destructible", "hitPoints": 2}]},
    {"name": "Paw", "tag": "PlayerAttack", "active": false, "position": [5, 0.5, 4.2], "components": [
      {"type": "SphereCollider", "isTrigger": true, "radius": 0.5}, {"type": "Rigidbody", "isKinematic": true, "useGravity": false}]})");
  // The crate begins at z = 4.4 and the paw reaches from 4.2 to 4.7, so they overlap as soon as
  // the paw is switched on, without either of them moving.
  GameObject* paw = Find("Paw");
  // Switching the paw off between the swings makes the second one a new contact. Three frames each
  // way let both the start and the end of a contact be noticed.
  for (int swing = 0; swing < 2; ++swing) {
    paw->SetActive(true);
    Step(3);
    paw->SetActive(false);
    Step(3);
  }
  EXPECT_EQ(Find("Crate"), nullptr) << "two swings break a two-point crate";
}

// ---- cave and interior zones ----

TEST_F(Hazards, ZoneTakesItsTypesColoursInsideAndGivesTheStartBackOutside) {
  using T = UndergroundFX::ColorType;
  // The sky, equator and ground colours that each zone type has to set. Dark is plain black, so
  // for it even a little of the starting colour left over would fail.
  struct Case {
    T type;
    Color sky, equator, ground;
  } cases[] = {
      {T::Cave, {0.55f, 0.6f, 0.7f, 1}, {0.55f, 0.65f, 0.6f, 1}, {0.3f, 0.4f, 0.45f, 1}},
      {T::Boss, {0.65f, 0.65f, 0.75f, 1}, {0.6f, 0.6f, 0.75f, 1}, {0.5f, 0.5f, 0.65f, 1}},
      {T::TurtleHouse, {0.75f, 0.85f, 0.8f, 1}, {0.9f, 1, 1, 1}, {0.6f, 0.4f, 0.4f, 1}},
      {T::WoodHouse, {0.5f, 0.4f, 0.3f, 1}, {0.7f, 0.6f, 0.5f, 1}, {0.4f, 0.3f, 0.2f, 1}},
      {T::Igloo, {0.5f, 0.6f, 0.6f, 1}, {0.6f, 0.7f, 0.7f, 1}, {0.4f, 0.5f, 0.5f, 1}},
      {T::Sand, {0.45f, 0.35f, 0.25f, 1}, {0.4f, 0.3f, 0.2f, 1}, {0.35f, 0.25f, 0.15f, 1}},
      {T::Dark, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}},
      {T::Guardian, {0.35f, 0.3f, 0.2f, 1}, {0.45f, 0.35f, 0.15f, 1}, {1, 0.45f, 0.1f, 1}},
  };
  // Adds up the differences of all four channels, so 1e-4 is the limit for the whole colour: float
  // noise passes, a real change does not.
  auto same = [](Color a, Color b) { return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b) + std::fabs(a.a - b.a) < 1e-4f; };
  for (const Case& c : cases) {
    SCOPED_TRACE((int)c.type);
    const Color start(0.2f, 0.3f, 0.4f, 1);
    // Written before the scene is loaded, so that this is what the zone finds as the outside light
    // and has to give back. The case before has changed these values.
    RenderSettings::ambientSkyColor = RenderSettings::ambientEquatorColor = RenderSettings::ambientGroundColor = start;
    Load(Cat(R"({"name": "Directional Light", "components": [{"type": "Light"}]},
      {"name": "Zone", "position": [20, 2, 0], "components": [{"type": "BoxCollider", "isTrigger": true, "size": [6, 4, 6]},
        {"type": "UndergroundFX", "colorType": )", (int)c.type, R"(, "renderDistance": 60}]})"));
    PutBear({20, 2, 0});
    // Two frames are enough because this zone changes at once; the smooth kind further down gets a
    // whole second.
    Step(2);
    EXPECT_TRUE(same(RenderSettings::ambientSkyColor, c.sky));
    EXPECT_TRUE(same(RenderSettings::ambientEquatorColor, c.equator));
    EXPECT_TRUE(same(RenderSettings::ambientGroundColor, c.ground));
    EXPECT_EQ(Camera::main()->farClipPlane, 60);
    EXPECT_FALSE(Find("Directional Light")->GetComponent<Light>()->enabled()) << "no sun inside";
    Away();
    Step(2);
    EXPECT_TRUE(same(RenderSettings::ambientSkyColor, start));
    EXPECT_TRUE(same(RenderSettings::ambientGroundColor, start));
    // The camera's view distance outside, which has to come back after the zone's 60.
    EXPECT_EQ(Camera::main()->farClipPlane, 250);
    EXPECT_TRUE(Find("Directional Light")->GetComponent<Light>()->enabled());
    SceneManager::UnloadAll();
  }
}

TEST_F(Hazards, PlainZoneWithInteriorMusicStillSwapsTheMusicAndTheViewDistance) {
  const Color start(0.2f, 0.3f, 0.4f, 1);
  RenderSettings::ambientSkyColor = start;
  Load(R"({"name": "House", "position": [20, 2, 0], "components": [{"type": "BoxCollider", "isTrigger": true, "size": [6, 4, 6]},
        {"type": "UndergroundFX", "colorType": 0, "renderDistance": 40, "interiorMusic": true}]})",
       R"({"prefab": "game_manager", "name": "GameManager", "overrides": [{"path": ".", "type": "GameManager",
          "fields": {"musics": ["music/level_1", "music/boss", "music/hub"]}}]})");
  AudioSource* music = Camera::main()->GetComponent<AudioSource>();
  // The third entry of the musics override is the track wanted inside; the first is the level's
  // theme.
  const auto theme = Assets::Load<AudioClip>("music/level_1"), inside = Assets::Load<AudioClip>("music/hub");
  // Set by hand, so that the zone has a known track to put back on leaving.
  music->clip = theme;
  PutBear({20, 2, 0});
  Step(2);
  // The new clip is in place after two frames: a zone swaps the track directly, without the
  // one-second fade out that PlayMusic goes through first.
  EXPECT_EQ(music->clip, inside);
  EXPECT_EQ(Camera::main()->farClipPlane, 40);
  // Type 0 brings no colours, and that must not keep the music and the view distance from
  // changing.
  EXPECT_EQ(RenderSettings::ambientSkyColor.r, start.r) << "no colours of its own";
  Away();
  Step(2);
  EXPECT_EQ(music->clip, theme);
  EXPECT_EQ(Camera::main()->farClipPlane, 250);
}

// A walled court open to the sky (the desert's Guardian court): its colours
// come in, smoothly or at once, but the sun keeps shining on its floor.
TEST_F(Hazards, ZoneOpenToTheSkyTakesItsColoursAndKeepsTheSun) {
  for (const bool smooth : {false, true}) {
    SCOPED_TRACE(smooth ? "smooth" : "at once");
    const Color start(0.2f, 0.3f, 0.4f, 1);
    RenderSettings::ambientSkyColor = RenderSettings::ambientEquatorColor = RenderSettings::ambientGroundColor = start;
    Load(Cat(R"({"name": "Directional Light", "components": [{"type": "Light", "intensity": 1}]},
      {"name": "Court", "position": [20, 2, 0], "components": [{"type": "BoxCollider", "isTrigger": true, "size": [6, 4, 6]},
        {"type": "UndergroundFX", "colorType": 8, "keepSun": true, "smoothTransition": )", smooth ? "true" : "false", "}]}"));
    Light* sun = Find("Directional Light")->GetComponent<Light>();
    PutBear({20, 2, 0});
    // One second lets the smooth change reach its end, so both variants are held to the same final
    // values.
    Step(60);
    // 1 here and 0.35 below are the red parts of the Guardian row in the colour table above.
    EXPECT_NEAR(RenderSettings::ambientGroundColor.r, 1, 1e-4f) << "the Guardian's colours";
    EXPECT_NEAR(RenderSettings::ambientSkyColor.r, 0.35f, 1e-4f);
    EXPECT_TRUE(sun->enabled());
    // The intensity is read as well as the switch, because a smooth change could dim the light
    // without turning it off.
    EXPECT_EQ(sun->intensity, 1);
    Away();
    Step(60);
    EXPECT_NEAR(RenderSettings::ambientSkyColor.r, start.r, 1e-4f);
    EXPECT_TRUE(sun->enabled());
    EXPECT_EQ(sun->intensity, 1);
    SceneManager::UnloadAll();
  }
}

// ---- barriers ----

TEST_F(Hazards, BarrierShowsTheFreedCountAgainstItsAmountUntilItIsReached) {
  // The barrier stands while fewer than 10 are freed. 9 and 10 test both sides of that limit, and
  // 24 shows that going past it does not bring the barrier back.
  struct Case {
    int freed;
    bool stands;
  } cases[] = {{0, true}, {7, true}, {9, true}, {10, false}, {24, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Cat(c.freed, " freed"));
    SaveGame& g = SaveManager::GetCurrentSave();
    // Writes all 24 flags, also the false ones, because the save is kept from one case to the
    // next.
    for (int i = 0; i < 24; ++i) g.savedBears[i] = i < c.freed;
    Load(R"({"name": "Barrier", "components": [{"type": "LevelBlocker", "requiredAmount": 10}], "children": [
        {"name": "Count", "components": [{"type": "TextMesh", "text": "?"}]},
        {"name": "Amount", "components": [{"type": "TextMesh", "text": "?"}]}]})");
    Step(1);
    GameObject* barrier = Find("Barrier");
    // Checks both outcomes in one line: found where it should stand, null where it should be gone.
    // The labels are read only in the first case, since they go with the barrier.
    ASSERT_EQ(barrier != nullptr, c.stands);
    if (barrier) {
      EXPECT_EQ(Find("Barrier/Count")->GetComponent<TextMesh>()->text, Cat(c.freed));
      EXPECT_EQ(Find("Barrier/Amount")->GetComponent<TextMesh>()->text, "/10");
    }
    SceneManager::UnloadAll();
  }
}

// ---- small touches ----

TEST_F(Hazards, GlowCyclesThroughItsGradientFromItsOwnOffset) {
  Load(R"({"name": "Crystal A", "components": [{"type": "MeshRenderer", "mesh": "cube", "material": "#FFFFFF"},
      {"type": "EmissionColors", "colors": {"colors": ["#000000", "#FF0000"]}, "speed": 0.25, "offset": 0}]},
    {"name": "Crystal B", "components": [{"type": "MeshRenderer", "mesh": "cube", "material": "#FFFFFF"},
      {"type": "EmissionColors", "colors": {"colors": ["#000000", "#FF0000"]}, "speed": 0.25, "offset": 0.5}]})");
  // The gradient runs from black to red, so the red part of the glow is the place in the gradient,
  // from 0 to 1.
  auto glow = [&](const char* n) { return Find(n)->GetComponent<MeshRenderer>()->material()->emissionColor().r; };
  Seconds(1);
  // The place is the starting offset plus 0.25 a second: 0 + 0.25 for A, 0.5 + 0.25 for B.
  EXPECT_NEAR(glow("Crystal A"), 0.25f, 0.02f);
  EXPECT_NEAR(glow("Crystal B"), 0.75f, 0.02f) << "copies with their own offsets glow out of step";
  // Four seconds in all, and 4 * 0.25 = 1 is a whole turn for A. The offset must have wrapped to
  // stay below 1; without that the glow would read near 1 instead of 0.
  Seconds(3);
  EXPECT_LT(Find("Crystal A")->GetComponent<EmissionColors>()->offset, 1);
  EXPECT_NEAR(glow("Crystal A"), 0, 0.03f) << "after a whole turn it starts over";
}

TEST_F(Hazards, ScrollingTextureAndAnimationOffsets) {
  Load(R"({"name": "Stream", "components": [{"type": "MeshRenderer", "mesh": "plane", "material": "water"},
      {"type": "UvAnimation", "speed": 0.2}]},
    {"name": "Lantern A", "components": [{"type": "Animation", "clip": "sample_spin", "clips": ["sample_spin"]},
      {"type": "AnimationOffset", "startTime": 1.5, "speed": 0.5}]})");
  for (int i = 0; i < 60; ++i) Engine::Frame(kDt, true);  // drawn frames: the scroll runs before drawing
  const Vector2 o = Find("Stream")->GetComponent<MeshRenderer>()->material()->GetTextureOffset("_MainTex");
  // Sixty frames are one second, so a speed of 0.2 has moved the texture by 0.2.
  EXPECT_NEAR(o.x, 0.2f, 0.02f);
  AnimationState* s = Find("Lantern A")->GetComponent<Animation>()->DefaultState();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->speed, 0.5f);
  EXPECT_NEAR(s->time(), 1.5f + 0.5f, 0.05f) << "started at 1.5 s and runs at half speed";
}

TEST_F(Hazards, VillagerTurnsItsHeadToANearBearInFrontOnly) {
  Load(R"({"name": "Villager", "position": [10, 0, 10], "components": [{"type": "NPCLook", "head": "Villager/Head"}],
    "children": [{"name": "Head", "position": [0, 1.5, 0]}]})");
  Transform* head = Find("Villager/Head")->transform();
  // Seen from the villager at (10, 10) facing +z, the second bear stands about 34 degrees to the
  // side and 3.6 away, and the last about 83 degrees to the side and 4 away. The third is straight
  // ahead but 7 away, so distance and angle are tested apart.
  struct Case {
    Vector3 bear;
    bool turns;
  } cases[] = {
      {{10, 0.3f, 13}, true},    // straight ahead, near
      {{12, 0.3f, 13}, true},    // ahead and to the side
      {{10, 0.3f, 17}, false},   // ahead but too far
      {{10, 0.3f, 7}, false},    // behind
      {{14, 0.3f, 10.5f}, false} // beside: beyond 70 degrees
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Cat(c.bear.x, ", ", c.bear.z));
    PutBear(c.bear);
    Step(2);
    // The head looks at a point kEyeHeight above the bear's position, so the direction is worked
    // out to that point.
    const Vector3 toBear = (c.bear + Vector3(0, NPCLook::kEyeHeight, 0) - head->position()).normalized();
    const float off = Vector3::Angle(head->forward(), toBear);
    if (c.turns) {
      EXPECT_GT(Quaternion::Angle(head->rotation(), Quaternion::identity()), 1);
      // Asks only that the head points closer to the bear than straight ahead does, which leaves
      // room for a turn that stops short.
      EXPECT_LT(off, Vector3::Angle(Vector3::forward(), toBear)) << "turned towards the bear";
    } else {
      // The cases that do not turn follow two that do, so the head must also have come back to its
      // resting pose within two frames.
      EXPECT_LT(Quaternion::Angle(head->rotation(), Quaternion::identity()), 0.01f);
    }
  }
  // Level with the head and straight ahead: the full turn, up to the bear's eyes.
  PutBear({10, 1.5f, 13});
  Step(2);
  const Vector3 toEyes = (Vector3(10, 1.5f + NPCLook::kEyeHeight, 13) - head->position()).normalized();
  EXPECT_LT(Vector3::Angle(head->forward(), toEyes), 0.5f) << "straight ahead: a full turn";
}

TEST_F(Hazards, FarVillageBearsHoldTheirPoseUntilTheCameraComesNear) {
  Load(R"({"name": "Bears", "components": [{"type": "AnimateNearby", "distance": 35}], "children": [
      {"prefab": "village_bear", "name": "Near", "position": [0, 0, 10]},
      {"prefab": "village_bear", "name": "Far", "position": [0, 0, 90]}]})");
  GameObject* camera = Find("Main Camera");
  // Left on, the controller would move the camera away from the places chosen below.
  camera->GetComponent<CameraController>()->SetEnabled(false);
  auto* nearby = Find("Bears")->GetComponent<AnimateNearby>();
  Transform* nearBody = Find("Bears/Near/bear/body")->transform();
  Transform* farBody = Find("Bears/Far/bear/body")->transform();
  // The idle shows as a change of the body's scale. Comparing it over 0.3 s tells a running
  // animation from a held one; note that the call itself steps the scene.
  auto moves = [&](Transform* body) {
    const Vector3 before = body->localScale();
    Seconds(0.3f);
    return (body->localScale() - before).magnitude() > 1e-4f;
  };
  // About 10 from the near bear and 90 from the far one, with the limit at 35.
  camera->transform()->SetPosition({0, 3, 0});
  Seconds(0.3f);
  EXPECT_EQ(nearby->animating(), 1);
  EXPECT_TRUE(moves(nearBody)) << "the near bear idles";
  EXPECT_FALSE(moves(farBody)) << "the far one holds still";
  // Over to the far bear: the near one stops where it was, without snapping back.
  camera->transform()->SetPosition({0, 3, 80});
  Seconds(0.3f);
  const Vector3 held = nearBody->localScale();
  EXPECT_TRUE(moves(farBody));
  EXPECT_FALSE(moves(nearBody));
  // An exact comparison: a held bear keeps the very scale at which it stopped, over the whole time
  // that the far one was watched.
  EXPECT_EQ(nearBody->localScale(), held);
  // Just past the distance a running bear keeps running; well past it, it stops.
  camera->transform()->SetPosition({0, 3, 90 - 36.5f});
  EXPECT_TRUE(moves(farBody));
  camera->transform()->SetPosition({0, 3, 90 - 40});
  Seconds(0.3f);
  EXPECT_EQ(nearby->animating(), 0);
}

TEST_F(Hazards, SnowFallsWhereTheBearIsHeading) {
  Load(R"({"name": "Runner", "tag": "Player", "position": [30, 1, 0], "components": [{"type": "SphereCollider", "radius": 0.4},
      {"type": "Rigidbody", "useGravity": false}]},
    {"name": "Snow", "components": [{"type": "SnowParticles", "playerBody": "Runner"}]})");
  Rigidbody* body = Find("Runner")->GetComponent<Rigidbody>();
  // Gravity is off for this body, so the velocity stays as set and nothing pulls the expected
  // point down.
  body->SetVelocity({4, 0, 2});
  Step(3);
  // The snow hangs 10 above the spot the runner would reach in one second at its present speed.
  const Vector3 expected = Find("Runner")->transform()->position() + Vector3(4, 10, 2);
  // At a speed of about 4.5 the runner covers 0.075 in a frame, so the 0.1 allows the snow to lag
  // one frame behind.
  EXPECT_NEAR((Find("Snow")->transform()->position() - expected).magnitude(), 0, 0.1f);
}

TEST_F(Hazards, ScatterPushesOnlyChildrenWithBodiesAndEditorHelpersHide) {
  Load(R"({"name": "Rubble", "position": [0, 5, 30], "components": [{"type": "RandomForce", "force": 200}], "children": [
      {"name": "Piece 1", "components": [{"type": "BoxCollider"}, {"type": "Rigidbody", "useGravity": false}]},
      {"name": "Piece 2", "position": [3, 0, 0], "components": [{"type": "BoxCollider"}, {"type": "Rigidbody", "useGravity": false}]},
      {"name": "Marker", "position": [6, 0, 0]}]},
    {"name": "Spawn Marker", "components": [{"type": "DisableOnPlay"}]})");
  Step(2);
  for (const char* p : {"Rubble/Piece 1", "Rubble/Piece 2"}) EXPECT_GT(Find(p)->GetComponent<Rigidbody>()->velocity().magnitude(), 0.5f) << p;
  // Two different velocities show that the push is drawn for each piece and not once for the
  // group.
  EXPECT_NE(Find("Rubble/Piece 1")->GetComponent<Rigidbody>()->velocity(), Find("Rubble/Piece 2")->GetComponent<Rigidbody>()->velocity());
  // Without a Rigidbody there is nothing to push, and the piece must stay exactly where it was
  // placed.
  EXPECT_EQ(Find("Rubble/Marker")->transform()->localPosition(), Vector3(6, 0, 0));
  GameObject* marker = nullptr;
  for (GameObject* go : scene().allObjects())
    if (go->name() == "Spawn Marker") marker = go;
  ASSERT_NE(marker, nullptr);
  EXPECT_FALSE(marker->activeSelf());
  // Having switched its object off, the helper also removes itself, so the object can be switched
  // on again without being hidden once more.
  EXPECT_EQ(marker->GetComponent<DisableOnPlay>(), nullptr);
}

TEST_F(Hazards, HdTreesSwitchSwapsTheLeavesWhilePlaying) {
  Load(R"({"name": "Trees", "components": [{"type": "TreesManager", "fastLeaves": ["leaves"], "fancyLeaves": ["leaves_fancy"]}]},
    {"prefab": "tree_round", "name": "Tree 1", "position": [5, 0, 20]},
    {"prefab": "tree_round", "name": "Tree 2", "position": [9, 0, 20]})");
  auto* trees = Find("Trees")->GetComponent<TreesManager>();
  const auto fast = Assets::Load<Material>("leaves"), fancy = Assets::Load<Material>("leaves_fancy");
  // More than one leaf slot is needed here, or a switch that changes only the first would pass.
  ASSERT_GT(trees->leafCount(), 1);
  // Counts material slots and not renderers, so a renderer with two leaf slots adds two. Pointers
  // are compared, so a copy of the material with the same look does not count.
  auto count = [&](const std::shared_ptr<Material>& m) {
    int n = 0;
    for (Renderer* r : RendererRegistry::All())
      for (auto& s : r->sharedMaterials()) n += s == m;
    return n;
  };
  EXPECT_EQ(count(fancy), 0);
  // Each slot that the manager has gathered uses the fast leaves, and no other renderer does. The
  // equal counts below therefore mean that the switch reached all of them.
  EXPECT_EQ(count(fast), trees->leafCount());
  // Changed while the scene runs, without a reload: one frame has to be enough for the manager to
  // notice, in this direction and back.
  Engine::Get<SettingsService>().hdTrees = true;
  Step(1);
  EXPECT_EQ(count(fast), 0);
  EXPECT_EQ(count(fancy), trees->leafCount());
  Engine::Get<SettingsService>().hdTrees = false;
  Step(1);
  EXPECT_EQ(count(fast), trees->leafCount());
}

}  // namespace
}  // namespace bt
