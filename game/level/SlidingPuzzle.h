#pragma once
// The 3 x 3 sliding-tile puzzle. The board's children 0 to 7 are the tiles
// (each a box trigger with a SlidingPuzzlePiece); whatever touches a tile
// slides it into the empty cell when that cell is its neighbour. A second
// after the last touch the board checks the picture: solved, it drops the key
// of bear 12 above itself. While the bear is on the board the camera looks
// straight down at it; a SlidingPuzzleReset pad lays the tiles out again.
//
// Cell (x, y), x and y in 0..2, is the board-local position (3 - 3x, 0, 3y - 3).
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class SlidingPuzzle : public Behaviour {
  BT_COMPONENT(SlidingPuzzle)
 public:
  Ref<GameObject> keyPrefab;
  int emptyX = 2, emptyY = 2;
  bool win = false;

  static constexpr int kTiles = 8;
  static constexpr int kKeyId = 12;
  static constexpr float kCheckDelay = 1;
  static Vector3 CellPosition(int x, int y) { return {3.0f - 3.0f * x, 0, 3.0f * y - 3.0f}; }
  // The cell a board-local position stands on (rounded).
  static void CellOf(Vector3 local, int& x, int& y);
  // The layout the reset pad restores: cell of tile i.
  static constexpr int kResetCells[kTiles][2] = {{0, 0}, {2, 0}, {0, 1}, {0, 2}, {1, 2}, {1, 0}, {1, 1}, {2, 1}};

  void Start() override;
  void OnTriggerEnter(Collider* other) override;
  void OnTriggerExit(Collider* other) override;

  void MovePiece(int childId);
  void CheckForWin();
  void SetEmpty(int x, int y);
  void ResetBoard();
  bool ready() const { return ready_; }

 private:
  bool ready_ = false;
};

class SlidingPuzzlePiece : public Behaviour {
  BT_COMPONENT(SlidingPuzzlePiece)
 public:
  void OnTriggerEnter(Collider* other) override;
  void SetPos(int x, int y);
  Routine TranslateTo(int x, int y);
  static constexpr float kSpeed = 8;
};

class SlidingPuzzleReset : public Behaviour {
  BT_COMPONENT(SlidingPuzzleReset)
 public:
  void OnTriggerEnter(Collider* other) override;
};

}  // namespace bt
