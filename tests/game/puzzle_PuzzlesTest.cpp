// The levels' puzzles stepped headless: levers and what their actions move,
// the sliding-tile board and its key, the ball run and its key, ball
// spawners, balls in play, the temple's fading path and the desert button.
// A kinematic sphere tagged "Player" stands in for the bear.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Curve.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "game/camera/CameraController.h"
#include "game/level/Balls.h"
#include "game/level/Collectible.h"
#include "game/level/Lever.h"
#include "game/level/SlidingPuzzle.h"
#include "game/level/TemplePath.h"
#include "game/meta/CinematicManager.h"
#include "tests/game/StandInFixture.h"

namespace bt {
namespace {

using Mode = CameraController::CameraMode;

class Puzzles : public testing::StandInFixture {
 protected:
  // The level's fixed parts, a floor unless told otherwise, and `objects`.
  void Load(const std::string& objects, bool floor = true) {
    // The floor's text ends in a comma, so `objects` has to begin with an object and cannot be
    // empty while the floor is wanted.
    LoadWith(std::string(floor ? R"({"name": "Floor", "static": true, "position": [0, -0.5, 0], "scale": [200, 1, 200],
                  "components": [{"type": "BoxCollider"}]}, )" : "") + objects);
  }
};

// ---- levers ----

// The lever and the things its actions name: the pillar puzzle's plane with
// six pillars (3 and 4 up, the others down: the layout all levers leave when
// off), the stone blocks, the snow lift and the rotating cube.
std::string LeverScene(const std::string& action) {
  // Each scene holds the targets of all the lever actions, whichever one is asked for, so the
  // lever tests can share it. The action is pasted into the JSON as it is and must not contain
  // quotes.
  std::string pillars;
  for (int i = 0; i < 6; ++i) {
    const float y = (i == 3 || i == 4) ? Lever::kPillarUp : Lever::kPillarDown;
    // Pillars stand in two rows of three, 2 apart: pillar 4 gets x = (4 % 3) * 2 = 2 and z = (4 /
    // 3) * 2 = 2. The comma goes before each pillar but the first, to keep the list valid.
    pillars += Cat(i ? "," : "", R"({"name": "Pillar )", i, R"(", "position": [)", (i % 3) * 2, ", ", y, ", ",
                   (i / 3) * 2, "]}");
  }
  return Cat(R"({"prefab": "lever", "name": "Lever", "position": [0, 0, 0], "overrides": [{"path": ".", "type": "Lever", "fields": {"action": ")",
             action, R"("}}]},
    {"name": "Puzzle Plane", "position": [10, 0, 0], "children": [)", pillars, R"(]},
    {"name": "Stone Blocks", "components": [{"type": "Animator", "controller": "stone_blocks"}],
     "children": [{"name": "Block 1"}, {"name": "Block 2"}, {"name": "Block 3"}, {"name": "Block 4"}, {"name": "Block 5"}]},
    {"name": "level_2_lift", "components": [{"type": "Animator", "controller": "lift"}], "children": [{"name": "Car"}]},
    {"name": "Rotating Cube", "components": [{"type": "Animation", "clip": "sample_spin", "clips": ["sample_spin"], "playAutomatically": false}]})");
}

// Heights come in child order, so entry i belongs to pillar i as LeverScene wrote them.
std::vector<float> PillarHeights(Scene& s) {
  std::vector<float> h;
  Transform* plane = s.Find("Puzzle Plane")->transform();
  for (int i = 0; i < plane->childCount(); ++i) h.push_back(plane->GetChild(i)->localPosition().y);
  return h;
}

TEST_F(Puzzles, LeverPulledOnceMovesItsPillarsAndPulledTwiceRestoresThem) {
  const float U = Lever::kPillarUp, D = Lever::kPillarDown;
  struct Case {
    const char* action;
    std::vector<float> afterOne;  // pillars 0..5 once the lever is on
  } cases[] = {
      {"PuzzleLever1", {D, U, D, U, D, D}},  // 1 up, 4 the other way
      {"PuzzleLever2", {U, D, D, D, U, D}},  // 0 up, 3 the other way
      {"PuzzleLever3", {D, D, U, U, U, U}},  // 2 and 5 both up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    Load(LeverScene(c.action));
    auto* lever = Find("Lever")->GetComponent<Lever>();
    const std::vector<float> start = PillarHeights(scene());
    lever->Trigger();
    // The flag turns with the pull itself, while the pillars still have their way to go.
    EXPECT_TRUE(lever->isActive);
    // 0.2 s catches the pillars on the move, and the 0.5 s after it gives them 0.7 s in all to
    // arrive.
    Seconds(0.2f);
    std::vector<float> midway = PillarHeights(scene());
    Seconds(0.5f);
    std::vector<float> h = PillarHeights(scene());
    for (int i = 0; i < 6; ++i) {
      EXPECT_FLOAT_EQ(h[i], c.afterOne[i]) << "pillar " << i;
      // Pillars the lever leaves alone have the same height throughout, so the check for a slide
      // applies just to the others. For PuzzleLever1 these are 1 and 4.
      if (c.afterOne[i] != start[i]) {
        EXPECT_NE(midway[i], h[i]) << "pillar " << i << " slides, it does not jump";
      }
    }
    lever->Trigger();
    Seconds(0.7f);
    EXPECT_FALSE(lever->isActive);
    // Compared exactly: the second pull has to bring the pillars back to their starting heights
    // without any drift.
    EXPECT_EQ(PillarHeights(scene()), start);
    // Clears the scene so that the next case finds its own lever and targets by the same names.
    SceneManager::UnloadAll();
  }
}

TEST_F(Puzzles, LeverSwitchesTheNamedAnimatorsAndBackOnTheSecondPull) {
  struct Case {
    const char* action;
    const char* object;
  } cases[] = {{"ToogleStairsCinematic", "Stone Blocks"}, {"ToogleSnowLift", "level_2_lift"}, {"ToggleRotating", "Rotating Cube"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    Load(LeverScene(c.action));
    auto* lever = Find("Lever")->GetComponent<Lever>();
    auto* handle = Find("Lever")->GetComponent<Animator>();
    GameObject* target = Find(c.object);
    // Brings three kinds of target down to 0 or 1: whether an Animation plays, the lift's "speed"
    // number, or an Animator's "enabled" switch. The Animation is tried first because the rotating
    // cube has no Animator.
    auto state = [&] {
      if (auto* a = target->GetComponent<Animation>()) return a->isPlaying() ? 1.0f : 0.0f;
      auto* an = target->GetComponent<Animator>();
      return std::string(c.action) == "ToogleSnowLift" ? an->GetFloat("speed") : (an->GetBool("enabled") ? 1.0f : 0.0f);
    };
    EXPECT_EQ(state(), 0);
    lever->Trigger();
    Step(2);
    EXPECT_TRUE(handle->GetBool("enabled"));
    EXPECT_EQ(state(), 1);
    lever->Trigger();
    Step(2);
    EXPECT_FALSE(handle->GetBool("enabled"));
    EXPECT_EQ(state(), 0) << "the second pull stops it again";
    SceneManager::UnloadAll();
  }
}

TEST_F(Puzzles, StairsLeverShowsTheStonesFromItsCameraForTwoSecondsThenGivesTheCameraBack) {
  Load(LeverScene("ToogleStairsCinematic"));
  Camera* cam = Camera::main();
  // Noted before the pull, as the lever moves the camera away at once.
  const Vector3 before = cam->transform()->position();
  Find("Lever")->GetComponent<Lever>()->Trigger();
  Step(2);
  EXPECT_TRUE(CinematicManager::Running());
  EXPECT_EQ(CameraController::main()->mode, Mode::Wait);
  EXPECT_NEAR((cam->transform()->position() - Vector3(-11, 16, 18)).magnitude(), 0, 1e-3f);
  // With the two frames above this is just past the two seconds the view is held.
  Seconds(2.1f);
  EXPECT_FALSE(CinematicManager::Running());
  EXPECT_EQ(CameraController::main()->mode, Mode::Free);
  // The free camera is steering again by now, so it has to be near its old place and not exactly
  // on it.
  EXPECT_LT((cam->transform()->position() - before).magnitude(), 0.5f);
}

TEST_F(Puzzles, LeverWithAnUnknownActionSaysSoOnceWithItsPathAndStillMoves) {
  // Capture starts before the scene loads, so the message is counted whether it comes at load time
  // or at the first pull.
  Log::StartCapture();
  Load(LeverScene("OpenEverything"));
  auto* lever = Find("Lever")->GetComponent<Lever>();
  // Three pulls give the message three chances to repeat itself, and an odd number leaves the
  // lever on: on, off, on.
  lever->Trigger();
  lever->Trigger();
  lever->Trigger();
  Step(1);
  int said = 0;
  for (const std::string& l : Log::StopCapture())
    if (l.find("OpenEverything") != std::string::npos && l.find("Lever") != std::string::npos) ++said;
  EXPECT_EQ(said, 1);
  EXPECT_TRUE(lever->isActive);
  EXPECT_TRUE(Find("Lever")->GetComponent<Animator>()->GetBool("enabled"));
}

// ---- the sliding puzzle ----

// A board at (30, 0, 0) with its tiles on the given cells (tile i on
// cells[i]); the empty cell is the one left over.
std::string Board(const std::vector<std::pair<int, int>>& cells, int emptyX, int emptyY, const char* extraTile = "") {
  std::string tiles;
  for (size_t i = 0; i < cells.size(); ++i) {
    // The tile's place comes from the puzzle's own cell layout, so the board and the code under
    // test agree on where a cell is. Tiles are written in order, which makes tile i the board's
    // child i.
    Vector3 p = SlidingPuzzle::CellPosition(cells[i].first, cells[i].second);
    tiles += Cat(i ? "," : "", R"({"name": "Tile )", i, R"(", "position": [)", p.x, ", 0, ", p.z,
                 R"(], "components": [{"type": "BoxCollider", "isTrigger": true, "size": [2.6, 1, 2.6]}, {"type": "SlidingPuzzlePiece"}]})");
  }
  // The board's volume reaches from y = 0 to 3 and 4.5 out to each side. The reset pad spans z =
  // -8 to -6, outside it, so standing on the pad is not standing on the board. emptyX and emptyY
  // are taken as given and have to name the cell that `cells` leaves free.
  return Cat(R"({"name": "Board", "position": [30, 0, 0], "components": [
      {"type": "BoxCollider", "isTrigger": true, "size": [9, 3, 9], "center": [0, 1.5, 0]},
      {"type": "SlidingPuzzle", "keyPrefab": {"prefab": "key"}, "emptyX": )",
             emptyX, R"(, "emptyY": )", emptyY, R"(}],
    "children": [)",
             tiles, extraTile, R"(,
      {"name": "Reset Pad", "position": [0, 0, -7], "components": [{"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]}, {"type": "SlidingPuzzleReset"}]}]})");
}

// Tile i belongs on column i % 3 and row i / 3, so tile 5 sits on (2, 1), and (2, 2) stays empty.
const std::vector<std::pair<int, int>> kSolved = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}};

// Touches happen with a small probe (not the bear), so the camera stays put.
class SlidingPuzzleTest : public Puzzles {
 protected:
  // Parks the probe 60 units away from the board, where it touches nothing, and refreshes
  // `puzzle`, which would otherwise point into an earlier scene.
  void LoadBoard(const std::string& board) {
    Load(board + R"(, {"name": "Probe", "position": [0, 1, -60],
      "components": [{"type": "SphereCollider", "radius": 0.3}, {"type": "Rigidbody", "isKinematic": true, "useGravity": false}]})");
    puzzle = Find("Board")->GetComponent<SlidingPuzzle>();
  }
  // Puts the probe into the tile and takes it out again, two frames each. Without the way back a
  // second poke at the same tile would not be a new touch. The four frames count towards the
  // delays the tests measure.
  void Poke(int tile) {
    GameObject* probe = Find("Probe");
    Vector3 at = Find("Board")->transform()->GetChild(tile)->position() + Vector3(0, 0.3f, 0);
    probe->GetComponent<Rigidbody>()->SetPosition(at);
    Step(2);
    probe->GetComponent<Rigidbody>()->SetPosition({0, 1, -60});
    Step(2);
  }
  // Works from the local position, so the board's own place at x = 30 does not matter. A tile that
  // stops slightly off its cell's centre still counts as on that cell.
  std::pair<int, int> CellOfTile(int tile) {
    int x, y;
    SlidingPuzzle::CellOf(Find("Board")->transform()->GetChild(tile)->localPosition(), x, y);
    return {x, y};
  }
  // Skips destroyed objects, which can still be in the list, and asks for the component as well as
  // the tag, so that what is counted can really be collected.
  int Keys() {
    int n = 0;
    for (GameObject* go : scene().allObjects())
      if (!go->IsDestroyed() && go->CompareTag("Key") && go->GetComponent<Collectible>()) ++n;
    return n;
  }
  SlidingPuzzle* puzzle = nullptr;
};

TEST_F(SlidingPuzzleTest, TileNextToTheEmptyCellSlidesInAndOthersStay) {
  // Tile 7 on (2, 2), the empty cell (1, 2): tile 7 is next to it, tile 0 is not.
  auto cells = kSolved;
  // One slide short of the solved layout: moving tile 7 from (2, 2) to (1, 2) completes it.
  cells[7] = {2, 2};
  LoadBoard(Board(cells, 1, 2));
  Poke(0);
  Seconds(0.6f);
  EXPECT_EQ(CellOfTile(0), std::make_pair(0, 0));
  EXPECT_EQ(std::make_pair(puzzle->emptyX, puzzle->emptyY), std::make_pair(1, 2));
  Poke(7);
  // Early enough to catch the tile between its two cells.
  Seconds(0.2f);
  EXPECT_NE(Find("Board/Tile 7")->transform()->localPosition().x, SlidingPuzzle::CellPosition(2, 2).x) << "on its way";
  EXPECT_FALSE(Find("Board/Tile 7")->GetComponent<BoxCollider>()->enabled()) << "no touches while it slides";
  Seconds(0.5f);
  EXPECT_EQ(CellOfTile(7), std::make_pair(1, 2));
  // The slide may stop a little short of the centre; about 0.02 is allowed.
  EXPECT_NEAR((Find("Board/Tile 7")->transform()->localPosition() - Vector3(0, 0, 3)).magnitude(), 0, 0.021f);
  EXPECT_TRUE(Find("Board/Tile 7")->GetComponent<BoxCollider>()->enabled());
  // The cell the tile came from is the new empty one.
  EXPECT_EQ(std::make_pair(puzzle->emptyX, puzzle->emptyY), std::make_pair(2, 2));
}

TEST_F(SlidingPuzzleTest, SolvingDropsKeyTwelveOnceAboveTheBoard) {
  auto cells = kSolved;
  cells[7] = {2, 2};
  LoadBoard(Board(cells, 1, 2));
  Poke(7);
  // Poke's four frames and these 0.9 s stay just under the second; the 0.3 s further down go past
  // it.
  Seconds(0.9f);
  EXPECT_FALSE(puzzle->win) << "the check waits a second after the touch";
  EXPECT_EQ(Keys(), 0);
  Seconds(0.3f);
  ASSERT_TRUE(puzzle->win);
  ASSERT_EQ(Keys(), 1);
  GameObject* key = nullptr;
  for (GameObject* go : scene().allObjects())
    if (!go->IsDestroyed() && go->CompareTag("Key")) key = go;
  EXPECT_EQ(key->GetComponent<Collectible>()->keyID, 12);
  // The key appears 4 above the board's own position of (30, 0, 0).
  EXPECT_NEAR((key->transform()->position() - Vector3(30, 4, 0)).magnitude(), 0, 0.3f);
  // Solved: touches move nothing, checks place no second key.
  Poke(5);
  Seconds(1.5f);
  puzzle->CheckForWin();
  // Tile 5 on (2, 1) is right next to the empty cell (2, 2), so on an unsolved board this touch
  // would have moved it.
  EXPECT_EQ(CellOfTile(5), std::make_pair(2, 1));
  EXPECT_EQ(Keys(), 1);
}

TEST_F(SlidingPuzzleTest, TouchWithoutAMoveStillChecksAndEachTouchPutsTheCheckOff) {
  // Already in the solved layout with the flag unset: only a check finds it.
  LoadBoard(Board(kSolved, 2, 2));
  Poke(0);  // (0, 0) is not next to (2, 2): nothing moves
  Seconds(0.5f);
  Poke(0);  // the first check is called off and a new one set
  Seconds(0.7f);
  EXPECT_FALSE(puzzle->win) << "1.2 s after the first touch, 0.7 s after the second";
  // Now 1.1 s after the second touch, so the check that touch set has run.
  Seconds(0.4f);
  EXPECT_TRUE(puzzle->win);
  EXPECT_EQ(CellOfTile(0), std::make_pair(0, 0));
  EXPECT_EQ(Keys(), 1);
}

TEST_F(SlidingPuzzleTest, ResetPadLaysOutTheStartUnlessSolved) {
  auto cells = kSolved;
  cells[7] = {2, 2};
  LoadBoard(Board(cells, 1, 2));
  Touch(Find("Board/Reset Pad")->transform()->position());
  // Leaves time for the tiles to settle and for a win check to run, so `win` staying false below
  // means the reset layout does not count as solved.
  Seconds(1.5f);
  for (int i = 0; i < SlidingPuzzle::kTiles; ++i)
    EXPECT_EQ(CellOfTile(i), std::make_pair(SlidingPuzzle::kResetCells[i][0], SlidingPuzzle::kResetCells[i][1])) << "tile " << i;
  EXPECT_EQ(std::make_pair(puzzle->emptyX, puzzle->emptyY), std::make_pair(2, 2));
  EXPECT_FALSE(puzzle->win);

  // The second half needs a fresh board, this time solved before the pad is touched.
  SceneManager::UnloadAll();
  LoadBoard(Board(cells, 1, 2));
  Poke(7);
  Seconds(1.2f);
  ASSERT_TRUE(puzzle->win);
  Touch(Find("Board/Reset Pad")->transform()->position());
  Seconds(1.5f);
  // The expected cells are those of kSolved, worked out from the tile's number.
  for (int i = 0; i < SlidingPuzzle::kTiles; ++i)
    EXPECT_EQ(CellOfTile(i), std::make_pair(i % 3, i / 3)) << "a solved board keeps its picture, tile " << i;
}

TEST_F(SlidingPuzzleTest, BearOnTheBoardGetsTheTopDownViewAndItsCameraBackWhenLeaving) {
  LoadBoard(Board(kSolved, 2, 2));
  Camera* cam = Camera::main();
  PutBear({30, 2, -3});  // above the tiles, inside the board's volume
  Step(2);
  EXPECT_EQ(CameraController::main()->mode, Mode::Wait);
  // The view hangs 12.5 above the board and 3 along z from its centre, and the 10 degrees below
  // tilt it back towards the tiles.
  EXPECT_NEAR((cam->transform()->position() - Vector3(30, 12.5f, 3)).magnitude(), 0, 1e-3f);
  EXPECT_NEAR(Vector3::Angle(cam->transform()->forward(), Vector3(0, -1, 0)), 10, 0.1f) << "looking nearly straight down";
  Away();
  Step(1);
  EXPECT_EQ(CameraController::main()->mode, Mode::Free);
}

TEST_F(SlidingPuzzleTest, BoardWithTooFewTilesSaysSoAndDoesNothing) {
  Log::StartCapture();
  auto cells = kSolved;
  // Drops tile 7, leaving one fewer than the puzzle needs.
  cells.resize(7);
  LoadBoard(Board(cells, 1, 2));
  const Vector3 before = Find("Board/Tile 6")->transform()->localPosition();
  // Tile 6 on (0, 2) is next to the empty cell (1, 2), so with a full set of tiles it would slide.
  Poke(6);
  Seconds(1.5f);
  bool said = false;
  for (const std::string& l : Log::StopCapture()) said = said || l.find("Board") != std::string::npos;
  EXPECT_TRUE(said);
  EXPECT_EQ(Find("Board/Tile 6")->transform()->localPosition(), before);
  EXPECT_FALSE(puzzle->win);
  EXPECT_EQ(Keys(), 0);
}

// ---- balls ----

const char* kBallTemplate = R"({"name": "Ball", "active": false, "position": [50, 6, 0],
  "components": [{"type": "SphereCollider", "radius": 0.5}, {"type": "Rigidbody", "mass": 1}, {"type": "BallPhysics"}]})";

// Spawned balls carry the name of the template they were copied from. The template is inactive, so
// by default it is left out and the count is of balls in play.
int CountNamed(Scene& s, const std::string& name, bool activeOnly = true) {
  int n = 0;
  for (GameObject* go : s.allObjects())
    if (!go->IsDestroyed() && go->name() == name && (!activeOnly || go->activeInHierarchy())) ++n;
  return n;
}

TEST_F(Puzzles, BallSpawnerGivesThirtyOneBallsAndNoMore) {
  Load(std::string(kBallTemplate) + R"(, {"name": "Spawner", "position": [40, 0, 0],
    "components": [{"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2], "center": [0, 1, 0]},
                   {"type": "BallSpawner", "ballPrefab": "Ball"}],
    "children": [{"name": "Pipe"}, {"name": "Mouth", "position": [0, 4, 0]}]})");
  // Four touches more than the limit, so the last ones have to be turned away.
  for (int i = 0; i < 35; ++i) Touch({40, 1, 0});
  EXPECT_EQ(Find("Spawner")->GetComponent<BallSpawner>()->ballCount, 31);
  // Counts the balls in the scene too, since the spawner's own counter could be right without
  // them.
  EXPECT_EQ(CountNamed(scene(), "Ball"), 31);
}

TEST_F(Puzzles, NewPuzzleBallReplacesTheOldAndTheKeyComesToTheBearOnlyOnce) {
  Load(std::string(kBallTemplate) + R"(,
    {"name": "Start", "position": [44, 0, 0], "components": [
      {"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2], "center": [0, 1, 0]},
      {"type": "SpawnPuzzleBall", "ball": "Ball", "key": "Run Key"}]},
    {"name": "Run Key", "position": [50, 0.5, 12]})");
  auto* run = Find("Start")->GetComponent<SpawnPuzzleBall>();
  Touch({44, 1, 0});
  ASSERT_TRUE(run->lastBall);
  GameObject* first = run->lastBall.get();
  Seconds(0.5f);
  // With ordinary gravity a ball falls about 1.2 in half a second, so from the template's height
  // of 6 it would still be near 4.8.
  EXPECT_LT(first->transform()->position().y, 1.5f) << "the extra weight brings it down fast";
  Touch({44, 1, 0});
  Step(1);
  EXPECT_TRUE(first->IsDestroyed() || CountNamed(scene(), "Ball") == 1);
  EXPECT_EQ(CountNamed(scene(), "Ball"), 1);

  // Roll it to the key: the key starts towards the bear.
  Rigidbody* ball = run->lastBall->GetComponent<Rigidbody>();
  // One unit short of the key at z = 12, near enough for the ball to reach it.
  ball->SetPosition({50, 0.5f, 11});
  Step(2);
  ASSERT_TRUE(run->keyCollected);
  Transform* key = Find("Run Key")->transform();
  PutBear({50, 1, 20});
  Step(1);
  // One pull per frame: each frame closes the gap by frame time x 4.
  Vector3 before = key->position();
  Step(1);
  Vector3 after = key->position();
  // The step depends on the gap before the frame: with frames of 1/60 s, a gap of 7.5 closes by
  // 7.5 * 4 / 60 = 0.5.
  const float expected = ((Vector3(50, 1, 20) - before) * (kDt * SpawnPuzzleBall::kKeyPull)).magnitude();
  EXPECT_NEAR((after - before).magnitude(), expected, expected * 0.05f);
  // A later ball reaching the key starts no second pull.
  Touch({44, 1, 0});
  run->lastBall->GetComponent<Rigidbody>()->SetPosition(key->position());
  // The touch on the start button moved the bear, so it is put back for the gap to be measured to
  // the same point.
  PutBear({50, 1, 20});
  Step(2);
  before = key->position();
  Step(1);
  after = key->position();
  const float again = ((Vector3(50, 1, 20) - before) * (kDt * SpawnPuzzleBall::kKeyPull)).magnitude();
  // Two pulls at work would make the step nearly twice as long, far outside the 5 percent allowed.
  EXPECT_NEAR((after - before).magnitude(), again, again * 0.05f);
}

TEST_F(Puzzles, PuzzleBallFallingOffTheWorldIsGone) {
  Load(std::string(kBallTemplate) + R"(, {"name": "Start", "position": [44, 0, 0], "components": [
      {"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2], "center": [0, 1, 0]},
      {"type": "SpawnPuzzleBall", "ball": "Ball"}]})",
       /*floor=*/false);
  // Without a floor nothing stops the ball, which drops out of the level instead of coming to
  // rest.
  Touch({44, 1, 0});
  auto* run = Find("Start")->GetComponent<SpawnPuzzleBall>();
  ASSERT_TRUE(run->lastBall);
  Seconds(1.5f);
  EXPECT_FALSE(Alive(run->lastBall));
  EXPECT_EQ(CountNamed(scene(), "Ball"), 0);
}

TEST_F(Puzzles, BallFliesAwayFromThePawFloatsInWaterAndDriftsWithTheCurrent) {
  Load(R"({"name": "Ball", "position": [60, 0.5, 0],
      "components": [{"type": "SphereCollider", "radius": 0.5}, {"type": "Rigidbody", "mass": 1}, {"type": "BallPhysics"}]},
    {"name": "Paw Bear", "position": [58.5, 1, 0], "components": [{"type": "Rigidbody", "isKinematic": true, "useGravity": false}],
     "children": [{"name": "Paw", "tag": "PlayerAttack", "active": false, "position": [0.8, 0, 0],
                   "components": [{"type": "SphereCollider", "isTrigger": true, "radius": 0.6}]}]},
    {"name": "Pond", "tag": "Swim", "position": [60, -3, 30], "components": [
      {"type": "BoxCollider", "isTrigger": true, "size": [20, 6, 20]},
      {"type": "WaterController", "swimMovement": [1, 0]}]},
    {"name": "Pond Ball", "position": [60, 1, 30],
      "components": [{"type": "SphereCollider", "radius": 0.5}, {"type": "Rigidbody", "mass": 0.1}, {"type": "BallPhysics"}]})",
       /*floor=*/false);
  Rigidbody* ball = Find("Ball")->GetComponent<Rigidbody>();
  // There is no floor here, so without this the ball would fall away and its velocity would not
  // come from the paw alone.
  ball->useGravity = false;
  // The paw's centre at (59.3, 1) is about 0.86 from the ball's at (60, 0.5), less than the radii
  // 0.6 + 0.5 together, so switching it on is already a hit.
  Find("Paw Bear/Paw")->SetActive(true);
  Step(2);
  EXPECT_GT(ball->velocity().x, 1) << "pushed away from the bear (on its -x side)";
  EXPECT_NEAR(ball->velocity().z, 0, 0.1f);

  // The pond ball falls in, slows at the surface, then floats up and drifts.
  Seconds(6);
  // The water reaches from y = -6 up to 0 and the ball starts at y = 1, so the limits below keep
  // it around the surface.
  const float y = Find("Pond Ball")->transform()->position().y;
  EXPECT_GT(y, -1.5f) << "it floats instead of sinking to the bottom";
  EXPECT_LT(y, 1.0f);
  EXPECT_GT(Find("Pond Ball")->transform()->position().x, 61) << "the current carries it along +x";
}

TEST_F(Puzzles, JumpPadThrowsABallUp) {
  Load(R"({"name": "Pad", "position": [70, 0, 0], "components": [
      {"type": "BoxCollider", "isTrigger": true, "size": [2, 0.6, 2], "center": [0, 0.3, 0]}, {"type": "JumpPad", "jumpForce": 12}]},
    {"name": "Ball", "position": [70, 2, 0],
      "components": [{"type": "SphereCollider", "radius": 0.5}, {"type": "Rigidbody", "mass": 1}, {"type": "BallPhysics"}]})");
  // The pad adds 12 up at once, whatever the ball's speed when it lands.
  float kick = 0, last = 0;
  for (int i = 0; i < 90; ++i) {
    Step(1);
    const float vy = Find("Ball")->GetComponent<Rigidbody>()->velocity().y;
    // Keeps the largest gain in upward speed within one frame. A ball landing at -5 should leave
    // at +7, a gain of 12; a pad that set the speed to 12 would show 17 instead.
    kick = std::max(kick, vy - last);
    last = vy;
  }
  EXPECT_NEAR(kick, 12, 1);
}

// ---- the temple path ----

TEST_F(Puzzles, TemplePathShowsWhileTheBearStandsOnItsButtonAndFadesFiveSecondsAfter) {
  // The pieces start fully transparent, and the curve holds full opacity for the first 0.6 of the
  // fade before it falls to 0.
  const char* piece = R"("components": [{"type": "MeshRenderer", "mesh": "cube", "material": "transparent:#FFFFFF00"},
      {"type": "BoxCollider"}, {"type": "AudioSource", "clip": "sounds/door_open", "playOnAwake": false},
      {"type": "TemplePath", "opacityCurve": {"keys": [[0, 1], [0.6, 1], [1, 0]]}}])";
  // The button names just Path 1; Path 2 is there to show that the other pieces follow along.
  Load(Cat(R"({"name": "Path 1", "position": [80, 3, 0], )", piece, R"(},
    {"name": "Path 2", "position": [80, 3, 4], )", piece, R"(},
    {"name": "Button", "position": [80, 0, -6], "components": [
      {"type": "BoxCollider", "isTrigger": true, "size": [2, 1, 2]}, {"type": "TempleButton", "path": "Path 1"}]})"));
  auto alpha = [&](const char* name) { return Find(name)->GetComponent<MeshRenderer>()->material()->color().a; };
  Seconds(1);
  EXPECT_EQ(alpha("Path 1"), 0) << "invisible until a press";
  PutBear({80, 0.5f, -6});
  // Three seconds would take a running fade to 0.6 of its way, so it is the longer wait after
  // leaving that shows it moving.
  Seconds(3);
  EXPECT_FLOAT_EQ(alpha("Path 1"), 1) << "held at the start of the fade while standing";
  EXPECT_FLOAT_EQ(alpha("Path 2"), 1);
  Away();
  Step(1);
  EXPECT_TRUE(Find("Path 1")->GetComponent<AudioSource>()->isPlaying()) << "stepping off starts the piece's sound";
  Seconds(3.5f);  // 0.7 of the way: fading
  // At 0.7 the curve gives (1 - 0.7) / (1 - 0.6) = 0.75, well inside these limits.
  EXPECT_GT(alpha("Path 1"), 0.1f);
  EXPECT_LT(alpha("Path 1"), 0.9f);
  EXPECT_FLOAT_EQ(alpha("Path 1"), alpha("Path 2")) << "all pieces fade together";
  Seconds(2);
  // 5.5 s after stepping off, past the end of the fade.
  EXPECT_LT(alpha("Path 1"), 0.02f);
  EXPECT_LT(alpha("Path 2"), 0.02f);
}

TEST(CurveTest, CurvesAndGradientsBlendBetweenTheirKeysAndHoldAtTheEnds) {
  FloatCurve c;
  c.keys = {{0, 1}, {0.5f, 1}, {1, 0}};
  // Times -1 and 3 lie outside the keys and take the value of the nearest end; 0.75 is halfway
  // between 1 and 0, which gives 0.5.
  struct { float t, v; } points[] = {{-1, 1}, {0.25f, 1}, {0.75f, 0.5f}, {1, 0}, {3, 0}};
  for (auto p : points) EXPECT_FLOAT_EQ(c.Evaluate(p.t), p.v) << p.t;
  // A curve without keys has to answer 0 and not read past an empty list.
  EXPECT_EQ(FloatCurve{}.Evaluate(0.5f), 0);
  Gradient g;
  g.colors = {Color(0, 0, 0, 1), Color(1, 0, 0, 1), Color(1, 1, 1, 1)};
  // Without times the colors are spread evenly at 0, 0.5 and 1, so 0.25 is halfway from black to
  // red.
  EXPECT_FLOAT_EQ(g.Evaluate(0.25f).r, 0.5f);
  EXPECT_FLOAT_EQ(g.Evaluate(0.75f).g, 0.5f);
  g.times = {0, 0.8f, 1};
  // Red now sits at 0.8, which makes 0.4 the halfway point; with even spacing red would already be
  // at 0.8 here.
  EXPECT_FLOAT_EQ(g.Evaluate(0.4f).r, 0.5f);
  EXPECT_FLOAT_EQ(g.Evaluate(-2).r, 0);
}

// ---- the desert boss button ----

TEST_F(Puzzles, DesertButtonPlaysTheBlockOnceUntilItHasFinished) {
  Load(R"({"name": "Block", "components": [{"type": "Animation", "clip": "travel_platform", "clips": ["travel_platform"], "playAutomatically": false}]},
    {"name": "Button", "position": [90, 0, 0], "components": [
      {"type": "BoxCollider", "isTrigger": true, "size": [2, 1, 2]}, {"type": "DesertBossButton", "block": "Block"}]})");
  auto* block = Find("Block")->GetComponent<Animation>();
  Touch({90, 0.5f, 0});
  ASSERT_TRUE(block->isPlaying());
  Seconds(2);
  // Two seconds in, the clip's time is well away from zero, so starting over would show as a
  // smaller time after the second touch.
  const float t = block->GetState("travel_platform")->time();
  Touch({90, 0.5f, 0});
  EXPECT_GT(block->GetState("travel_platform")->time(), t) << "a press while it plays does not start it over";
}

}  // namespace
}  // namespace bt
