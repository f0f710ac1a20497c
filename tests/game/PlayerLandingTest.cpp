// The bear's landings: dropped from high up onto flat ground, at any spot of
// the height field and at any ground height, it ends up standing on it (a hard
// landing sinks the body a little into the ground, and the ground check must
// still find it from there).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/Math.h"
#include "engine/physics/Physics.h"
#include "game/player/PlayerController.h"
#include "tests/support/EngineFixture.h"

namespace bt {
namespace {

class PlayerLanding : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    testing::CreateHeadlessSystems();
  }
};

TEST_F(PlayerLanding, AHardLandingOnFlatGroundStandsOnItAtEverySpot) {
  for (float ground : {-3.0f, 1.6f}) {
    SCOPED_TRACE(ground);
    LoadJson(R"({"name": "t", "objects": [
      {"name": "Terrain", "position": [-60, 0, -60], "components": [{"type": "Terrain", "size": [120, 120], "cellSize": 1.25, "baseHeight": 1.5,
        "plots": [{"center": [0, 0], "size": [60, 60], "height": )" + std::to_string(ground) + R"(, "blend": 3}]}]},
      {"prefab": "bear", "name": "Bear", "position": [0, 3, 0]}]})");
    Step(2);
    PlayerController* bear = PlayerController::instance;
    ASSERT_NE(bear, nullptr);
    Rigidbody* body = bear->GetComponent<Rigidbody>();
    int through = 0;
    for (float z = -24; z <= 24; z += 6)
      for (float x = -24; x <= 24; x += 6) {
        bear->StopVelocity();
        body->SetVelocity(Vector3::zero());
        body->SetPosition({x, ground + 10, z});
        Step(80);
        const float stand = bear->Position().y - ground;
        if (stand < 0.5f) {
          ++through;
          ADD_FAILURE() << "sank to " << stand << " above the ground at (" << x << ", " << z << ")";
        }
      }
    EXPECT_EQ(through, 0);
  }
}

}  // namespace
}  // namespace bt
