#pragma once
// The hub's behaviour (on "Hub UI") and the tables the rest of the game reads
// before any hub exists: the caged bears' names, their gold times and their
// leaderboards by bear ID (= (level - 1) x 8 + index in the level), the
// launch platform the bear stood on last, and the return point of the bear.
// The tables are fixed; the number of names sets the save record's per-bear
// and per-level list lengths.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "game/save/SaveData.h"

namespace bt {

class LaunchPlateform;
class Texture2D;

class HubManager : public Behaviour {
  BT_COMPONENT(HubManager)
 public:
  static constexpr int kBears = SaveContent::kBears;
  static constexpr int kBearsPerLevel = 8;

  // The language keys of the caged bears' names ("bear_0".."bear_23"); every
  // place that shows a name asks BearName, so it follows the language.
  static inline const std::array<std::string, kBears> bearNames = [] {
    std::array<std::string, kBears> keys;
    for (int i = 0; i < kBears; ++i) keys[(size_t)i] = "bear_" + std::to_string(i);
    return keys;
  }();
  // A bear's name in the current language; "?" outside the table.
  static std::string BearName(int bearID);
  // Whole seconds; a best time strictly below it earns the bear's trophy.
  static constexpr const std::array<int, kBears>& goldTimes = SaveContent::kGoldTimes;
  // The platform whose level dialog is open or was opened last.
  static inline Ref<LaunchPlateform> lastPlatform;
  // 0: a plain arrival; N (1..9): arriving back from level N.
  static inline uint8_t respawnPoint = 0;

  // Speedrun page anchors by level.
  static inline const std::array<std::string, 3> speedrunAnchors = {"Turtle_Village", "Snow_Valley",
                                                                     "Desert_Beemothep"};

  // Scene-set.
  std::shared_ptr<Texture2D> normalRow;  // background of a bear's row in the level dialog
  std::shared_ptr<Texture2D> goldRow;    // ... of a bear whose best time beats its gold time
  uint8_t bearCount = kBearsPerLevel;
  std::vector<std::shared_ptr<Texture2D>> levelPreview;  // one per level, by level - 1
  Ref<GameObject> trophy;               // the gold trophy template
  std::vector<Ref<Transform>> trophies; // one display anchor per level
  // The speedrun records site; the page is "/Brambleton#<level anchor>".
  std::string speedrunHost = "https://www.speedrun.com";

  // Where a first visit starts, and the camera beside it.
  static inline const Vector3 kTutorialStart{65, 0, -50};
  static inline const Vector3 kTutorialCamera{65, 2, -54};
  // Trophies stand on a half circle of this radius around their anchor.
  static constexpr float kTrophyRadius = 3;
  static constexpr float kIntroFlight = 8;

  void Start() override;
  void Update() override;

  // The arrival: where the bear stands, which bears and trophies show.
  void Arrive();
  void InitLevelUI(int levelID);
  void StartLevel();
  void CancelLevelStart();
  void CancelShop();
  void CancelDonation();
  // Closes another dialog of the hub's canvas ("Coin Detector Dialog") by its name.
  void CloseDialog(const std::string& name);
  void HubIntroCinematic();
  Routine IntroCinematic();
  void AskReplayIntro();
  void CancelReplayIntro();
  void ReplayIntro();
  void OpenSpeedrunWebsite();
  void ShowBearLeaderboard(int bearID);
  // The speedrun page of a level; "" for levels without one.
  std::string SpeedrunURL(int levelID) const;

  // A freed bear's time in milliseconds. Scores are not posted anywhere.
  // Posts a freeing time (milliseconds) to the bear's leaderboard.
  static void SetBearLeaderboard(int bearID, int time);
  // The online leaderboard of a bear; "" outside the table.
  static const char* LeaderboardId(int bearID);
  // Whether a best time (hundredths) beats the bear's gold time.
  static bool IsGold(int bearID, int bestTime);

  static void ResetStatics();

 private:
  void BuildBearRows();
  void PlaceTrophies();
  GameObject* UIChild(const std::string& path) const;
  void SetPlayerUI(bool shown) const;
  void Focus(GameObject* go) const;

  bool rowsBuilt_ = false;
  static const std::array<const char*, kBears> leaderboardsIds;
};

}  // namespace bt
