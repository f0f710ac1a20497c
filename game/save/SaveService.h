#pragma once
// The run's progress: the save record, the slot being played and whether it
// is a speedrun. Reached through `Engine::Get<SaveService>()`. The record's
// reading, repair and writing stay with SaveManager; this is the one door
// the rest of the game uses.
#include <vector>

#include "engine/core/Services.h"
#include "game/save/SaveData.h"

namespace bt {


class SaveService : public Service {
 public:
  // The content the record's lists follow (SaveContent's sizes unless a test
  // changes them): bears, catalogue entries, each bear's gold time.
  int bears = SaveContent::kBears;
  int catalogue = SaveContent::kCatalogue;
  std::vector<int> goldTimes{SaveContent::kGoldTimes.begin(), SaveContent::kGoldTimes.end()};

  // The current slot's game; an empty record is made first if there is none.
  SaveGame& Current();
  // Adds the play time and stores the record (skipped during a speedrun).
  bool Store();
  int slot() const;
  bool speedrun() const;
  void SetSpeedrun(bool on);
};

}  // namespace bt
