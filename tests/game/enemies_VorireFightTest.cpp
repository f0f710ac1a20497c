// The companion's fight, run headless in the hive's "Boss 2" area: the
// crumbling honeycomb, the bee swarm that stops at ten cells and goes seven
// seconds later, the evil bear it wakes, the companion's run, swipe and dash
// under scripted commands, its falls, its 25 points and the game over, and
// the win when the evil bear falls below -30.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/core/Services.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/Widgets.h"
#include "game/camera/CameraController.h"
#include "game/core/AutoDestroy.h"
#include "game/enemies/Enemy.h"
#include "game/enemies/EvilBearFight.h"
#include "game/enemies/HiveBossCinematic.h"
#include "game/meta/BearCosmetics.h"
#include "game/meta/Cosmetics.h"
#include "game/enemies/PlayableVorire.h"
#include "game/player/PlayerController.h"
#include "game/save/SaveService.h"
#include "game/text/LanguageManager.h"
#include "tests/support/EngineFixture.h"

namespace bt {
namespace {

// Length in seconds of one test step. Seconds() and RunHealed() divide by it, and the time checks
// use it as their tolerance of a frame or two.
constexpr float kFrame = 1.0f / 60.0f;

// SetUp loads the fight scene, lets it run two steps and keeps pointers to its main actors; the
// tests then place bodies, feed commands and step. The pointers are plain and belong to that
// scene, so a test that loads it again must look its objects up afresh, and one that outlives an
// object holds a Ref or searches by path.
class VorireFightTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    testing::CreateHeadlessSystems();
    LoadJson(FixtureText(), "vorire_fight");
    Step(2);
    vorire = scene().Find("Level/Boss 2/Vorire")->GetComponent<PlayableVorire>();
    bear = scene().Find("Level/Boss 2/Evil Bear")->GetComponent<EvilBearFight>();
    ASSERT_NE(vorire, nullptr);
    ASSERT_NE(bear, nullptr);
    playerBear = PlayerController::instance;
    ASSERT_NE(playerBear, nullptr);
    // Must be read before any Activate(), which swaps in the fight's own value; the tests compare
    // against this copy to see that gravity was put back.
    gravity = Physics::gravity();
  }
  static std::string FixtureText() {
    std::ifstream in("tests/fixtures/vorire_fight.json");
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value. With the file missing, the failure is noted and an empty text goes on to LoadJson.
    // The path is relative, so the tests must run from the directory that holds tests/.
    EXPECT_TRUE(in) << "fixture missing";
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Rounds to the nearest whole step, since the division can land just under an integer and a bare
  // cast would lose a step. Seconds(0.3f) runs 18 steps and Seconds(0.56f) runs 34, not 33.
  void Seconds(float s) { Step((int)std::lround(s / kFrame)); }
  // The companion steered by these commands, one per physics step.
  void Drive(std::vector<BearCommands> steps) { vorire->SetController(std::make_unique<CommandReplay>(std::move(steps))); }
  // Every entry carries the same stick. The attack goes on the first entry and the jump on the
  // last, so a dash is pressed only once the run is under way: Hold({0, 1}, 10, true) runs for ten
  // entries and presses jump on the tenth. With zero steps the list stays empty and neither press
  // is set.
  static std::vector<BearCommands> Hold(Vector2 move, int steps, bool jumpAtEnd = false, bool attackFirst = false) {
    std::vector<BearCommands> out(steps);
    for (auto& c : out) c.move = move;
    if (jumpAtEnd && !out.empty()) out.back().jump = true;
    if (attackFirst && !out.empty()) out.front().attack = true;
    return out;
  }
  Rigidbody* Body(Component* c) { return c->GetComponent<Rigidbody>(); }
  Vector3 Pos() { return vorire->transform()->position(); }
  // The velocity is cleared along with the move, or a fall or run from the last place would carry
  // on at the new one. knockbackDir is left alone, so a push still fading goes on after the move.
  void PutVorire(Vector3 p) {
    Body(vorire)->SetPosition(p);
    Body(vorire)->SetVelocity(Vector3::zero());
  }
  // Keeps the companion alive through a long run (the bees would wear it down).
  void RunHealed(float seconds, const std::function<void()>& eachFrame = {}) {
    for (int i = 0; i < (int)std::lround(seconds / kFrame); ++i) {
      // Set before each step, so no single step's damage can bring it to zero. Health means
      // nothing in a test that runs this way. The callback comes after the step and sees the world
      // as that step left it.
      vorire->health = 1000;
      Step(1);
      // Calling an empty std::function throws, and the default argument is an empty one.
      if (eachFrame) eachFrame();
    }
  }
  Slider* Bar() { return vorire->healthDisplay.get(); }

  PlayableVorire* vorire = nullptr;
  EvilBearFight* bear = nullptr;
  PlayerController* playerBear = nullptr;
  Vector3 gravity;  // the scene's, before the fight
};

// Checks the handover both ways: what Activate() hides, shows and redirects, then that
// DestroyVorire() undoes it. The camera pointer is fetched during the fight and used again after
// it, while the companion's own pointer is not touched once it has been destroyed.
TEST_F(VorireFightTest, ActivationHandsControlToTheCompanionAndTurnsGravityUp) {
  GameObject* hearts = scene().Find("GameManager/Canvas/Player UI/Health");
  ASSERT_NE(hearts, nullptr);
  EXPECT_FALSE(Bar()->gameObject()->activeSelf()) << "hidden until the fight";
  EXPECT_TRUE(Body(vorire)->isKinematic);
  vorire->Activate();
  Step(1);
  EXPECT_TRUE(vorire->activated);
  EXPECT_FALSE(Body(vorire)->isKinematic);
  EXPECT_FALSE(playerBear->gameObject()->activeSelf()) << "the bear is hidden";
  EXPECT_FALSE(hearts->activeSelf());
  EXPECT_TRUE(Bar()->gameObject()->activeSelf());
  EXPECT_FLOAT_EQ(Bar()->value(), 1);
  EXPECT_EQ(vorire->health, 25);
  CameraController* cam = CameraController::main();
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->player.get(), vorire->transform());
  const Vector3 camPos = Camera::main()->transform()->position();
  // Only one step has passed since Activate(), so the camera has to be at its offset at once; one
  // that glided over from the bear would fail here.
  EXPECT_NEAR((camPos - (Pos() + PlayableVorire::kCameraOffset)).magnitude(), 0, 0.05f);
  EXPECT_EQ(Physics::gravity(), PlayableVorire::kFightGravity);
  // Under the bar, what the buttons do for the companion.
  const std::string hints = scene().Find("Level/Boss 2/Vorire HUD/Health Bar/Hints")->GetComponent<Text>()->text;
  EXPECT_NE(hints.find(LanguageManager::GetText("vorire_hint_swipe")), std::string::npos) << hints;
  EXPECT_NE(hints.find(LanguageManager::GetText("vorire_hint_dash")), std::string::npos) << hints;
  // Here npos is the wanted result: the ordinary attack label must be absent, while the two checks
  // before it want their words present.
  EXPECT_EQ(hints.find(LanguageManager::GetText("ui_input_Attack")), std::string::npos) << hints;

  vorire->DestroyVorire();
  Step(1);
  EXPECT_TRUE(playerBear->gameObject()->activeSelf());
  EXPECT_TRUE(hearts->activeSelf());
  EXPECT_EQ(Physics::gravity(), gravity) << "gravity as it was before the fight";
  EXPECT_EQ(cam->player.get(), playerBear->transform());
  EXPECT_EQ(scene().Find("Level/Boss 2/Vorire"), nullptr);
}

TEST_F(VorireFightTest, TheTeleportIntoTheFightHandsOverControlBeforeTheCompanionsOwnStart) {
  // In the hive the area has been off since the scene came up; the teleport
  // switches it on and activates the companion in the same call.
  LoadJson(FixtureText(), "vorire_fight");
  HiveBossCinematic* finale = HiveBossCinematic::In(&scene());
  ASSERT_NE(finale, nullptr);
  finale->currentArea = "Path";
  // Switched off before the reloaded scene has taken a step, so the companion meets
  // StartCompanionFight() without having run. The copy SetUp loaded had already had two steps,
  // which is why the scene is loaded again.
  scene().Find("Level/Boss 2")->SetActive(false);
  Step(2);
  ASSERT_FALSE(scene().Find("Level/Boss 2")->activeSelf());
  finale->StartCompanionFight();
  auto* fresh = scene().Find("Level/Boss 2/Vorire")->GetComponent<PlayableVorire>();
  Step(2);
  EXPECT_TRUE(fresh->activated);
  EXPECT_TRUE(fresh->healthDisplay->gameObject()->activeSelf()) << "the bar stays up";
  EXPECT_FALSE(fresh->GetComponent<Rigidbody>()->isKinematic);
  EXPECT_EQ(fresh->health, 25);
  fresh->SetController(std::make_unique<CommandReplay>(Hold({1, 0}, 20)));
  const float x0 = fresh->transform()->position().x;
  Seconds(0.3f);
  // At 10 units a second, 0.3 s gives about 3 units; asking for more than 2 leaves room for
  // getting up to speed.
  EXPECT_GT(fresh->transform()->position().x - x0, 2) << "it runs";
}

TEST_F(VorireFightTest, TheCompanionWearsTheLookChosenForItOnTheBearsBack) {
  LoadJson(FixtureText(), "vorire_fight");
  HiveBossCinematic::In(&scene())->currentArea = "Path";
  scene().Find("Level/Boss 2")->SetActive(false);
  Step(2);
  CosmeticsManager::Init();
  const Cosmetic* gold = CosmeticsManager::FindByUnlockId(19);
  ASSERT_TRUE(gold && gold->material && gold->type == Cosmetic::CosmeticType::Vorire);
  // The look is put on the player's bear before the fight starts; the companion of the reloaded
  // scene has to pick it up from there when StartCompanionFight() runs.
  PlayerController::instance->GetComponent<BearCosmetics>()->DisplayCosmetic(19, Cosmetic::CosmeticType::Vorire);
  HiveBossCinematic::In(&scene())->StartCompanionFight();
  Step(2);
  auto* fresh = scene().Find("Level/Boss 2/Vorire")->GetComponent<PlayableVorire>();
  ASSERT_NE(fresh->flashMaterial(), nullptr);
  EXPECT_EQ(fresh->flashMaterial()->color(), gold->material->color());
  EXPECT_NE(fresh->flashMaterial(), gold->material.get()) << "a copy: the hurt flash tints only the companion";
  auto* puff = scene().Find("Level/Boss 2/Vorire/Model/Puff")->GetComponent<MeshRenderer>();
  // The renderer must show the very material the flash tints. If it held another copy, the colour
  // check above would still pass but the hurt flash would not be seen.
  EXPECT_EQ(puff->sharedMaterial().get(), fresh->flashMaterial());
}

// Gravity is global to the physics, not part of a scene, so it would stay changed in the next
// level. Here nothing calls DestroyVorire(); replacing the scene has to be enough to restore it.
TEST_F(VorireFightTest, LeavingTheSceneMidFightPutsGravityBack) {
  vorire->Activate();
  Step(2);
  ASSERT_EQ(Physics::gravity(), PlayableVorire::kFightGravity);
  LoadJson(R"({"name": "next", "objects": [{"name": "Floor", "components": [{"type": "BoxCollider"}]}]})", "next");
  Step(1);
  EXPECT_EQ(Physics::gravity(), gravity);
}

TEST_F(VorireFightTest, CellsCrumbleOuterRingFirstTwoSecondsApartThenHalfASecondEachRedBeforeTheyGo) {
  Transform* arena = vorire->arena.get();
  ASSERT_EQ(arena->childCount(), 19);
  // Held as Refs because a cell may go by being destroyed or by being switched off; the loop below
  // accepts either as gone.
  std::vector<Ref<GameObject>> cells;
  for (int i = 0; i < arena->childCount(); ++i) cells.emplace_back(arena->GetChild(i)->gameObject());
  auto red = [](GameObject* cell) {
    Color c = cell->GetComponent<MeshRenderer>()->sharedMaterial()->color();
    return c.r > 0.9f && c.g < 0.5f && c.b < 0.4f;
  };
  vorire->Activate();
  // Checked with no step in between, so Activate() itself has to mark the last child.
  EXPECT_TRUE(red(cells[18].get())) << "the first to go is marked at once";
  EXPECT_FALSE(red(cells[17].get()));

  // When each cell went, in game seconds since the start.
  const float start = Time::time;
  std::map<int, float> gone;
  // Cells 18 to 7 are twelve at 2 s each, 24 s in all, and the last seven take 3.5 s more. The
  // field is gone after about 27.5 s, so 30 s sees every cell go.
  RunHealed(30, [&] {
    for (int i = 0; i < (int)cells.size(); ++i)
      if (!gone.count(i) && (!cells[i] || !cells[i]->activeSelf())) {
        gone[i] = Time::time - start;
        // When a cell goes, the next one down must already be red in the same frame. Cell 0 has no
        // next one, hence the guard on i.
        if (i > 0 && cells[i - 1]) EXPECT_TRUE(red(cells[i - 1].get())) << "cell " << i - 1 << " warned";
      }
  });
  ASSERT_EQ(gone.size(), 19u);
  // A cell removed in the frame of the count still counts: two seconds a cell
  // until seven are left, then half a second.
  struct Gap { int cell; float seconds; } gaps[] = {{18, 2}, {12, 2}, {8, 2}, {7, 2}, {6, 0.5f}, {1, 0.5f}, {0, 0.5f}};
  for (auto& g : gaps) {
    // Each gap is measured from the cell before it, which has the next higher index. Cell 18 is
    // the first to go, so its gap counts from the start of the fight.
    const float before = g.cell == 18 ? 0 : gone[g.cell + 1];
    EXPECT_NEAR(gone[g.cell] - before, g.seconds, 0.05f) << "cell " << g.cell;
  }
  for (int i = 0; i + 1 < 19; ++i) EXPECT_GT(gone[i], gone[i + 1]) << "last child first";
  EXPECT_EQ(vorire->PlatformCount(), 0);
}

TEST_F(VorireFightTest, BeesSwarmUntilTenCellsAreLeftAndVanishSevenSecondsLaterWakingTheEvilBear) {
  vorire->Activate();
  Transform* swarm = vorire->enemyHolder.get();
  ASSERT_NE(swarm, nullptr);
  ASSERT_EQ(swarm->childCount(), 1) << "the first bee comes at once";
  Transform* first = swarm->GetChild(0);
  const Vector3 off = first->position() - Pos();
  // Measured in the same call as Activate(), before the bee can fly, so the distance is exact: 50
  // away on the level and 10 up, in whatever direction it was put.
  EXPECT_NEAR(std::sqrt(off.x * off.x + off.z * off.z), 50, 0.01f);
  EXPECT_NEAR(off.y, 10, 0.01f);
  Step(1);
  Enemy* e = first->gameObject()->GetComponent<Enemy>();
  EXPECT_EQ(e->target(), vorire->transform()->GetChild(2)) << "it flies at the companion's third child";
  EXPECT_FLOAT_EQ(e->range, 200 * 200);
  EXPECT_FLOAT_EQ(e->attackVolume, 0.2f);
  EXPECT_GE(e->speed, 5);
  EXPECT_LE(e->speed, 8);
  EXPECT_EQ(first->gameObject()->GetComponent<CapsuleCollider>()->center, Vector3(0, -2, 0));
  EXPECT_LT(Quaternion::Angle(first->GetChild(0)->localRotation(), Quaternion::Euler(180, 90, 0)), 0.01f);

  // Each new bee with the cell count at its birth; when ten were left; when the swarm went.
  std::vector<std::pair<float, int>> births;
  std::vector<Ref<Transform>> seen{first};
  float tenLeft = -1, swarmGone = -1, bearAwake = -1;
  // Nine cells must go before ten are left, which takes 18 s. The swarm then goes 7 to 8.1 s
  // later, at about 26 s, so 34 s covers the bear's waking as well.
  RunHealed(34, [&] {
    if (tenLeft < 0 && vorire->PlatformCount() <= 10) tenLeft = Time::time;
    // Read through the Ref each frame, because the holder is destroyed with the swarm; the raw
    // swarm pointer taken above must not be used from then on. A null holder is what dates the
    // swarm's end.
    if (Transform* s = vorire->enemyHolder.get()) {
      for (int i = 0; i < s->childCount(); ++i) {
        Transform* b = s->GetChild(i);
        bool known = false;
        for (auto& k : seen) known = known || k.get() == b;
        // The first bee was put in the seen list beforehand, so births holds only those that came
        // later, each with the cell count in the frame it was noticed.
        if (!known) {
          seen.emplace_back(b);
          births.emplace_back(Time::time, vorire->PlatformCount());
        }
      }
    } else if (swarmGone < 0) {
      swarmGone = Time::time;
    }
    if (bearAwake < 0 && bear->activated) bearAwake = Time::time;
  });
  ASSERT_GT(births.size(), 10u) << "a bee a second while the field stands";
  for (auto& [t, left] : births) EXPECT_GT(left, 10) << "a bee at " << t;
  EXPECT_LE(births.back().first, tenLeft);
  ASSERT_GT(tenLeft, 0);
  ASSERT_GT(swarmGone, 0);
  EXPECT_GE(swarmGone - tenLeft, 7);
  EXPECT_LE(swarmGone - tenLeft, 8.1f) << "the loop sees ten within a second, then waits seven";
  EXPECT_NEAR(bearAwake, swarmGone, 2 * kFrame) << "the bear wakes as the bees go";
  EXPECT_TRUE(bear->activated);
}

TEST_F(VorireFightTest, TheStickRunsAlongTheWorldAxesAndTheCompanionFacesWhereItRuns) {
  // The yaw wanted is the heading of the run plus half a turn: a run along +x has heading 90 and
  // gives 270, and one along +z gives 180.
  struct Case { Vector2 stick; Vector3 dir; float yaw; } cases[] = {
      {{0, 1}, {0, 0, 1}, 180}, {{1, 0}, {1, 0, 0}, 270}, {{-1, 0}, {-1, 0, 0}, 90}, {{0, -1}, {0, 0, -1}, 0}};
  vorire->Activate();
  for (auto& c : cases) {
    // From one side of the centre cell to the other: three units in 0.3 s,
    // time enough to turn round too.
    PutVorire(PlayableVorire::kTopRespawn - c.dir * 1.5f);
    Step(3);
    const Vector3 from = Pos();
    Drive(Hold(c.stick, 16));
    Seconds(0.3f);
    const Vector3 v = Body(vorire)->velocity();
    EXPECT_NEAR(v.x, 10 * c.dir.x, 1e-3f) << c.stick.x << "," << c.stick.y << ": 10 a second";
    EXPECT_NEAR(v.z, 10 * c.dir.z, 1e-3f) << c.stick.x << "," << c.stick.y;
    const Vector3 moved = Pos() - from;
    EXPECT_NEAR(Vector3::Dot(moved, c.dir), 3, 0.3f) << c.stick.x << "," << c.stick.y;
    EXPECT_TRUE(vorire->isGrounded);
    EXPECT_NEAR(Pos().y, 0, 0.05f) << "on the cell's top";
    const float yaw = vorire->transform()->eulerAngles().y;
    // remainder() brings the difference into -180 to 180, so a yaw of 359.9 against 0 counts as
    // 0.1 off and not as nearly a full turn.
    EXPECT_LT(std::fabs(std::remainder(yaw - c.yaw, 360.0f)), 1) << "faces its run";
  }
}

// Three tries with the same jump press: standing, in the air, and running on the ground. A refused
// dash shows as canAttack still true; only the last try may clear it.
TEST_F(VorireFightTest, ADashNeedsARunOnTheGroundAndCarriesSixteenUnits) {
  vorire->Activate();
  Step(2);
  // Standing still: the jump press does nothing.
  Drive(Hold({0, 0}, 3, true));
  Seconds(0.1f);
  EXPECT_TRUE(vorire->canAttack);
  EXPECT_EQ(vorire->knockbackDir, Vector3::zero());

  // In the air: no dash either.
  PutVorire({500, 10, 0});
  Drive(Hold({1, 0}, 3, true));
  Seconds(0.1f);
  EXPECT_FALSE(vorire->isGrounded);
  EXPECT_TRUE(vorire->canAttack);

  // Running on the ground: a push of 50 along the stick that fades.
  PutVorire({500, 0, -6.5f});
  Seconds(0.5f);
  Drive(Hold({0, 1}, 10, true));
  // Stops at the first frame of the dash, so that the push is read before it has faded far. The
  // limit of 20 keeps a dash that never starts from hanging the test.
  for (int i = 0; i < 20 && vorire->canAttack; ++i) Step(1);
  ASSERT_FALSE(vorire->canAttack) << "the dash is on";
  // The push loses a twentieth at a time. One such loss leaves 47.5, and the tolerance of 3 also
  // admits the full 50 and the 45.1 left after two.
  EXPECT_NEAR(vorire->knockbackDir.z, 50 * 0.95f, 3);
  EXPECT_NEAR(vorire->knockbackDir.x, 0, 1e-3f);
  const float z0 = Pos().z;
  // Rounds to 34 steps, about 0.567 s, which is just past the 0.55 s the dash blocks new moves.
  Seconds(0.56f);
  EXPECT_TRUE(vorire->canAttack) << "back after 0.55 s";
  Seconds(0.3f);
  // A squared length of 80 is a push of about 8.9, less than the running speed of 10.
  EXPECT_LE(vorire->knockbackDir.sqrMagnitude(), 80) << "faded to steering";
  EXPECT_NEAR(Pos().z - z0, 16, 2.5f);
}

// Follows one swipe by frames from the press: closed at 2, open at 8, closed again at 35 and ready
// for the next at 41. That puts the return of canAttack between about 0.58 and 0.68 s, a little
// after the trigger has closed.
TEST_F(VorireFightTest, TheSwipeOpensAfterATenthForFourTenthsAndKillsABee) {
  vorire->Activate();
  Step(2);
  Drive(Hold({0, 0}, 2, false, true));
  Step(2);
  EXPECT_FALSE(vorire->canAttack);
  EXPECT_FALSE(vorire->isAttacking) << "a tenth of wind-up";
  EXPECT_FALSE(vorire->attackTrigger->activeSelf());
  Seconds(0.1f);
  EXPECT_TRUE(vorire->isAttacking);
  EXPECT_TRUE(vorire->attackTrigger->activeSelf());

  GameObject* beeTemplate = vorire->beeEnemy.get();
  ASSERT_NE(beeTemplate, nullptr);
  // Made only once the trigger is open, so it is the swipe that meets it, not the wind-up.
  GameObject* bee = Instantiate(beeTemplate, Pos() + Vector3(1.2f, 0.8f, 0), Quaternion::identity());
  Step(3);
  EXPECT_TRUE(bee->GetComponent<Enemy>()->dead()) << "caught in the swipe";
  Seconds(0.4f);
  EXPECT_FALSE(vorire->isAttacking);
  EXPECT_FALSE(vorire->attackTrigger->activeSelf());
  EXPECT_FALSE(vorire->canAttack);
  Seconds(0.1f);
  EXPECT_TRUE(vorire->canAttack);
}

TEST_F(VorireFightTest, TheSwipeSmashesAWaxSpikeButRunningIntoItDoesNot) {
  Transform* arena = vorire->arena.get();
  for (int i = 0; i < arena->childCount(); ++i) arena->GetChild(i)->gameObject()->SetActive(false);
  vorire->Activate();
  Ref<GameObject> spike = scene().Find("Level/Boss 2/Spikes/Spike 1");
  ASSERT_TRUE(spike);
  // Copied now, because the spike is to be destroyed while its place is still needed as a measure.
  const Vector3 at = spike->transform()->position();
  PutVorire(at + Vector3(-2.5f, 0, 0));
  Drive(Hold({1, 0}, 30));
  Seconds(0.6f);
  EXPECT_TRUE(spike) << "only the swipe breaks it";
  // At 10 a second the run would cover 6 units in 0.6 s, well past a spike that starts 2.5 away.
  // Stopping short of it shows that it blocks.
  EXPECT_LT(Pos().x, at.x - 0.5f) << "it stands in the way";
  // Counted beforehand so that the check asks for one more than now, and does not depend on the
  // scene having none of its own.
  const int puffs = (int)scene().FindObjectsOfType<AutoDestroy>().size();
  Drive(Hold({0, 0}, 1, false, true));
  Seconds(0.3f);
  EXPECT_FALSE(spike) << "smashed";
  EXPECT_GT((int)scene().FindObjectsOfType<AutoDestroy>().size(), puffs) << "with its puff";
}

TEST_F(VorireFightTest, ABeeStingCostsAPointAndThrowsTheCompanionOffWithSixtyOncePerHurtWindow) {
  vorire->Activate();
  Step(2);
  GameObject* bee = Instantiate(vorire->beeEnemy.get(), Pos() + Vector3(0.5f, 2.5f, 0), Quaternion::identity());
  Step(1);
  // Without a target the bee stays put, so the sting's place is known and the companion can be set
  // back on it later.
  bee->GetComponent<Enemy>()->SetTarget(nullptr);  // it hangs where it is
  float stung = -1;
  for (int i = 0; i < 10 && stung < 0; ++i) {
    Step(1);
    if (vorire->health < 25) stung = Time::time;
  }
  ASSERT_GT(stung, 0) << "the sting's volume touched the companion";
  EXPECT_EQ(vorire->health, 24);
  EXPECT_NEAR(Bar()->value(), 24.0f / 25.0f, 1e-4f);
  EXPECT_NEAR(vorire->nextDamage, stung + 0.6f, 0.03f);
  EXPECT_GT(vorire->knockbackDir.magnitude(), 30) << "thrown away from the sting";
  EXPECT_LT(vorire->knockbackDir.x, 0) << "away from the bee";
  // The bee hangs above as well as beside, yet the push must stay level.
  EXPECT_EQ(vorire->knockbackDir.y, 0);
  // Held on the sting, it hurts again only when the window has passed.
  for (int i = 0; i < 45; ++i) {
    // The sting throws the companion off, so it is set back before every step. These 45 steps last
    // 0.75 s: longer than one hurt window of 0.6 s and shorter than two, so exactly one more point
    // is lost.
    Body(vorire)->SetPosition(bee->transform()->position() + Vector3(-0.5f, -2.5f, 0));
    Step(1);
    // The check stops 0.02 s before the window ends, a little over one frame, so that rounding of
    // the time cannot fail it.
    if (Time::time < stung + 0.58f) EXPECT_EQ(vorire->health, 24) << "inside the hurt window";
  }
  EXPECT_EQ(vorire->health, 23) << "after it";
}

// The same kind of fall has two outcomes. While the field stands the companion returns to the
// centre cell; with two cells left it returns to the floor at -25. Each fall costs one point, and
// dropping from the field to the floor costs none.
TEST_F(VorireFightTest, FallsPutTheCompanionBackOnTheFieldOrOnTheFloorEachForAPoint) {
  vorire->Activate();
  Step(2);
  PutVorire({530, 0, 0});  // beyond the field's edge
  Seconds(1.5f);
  EXPECT_EQ(vorire->health, 24);
  EXPECT_NEAR((Pos() - PlayableVorire::kTopRespawn).magnitude(), 0, 0.5f) << "back on the centre cell";

  // With two cells left the floor below is the ground.
  Transform* arena = vorire->arena.get();
  for (int i = 2; i < arena->childCount(); ++i) arena->GetChild(i)->gameObject()->SetActive(false);
  PutVorire({500, -5, 20});
  Seconds(2);
  EXPECT_EQ(vorire->health, 24) << "no reset above -30";
  EXPECT_NEAR(Pos().y, -25, 0.2f) << "it landed on the floor";
  PutVorire({540, -26, 0});  // off the floor's edge
  Seconds(2);
  EXPECT_EQ(vorire->health, 23);
  EXPECT_NEAR(Pos().x, 500, 0.1f);
  EXPECT_NEAR(Pos().y, -25, 0.3f);
}

TEST_F(VorireFightTest, TwentyFiveDamageEndsTheGameAndTheSwipeWardsOffHarm) {
  vorire->Activate();
  Step(2);
  // All 24 calls count although no time passes between them: Damage() itself does not wait for the
  // hurt window, so whatever calls it has to.
  for (int i = 0; i < 24; ++i) vorire->Damage();
  EXPECT_EQ(vorire->health, 1);
  EXPECT_NEAR(Bar()->value(), 1.0f / 25.0f, 1e-4f);
  EXPECT_EQ(vorire->flashMaterial()->color(), Color::red()) << "the hurt flash";
  Seconds(0.65f);
  EXPECT_NE(vorire->flashMaterial()->color(), Color::red()) << "0.6 s of red";

  Drive(Hold({0, 0}, 2, false, true));
  // 0.2 s after the press lies inside the open part of the swipe, which runs from about 0.1 to 0.5
  // s. The 0.5 s waited further down then takes it past the end, so that damage counts again.
  Seconds(0.2f);
  ASSERT_TRUE(vorire->isAttacking);
  vorire->Damage();
  EXPECT_EQ(vorire->health, 1) << "an attacking companion takes nothing";

  Seconds(0.5f);
  GameObject* panel = scene().Find("GameManager/Canvas/Game Over");
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(panel->activeSelf());
  const Vector3 last = Pos();
  vorire->Damage();
  vorire->Damage();  // the bear's second point of the same blow
  // Read before the next step, while the companion still exists. Both calls above also come before
  // its removal, so the second one reaches a companion that has already lost and must do no harm.
  EXPECT_TRUE(vorire->gameOver());
  Step(2);
  EXPECT_TRUE(panel->activeSelf()) << "game over";
  GameObject* revive = scene().Find("GameManager/Canvas/Game Over/Revive");
  ASSERT_NE(revive, nullptr);
  EXPECT_FALSE(revive->activeSelf()) << "no revive: the bear has no fight to come back to";
  EXPECT_TRUE(scene().Find("GameManager/Canvas/Game Over/Restart")->activeSelf());
  EXPECT_EQ(scene().Find("Level/Boss 2/Vorire"), nullptr) << "the companion is gone";
  EXPECT_TRUE(playerBear->gameObject()->activeSelf());
  EXPECT_LT((playerBear->Position() - last).magnitude(), 1.5f) << "the bear is back where the companion was";
  EXPECT_EQ(Physics::gravity(), gravity);
}

TEST_F(VorireFightTest, TheEvilBearWalksAtTheCompanionStrikesForTwoASecondAndAwayFromItWhenOutOfReach) {
  // The field is gone; both on the floor.
  Transform* arena = vorire->arena.get();
  for (int i = 0; i < arena->childCount(); ++i) arena->GetChild(i)->gameObject()->SetActive(false);
  vorire->Activate();
  PutVorire({500, -25, -8});
  Body(bear)->SetPosition({500, -25, 4});
  Step(2);
  bear->Activate();
  Seconds(0.5f);
  EXPECT_LT(bear->transform()->position().z, 2) << "it comes at the companion";
  for (int i = 0; i < 60 * 3 && vorire->health == 25; ++i) Step(1);
  // The loop stops at the first change in health, so exactly 23 means both points were taken
  // within one frame.
  ASSERT_EQ(vorire->health, 23) << "a blow costs two";
  EXPECT_GT(vorire->knockbackDir.sqrMagnitude(), 80) << "and throws it back";
  EXPECT_LT(vorire->knockbackDir.z, 0);
  const float firstBlow = Time::time;
  for (int i = 0; i < 60 * 3 && vorire->health == 23; ++i) Step(1);
  // One frame is allowed off the second, because both blows are dated by the step after which they
  // were noticed.
  EXPECT_GE(Time::time - firstBlow, 1 - kFrame) << "a second between blows";

  // Out of reach above: it walks away.
  PutVorire({500, -10, 0});
  // Keeps it hanging 15 above the floor; otherwise it would fall back within the bear's reach
  // during the second that follows.
  Body(vorire)->isKinematic = true;
  Body(bear)->SetPosition({500, -25, -4});
  // Turned along +x, across the way it should go, so that moving towards -z proves it turned and
  // did not just walk on.
  Body(bear)->SetRotation(Quaternion::Euler(0, 90, 0));
  Seconds(1);
  EXPECT_LT(bear->transform()->position().z, -6) << "turned away from the companion above";
  EXPECT_LT(Body(bear)->velocity().z, -7.5f);
}

TEST_F(VorireFightTest, AfterTheGameIsLostTheEvilBearStaysPutAndNeverWinsItForThePlayer) {
  Transform* arena = vorire->arena.get();
  for (int i = 0; i < arena->childCount(); ++i) arena->GetChild(i)->gameObject()->SetActive(false);
  vorire->Activate();
  // The bear near the floor's edge, walking outwards after the companion.
  PutVorire({500, -25, 38});
  Body(bear)->SetPosition({500, -25, 36});
  Body(bear)->SetRotation(Quaternion::identity());  // facing the edge
  Step(2);
  bear->Activate();
  vorire->health = 1;
  vorire->Damage();
  ASSERT_TRUE(vorire->gameOver());
  // The bear stands 7 from the edge at 43 and walks at more than 7.5 a second when nothing stops
  // it. Five seconds would be ample for it to walk off, fall and count as beaten.
  Seconds(5);
  ASSERT_NE(bear->gameObject(), nullptr);
  EXPECT_FALSE(bear->ended());
  EXPECT_GT(bear->transform()->position().y, -26) << "it stays on the floor";
  EXPECT_FALSE(Engine::Get<SaveService>().Current().finalBoss) << "a lost fight is not a beaten game";
}

TEST_F(VorireFightTest, TheSwipeThrowsTheEvilBearOffTheFloorAndItsFallWinsTheFight) {
  Transform* arena = vorire->arena.get();
  for (int i = 0; i < arena->childCount(); ++i) arena->GetChild(i)->gameObject()->SetActive(false);
  vorire->Activate();
  // Near the floor's far edge (43 from its centre): a throw carries the bear off.
  PutVorire({500, -25, 31});
  Body(bear)->SetPosition({500, -25, 34.5f});
  Step(2);
  bear->Activate();
  // Swipe as it closes in, again and again, until it is thrown off the floor.
  Ref<GameObject> bearObject = bear->gameObject();
  float firstThrow = -1;
  for (int i = 0; i < 60 * 20 && bearObject; ++i) {
    // Healed every step so that the bear's own blows cannot end the fight before the swipe has
    // thrown it off.
    vorire->health = 25;
    if (vorire->canAttack) Drive(Hold({0, 0}, 1, false, true));
    Step(1);
    // The Ref is tested first, since the step just taken may have destroyed the bear and its
    // component with it. 400 is the square of 20, so only a push near the full 30 is taken for the
    // throw.
    if (bearObject && firstThrow < 0 && bear->knockbackDir.sqrMagnitude() > 400) {
      firstThrow = Time::time;
      EXPECT_NEAR(bear->knockbackDir.magnitude(), 30, 2) << "thrown back at 30";
      EXPECT_GT(bear->knockbackDir.z, 0) << "away from the companion";
      EXPECT_EQ(bear->knockbackDir.y, 0);
    }
  }
  EXPECT_GT(firstThrow, 0);
  EXPECT_FALSE(bearObject) << "the bear fell below -30 and went";
  // The finale takes over: the beaten game is recorded, the companion stops
  // and stands for the win's set piece.
  Step(2);
  EXPECT_TRUE(Engine::Get<SaveService>().Current().finalBoss);
  GameObject* piece = scene().Find("Level/Boss 2/Phase 2 End Cinematic");
  ASSERT_NE(piece, nullptr);
  EXPECT_TRUE(piece->activeSelf());
  // Unlike after a loss, the companion is still there after a win, only switched out of the fight,
  // so its pointer may be used here.
  EXPECT_FALSE(vorire->activated);
  EXPECT_TRUE(Body(vorire)->isKinematic);
  EXPECT_NEAR((Pos() - PlayableVorire::kBottomRespawn).magnitude(), 0, 0.05f);
  EXPECT_TRUE(playerBear->gameObject()->activeSelf()) << "the bear is back for the set piece";
  Seconds(2);
  EXPECT_NEAR(playerBear->Position().x, PlayableVorire::kBearAtWin.x, 0.3f);
  EXPECT_GT(playerBear->Position().y, -25.5f) << "standing on the floor beside the companion";
}

}  // namespace
}  // namespace bt

namespace bt {
namespace {

// The same fight in the hive itself, from the checkpoint a restart in phase 2
// comes back to, through the win to the ending.
class HiveCompanionTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    testing::CreateHeadlessSystems();
    // This is static and must be set before the scene loads: the fight is expected to be running a
    // few steps after the load, with no call from the test to start it.
    HiveBossCinematic::respawnPoint = 2;
    std::string err;
    ASSERT_TRUE(SceneManager::LoadSceneNow("hive", &err)) << err;
    Step(4);
  }
};

TEST_F(HiveCompanionTest, TheFightComesBackAtItsCheckpointAndItsWinLeadsToTheEnding) {
  GameObject* go = scene().Find("Level/Boss 2/Vorire");
  ASSERT_NE(go, nullptr);
  auto* vorire = go->GetComponent<PlayableVorire>();
  auto* bear = scene().Find("Level/Boss 2/Evil Bear")->GetComponent<EvilBearFight>();
  PlayerController* playerBear = PlayerController::In(&scene());
  // Stops the test here if one of them is missing, as all three are dereferenced below.
  ASSERT_TRUE(vorire && bear && playerBear);
  EXPECT_TRUE(vorire->activated) << "the finale's event reached the companion";
  EXPECT_FALSE(playerBear->gameObject()->activeSelf());
  EXPECT_EQ(CameraController::main()->player.get(), vorire->transform());
  EXPECT_TRUE(vorire->healthDisplay->gameObject()->activeInHierarchy());
  EXPECT_FALSE(scene().Find("GameManager/Canvas/Player UI/Health")->activeSelf());
  Step(30);
  EXPECT_GE(vorire->enemyHolder->childCount(), 1) << "the swarm is coming";

  // Skip the swarm: the field gone, the companion by the floor's edge, the
  // bear woken beside it; swipe until it is thrown off.
  Transform* arena = vorire->arena.get();
  for (int i = 0; i < arena->childCount(); ++i) arena->GetChild(i)->gameObject()->SetActive(false);
  vorire->GetComponent<Rigidbody>()->SetPosition({500, -25, 31});
  bear->GetComponent<Rigidbody>()->SetPosition({500, -25, 34.5f});
  Step(2);
  bear->Activate();
  Ref<GameObject> bearObject = bear->gameObject();
  for (int i = 0; i < 60 * 20 && bearObject; ++i) {
    vorire->health = 25;
    if (vorire->canAttack) vorire->SetController(std::make_unique<CommandReplay>(std::vector<BearCommands>{{{}, false, true}}));
    Step(1);
  }
  ASSERT_FALSE(bearObject) << "thrown off the floor, it fell";
  Step(2);
  EXPECT_TRUE(Engine::Get<SaveService>().Current().finalBoss);
  EXPECT_FALSE(vorire->activated);
  EXPECT_TRUE(scene().Find("Level/Boss 2/Phase 2 End Cinematic")->activeSelf());

  // The set piece, the talk and the fade; then the bear is back and the ending plays in the village.
  Ref<GameObject> companion = go;
  Ref<GameObject> sheet = scene().Find("Level/Boss 2/Phase 2 End Cinematic/Camera Target/Fade");
  ASSERT_TRUE(sheet);
  // Starts far too large, so a sheet that never shows fails the check at the end. While it is up,
  // each frame overwrites the last, and the value kept is from its final visible frame.
  float sheetFromCamera = 1e9f;  // while the black sheet is up
  // Ends as soon as the companion is gone; 40 s is only the limit for a scene that never finishes.
  for (int i = 0; i < 60 * 40 && companion; ++i) {
    Step(1);
    if (sheet && sheet->activeInHierarchy())
      sheetFromCamera = (sheet->transform()->position() - Camera::main()->transform()->position()).magnitude();
  }
  EXPECT_FALSE(companion) << "the companion left after the fade";
  EXPECT_LT(sheetFromCamera, 1) << "the fade's sheet hung before the camera";
  EXPECT_TRUE(playerBear->gameObject()->activeSelf());
  EXPECT_TRUE(scene().Find("Level/Hub")->activeSelf());
  EXPECT_EQ(CameraController::main()->player.get(), playerBear->transform());
  EXPECT_LT(Physics::gravity().y, 0) << "gravity points down again";
}

}  // namespace
}  // namespace bt
