/*
 * Sizes and counts the lists of a saved game. The SaveContent functions answer with the installed
 * function's value or a fallback, and GrowToContent stretches each list to those sizes, both for a
 * new game and for one read from older or damaged text. The counting methods then scan the lists
 * as they stand.
 */
#include "game/save/SaveData.h"

#include <algorithm>


namespace bt {

namespace {
constexpr int kDefaultBears = 24;
constexpr int kEquipSlots = 4;  // hat, body, skin, companion

// Appends copies of the value until the list has n entries; a list already that long keeps its
// contents, so stored progress survives.
template <class V, class E>
void GrowTo(V& list, size_t n, E value) {
  while (list.size() < n) list.push_back(value);
}
}  // namespace

int SaveContent::BearCount() { return bearCount ? std::max(0, bearCount()) : kDefaultBears; }
int SaveContent::CatalogueSize() { return catalogueSize ? std::max(0, catalogueSize()) : 0; }
int SaveContent::GoldTime(int bear) { return goldTime ? goldTime(bear) : 0; }

SaveGame::SaveGame() { GrowToContent(); }

void SaveGame::GrowToContent() {
  const size_t bears = (size_t)SaveContent::BearCount();
  // Eight bears make a level: the default 24 bears give 3 entries in the per-level lists.
  const size_t levels = bears / 8;
  // Each list grows on its own: a damaged record may hold lists of
  // different lengths, and every index below the content size must exist.
  GrowTo(savedBears, bears, false);
  GrowTo(bestTimes, bears, 0);
  GrowTo(unlockCosmetics, (size_t)SaveContent::CatalogueSize() + 1, false);
  GrowTo(equipedCosmetics, (size_t)kEquipSlots, 0);
  GrowTo(bestCoins, levels, 0);
  GrowTo(coinDoors, levels, false);
}

int SaveGame::GetSavedBearsCount() const { return (int)std::count(savedBears.begin(), savedBears.end(), true); }

int SaveGame::GetGoldBearsCount() const {
  int n = 0;
  for (size_t i = 0; i < bestTimes.size(); ++i) {
    if (bestTimes[i] == 0) continue;
    // Hundredths against whole seconds, strictly below: with a gold time of 46, 4599 counts and
    // 4600 does not.
    if (bestTimes[i] / 100.0 < (double)SaveContent::GoldTime((int)i)) ++n;
  }
  return n;
}

int SaveGame::GetCosmeticCount() const {
  return (int)std::count(unlockCosmetics.begin(), unlockCosmetics.end(), true);
}

SaveGame& SaveFile::Slot(int id) { return id == 1 ? saveB : id == 2 ? saveC : saveA; }
const SaveGame& SaveFile::Slot(int id) const { return id == 1 ? saveB : id == 2 ? saveC : saveA; }

}  // namespace bt
