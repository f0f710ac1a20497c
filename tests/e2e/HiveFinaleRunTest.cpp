// The hive finale as a player plays it, in one sitting: with 20 bears freed
// the bear walks onto the hub's hive pad, confirms "Go" with the pad's
// button, flies off, watches the hive's intro, walks the path past the bees
// (swatting the ones that come close) and the honey, goes through the
// queen's door, hops up the steps to her field and survives her 25 attacks
// by watching what she shows (the red marker of a dive and the way she comes
// down, the strip of a charge, the ring of a shock wave); then steers the
// companion against the bees and the evil bear, watches the ending and the
// credits and lands on the title with the slot's first star lit. Every move
// goes through the named inputs.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "game/enemies/BeeBoss.h"
#include "game/enemies/EvilBearFight.h"
#include "game/enemies/HiveBossCinematic.h"
#include "game/enemies/PlayableVorire.h"
#include "game/enemies/Enemy.h"
#include "game/enemies/ShockWave.h"
#include "game/enemies/HiveBossCinematic.h"
#include "game/meta/CinematicManager.h"
#include "game/player/PlayerController.h"
#include "game/save/SaveManager.h"
#include "game/save/SaveService.h"
#include "engine/ui/Widgets.h"
#include "engine/ui/Graphics.h"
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

// A bee that comes close is faced and swatted, as a player deals with what
// buzzes at the bear: true while one is being dealt with.
bool SwatBees(InputSourceFrame& f) {
  Transform* b = PlayerController::t;
  Scene* s = SceneManager::GetActiveScene();
  if (!b || !s) return false;
  Enemy* near = nullptr;
  float nearD = 5.5f;
  for (Enemy* e : s->FindObjectsOfType<Enemy>()) {
    if (!e->enabled()) continue;
    Vector3 d = e->transform()->position() - b->position();
    d.y = 0;
    if (d.magnitude() < nearD) {
      nearD = d.magnitude();
      near = e;
    }
  }
  if (!near) {
    f.SetButton("Attack", false);
    return false;
  }
  Steer(f, near->transform()->position());
  f.SetButton("Attack", nearD < 2.8f && Time::frameCount % 12 < 2);
  return true;
}

class HiveFinaleRun : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    testing::CreateHeadlessSystems();
  }
  // The current slot as the hive pad wants it: played, 20 bears free, the game not yet won.
  static SaveGame& TwentyBearsFreed() {
    SaveGame& slot = SaveManager::GetCurrentSave();
    slot.emptySave = false;
    slot.tutorial = false;
    for (int i = 0; i < 20; ++i) slot.savedBears[i] = true;
    slot.finalBoss = false;
    return slot;
  }
  // Walks the bear from point to point, the last one held.
  void FollowPath(std::vector<Vector3> points, bool hopUpSteps = false) {
    auto next = std::make_shared<size_t>(0);
    auto last = std::make_shared<Vector3>();
    Input::SetSource([points, next, last, hopUpSteps](InputSourceFrame& f) {
      Transform* b = PlayerController::t;
      if (!b) return;
      Vector3 d = points[*next] - b->position();
      d.y = 0;
      if (d.magnitude() < 1.5f && *next + 1 < points.size()) ++*next;
      if (!SwatBees(f)) Steer(f, points[*next]);
      // Held back by a step: hop onto it.
      const Vector3 moved = b->position() - *last;
      *last = b->position();
      f.SetButton("Jump", hopUpSteps && PlayerController::instance->isGrounded && Vector2(moved.x, moved.z).magnitude() < 0.02f);
    });
  }
  // The companion's fight as the player plays it: the stick (along the
  // world's axes) at the nearest bee, later the evil bear, swiping when
  // close, until the evil bear is thrown off the floor; then hands off
  // through the win, the ending and the credits to the title, where the
  // slot's first star is lit.
  void WinTheCompanionsFightAndWatchTheEnd(int slotIndex) {
    PlayableVorire* vorire = scene().FindObjectOfType<PlayableVorire>();
    EvilBearFight* evil = scene().FindObjectOfType<EvilBearFight>();
    ASSERT_TRUE(vorire && evil);
    ASSERT_TRUE(vorire->activated);
    Slider* bar = vorire->healthDisplay.get();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->gameObject()->activeInHierarchy()) << "the companion's own health bar shows";
    Ref<GameObject> evilObject = evil->gameObject();
    Ref<PlayableVorire> companion = vorire;
    int frame = 0;
    Input::SetSource([&](InputSourceFrame& f) {
      ++frame;
      if (!companion || !companion->activated) {
        f.SetAxis("Horizontal", 0);
        f.SetAxis("Vertical", 0);
        f.SetButton("Attack", false);
        return;
      }
      const Vector3 at = companion->transform()->position();
      // What to go for: the evil bear once it is awake, else the nearest bee,
      // else the middle of what is left of the field.
      Vector3 goal = at;
      float goalD = 1e9f;
      if (evilObject && evil->activated) {
        goal = evil->transform()->position();
        goalD = (goal - at).magnitude();
      } else if (Transform* bees = companion->enemyHolder.get()) {
        for (Transform* bee : bees->children()) {
          const float d = (bee->position() - at).magnitude();
          if (d < goalD) {
            goalD = d;
            goal = bee->position();
          }
        }
      }
      Vector3 d = goal - at;
      d.y = 0;
      // Hold off a little from what it fights so the swipe lands in front of it.
      const float k = d.magnitude() > 2.5f ? 1 : 0;
      const Vector3 w = d.normalized();
      f.SetAxis("Horizontal", k * w.x);
      f.SetAxis("Vertical", k * w.z);
      f.SetButton("Attack", goalD < 6 && frame % 4 < 2);
    });
    ASSERT_TRUE(StepUntil([&] { return !evilObject || (companion && companion->gameOver()); }, 240))
        << "the fight went on; the companion's health " << (companion ? companion->health : -1);
    ASSERT_FALSE(evilObject) << "the companion lost the fight";
    EXPECT_TRUE(Engine::Get<SaveService>().Current().finalBoss) << "the beaten game is recorded";

    // Hands off: the win, the ending, the credits, then the title.
    Input::SetSource([](InputSourceFrame& f) {
      f.SetAxis("Horizontal", 0);
      f.SetAxis("Vertical", 0);
      f.SetButton("Attack", false);
    });
    bool credits = false;
    ASSERT_TRUE(StepUntil(
        [&] {
          if (Area() == "Credits") credits = true;
          return scene().name() != "hive";
        },
        200))
        << "the finale never ended; at " << Area();
    EXPECT_TRUE(credits) << "the credits rolled";
    Step(3);
    EXPECT_EQ(scene().name(), "save_select");
    GameObject* menu = scene().Find("Canvas/Save Menu");
    ASSERT_NE(menu, nullptr);
    Transform* star = menu->transform()->GetChild(slotIndex)->GetChild(1);
    Image* img = star->gameObject()->GetComponent<Image>();
    ASSERT_NE(img, nullptr);
    EXPECT_FLOAT_EQ(img->color.a, 1) << "the slot's first star is lit";
}
  std::string Area() {
    HiveBossCinematic* f = HiveBossCinematic::In(&scene());
    return f ? f->currentArea : "";
  }
};

TEST_F(HiveFinaleRun, FromTheHivePadThroughTheQueenAndTheCompanionToTheTitlesFirstStar) {
  SaveGame& slot = TwentyBearsFreed();
  const int slotIndex = SaveManager::currentGame;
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

  // Along the walkway and up the steps to her field; her introduction, then the fight.
  BeeBoss* queen = scene().FindObjectOfType<BeeBoss>();
  ASSERT_NE(queen, nullptr);
  FollowPath({{250, 0, -60}, {250, 0, -36}}, true);
  ASSERT_TRUE(StepUntil([&] { return CinematicManager::Running(); }, 20))
      << "the queen's introduction never began; the bear at " << Where(PlayerController::t->position());
  Input::SetSource([&](InputSourceFrame& f) {
    f.SetAxis("Horizontal", 0);
    f.SetAxis("Vertical", 0);
  });
  ASSERT_TRUE(StepUntil([&] { return queen->activated && !CinematicManager::Running(); }, 30)) << "the fight never started";
  Transform* field = queen->arena.get();
  ASSERT_NE(field, nullptr);
  // The player's eye: the red marker says where she dives, the strip where she
  // charges, the ring how far her shock wave has spread.
  auto flat = [](Vector3 v) {
    v.y = 0;
    return v.magnitude();
  };
  auto intact = [&](Transform* c) { return !c->gameObject()->IsDestroyed() && c->gameObject()->activeSelf(); };
  // The cell the bear stands on (or nearest to it).
  auto cellOf = [&](const Vector3& p) {
    Transform* best = nullptr;
    for (Transform* c : field->children())
      if (intact(c) && (!best || flat(c->position() - p) < flat(best->position() - p))) best = c;
    return best;
  };
  // The best of the bear's cell and its neighbours by `score` (higher wins).
  auto pick = [&](Transform* cur, const std::function<float(Transform*)>& score) {
    Transform* best = cur;
    float bestS = cur ? score(cur) : -1e9f;
    for (Transform* c : field->children()) {
      if (!intact(c) || !cur || flat(c->position() - cur->position()) > 13) continue;
      const float s = score(c);
      if (s > bestS) {
        bestS = s;
        best = c;
      }
    }
    return best;
  };
  Ref<Transform> goal;
  Vector3 lineFrom, lineDir;
  bool lineSeen = false;
  int hurt = 0, lastHealth = PlayerController::instance->health;
  Input::SetSource([&](InputSourceFrame& f) {
    Transform* b = PlayerController::t;
    if (!b) return;
    const Vector3 bp = b->position();
    Transform* cur = cellOf(bp);
    GameObject* marker = scene().Find("Queen Target");
    Transform* line = queen->chargeLine.get();
    const bool charging = line && line->gameObject()->activeSelf();
    if (charging && !lineSeen) {
      lineFrom = queen->transform()->position();
      lineDir = bp - lineFrom;
      lineDir.y = 0;
      lineDir = lineDir.normalized();
    }
    lineSeen = charging;
    auto toCentre = [&](Transform* c) { return -0.2f * flat(c->position() - BeeBoss::kCenter) - 0.1f * flat(c->position() - bp); };
    if (marker) {
      // Off the marked cell, onto a neighbour towards the middle.
      const Vector3 doomed = marker->transform()->position();
      // Clear of the line she sweeps down along, too.
      const Vector3 q = queen->transform()->position();
      auto offPath = [&](const Vector3& p) {
        Vector3 ab = doomed - q, ap = p - q;
        ab.y = ap.y = 0;
        const float t = std::clamp((ap.x * ab.x + ap.z * ab.z) / std::max(1e-3f, ab.x * ab.x + ab.z * ab.z), 0.0f, 1.0f);
        return flat(ap - ab * t);
      };
      goal = pick(cur, [&](Transform* c) {
        return (flat(c->position() - doomed) < 6 ? -1000.0f : 0.0f) + toCentre(c) + std::min(offPath(c->position()), 8.0f);
      });
    } else if (charging) {
      // Sideways out of the strip she flies along.
      goal = pick(cur, [&](Transform* c) {
        const Vector3 r = c->position() - lineFrom;
        return std::min(std::abs(r.x * lineDir.z - r.z * lineDir.x), 10.0f) - 0.05f * flat(c->position() - bp);
      });
    } else if (!goal || !intact(goal.get())) {
      goal = cur;
    }
    bool jump = false;
    if (goal) {
      Steer(f, goal->position(), 1.0f);
      // Across the gap from the cell's edge; off a marked cell at once.
      if (cur && goal.get() != cur && flat(bp - cur->position()) > (marker ? 1.5f : 3.4f) && PlayerController::instance->isGrounded)
        jump = true;
    }
    for (ShockWave* w : scene().FindObjectsOfType<ShockWave>()) {
      const float d = flat(bp - w->transform()->position());
      // On the ground a hop; in the air, low and falling, the second jump.
      PlayerController* pc = PlayerController::instance;
      if (d - w->radius() > 3.3f && d - w->radius() < 6 && (pc->isGrounded || (!pc->doubleJumped && pc->yVelocity < 2))) jump = true;
    }
    f.SetButton("Jump", jump);
    const int h = PlayerController::instance->health;
    if (h < lastHealth) ++hurt;
    lastHealth = h;
  });
  // All 25 attacks, each shown in time: a bear that moves as they say lasts
  // them out on its three hearts, while the lava rises under the field.
  Transform* lava = queen->lava.get();
  ASSERT_NE(lava, nullptr);
  const float lavaAtStart = lava->position().y;
  Ref<BeeBoss> queenAlive = queen;
  float lavaAtEnd = lavaAtStart;
  ASSERT_TRUE(StepUntil(
      [&] {
        if (queenAlive) lavaAtEnd = lava->position().y;
        return !queenAlive;
      },
      150))
      << "the queen's fight did not end; attack " << queen->attackCount << ", the bear hurt " << hurt << " times";
  EXPECT_GT(lavaAtEnd, lavaAtStart + 15);

  // Her set piece and the talk; then the companion's fight.
  Input::SetSource([](InputSourceFrame& f) {
    f.SetAxis("Horizontal", 0);
    f.SetAxis("Vertical", 0);
    f.SetButton("Jump", false);
  });
  ASSERT_TRUE(StepUntil(
      [&] {
        PlayableVorire* v = scene().FindObjectOfType<PlayableVorire>();
        return v && v->activated;
      },
      90))
      << "the companion's fight never began; at " << Area();
  WinTheCompanionsFightAndWatchTheEnd(slotIndex);
}

// After a restart in the second phase the game comes back at the companion's
// fight: the player steers the companion with the stick (along the world's
// axes), swipes at the bees that close in and then at the evil bear until it
// is thrown off the floor; the win's set piece, the fade, the ending in the
// village and the credits play with hands off, and the title shows the
// slot's first star.
TEST_F(HiveFinaleRun, TheCompanionsFightWonByThePlayerEndsOnTheTitleWithTheFirstStar) {
  SaveGame& slot = TwentyBearsFreed();
  const int slotIndex = SaveManager::currentGame;
  HiveBossCinematic::respawnPoint = 2;
  std::string err;
  ASSERT_TRUE(SceneManager::LoadSceneNow("hive", &err)) << err;
  Step(4);
  WinTheCompanionsFightAndWatchTheEnd(slotIndex);
}

}  // namespace
}  // namespace bt
