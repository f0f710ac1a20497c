#pragma once
// The save record in memory and on disk, and the slot screen's behaviour.
//
// All progress is edited in GetCurrentSave() and written at checkpoints with
// SaveFileToDisk(). The record is the JSON text under the settings key
// "data.json". A stored text that cannot be read completely is kept under
// "data.json.damaged" (then ".damaged2", ...) and whatever could be read is
// kept, so a damaged file never silently replaces progress.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "game/save/SaveData.h"

namespace bt {

class SaveManager : public Behaviour {
  BT_COMPONENT(SaveManager)
 public:
  // Scene-set.
  Ref<GameObject> loadDialog;  // "Canvas/Load Dialog"; found at start when unset
  // Shown while nothing this run does can be saved (another copy of the game
  // holds the save folder, or the store could not be read); its "Text" child
  // says which. "Canvas/Not Saving"; found at start when unset.
  Ref<GameObject> notSavingNotice;

  static inline const std::string fileName = "data.json";
  // The record an import or a cloud load replaced: a file beside the store
  // (`brambleton-save restore` brings it back).
  static inline const std::string importBackupName = fileName + ".before-import";
  static inline std::unique_ptr<SaveFile> save;  // null until first use
  static inline int currentGame = 0;
  static inline bool isInit = false;
  static inline int lastSaveTime = 0;  // ceil of game time at the last write
  static inline bool speedrunSave = false;
  // The version text written into the record when it is brought up to date.
  static inline std::string applicationVersion = "1.0.0";


  // The current slot's game; makes an empty record first if there is none.
  static SaveGame& GetCurrentSave();
  // Adds the play time and stores the record. Skipped without a record and
  // during a speedrun. Returns whether the record was stored.
  static bool SaveFileToDisk();
  // Loads (json empty: from the store, or by migrating old keys) or replaces
  // the record (json not empty: a cloud save, written at once), then brings it
  // up to date. Does nothing while the cosmetic catalogue is empty. A cloud
  // text that cannot be read is refused and the current record kept; returns
  // false then, or when nothing was done.
  static bool InitSave(const std::string& json);
  // Moves the progress of the older per-key storage into slot A.
  static void UpdateSaveSystem();
  // Grows the lists of all three games to the current content.
  static void UpdateSaveVersion();
  // The record's JSON text as ASCII bytes (non-ASCII characters become '?').
  static std::vector<uint8_t> GetBytes();
  static int GetPlayTime();
  // Reads a record text the way the store's copy is read: a text that is not
  // completely readable keeps every member that is. `complete` tells which.
  static SaveFile ReadRecord(const std::string& json, bool* complete = nullptr);

  // Slot screen.
  void Start() override;
  // Start without a scene frame: init, discard a speedrun game, show the bears.
  void EnterSlotScreen();
  void SelectSave(int id);
  void DeleteSave();
  void UpdateBears();
  void ShowStar(uint8_t bear, uint8_t star, bool show);
  // The slot description SelectSave shows.
  static std::string SlotDescription(int id);

  static void ResetStatics();
};

}  // namespace bt
