#pragma once
// A bear's leaderboard on this machine: the best time of every save slot for
// that bear, fastest first, the slot being played marked. Opened from a
// bear's row in the hub's level dialog (PlayGamesManager::ShowLeaderboard).
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class RectTransform;
class Text;
struct SaveFile;

class LeaderboardPanel : public Behaviour {
  BT_COMPONENT(LeaderboardPanel)
 public:
  Ref<GameObject> window;       // shown while the board is open
  Ref<RectTransform> content;   // the rows
  Ref<Text> title;
  Ref<GameObject> closeButton;  // focused on opening
  Ref<RectTransform> online;    // the community server's top ten, when a server is set
  Ref<GameObject> onlineTitle;

  struct Row {
    int slot = 0;          // 0..2
    int hundredths = 0;    // the slot's best time for the bear
    bool own = false;      // the slot being played
  };
  // The rows for `bear` from a save record: slots with a time, fastest first
  // (equal times in slot order).
  static std::vector<Row> Rows(const SaveFile& record, int bear, int currentSlot);
  // "leaderboard_level_2__bear_3" -> 10; -1 for anything else.
  static int BearOf(const std::string& leaderboardId);

  void Show(int bear);
  void Close();
  int shownBear() const { return shownBear_; }

 private:
  void ShowOnline(int bear, const std::string& answer, bool ok);
  int shownBear_ = -1;
};

}  // namespace bt
