/*
 * Runs a 3 x 3 sliding puzzle whose state is the tiles' own positions plus the empty cell in
 * emptyX and emptyY. A touched tile passes its sibling index to MovePiece, which swaps it with the
 * empty cell and starts the slide as a routine on the tile. A delayed CheckForWin then reads the
 * positions back through CellOf. Once win is set, moves and resets are ignored.
 */
#include "game/level/SlidingPuzzle.h"

#include <cmath>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "game/camera/CameraController.h"
#include "game/level/Collectible.h"

namespace bt {

BT_REGISTER(SlidingPuzzle, Behaviour) {
  t.Field("keyPrefab", &SlidingPuzzle::keyPrefab);
  t.Field("emptyX", &SlidingPuzzle::emptyX).Range(0, 2);
  t.Field("emptyY", &SlidingPuzzle::emptyY).Range(0, 2);
  t.Field("win", &SlidingPuzzle::win);
  t.Action("CheckForWin", &SlidingPuzzle::CheckForWin);
}
BT_REGISTER(SlidingPuzzlePiece, Behaviour) {}
BT_REGISTER(SlidingPuzzleReset, Behaviour) {}

// The inverse of CellPosition, tolerant of small offsets: local (-3, 0, 3) gives cell (2, 2), and
// x = 1.4 rounds to 1, then to column 1. The result is not clamped to the grid.
void SlidingPuzzle::CellOf(Vector3 local, int& x, int& y) {
  x = (int)std::lround(1 - std::round(local.x) / 3);
  y = (int)std::lround(std::round(local.z) / 3 + 1);
}

void SlidingPuzzle::Start() {
  Transform* t = transform();
  int tiles = 0;
  for (int i = 0; i < kTiles && i < t->childCount(); ++i)
    if (t->GetChild(i)->gameObject()->GetComponent<SlidingPuzzlePiece>()) ++tiles;
  // The other methods fetch children 0 to 7 without a null check and rely on this flag.
  ready_ = tiles == kTiles;
  if (!ready_)
    Log::Once(LogLevel::Warning, "sliding-puzzle-" + gameObject()->Path(),
              Cat(DebugName(), ": children 0 to 7 must be tiles (SlidingPuzzlePiece), found ", tiles,
                  "; the puzzle does nothing"));
}

void SlidingPuzzle::MovePiece(int childId) {
  if (!ready_ || win || childId < 0 || childId >= kTiles) return;
  Transform* tile = transform()->GetChild(childId);
  int x, y;
  CellOf(tile->localPosition(), x, y);
  // The neighbours in their fixed order, each only inside the grid.
  const int steps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  for (auto& s : steps) {
    // With the empty cell at (2, 2), a tile on (1, 2) matches the step {1, 0}: it slides to (2, 2)
    // and (1, 2) becomes empty.
    const int nx = x + s[0], ny = y + s[1];
    if (nx < 0 || nx > 2 || ny < 0 || ny > 2 || nx != emptyX || ny != emptyY) continue;
    SetEmpty(x, y);
    if (auto* piece = tile->gameObject()->GetComponent<SlidingPuzzlePiece>()) piece->SetPos(nx, ny);
    break;
  }
  // Each touch restarts the delay, even one that moves nothing. A slide of 3 units at speed 8
  // takes about 0.4 s, so the tile has normally arrived before the check.
  CancelInvoke("CheckForWin");
  Invoke("CheckForWin", kCheckDelay);
}

void SlidingPuzzle::SetEmpty(int x, int y) {
  emptyX = std::clamp(x, 0, 2);
  emptyY = std::clamp(y, 0, 2);
}

void SlidingPuzzle::CheckForWin() {
  if (!ready_ || win) return;
  for (int i = 0; i < kTiles; ++i) {
    int x, y;
    CellOf(transform()->GetChild(i)->localPosition(), x, y);
    // Tiles read row by row: tile 5 belongs on (2, 1), and cell (2, 2) stays empty.
    if (x != i % 3 || y != i / 3) return;
  }
  // Set before the key is made, so a solved board cannot drop a second one.
  win = true;
  if (!keyPrefab) {
    Log::Once(LogLevel::Warning, "sliding-puzzle-key-" + gameObject()->Path(), Cat(DebugName(), ": solved, but no keyPrefab"));
    return;
  }
  GameObject* key = Instantiate(keyPrefab.get(), transform()->position() + Vector3(0, 4, 0), Quaternion::identity());
  if (!key) return;
  key->SetActive(true);
  if (auto* c = key->GetComponent<Collectible>()) c->keyID = kKeyId;
}

void SlidingPuzzle::ResetBoard() {
  if (!ready_ || win) return;
  for (int i = 0; i < kTiles; ++i)
    if (auto* piece = transform()->GetChild(i)->gameObject()->GetComponent<SlidingPuzzlePiece>())
      piece->SetPos(kResetCells[i][0], kResetCells[i][1]);
  // Must name the one cell that kResetCells leaves free, or the next moves would slide tiles onto
  // each other.
  SetEmpty(2, 2);
}

void SlidingPuzzle::OnTriggerEnter(Collider* other) {
  if (!other || !other->CompareTag("Player")) return;
  CameraController* controller = CameraController::main();
  Camera* cam = Camera::main();
  if (controller) controller->mode = CameraController::CameraMode::Wait;
  if (!cam) return;
  Transform* t = transform();
  // Turned half round from the board, so that columns grow to the right of the view and rows grow
  // downwards.
  cam->transform()->SetPositionAndRotation(t->position() + t->rotation() * Vector3(0, 12.5f, 3),
                                           Quaternion::Euler(80, t->eulerAngles().y + 180, 0));
}

void SlidingPuzzle::OnTriggerExit(Collider* other) {
  if (!other || !other->CompareTag("Player")) return;
  if (CameraController* controller = CameraController::main()) controller->mode = CameraController::CameraMode::Free;
  if (Camera* cam = Camera::main())
    cam->transform()->SetPosition(other->transform()->root()->position() + transform()->rotation() * Vector3(0, 2, 6));
}

// Takes any collider, not just the bear's. The sibling index is the tile's number, so reordering
// the children changes the puzzle.
void SlidingPuzzlePiece::OnTriggerEnter(Collider* other) {
  if (!other) return;
  Transform* parent = transform()->parent();
  if (auto* board = parent ? parent->gameObject()->GetComponent<SlidingPuzzle>() : nullptr)
    board->MovePiece(transform()->GetSiblingIndex());
}

void SlidingPuzzlePiece::SetPos(int x, int y) {
  // Ends a slide still under way, so two routines never pull the tile to different cells.
  StopAllRoutines();
  StartRoutine(TranslateTo(x, y));
}

Routine SlidingPuzzlePiece::TranslateTo(int x, int y) {
  BoxCollider* box = GetComponent<BoxCollider>();
  // Off while sliding, so that the moving tile does not set off its own trigger; the last slide
  // started turns it on again.
  if (box) box->SetEnabled(false);
  const Vector3 target = SlidingPuzzle::CellPosition(x, y);
  Transform* t = transform();
  for (;;) {
    co_await EndOfFrame();
    t->SetLocalPosition(Vector3::MoveTowards(t->localPosition(), target, Time::deltaTime * kSpeed));
    const Vector3 p = t->localPosition();
    // Stopping up to 0.02 short does no harm, since CellOf rounds the position.
    if (std::fabs(p.x - target.x) < 0.02f && std::fabs(p.z - target.z) < 0.02f) break;
  }
  co_await NextFrame();
  if (box) box->SetEnabled(true);
}

void SlidingPuzzleReset::OnTriggerEnter(Collider* other) {
  if (!other || !other->CompareTag("Player")) return;
  if (auto* board = GetComponentInParent<SlidingPuzzle>()) board->ResetBoard();
}

}  // namespace bt
