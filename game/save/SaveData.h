#pragma once
// The progress record: one file with three games, stored as compact JSON.
// The member names and their order are the stored format; they must not be
// renamed or reordered (older files and cloud saves are read by name).
#include <functional>
#include <string>
#include <vector>

#include "engine/io/Record.h"

namespace bt {

// What the lists of a game are sized by: the hub's bear table and the
// cosmetic catalogue. The owners of those tables install the functions
// (from a static initialiser is fine: this is wiring, not game state, so the
// static reset between tests leaves it alone); unset, the bear table has 24
// bears, the catalogue is empty (not built yet) and no bear has a gold time.
struct SaveContent {
  static inline std::function<int()> bearCount;
  static inline std::function<int()> catalogueSize;
  static inline std::function<int(int bear)> goldTime;  // whole seconds

  static int BearCount();
  static int CatalogueSize();
  static int GoldTime(int bear);
};

struct SaveGame {
  bool emptySave = true;
  std::vector<bool> savedBears;     // one per bear
  std::vector<int> bestTimes;       // hundredths of a second, 0 = none
  std::vector<bool> unlockCosmetics;  // catalogue size + 1 (unlock id 0 included)
  std::vector<int> equipedCosmetics;  // hat, body, skin, companion
  std::vector<int> bestCoins;       // per level (entry n-1), at most 150
  std::vector<bool> coinDoors;      // per level (entry n-1)
  int coins = 0;
  bool finalBoss = false;
  bool tutorial = true;

  // A new game, its lists sized by the current content.
  SaveGame();

  int GetSavedBearsCount() const;
  int GetGoldBearsCount() const;
  int GetCosmeticCount() const;
  // Grows the lists to the current content; never shortens them.
  void GrowToContent();
};
BT_RECORD(SaveGame, emptySave, savedBears, bestTimes, unlockCosmetics, equipedCosmetics, bestCoins, coinDoors,
          coins, finalBoss, tutorial)

struct SaveFile {
  std::string gameVersion;
  int playTime = 0;  // seconds
  SaveGame saveA;
  SaveGame saveB;
  SaveGame saveC;

  // Slot 0..2; anything else reads as slot A.
  SaveGame& Slot(int id);
  const SaveGame& Slot(int id) const;
};
BT_RECORD(SaveFile, gameVersion, playTime, saveA, saveB, saveC)

// Reads a record that comes from outside the game (an import) as strictly as
// the game must: the text must read completely, hold at least one slot and no
// member the record does not have, and every value must be one the game can
// hold (no negative coins or times, bear lists as long as the bear table,
// equipped items from the catalogue, lists no longer than the content).
// False with one line per problem ("saveA.coins: -5 is below 0"); `out` is
// set only on success.
bool ReadOutsideRecord(const std::string& text, SaveFile& out, std::vector<std::string>& problems);

}  // namespace bt
