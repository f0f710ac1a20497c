#pragma once
// The run's progress: the save record, the slot being played and whether it
// is a speedrun. Reached through `Engine::Get<SaveService>()`. The record's
// reading, repair and writing stay with SaveManager; this is the one door
// the rest of the game uses.
#include "engine/core/Services.h"

namespace bt {

struct SaveGame;

class SaveService : public Service {
 public:
  // The current slot's game; an empty record is made first if there is none.
  SaveGame& Current();
  // Adds the play time and stores the record (skipped during a speedrun).
  bool Store();
  int slot() const;
  bool speedrun() const;
  void SetSpeedrun(bool on);
};

}  // namespace bt
