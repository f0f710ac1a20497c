#pragma once
// Sets the content sizes the save record follows (the run's SaveService) for
// one test and puts back what was there afterwards.
#include "game/save/SaveData.h"
#include "game/save/SaveManager.h"
#include "game/save/SaveService.h"

namespace bt::testing {

class SaveContentScope {
 public:
  SaveContentScope(int bears, int catalogue) : wantBears_(bears), wantCatalogue_(catalogue) {
    SaveService& s = Engine::Get<SaveService>();
    bears_ = s.bears;
    catalogue_ = s.catalogue;
    goldTimes_ = s.goldTimes;
    Apply();
  }
  // Again after an engine reset (a fixture's SetUp), which makes a new service.
  void Apply() {
    Set(wantBears_, wantCatalogue_);
    Engine::Get<SaveService>().goldTimes.clear();  // no bear has a gold time
  }
  ~SaveContentScope() {
    SaveService& s = Engine::Get<SaveService>();
    s.bears = bears_;
    s.catalogue = catalogue_;
    s.goldTimes = goldTimes_;
  }
  SaveContentScope(const SaveContentScope&) = delete;
  SaveContentScope& operator=(const SaveContentScope&) = delete;

  void Set(int bears, int catalogue) {
    Engine::Get<SaveService>().bears = bears;
    Engine::Get<SaveService>().catalogue = catalogue;
  }

 private:
  int wantBears_, wantCatalogue_;
  int bears_ = 0, catalogue_ = 0;
  std::vector<int> goldTimes_;
};

}  // namespace bt::testing
