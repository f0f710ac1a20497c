/*
 * Swaps the global content hooks for test values during its lifetime and restores the saved ones
 * in its destructor.
 */
#pragma once
// Sets the content sizes the save record follows for one test and puts back
// whatever the game had installed afterwards.
#include "game/save/SaveData.h"
#include "game/save/SaveManager.h"

namespace bt::testing {

class SaveContentScope {
 public:
  // The initialisers copy the installed hooks before the body overwrites them.
  SaveContentScope(int bears, int catalogue)
      : bearCount_(SaveContent::bearCount),
        catalogueSize_(SaveContent::catalogueSize),
        goldTime_(SaveContent::goldTime),
        dressBear_(SaveManager::dressBear),
        bears_(bears),
        catalogue_(catalogue) {
    // The lambdas read the members through this, so a later Set takes effect at once. They would
    // dangle in a copy or after destruction, hence the deleted copy operations and the restoring
    // destructor.
    SaveContent::bearCount = [this] { return bears_; };
    SaveContent::catalogueSize = [this] { return catalogue_; };
    SaveContent::goldTime = nullptr;
    SaveManager::dressBear = nullptr;
  }
  ~SaveContentScope() {
    SaveContent::bearCount = bearCount_;
    SaveContent::catalogueSize = catalogueSize_;
    SaveContent::goldTime = goldTime_;
    SaveManager::dressBear = dressBear_;
  }
  SaveContentScope(const SaveContentScope&) = delete;
  SaveContentScope& operator=(const SaveContentScope&) = delete;

  void Set(int bears, int catalogue) {
    bears_ = bears;
    catalogue_ = catalogue;
  }

 private:
  std::function<int()> bearCount_, catalogueSize_;
  std::function<int(int)> goldTime_;
  std::function<void(GameObject*, const std::vector<int>&)> dressBear_;
  int bears_, catalogue_;
};

}  // namespace bt::testing
