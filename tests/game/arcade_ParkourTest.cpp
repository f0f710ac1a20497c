// The arcade: the course builder's draws and placements over many seeds, the
// part triggers, the reset on a fall or a death, the gates with their panels
// and the coins banked at the exit.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>

#include "engine/render/RenderSettings.h"
#include "engine/core/App.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/io/Settings.h"
#include "engine/physics/Physics.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/Widgets.h"
#include "game/services/GPGSIds.h"
#include "game/services/PlayGamesManager.h"
#include "game/core/GameManager.h"
#include "game/level/ArcadeEntrance.h"
#include "game/level/Coins.h"
#include "game/level/InfiniteParkour.h"
#include "game/player/PlayerController.h"
#include "game/save/SaveManager.h"
#include "tests/support/EngineFixture.h"

namespace bt {
namespace {

// The builder with small templates of each kind, holders with their
// templates as child 0, at an offset from the origin.
const char* kCourse = R"({"name": "course", "objects": [
  {"name": "Parkour", "position": [3, 10, -4], "components": [{"type": "InfiniteParkour",
    "platform": "Arcade Blocks/Platform", "waterBlock": "Arcade Blocks/Water", "verticalWall": "Arcade Blocks/Wall",
    "iceBlock": "Arcade Blocks/Ice", "platformFills": ["#FF0000", "#00FF00", "#0000FF"],
    "platformBorders": ["#800000", "#008000", "#000080"]}]},
  {"name": "Coins", "components": [{"type": "CoinsAnimation"}],
   "children": [{"name": "Coin", "tag": "Coin", "active": false}]},
  {"name": "Jump Pads", "children": [{"name": "Pad", "active": false}]},
  {"name": "Arcade Blocks", "children": [
    {"name": "Platform", "components": [{"type": "BoxCollider"}], "children": [
      {"name": "Border", "components": [{"type": "MeshRenderer", "mesh": "cube"}]},
      {"name": "Fill", "components": [{"type": "MeshRenderer", "mesh": "cube"}]}]},
    {"name": "Water", "components": [{"type": "BoxCollider"}]},
    {"name": "Ice", "tag": "Ice", "components": [{"type": "BoxCollider"}]},
    {"name": "Wall", "components": [{"type": "BoxCollider"}]}]}]})";

// Runs the builder against the small JSON course above, without CreateHeadlessSystems, so the
// tests below read its parts and pieces straight from the component.
class CourseTest : public testing::EngineTest {
 protected:
  // Seeds the generator before the scene loads, so that each course can be repeated from its seed
  // alone. One step is enough for the builder to put up its opening two parts. Take the returned
  // reference anew after each Load, since it belongs to the scene just loaded.
  InfiniteParkour& Load(uint64_t seed) {
    Random::InitState(seed);
    LoadJson(kCourse);
    Step(1);
    auto* p = scene().Find("Parkour")->GetComponent<InfiniteParkour>();
    EXPECT_NE(p, nullptr);
    return *p;
  }
};

// Rebuilds the expected course beside the real one: a cursor adds up the recorded offsets, and
// each piece must stand where the cursor is and draw its offsets from the range for its kind and
// its place in the course. Holder counts are checked next, then Reset.
TEST_F(CourseTest, DrawsAndPlacementsFollowTheRulesOverManySeeds) {
  // Indexed by the part's kind cast to int, so the kinds must stay within 0 to 3. A new kind needs
  // a larger array here and its own case in the range switch below.
  int kindsSeen[4] = {};
  for (uint64_t seed = 1; seed <= 40; ++seed) {
    InfiniteParkour& course = Load(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    // Start: two parts, the first a Normal one on a platform at the builder.
    ASSERT_EQ(course.parts().size(), 2u);
    EXPECT_EQ(course.parts()[0].kind, ParkourType::Normal);
    EXPECT_TRUE(course.pieces()[0].platform);
    // Index -1 marks the start platform, which is not one of the first part's fifteen pieces.
    EXPECT_EQ(course.pieces()[0].index, -1);
    EXPECT_EQ(course.pieces()[0].position, Vector3(3, 10, -4));
    EXPECT_EQ(course.pieces()[0].object->transform()->position(), Vector3(3, 10, -4));
    EXPECT_FALSE(scene().Find("Arcade Blocks")->activeSelf()) << "the templates are hidden";
    // Two opening parts and six more make eight, the length of the expectedCoins table below.
    // Building more parts here needs more entries there.
    for (int i = 0; i < 6; ++i) course.GenerateNextPart();

    const auto& parts = course.parts();
    const auto& pieces = course.pieces();
    const int expectedCoins[] = {5, 8, 15, 30, 45, 45, 45, 45};
    int walls = 0, totalCoins = 0;
    // Starts at the start platform and is never set back to a real position, so an error in one
    // piece's placement also shows in those after it.
    Vector3 cursor = pieces[0].position;
    for (size_t k = 0; k < parts.size(); ++k) {
      SCOPED_TRACE("part " + std::to_string(k));
      const auto& part = parts[k];
      ++kindsSeen[(int)part.kind];
      if (k > 0) {
        EXPECT_NE(part.kind, parts[k - 1].kind) << "neighbours share a kind";
        // Between parts the course rises 12 and moves 2 forward, on top of the first piece's own
        // drawn offset.
        cursor += Vector3(0, 12, 2);
      }
      EXPECT_EQ(part.coins, expectedCoins[k]);
      totalCoins += part.coins;
      // Piece 0 is the start platform, so the first part's own pieces begin at 1.
      const int first = k == 0 ? 1 : part.firstPiece;
      float largest = -1000, smallest = 1000, h0 = 0;
      for (int i = 0; i < InfiniteParkour::kPiecesPerPart; ++i) {
        const auto& piece = pieces[first + i];
        // The ranges widen with the number of pieces already built, counted across parts: d leaves
        // this piece out, d1 includes it. Part 2, piece 4 has d = 34 and d1 = 35.
        const int d = (int)k * 15 + i, d1 = d + 1;
        EXPECT_EQ(piece.index, i);
        EXPECT_EQ(piece.kind, part.kind);
        // The offset inside its range for the kind (in tenths).
        struct Range { int lo, hi; };
        // The ranges stay zero for a kind the switch does not name, so such a piece would fail on
        // any offset other than zero.
        Range x{}, y{}, z{};
        switch (part.kind) {
          // With d = 34 and d1 = 35, x runs from -85 to 84, y from -35 to 50 (54 before the cap)
          // and z from 85 to 134, which is 8.5 to 13.4 units forward.
          case ParkourType::Normal: x = {-51 - d, d + 50}; y = {std::max(-d1, -50), std::min(d1 + 19, 50)}; z = {d1 + 50, d1 + 99}; break;
          // No z offset: these pieces climb in one plane, 3 to 5 units at a time. Part 0 is
          // Normal, so d1 is at least 16 here and the upper bound is already at its cap of 50.
          case ParkourType::Vertical: x = {-61 - d, d + 60}; y = {30, std::min(d1 + 39, 50)}; z = {0, 0}; break;
          case ParkourType::Water: x = {-11 - d, d + 10}; y = {std::max(-d1, -30), std::min(d1 - 1, 30)}; z = {d1 + 50, d1 + 99}; break;
          case ParkourType::Ice: x = {-41 - d, d + 40}; y = {std::max(-d1, -30), std::min(d1 - 1, 30)}; z = {d1 + 50, d1 + 99}; break;
        }
        EXPECT_GE(piece.dx, x.lo); EXPECT_LE(piece.dx, x.hi);
        EXPECT_GE(piece.dy, y.lo); EXPECT_LE(piece.dy, y.hi);
        EXPECT_GE(piece.dz, z.lo); EXPECT_LE(piece.dz, z.hi);
        // The offsets are whole tenths; dividing by ten turns them into units.
        cursor += Vector3((float)piece.dx, (float)piece.dy, (float)piece.dz) / 10.0f;
        EXPECT_LT((piece.position - cursor).magnitude(), 1e-3f);
        // What stands there.
        const bool platform = part.kind == ParkourType::Normal || part.kind == ParkourType::Vertical ||
                              (part.kind == ParkourType::Water && i == 14);
        // Water parts end on a platform: piece 14 is the last, and the jump pad stands over it.
        EXPECT_EQ(piece.platform, platform);
        ASSERT_TRUE(piece.object);
        EXPECT_LT((piece.object->transform()->position() - piece.position).magnitude(), 1e-3f);
        if (part.kind == ParkourType::Ice) {
          EXPECT_TRUE(piece.object->CompareTag("Ice"));
          // Tilts are tenths of a degree, so d1 = 35 allows 3.5 degrees either way, and the cap of
          // 200 is 20 degrees.
          EXPECT_LE(std::abs(piece.rx), std::min(d1, 200));
          EXPECT_LE(std::abs(piece.rz), std::min(d1, 200));
          // Compares where the block's up axis points, not the quaternions, because a quaternion
          // and its negative are the same rotation.
          Vector3 e = piece.object->transform()->rotation() * Vector3::up();
          Vector3 want = Quaternion::Euler(piece.rx / 10.0f, 0, piece.rz / 10.0f) * Vector3::up();
          EXPECT_LT((e - want).magnitude(), 1e-3f);
        }
        if (piece.platform) {
          // The renderers come in the template's child order, Border and then Fill. Swapping those
          // children in kCourse would swap the colours compared below.
          auto rs = piece.object->GetComponentsInChildren<MeshRenderer>(true);
          ASSERT_EQ(rs.size(), 2u);
          // A matching pair: the border's channel is the fill's, darker.
          Color b = rs[0]->sharedMaterial()->color(), f = rs[1]->sharedMaterial()->color();
          EXPECT_NEAR(b.r * 2, f.r, 0.02f); EXPECT_NEAR(b.g * 2, f.g, 0.02f); EXPECT_NEAR(b.b * 2, f.b, 0.02f);
        }
        if (part.kind == ParkourType::Vertical) {
          // The wall's expected size comes from the first piece's height and the outermost x
          // positions of the part's pieces.
          if (i == 0) h0 = piece.position.y;
          largest = std::max(largest, piece.position.x);
          smallest = std::min(smallest, piece.position.x);
        }
      }
      if (part.kind == ParkourType::Vertical) {
        ++walls;
        const Vector3 end = pieces[first + 14].position;
        bool found = false;
        // A course can hold several walls, so any child with the right name and centre will do.
        // For pieces with x from 1 to 9, y from 10 to 70 and z = 20, the wall is centred at (5,
        // 40, 23) and measures 12 by 62 by 3.
        for (Transform* c : scene().Find("Parkour")->transform()->children())
          if (c->name() == "Wall" && (c->position() - Vector3((largest + smallest) / 2, (h0 + end.y) / 2, end.z + 3)).magnitude() < 1e-3f) {
            found = true;
            EXPECT_LT((c->localScale() - Vector3(largest + 4 - smallest, end.y + 2 - h0, 3)).magnitude(), 1e-3f);
          }
        EXPECT_TRUE(found) << "the wall behind the vertical part";
      }
      EXPECT_LT((part.jumpPad - (pieces[first + 14].position + Vector3(0, 0.75f, 0))).magnitude(), 1e-3f);
      ASSERT_TRUE(part.pad);
      // The pad template is inactive, so a copy has to be switched on.
      EXPECT_TRUE(part.pad->activeSelf());
    }
    // Everything built is in its holder, beside the templates.
    EXPECT_EQ(scene().Find("Parkour")->transform()->childCount(), (int)pieces.size() + walls);
    // The extra one here and in the coin count is the inactive template, which stays in the holder
    // as child 0.
    EXPECT_EQ(scene().Find("Jump Pads")->transform()->childCount(), (int)parts.size() + 1);
    EXPECT_EQ(scene().Find("Coins")->transform()->childCount(), totalCoins + 1);
    EXPECT_EQ(course.difficulty, 15 * (int)parts.size());

    // A reset starts over with exactly two parts, and only the templates stay.
    course.Reset();
    EXPECT_EQ(course.parts().size(), 2u);
    EXPECT_EQ(course.difficulty, 30);
    EXPECT_EQ(scene().Find("Jump Pads")->transform()->childCount(), 3);
    // The template plus the first two parts' coins, 5 and 8.
    EXPECT_EQ(scene().Find("Coins")->transform()->childCount(), 1 + 5 + 8);
    EXPECT_EQ(scene().Find("Coins")->transform()->GetChild(0)->name(), "Coin");
    Step(1);
    // The blocks are counted only after a step, while pads and coins must be right as soon as
    // Reset returns. The comparison adds one for the wall when the second part is Vertical; the
    // first part is Normal and has none.
    EXPECT_EQ(scene().Find("Parkour")->transform()->childCount(), (int)course.pieces().size() +
                                                                       (course.parts()[1].kind == ParkourType::Vertical));
  }
  for (int k = 1; k < 4; ++k) EXPECT_GT(kindsSeen[k], 0) << "kind " << k << " never drawn";
}

// Checks the Normal ranges at their narrowest, d = 0 and d1 = 1: x from -51 to 50, y from -1 to 20
// and z from 51 to 100 tenths. The small slack allows for float rounding.
TEST_F(CourseTest, FirstPieceMovesTheCursorWithinItsStep) {
  for (uint64_t seed = 1; seed <= 60; ++seed) {
    InfiniteParkour& course = Load(seed);
    Vector3 step = course.pieces()[1].position - course.pieces()[0].position;
    EXPECT_GE(step.x, -5.1f - 1e-4f); EXPECT_LE(step.x, 5.0f + 1e-4f);
    EXPECT_GE(step.y, -0.1f - 1e-4f); EXPECT_LE(step.y, 2.0f + 1e-4f);
    EXPECT_GE(step.z, 5.1f - 1e-4f); EXPECT_LE(step.z, 10.0f + 1e-4f);
  }
}

// Calls OnTriggerEnter by hand, so no physics contact is needed. The bear here is just a collider
// on an object tagged "Player".
TEST_F(CourseTest, ATriggerBuildsOnePartOnceAndOnlyForTheBear) {
  InfiniteParkour& course = Load(3);
  GameObject* t = scene().CreateGameObject("Parkour Trigger");
  auto* box = t->AddComponent<BoxCollider>();
  box->isTrigger = true;
  auto* trigger = t->AddComponent<ParkourTrigger>();
  GameObject* stone = scene().CreateGameObject("Stone");
  auto* stoneCol = stone->AddComponent<SphereCollider>();
  GameObject* bear = scene().CreateGameObject("Bear");
  bear->SetTag("Player");
  auto* bearCol = bear->AddComponent<CapsuleCollider>();
  trigger->OnTriggerEnter(stoneCol);
  EXPECT_EQ(course.parts().size(), 2u) << "only the bear builds";
  trigger->OnTriggerEnter(bearCol);
  // No step runs between the two calls, so the trigger object may still exist; it has to ignore
  // the second entry itself.
  trigger->OnTriggerEnter(bearCol);
  EXPECT_EQ(course.parts().size(), 3u);
  Step(1);
  EXPECT_EQ(scene().Find("Parkour Trigger"), nullptr) << "the trigger removes itself";
}

TEST_F(CourseTest, ATemplateHoldingTheBuilderIsRefused) {
  // The builder as its own platform would copy itself, each copy building more.
  LoadJson(R"({"name": "loop", "objects": [
    {"name": "Parkour", "components": [{"type": "InfiniteParkour", "platform": "Parkour", "iceBlock": "Parkour"}]}]})");
  // Capture has to start before the steps, because the builder's refusal is logged while they run.
  Log::StartCapture();
  Step(2);
  auto lines = Log::StopCapture();
  // Only the builder itself is left: not a single copy was made.
  EXPECT_EQ(scene().objectCount(), 1u);
  bool said = false;
  for (auto& l : lines) said = said || l.find("holds a course builder") != std::string::npos;
  EXPECT_TRUE(said);
}

// The arcade scene itself, with the engine's systems.
class ArcadeSceneTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    testing::CreateHeadlessSystems();
    std::string err;
    ASSERT_TRUE(SceneManager::LoadSceneNow("arcade", &err)) << err;
    Step(2);
    course = scene().Find("Parkour")->GetComponent<InfiniteParkour>();
    bear = PlayerController::instance;
    ASSERT_NE(course, nullptr);
    ASSERT_NE(bear, nullptr);
  }
  ArcadeEntrance* Gate() { return scene().Find("Exit Gate")->GetComponent<ArcadeEntrance>(); }
  // Sets body and transform together, so that physics and code reading the transform agree before
  // the next step.
  void MoveBear(Vector3 p) {
    bear->body->SetPosition(p);
    bear->transform()->SetPosition(p);
  }
  InfiniteParkour* course = nullptr;
  PlayerController* bear = nullptr;
};

TEST_F(ArcadeSceneTest, AFallOrADeathRestartsTheRunAndKeepsTheCoins) {
  EXPECT_TRUE(bear->isInArcade);
  course->GenerateNextPart();
  course->GenerateNextPart();
  ASSERT_EQ(course->parts().size(), 4u);
  GameManager::coinCount = 7;
  const Vector3 start = bear->startPos;
  // Below the arcade's fall height, so the next steps treat it as a fall.
  MoveBear(Vector3(4, -21, 30));
  Step(3);
  EXPECT_EQ(course->parts().size(), 2u);
  EXPECT_EQ(course->difficulty, 30);
  // An exact count, so a fall handled again on a later one of the three steps would show.
  EXPECT_EQ(course->resets(), 2);
  EXPECT_EQ(GameManager::coinCount, 7);
  EXPECT_LT((bear->transform()->position() - start).magnitude(), 0.5f);

  // A death: full health again and a fresh course, no game over.
  course->GenerateNextPart();
  bear->health = 1;
  // With health at 1 this hit kills. No step follows, so the new course and the full health must
  // be in place when the call returns.
  bear->DamagePlayer(nullptr);
  EXPECT_EQ(bear->health, 3);
  EXPECT_EQ(course->parts().size(), 2u);
  EXPECT_FALSE(scene().Find("GameManager/Canvas/Game Over")->activeSelf());
  EXPECT_EQ(GameManager::coinCount, 7);
}

// The course runs above the clouds: below the horizon the sky is the bright
// haze over a sea of clouds, never the murky grey-green of a ground.
TEST_F(ArcadeSceneTest, TheSkyBelowTheCourseIsBright) {
  ASSERT_NE(RenderSettings::skybox, nullptr);
  for (const char* part : {"_GroundColor", "_HorizonColor"}) {
    const Color c = RenderSettings::skybox->GetColor(part);
    // Weighs the channels by how bright the eye sees them, green most. A mid grey of 0.5 fails,
    // while (0.5, 0.7, 1.0) comes to about 0.68 and passes.
    EXPECT_GT(0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b, 0.6f) << part;
    EXPECT_GE(c.b, c.g) << part << " leans blue, not green";
  }
  EXPECT_GT(RenderSettings::fogColor.b, 0.9f) << "the fog matches the bright horizon";
}

TEST_F(ArcadeSceneTest, ThePauseMenuCannotLeaveForTheHub) {
  auto* hub = scene().Find("GameManager/Canvas/Player UI/Pause Menu/Main/Container/Hub")->GetComponent<Selectable>();
  ASSERT_NE(hub, nullptr);
  EXPECT_FALSE(hub->interactable);
}

TEST_F(ArcadeSceneTest, TheExitPanelOpensAndCancels) {
  ArcadeEntrance* gate = Gate();
  ASSERT_NE(gate, nullptr);
  GameManager::coinCount = 12;
  // No step follows, so the panel, coin label, selection and the bear's new place must all be set
  // within this call.
  gate->OnTriggerEnter(bear->GetComponent<Collider>());
  GameObject* panel = scene().Find("Arcade UI/Hub");
  EXPECT_TRUE(panel->activeSelf());
  EXPECT_FALSE(scene().Find("GameManager/Canvas/Player UI")->activeSelf());
  EXPECT_EQ(scene().Find("Arcade UI/Hub/Coins UI/Text")->GetComponent<Text>()->text, "x12");
  // Cancel starts out selected, so confirming at once with keys or a pad does not leave the
  // arcade.
  EXPECT_EQ(EventSystem::current()->currentSelectedGameObject(), scene().Find("Arcade UI/Hub/Cancel"));
  EXPECT_LT((bear->transform()->position() - gate->playerTarget->position()).magnitude(), 1e-3f);
  gate->CancelArcade();
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_TRUE(scene().Find("GameManager/Canvas/Player UI")->activeSelf());
}

TEST_F(ArcadeSceneTest, TheExitBanksTheCoinsOnceAndWritesTheSave) {
  struct Case {
    int coins;
    bool achievement;
  } cases[] = {{42, false}, {499, false}, {500, true}};
  // The test framework has already run SetUp once and will run TearDown once more at the end, so
  // both must stand being called twice in a row.
  for (auto& c : cases) {
    SCOPED_TRACE(c.coins);
    SetUp();
    SaveManager::GetCurrentSave().coins = 100;
    GameManager::coinCount = c.coins;
    ArcadeEntrance* gate = Gate();
    Log::StartCapture();
    gate->StartArcade();
    gate->StartArcade();  // the button and the reward both asking
    Step(60);  // 1 s: still leaving
    // Asking to leave banks nothing yet; the coins move only when the level is loaded.
    EXPECT_EQ(SaveManager::GetCurrentSave().coins, 100) << "banked before the departure is over";
    gate->LoadLevel();  // asked early, and then again by the departure's timer
    Step(130);
    Log::StopCapture();
    // For 42 coins this must be 142; banking on both LoadLevel calls would give 184.
    EXPECT_EQ(SaveManager::GetCurrentSave().coins, 100 + c.coins);
    EXPECT_NE(scene().name(), "arcade") << "still in the arcade";
    // With exceptions switched off, text that does not parse gives a discarded value, which the
    // next line turns into an ordinary test failure.
    auto stored = nlohmann::json::parse(Settings::GetString("data.json"), nullptr, false);
    ASSERT_FALSE(stored.is_discarded());
    // The order must follow the numbering of currentGame.
    const char* slots[] = {"saveA", "saveB", "saveC"};
    EXPECT_EQ(stored[slots[SaveManager::currentGame]]["coins"], 100 + c.coins);
    // Only the run's own coins count: the 499 case leaves 599 in the save and still unlocks
    // nothing. The unlocking case comes last, so no later case depends on the unlock being
    // cleared.
    EXPECT_EQ(PlayGamesManager::IsUnlocked(GPGSIds::achievement_arcade_addict), c.achievement)
        << "unlocked through the online-services facade";
    TearDown();
  }
}

}  // namespace
}  // namespace bt
