#pragma once
// The progress record: one file with three games, stored as compact JSON.
// The member names and their order are the stored format; they must not be
// renamed or reordered (older files and cloud saves are read by name).
#include <array>
#include <string>
#include <vector>

#include "engine/io/Record.h"

namespace bt {

// What the lists of a game are sized by: the hub's bear table and the
// cosmetic catalogue (the record's format depends on both, so their sizes
// live here; the catalogue's table checks its own size against kCatalogue).
// The run's SaveService holds the sizes in force, which a test may change.
struct SaveContent {
  static constexpr int kBears = 24;
  static constexpr int kCatalogue = 46;
  // Whole seconds; a best time strictly below it earns the bear's trophy.
  static constexpr std::array<int, kBears> kGoldTimes = {90,  25, 35, 540, 30, 25, 70, 40,   //
                                                         110, 35, 30, 300, 35, 15, 25, 40,   //
                                                         115, 35, 35, 570, 45, 35, 30, 55};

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
  // Owned catalogue items (unlock ids 1..catalogue size).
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
