#pragma once
// The hub's behaviour (on "Hub UI") and the tables the rest of the game reads
// before any hub exists: the caged bears' names, their gold times and their
// leaderboards by bear ID (= (level - 1) x 8 + index in the level), the
// launch platform the bear stood on last, and the return point of the bear.
// The tables are fixed; the number of names sets the save record's per-bear
// and per-level list lengths.
#include <array>
#include <cstdint>
#include <string>

#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class LaunchPlateform;

class HubManager : public Behaviour {
  BT_COMPONENT(HubManager)
 public:
  static constexpr int kBears = 24;
  static constexpr int kBearsPerLevel = 8;

  // Shown as they are, in every language.
  static inline const std::array<std::string, kBears> bearNames = {
      "西奥", "雷米",   "拉斐",     "法努",     "雨果",       "皮埃尔", "罗宾",     "丽莎",
      "内森", "马胡",   "马克西姆", "弗罗斯蒂", "查尔斯",     "弗拉基米尔", "斯基亚", "乔恩",
      "桑德", "多米尼克", "亚历山大", "泽弗",   "格拉姆布尔", "卢卡斯", "奥西里斯", "拉美西斯"};
  // Whole seconds; a best time strictly below it earns the bear's trophy.
  static inline const std::array<int, kBears> goldTimes = {90,  25, 35, 540, 30, 25, 70, 40,   //
                                                           110, 35, 30, 300, 35, 15, 25, 40,   //
                                                           115, 35, 35, 570, 45, 35, 30, 55};
  // The platform whose level dialog is open or was opened last.
  static inline Ref<LaunchPlateform> lastPlatform;
  // 0: a plain arrival; N (1..9): arriving back from level N.
  static inline uint8_t respawnPoint = 0;

  // A freed bear's time in milliseconds. Scores are not posted anywhere.
  static void SetBearLeaderboard(int bearID, int time) {}
  // The online leaderboard of a bear; "" outside the table.
  static const char* LeaderboardId(int bearID);

  static void ResetStatics();

 private:
  static const std::array<const char*, kBears> leaderboardsIds;
};

}  // namespace bt
