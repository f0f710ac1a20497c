// Routines never outlive the behaviour that owns them, however late in its
// life they were started.
#include <gtest/gtest.h>

#include "engine/core/Fields.h"
#include "engine/core/RoutineScheduler.h"
#include "tests/support/EngineFixture.h"

namespace bt {

class LateRoutineOwner : public Behaviour {
  BT_COMPONENT(LateRoutineOwner)
 public:
  static int resumed;
  int mine = 0;
  Routine Linger() {
    for (;;) {
      co_await NextFrame();
      ++mine;  // touches the owner
      ++resumed;
    }
  }
  void OnDestroy() override { StartRoutine(Linger()); }
};
int LateRoutineOwner::resumed = 0;
BT_REGISTER(LateRoutineOwner, Behaviour) {}

namespace {

class RoutineLifetime : public testing::EngineTest {};

TEST_F(RoutineLifetime, RoutineStartedWhileItsComponentIsDestroyedNeverRuns) {
  NewScene();
  LateRoutineOwner::resumed = 0;
  GameObject* go = scene().CreateGameObject("Holder");
  auto* owner = go->AddComponent<LateRoutineOwner>();
  Step();
  Destroy(owner);  // the object stays; only the component goes
  Step(3);
  EXPECT_EQ(LateRoutineOwner::resumed, 0);
  EXPECT_EQ(scene().routines().size(), 0u);
}

}  // namespace
}  // namespace bt
