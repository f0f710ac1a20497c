#include "game/meta/HubManager.h"

#include "engine/core/Fields.h"
#include "engine/core/StaticReset.h"
#include "game/save/SaveData.h"
#include "game/services/GPGSIds.h"

namespace bt {

BT_REGISTER(HubManager, Behaviour) {}

namespace {

[[maybe_unused]] const bool kWiring = [] {
  StaticReset::Add(&HubManager::ResetStatics);
  // The save record's lists follow the bear table.
  SaveContent::bearCount = [] { return HubManager::kBears; };
  SaveContent::goldTime = [](int bear) {
    return bear >= 0 && bear < HubManager::kBears ? HubManager::goldTimes[(size_t)bear] : 0;
  };
  return true;
}();

}  // namespace

const std::array<const char*, HubManager::kBears> HubManager::leaderboardsIds = {
    GPGSIds::leaderboard_level_1__bear_1, GPGSIds::leaderboard_level_1__bear_2, GPGSIds::leaderboard_level_1__bear_3,
    GPGSIds::leaderboard_level_1__bear_4, GPGSIds::leaderboard_level_1__bear_5, GPGSIds::leaderboard_level_1__bear_6,
    GPGSIds::leaderboard_level_1__bear_7, GPGSIds::leaderboard_level_1__bear_8, GPGSIds::leaderboard_level_2__bear_1,
    GPGSIds::leaderboard_level_2__bear_2, GPGSIds::leaderboard_level_2__bear_3, GPGSIds::leaderboard_level_2__bear_4,
    GPGSIds::leaderboard_level_2__bear_5, GPGSIds::leaderboard_level_2__bear_6, GPGSIds::leaderboard_level_2__bear_7,
    GPGSIds::leaderboard_level_2__bear_8, GPGSIds::leaderboard_level_3__bear_1, GPGSIds::leaderboard_level_3__bear_2,
    GPGSIds::leaderboard_level_3__bear_3, GPGSIds::leaderboard_level_3__bear_4, GPGSIds::leaderboard_level_3__bear_5,
    GPGSIds::leaderboard_level_3__bear_6, GPGSIds::leaderboard_level_3__bear_7, GPGSIds::leaderboard_level_3__bear_8};

const char* HubManager::LeaderboardId(int bearID) {
  return bearID >= 0 && bearID < kBears ? leaderboardsIds[(size_t)bearID] : "";
}

void HubManager::ResetStatics() {
  lastPlatform = Ref<LaunchPlateform>();
  respawnPoint = 0;
}

}  // namespace bt
