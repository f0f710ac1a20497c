// The game's frame: a boss runs its pattern and calls its subclass's hooks in
// order, freezing on the bear's death; a scene's mode starts over the parts
// registered with it; a controller other than the player's hands drives the
// bear.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Fields.h"
#include "engine/core/Scene.h"
#include "engine/physics/Physics.h"
#include "game/core/GameManager.h"
#include "game/core/SceneMode.h"
#include "game/enemies/Boss.h"
#include "game/player/BearView.h"
#include "game/player/BearController.h"
#include "game/player/PlayerController.h"
#include "tests/support/EngineFixture.h"

namespace bt {

// A boss that writes down which of its hooks ran.
class HookBoss : public Boss {
  BT_COMPONENT(HookBoss)
 public:
  std::vector<std::string> calls;
  bool open = true;

 protected:
  void OnFightStart() override { calls.push_back("start"); }
  void OnStun() override { calls.push_back("stun"); }
  bool Vulnerable() const override { return open; }
  void OnHit() override { calls.push_back("hit " + std::to_string(health)); }
  void OnDefeat() override { calls.push_back("defeat"); }
  void OnPause() override { calls.push_back("pause"); }
  void OnResume() override { calls.push_back("resume"); }
  void OnDeath() override { calls.push_back("death"); }
};
BT_REGISTER(HookBoss, Boss) {}

// Counts the restarts of the scene's mode it registered for.
class RestartCounter : public Behaviour {
  BT_COMPONENT(RestartCounter)
 public:
  int restarts = 0, respawns = 0;
  void Start() override {
    if (SceneMode* m = SceneMode::Of(gameObject()->scene())) {
      m->onRestart.AddListener(this, [this] { ++restarts; });
      m->onRespawn.AddListener(this, [this] { ++respawns; });
    }
  }
};
BT_REGISTER(RestartCounter, Behaviour) {}

namespace {

const char* kFloor =
    R"({"name": "Floor", "static": true, "position": [0, -0.5, 0], "scale": [60, 1, 60], "components": [{"type": "BoxCollider"}]})";

class StructureTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    testing::CreateHeadlessSystems();
  }
  void Load(const std::string& sceneName, const std::string& extra) {
    LoadJson(std::string(R"({"name": ")") + sceneName + R"(", "objects": [)" + kFloor +
                 R"(, {"name": "GameManager", "components": [{"type": "GameManager"}]},
                 {"prefab": "bear", "name": "Bear", "position": [0, 0.93, 0]})" +
                 extra + "]}",
             sceneName);
    bear = scene().Find<PlayerController>();
    ASSERT_NE(bear, nullptr);
    ASSERT_EQ(BearView::In(&scene()), bear);
  }
  void Kill() {
    bear->health = 1;
    bear->DamagePlayer(nullptr);
  }
  PlayerController* bear = nullptr;
};

TEST_F(StructureTest, ABossGetsItsHooksInOrderAndOnlyTheFightThatIsOnPausesOnTheBearsDeath) {
  Load("level_1", R"(, {"name": "Boss A", "position": [10, 0, 10], "components": [{"type": "HookBoss", "health": 2, "deathDelay": 1}]},
                      {"name": "Boss B", "position": [-10, 0, 10], "components": [{"type": "HookBoss"}]})");
  auto* a = scene().Find("Boss A")->GetComponent<HookBoss>();
  auto* idle = scene().Find("Boss B")->GetComponent<HookBoss>();
  SceneMode* mode = SceneMode::Of(&scene());
  ASSERT_NE(mode, nullptr);
  Step(2);
  EXPECT_FALSE(mode->fightOn());

  a->StartBoss();
  EXPECT_TRUE(mode->fightOn());
  a->Stun();
  a->open = false;
  a->Hit();  // not open to the attack: nothing happens
  a->open = true;
  a->Hit();
  Kill();
  EXPECT_TRUE(a->paused);
  EXPECT_TRUE(bear->Dead());
  Step(2);
  a->Stun();  // frozen: no stun
  bear->Revive();
  EXPECT_FALSE(a->paused);
  a->Hit();
  EXPECT_TRUE(scene().Find("Boss A")) << "the death shot waits for its delay";
  Step(70);
  EXPECT_EQ(a->calls, (std::vector<std::string>{"start", "stun", "hit 1", "pause", "resume", "hit 0", "defeat", "death"}));
  EXPECT_EQ(scene().Find("Boss A"), nullptr);
  EXPECT_FALSE(mode->fightOn());
  EXPECT_TRUE(idle->calls.empty()) << "a boss whose fight is not on ignores the bear's death";
}

TEST_F(StructureTest, TheArcadesRespawnStartsTheRunOverForTheRegisteredPartsAndALevelsDoesNot) {
  struct Case {
    const char* scene;
    float dropTo;
    int respawns, restarts;
  } cases[] = {
      {"arcade", -25, 1, 1},     // below the arcade's fall height: a new run
      {"level_1", -25, 0, 0},    // a level lets the bear fall further
      {"level_1", -105, 1, 0},   // and puts it back without starting anything over
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scene) + " " + std::to_string(c.dropTo));
    Load(c.scene, R"(, {"name": "Course", "components": [{"type": "RestartCounter"}]})");
    auto* counter = scene().Find("Course")->GetComponent<RestartCounter>();
    Step(2);
    bear->body->SetPosition(Vector3(0, c.dropTo, 0));
    bear->body->isKinematic = true;  // stays where it was put
    Step(3);
    EXPECT_EQ(counter->respawns, c.respawns);
    EXPECT_EQ(counter->restarts, c.restarts);
    // A part that is gone has left the mode's list.
    DestroyImmediate(scene().Find("Course"));
    EXPECT_EQ(SceneMode::Of(&scene())->onRestart.listenerCount(), 0);
  }
}

TEST_F(StructureTest, ARecordedControllerDrivesTheBearAndThePlayersHandsComeBack) {
  Load("level_1", "");
  Step(30);
  ASSERT_TRUE(bear->Grounded());
  std::vector<BearCommands> steps(40);
  for (BearCommands& s : steps) s.move = Vector2(0, 1);
  steps[0].jump = true;
  bear->SetController(std::make_unique<CommandReplay>(steps));
  const Vector3 from = bear->Position();
  Step(12);
  EXPECT_FALSE(bear->Grounded());
  EXPECT_GT(bear->Position().y, from.y + 0.5f);
  Step(60);
  EXPECT_TRUE(bear->Grounded());
  EXPECT_GT(bear->Position().z, from.z + 2) << "the recorded stick carried it forward";
  const Vector3 stopped = bear->Position();
  Step(30);  // the list has run out: nothing pressed
  EXPECT_NEAR(bear->Position().z, stopped.z, 0.05f);
  bear->SetController(nullptr);
  EXPECT_NE(dynamic_cast<PlayerInput*>(&bear->controller()), nullptr);
}

}  // namespace
}  // namespace bt
