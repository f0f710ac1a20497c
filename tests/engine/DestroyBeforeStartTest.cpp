// Behaviours destroyed after they were enabled but before their Start ran.
#include <gtest/gtest.h>

#include "engine/core/Fields.h"
#include "tests/support/EngineFixture.h"

namespace bt {

class StartProbe : public Behaviour {
  BT_COMPONENT(StartProbe)
 public:
  static int starts;
  bool spawnAndDrop = false;      // Update: make a probe and destroy it in the same frame
  GameObject* destroyNow = nullptr;  // Start: destroy this object at once
  void Start() override {
    ++starts;
    if (destroyNow) DestroyImmediate(std::exchange(destroyNow, nullptr));
  }
  void Update() override {
    if (!spawnAndDrop) return;
    spawnAndDrop = false;
    GameObject* go = gameObject()->scene()->CreateGameObject("short-lived");
    go->AddComponent<StartProbe>();
    Destroy(go);
  }
};
int StartProbe::starts = 0;
BT_REGISTER(StartProbe, Behaviour) {}

namespace {

class DestroyBeforeStart : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    StartProbe::starts = 0;
    NewScene();
  }
};

TEST_F(DestroyBeforeStart, ObjectMadeAndDestroyedInOneFrameNeverStarts) {
  auto* spawner = scene().CreateGameObject("Spawner")->AddComponent<StartProbe>();
  Step();
  EXPECT_EQ(StartProbe::starts, 1);
  spawner->spawnAndDrop = true;
  Step(3);  // the copy is freed at the end of the frame, before its Start was due
  EXPECT_EQ(StartProbe::starts, 1);
  EXPECT_EQ(scene().Find("short-lived"), nullptr);
}

TEST_F(DestroyBeforeStart, StartThatDestroysAnotherWaitingObjectSkipsIt) {
  auto* first = scene().CreateGameObject("First")->AddComponent<StartProbe>();
  GameObject* second = scene().CreateGameObject("Second");
  second->AddComponent<StartProbe>();
  first->destroyNow = second;
  Step(2);
  EXPECT_EQ(StartProbe::starts, 1);
  EXPECT_EQ(scene().Find("Second"), nullptr);
}

}  // namespace
}  // namespace bt
