// A shock wave's look follows what hurts: the Guardian's ring of sand pieces
// on the rim's middle, the queen's honey torus with its edge on the front;
// both flat on the floor however the wave was turned when made.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Scene.h"
#include "engine/render/MeshRenderer.h"
#include "game/enemies/ShockWave.h"
#include "tests/support/EngineFixture.h"

namespace bt {
namespace {

class ShockWaveTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    testing::CreateHeadlessSystems();
    // Both waves turned as their bosses make them; the bear far off.
    LoadJson(R"({"name": "waves", "objects": [
      {"name": "Floor", "static": true, "position": [0, -0.5, 0], "scale": [200, 1, 200], "components": [{"type": "BoxCollider"}]},
      {"prefab": "bear", "name": "Bear", "position": [0, 0.93, 90]},
      {"prefab": "guardian_wave", "name": "Sand", "position": [-40, 0, 0], "rotation": [90, 0, 0]},
      {"prefab": "boss_bee_wave", "name": "Honey", "position": [40, 0, 0], "rotation": [90, 0, 0]}
    ]})");
  }
  ShockWave* Wave(const char* name) { return scene().Find(name)->GetComponent<ShockWave>(); }
};

TEST_F(ShockWaveTest, TheSandRingsPiecesCloseUpRoundTheRimsMiddleOnTheFloor) {
  Step(30);
  ShockWave* w = Wave("Sand");
  ASSERT_NE(w, nullptr);
  const float middle = w->radius() - w->rimWidth * 0.5f;
  EXPECT_NEAR(w->radius(), w->startRadius + w->growth * 0.5f, 0.4f);
  Transform* ring = w->transform()->GetChild(0);
  ASSERT_EQ(ring->childCount(), w->pieces) << "the one piece copied round the circle";
  const Vector3 c = w->transform()->position();
  const float gapAllowed = 2 * kPI * middle / (float)w->pieces;  // neighbours no farther apart than a piece's length
  for (int i = 0; i < ring->childCount(); ++i) {
    Transform* piece = ring->GetChild(i);
    const Vector3 d = piece->position() - c;
    EXPECT_NEAR(std::hypot(d.x, d.z), middle, 0.05f) << "piece " << i;
    EXPECT_NEAR(d.y, ring->GetChild(0)->position().y - c.y, 0.01f) << "flat: piece " << i;
    const Vector3 next = ring->GetChild((i + 1) % ring->childCount())->position();
    EXPECT_LE((next - piece->position()).magnitude(), gapAllowed * 1.02f) << "piece " << i;
    EXPECT_GE(piece->lossyScale().z, gapAllowed) << "long enough to meet the next: piece " << i;
  }
}

TEST_F(ShockWaveTest, TheHoneyTorusLiesFlatWithItsEdgeOnTheFront) {
  Step(30);
  ShockWave* w = Wave("Honey");
  ASSERT_NE(w, nullptr);
  Transform* look = w->transform()->GetChild(0);
  EXPECT_GT(Vector3::Dot(look->up(), Vector3::up()), 0.999f) << "lying on the floor";
  MeshRenderer* r = look->gameObject()->GetComponent<MeshRenderer>();
  ASSERT_NE(r, nullptr);
  // Its outer edge is the front of what hurts: not ahead of it, where the
  // bear would jump too soon, nor behind it, where the bear is hurt unwarned.
  const Bounds b = r->bounds();
  EXPECT_NEAR(b.extents.x, w->radius(), 0.2f);
  EXPECT_NEAR(b.extents.z, w->radius(), 0.2f);
}

}  // namespace
}  // namespace bt
