// The way into the hive finale as a player makes it: with 20 bears freed the
// bear walks onto the hub's hive pad, confirms "Go" with the pad's button,
// flies off, watches the hive's intro, walks the path past the bees (swatting
// the ones that come close) and the honey, goes through the queen's door and
// walks on in her room. Every move goes through the named inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/ui/EventSystem.h"
#include "game/core/GameManager.h"
#include "game/level/Teleport.h"
#include "game/enemies/Enemy.h"
#include "game/enemies/HiveBossCinematic.h"
#include "game/meta/CinematicManager.h"
#include "game/player/PlayerController.h"
#include "game/save/SaveManager.h"
#include "tests/support/EngineFixture.h"

namespace bt {
namespace {

std::string Where(const Vector3& v) {
  char text[64];
  std::snprintf(text, sizeof text, "(%.1f, %.1f, %.1f)", v.x, v.y, v.z);
  return text;
}

// The stick that walks the bear towards `goal` as seen from the camera.
void Steer(InputSourceFrame& f, Vector3 goal, float slowWithin = 0) {
  Transform* b = PlayerController::t;
  Camera* cam = Camera::main();
  if (!b || !cam) return;
  Vector3 d = goal - b->position();
  d.y = 0;
  const float dist = d.magnitude();
  if (dist < 0.3f) {
    f.SetAxis("Horizontal", 0);
    f.SetAxis("Vertical", 0);
    return;
  }
  const float k = slowWithin > 0 ? std::min(1.0f, dist / slowWithin) : 1;
  const float yaw = cam->transform()->eulerAngles().y * kDeg2Rad;
  const Vector2 w = Vector2(d.x, d.z).normalized();
  f.SetAxis("Horizontal", k * (w.x * std::cos(yaw) - w.y * std::sin(yaw)));
  f.SetAxis("Vertical", k * (w.x * std::sin(yaw) + w.y * std::cos(yaw)));
}

// A bee within reach gets the spin attack, as a player swats what buzzes close.
void SwatBees(InputSourceFrame& f) {
  Transform* b = PlayerController::t;
  Scene* s = SceneManager::GetActiveScene();
  if (!b || !s) return;
  bool close = false;
  for (Enemy* e : s->FindObjectsOfType<Enemy>())
    if (e->enabled() && (e->transform()->position() - b->position()).magnitude() < 3.2f) close = true;
  f.SetButton("Attack", close && Time::frameCount % 20 < 2);
}

class HiveFinaleRun : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    testing::CreateHeadlessSystems();
  }
  void TearDown() override {
    Input::SetSource({});
    EngineTest::TearDown();
  }
  // Walks the bear from point to point, the last one held.
  void FollowPath(std::vector<Vector3> points) {
    auto next = std::make_shared<size_t>(0);
    Input::SetSource([points, next](InputSourceFrame& f) {
      Transform* b = PlayerController::t;
      if (!b) return;
      Vector3 d = points[*next] - b->position();
      d.y = 0;
      if (d.magnitude() < 1.5f && *next + 1 < points.size()) ++*next;
      Steer(f, points[*next]);
      SwatBees(f);
    });
  }
  std::string Area() {
    HiveBossCinematic* f = HiveBossCinematic::In(&scene());
    return f ? f->currentArea : "";
  }
};

TEST_F(HiveFinaleRun, FromTheHivePadAlongThePathIntoTheQueensRoom) {
  SaveGame& slot = SaveManager::GetCurrentSave();
  slot.emptySave = false;
  slot.tutorial = false;
  for (int i = 0; i < 20; ++i) slot.savedBears[i] = true;
  slot.finalBoss = false;
  std::string err;
  ASSERT_TRUE(SceneManager::LoadSceneNow("hub", &err)) << err;
  Step(2);

  // The hub: walk onto the hive's pad; its panel opens; "Go".
  LaunchPlateform* pad = nullptr;
  for (LaunchPlateform* p : scene().FindObjectsOfType<LaunchPlateform>())
    if (p->levelID == LaunchPlateform::kHive) pad = p;
  ASSERT_NE(pad, nullptr);
  const Vector3 padAt = pad->transform()->position();
  // Round the news boards by the plaza's east side.
  FollowPath({{6, 0, -9}, {12, 0, -7}, {17, 0, 5}, padAt});
  GameObject* panel = scene().Find("Hub UI/Hive");
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(StepUntil([&] { return panel->activeSelf(); }, 20))
      << "the hive pad's panel never opened; the bear at " << Where(PlayerController::t->position()) << ", the pad at " << Where(padAt);
  // "Go" has the focus, so the pad's or the keyboard's confirm starts the flight.
  EXPECT_EQ(EventSystem::current()->currentSelectedGameObject(), scene().Find("Hub UI/Hive/GO"));
  int frame = 0;
  Input::SetSource([&](InputSourceFrame& f) {
    f.SetAxis("Horizontal", 0);
    f.SetAxis("Vertical", 0);
    f.SetButton("Submit", frame++ == 2);
  });
  ASSERT_TRUE(StepUntil([&] { return scene().name() == "hive"; }, 12)) << "the pad did not fly the bear to the hive";
  Step(2);
  EXPECT_EQ(Area(), "Path");

  // The path: the intro is watched, then the bear walks the gorge to the door.
  Input::SetSource([&](InputSourceFrame& f) {
    f.SetAxis("Horizontal", 0);
    f.SetAxis("Vertical", 0);
  });
  StepUntil([&] { return !CinematicManager::Running(); }, 30);
  const Vector3 path[] = {{0, 0, 12}, {4, 0, 28}, {-4, 0, 48}, {-7, 0, 60}, {1, 0, 80}, {5, 0, 94}, {1, 0, 120}, {0, 0, 145}};
  FollowPath(std::vector<Vector3>(std::begin(path), std::end(path)));
  ASSERT_TRUE(StepUntil([&] { return Area() == "Boss 1"; }, 90))
      << "never reached the queen's door; the bear at " << PlayerController::t->position().z;

  // The queen's room: the wipe lifts, the controls come back and the bear
  // walks in along the walkway.
  GameObject* ui = scene().Find("GameManager/Canvas/Player UI");
  ASSERT_NE(ui, nullptr);
  FollowPath({{250, 0, -60}, {250, 0, -50}});
  ASSERT_TRUE(StepUntil([&] { return PlayerController::t->position().z > -52; }, 8))
      << "the bear could not walk in; the controls shown: " << ui->activeSelf();
  EXPECT_TRUE(ui->activeSelf());
  EXPECT_FALSE(Teleport::transitionUI && Teleport::transitionUI->activeSelf()) << "the wipe still covers the screen";
}

}  // namespace
}  // namespace bt
