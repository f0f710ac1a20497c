// Objects kept across scene loads keep their lifecycle: started once and
// updated every frame after the scene they came from is gone.
#include <gtest/gtest.h>

#include "engine/core/Fields.h"
#include "tests/support/EngineFixture.h"

namespace bt {

class KeptCounter : public Behaviour {
  BT_COMPONENT(KeptCounter)
 public:
  bool keepInAwake = false;
  int starts = 0, updates = 0;
  void Awake() override {
    if (keepInAwake) DontDestroyOnLoad(gameObject());
  }
  void Start() override { ++starts; }
  void Update() override { ++updates; }
};
BT_REGISTER(KeptCounter, Behaviour) {}

namespace {

class KeptObjects : public testing::EngineTest {};

TEST_F(KeptObjects, KeptFromItsOwnAwakeGoesOnUpdatingAfterTheLoad) {
  NewScene("first");
  GameObject* go = scene().CreateGameObject("Manager");
  go->SetActive(false);
  auto* k = go->AddComponent<KeptCounter>();
  k->keepInAwake = true;
  go->SetActive(true);
  EXPECT_EQ(go->scene(), SceneManager::PersistentScene());
  Step(2);
  NewScene("second");
  Step(3);
  ASSERT_NE(FindObject("Manager"), nullptr);
  EXPECT_EQ(k->starts, 1);
  EXPECT_EQ(k->updates, 5);
}

TEST_F(KeptObjects, KeptBeforeItsFirstStartStartsAfterTheLoad) {
  NewScene("first");
  Step();
  // Made and kept during a frame, with the load at the end of that same frame.
  GameObject* go = scene().CreateGameObject("Late");
  auto* k = go->AddComponent<KeptCounter>();
  DontDestroyOnLoad(go);
  NewScene("second");
  Step(2);
  EXPECT_EQ(k->starts, 1);
  EXPECT_EQ(k->updates, 2);
}

}  // namespace
}  // namespace bt
