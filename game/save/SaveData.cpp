/*
 * Sizes the progress record to the game's content, counts what a game has achieved, and checks
 * records brought in from outside. The content sizes are read from the SaveService at each call,
 * and a SaveGame grows its lists to them as it is constructed. An outside record is first read
 * into a local SaveFile, then its text is parsed again as plain JSON, so that both the values and
 * the member names can be judged. Problems are gathered as text lines, and the caller's record is
 * replaced only when there are none.
 */
#include "game/save/SaveData.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/core/JsonStrict.h"
#include "engine/core/Log.h"
#include "game/save/SaveService.h"

namespace bt {

namespace {
constexpr int kEquipSlots = 4;  // hat, body, skin, companion

template <class V, class E>
void GrowTo(V& list, size_t n, E value) {
  while (list.size() < n) list.push_back(value);
}
}  // namespace

// The sizes are cast to size_t further on, where a negative one would turn into a huge list
// length, so it is held at 0 here.
int SaveContent::BearCount() { return std::max(0, Engine::Get<SaveService>().bears); }
int SaveContent::CatalogueSize() { return std::max(0, Engine::Get<SaveService>().catalogue); }
// A bear outside the table gets 0, a time no stored positive time can beat, so it earns no trophy.
int SaveContent::GoldTime(int bear) {
  const std::vector<int>& times = Engine::Get<SaveService>().goldTimes;
  return bear >= 0 && bear < (int)times.size() ? times[(size_t)bear] : 0;
}

// Constructing a game looks up the SaveService, so the service must be reachable before any
// SaveGame or SaveFile is made.
SaveGame::SaveGame() { GrowToContent(); }

void SaveGame::GrowToContent() {
  const size_t bears = (size_t)SaveContent::BearCount();
  // Eight bears make one level, rounded down: 24 bears give 3 entries in each per-level list.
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
    // 0 means no time yet; without this skip it would count as faster than any gold time.
    if (bestTimes[i] == 0) continue;
    // Hundredths against whole seconds, strictly below: with a gold time of 90, 8999 (89.99 s)
    // counts and 9000 does not.
    if (bestTimes[i] / 100.0 < (double)SaveContent::GoldTime((int)i)) ++n;
  }
  return n;
}

int SaveGame::GetCosmeticCount() const {
  // Items of the catalogue only: flag 0 and flags past the catalogue (a
  // record written by another version) own nothing.
  const size_t end = std::min(unlockCosmetics.size(), (size_t)SaveContent::CatalogueSize() + 1);
  int n = 0;
  for (size_t id = 1; id < end; ++id) n += unlockCosmetics[id] ? 1 : 0;
  return n;
}

namespace {
constexpr int kMaxBestCoins = 150;

// The members a record may hold, from its field table.
bool IsMember(const rec::TypeDesc& t, const std::string& name) {
  for (size_t i = 0; i < t.fieldCount; ++i)
    if (name == t.fields[i].name) return true;
  return false;
}

// Counts every unknown member but names only the first five: eight of them give five lines and
// then "... and 3 more".
void CheckUnknown(const nlohmann::json& obj, const rec::TypeDesc& t, const std::string& where,
                  std::vector<std::string>& problems) {
  constexpr size_t kNamed = 5;  // a file of junk names a few, not thousands
  size_t unknown = 0;
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    if (IsMember(t, it.key())) continue;
    if (unknown++ < kNamed)
      problems.push_back(Cat(where.empty() ? "" : where + ": ", "unknown member ", QuoteJson(nlohmann::json(it.key()))));
  }
  if (unknown > kNamed) problems.push_back(Cat("... and ", unknown - kNamed, " more unknown members"));
}

// Adds a line for each broken rule instead of stopping at the first. The two bear lists must match
// the content exactly, while the per-level lists may be shorter but not longer.
void CheckGame(const SaveGame& g, const std::string& slot, std::vector<std::string>& problems) {
  const size_t bears = (size_t)SaveContent::BearCount();
  const size_t levels = bears / 8;
  const int catalogue = SaveContent::CatalogueSize();
  auto problem = [&](const std::string& member, const std::string& what) {
    problems.push_back(Cat(slot, ".", member, ": ", what));
  };
  if (g.coins < 0) problem("coins", Cat(g.coins, " is below 0"));
  if (g.savedBears.size() != bears) problem("savedBears", Cat(g.savedBears.size(), " bears, not ", bears));
  if (g.bestTimes.size() != bears) problem("bestTimes", Cat(g.bestTimes.size(), " times, not ", bears));
  for (size_t i = 0; i < g.bestTimes.size(); ++i)
    if (g.bestTimes[i] < 0) {
      problem(Cat("bestTimes[", i, "]"), Cat(g.bestTimes[i], " is below 0"));
      // One bad time is enough to refuse the record, so a long damaged list adds a single line.
      break;
    }
  if (catalogue > 0 && g.unlockCosmetics.size() > (size_t)catalogue + 1)
    problem("unlockCosmetics", Cat(g.unlockCosmetics.size(), " entries, but the catalogue has ", catalogue + 1));
  if (g.equipedCosmetics.size() != 4) problem("equipedCosmetics", Cat(g.equipedCosmetics.size(), " items, not 4"));
  for (size_t i = 0; i < g.equipedCosmetics.size(); ++i) {
    const int id = g.equipedCosmetics[i];
    // 0 is accepted in any slot, and the highest id is the catalogue size itself: with 46 items,
    // 46 passes and 47 does not. An empty catalogue sets no upper limit, leaving only negative ids
    // refused.
    if (id < 0 || (catalogue > 0 && id > catalogue))
      problem(Cat("equipedCosmetics[", i, "]"), Cat(id, " is not in the catalogue (0 to ", catalogue, ")"));
  }
  if (g.bestCoins.size() > levels) problem("bestCoins", Cat(g.bestCoins.size(), " levels, not ", levels));
  for (size_t i = 0; i < g.bestCoins.size(); ++i)
    if (g.bestCoins[i] < 0 || g.bestCoins[i] > kMaxBestCoins) {
      problem(Cat("bestCoins[", i, "]"), Cat(g.bestCoins[i], " is not from 0 to ", kMaxBestCoins));
      break;
    }
  if (g.coinDoors.size() > levels) problem("coinDoors", Cat(g.coinDoors.size(), " levels, not ", levels));
}
}  // namespace

bool ReadOutsideRecord(const std::string& text, SaveFile& out, std::vector<std::string>& problems) {
  problems.clear();
  SaveFile record;
  std::string error;
  if (!FromJson(text, record, &error)) {
    problems.push_back(error);
    return false;
  }
  // The filled record can't show which slots the text really held or which members it had beyond
  // the known ones; the raw document can.
  nlohmann::json doc;
  ParseJsonStrict(text, doc, nullptr);  // FromJson has read it: it parses
  const rec::TypeDesc& fileType = rec::TypeOf<SaveFile>();
  const rec::TypeDesc& gameType = rec::TypeOf<SaveGame>();
  static const char* kSlots[3] = {"saveA", "saveB", "saveC"};
  if (!doc.contains(kSlots[0]) && !doc.contains(kSlots[1]) && !doc.contains(kSlots[2]))
    problems.push_back("not a save record: it holds no slot (saveA, saveB or saveC)");
  CheckUnknown(doc, fileType, "", problems);
  if (record.playTime < 0) problems.push_back(Cat("playTime: ", record.playTime, " is below 0"));
  constexpr size_t kMaxVersion = 64;  // "1.0.0"; the game writes its own at the next save
  if (record.gameVersion.size() > kMaxVersion)
    problems.push_back(Cat("gameVersion: ", record.gameVersion.size(), " characters, not a version (at most ", kMaxVersion, ")"));
  for (int i = 0; i < 3; ++i) {
    // This test must come before the indexing below, because [] on a non-const JSON object inserts
    // a missing key.
    if (!doc.contains(kSlots[i])) continue;
    CheckUnknown(doc[kSlots[i]], gameType, kSlots[i], problems);
    CheckGame(record.Slot(i), kSlots[i], problems);
  }
  if (!problems.empty()) return false;
  out = std::move(record);
  return true;
}

SaveGame& SaveFile::Slot(int id) { return id == 1 ? saveB : id == 2 ? saveC : saveA; }
const SaveGame& SaveFile::Slot(int id) const { return id == 1 ? saveB : id == 2 ? saveC : saveA; }

}  // namespace bt
