#include "game/meta/LeaderboardPanel.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/SceneLoader.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "game/core/GameManager.h"
#include "game/meta/HubManager.h"
#include "game/save/SaveManager.h"
#include "game/text/LanguageManager.h"

namespace bt {

BT_REGISTER(LeaderboardPanel, Behaviour) {
  t.Field("window", &LeaderboardPanel::window);
  t.Field("content", &LeaderboardPanel::content);
  t.Field("title", &LeaderboardPanel::title);
  t.Field("closeButton", &LeaderboardPanel::closeButton);
  t.Action("Close", &LeaderboardPanel::Close);
}

namespace {
constexpr const char* kSlotLetters[] = {"A", "B", "C"};

void SetText(Transform* row, const char* path, const std::string& text) {
  if (Transform* t = row->Find(path))
    if (auto* label = t->gameObject()->GetComponent<Text>()) label->text = text;
}
}  // namespace

int LeaderboardPanel::BearOf(const std::string& id) {
  int level = 0, bear = 0;
  char tail = 0;
  if (std::sscanf(id.c_str(), "leaderboard_level_%d__bear_%d%c", &level, &bear, &tail) != 2) return -1;
  if (level < 1 || level > 3 || bear < 1 || bear > 8) return -1;
  return (level - 1) * 8 + (bear - 1);
}

std::vector<LeaderboardPanel::Row> LeaderboardPanel::Rows(const SaveFile& record, int bear, int currentSlot) {
  std::vector<Row> rows;
  if (bear < 0) return rows;
  for (int slot = 0; slot < 3; ++slot) {
    const SaveGame& game = record.Slot(slot);
    if (game.emptySave || (size_t)bear >= game.bestTimes.size() || game.bestTimes[(size_t)bear] <= 0) continue;
    rows.push_back({slot, game.bestTimes[(size_t)bear], slot == currentSlot});
  }
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.hundredths < b.hundredths; });
  return rows;
}

void LeaderboardPanel::Show(int bear) {
  shownBear_ = bear;
  SaveManager::GetCurrentSave();  // loads the record on first use
  if (!Alive(window) || !Alive(content) || !SaveManager::save) return;
  window->SetActive(true);
  if (Alive(title)) title->text = HubManager::BearName(bear) + " - " + LanguageManager::GetText("ui_best_times");
  Transform* list = content->transform();
  while (list->childCount() > 0) {
    GameObject* old = list->GetChild(list->childCount() - 1)->gameObject();
    old->transform()->SetParent(nullptr);
    Destroy(old);
  }
  std::string error;
  GameObject* rowPrefab = Prefabs::Get("leaderboard_row", &error);
  if (!rowPrefab) {
    Log::Once(LogLevel::Error, "leaderboard-row", Cat("LeaderboardPanel: ", error));
    return;
  }
  const std::vector<Row> rows = Rows(*SaveManager::save, bear, SaveManager::speedrunSave ? -1 : SaveManager::currentGame);
  int rank = 0;
  for (const Row& r : rows) {
    GameObject* row = Instantiate(rowPrefab, list);
    row->SetName(Cat("Row ", ++rank));
    SetText(row->transform(), "Rank", Cat(rank));
    std::string name = LanguageManager::GetText("ui_save") + " " + kSlotLetters[r.slot];
    if (r.own) name += " (" + LanguageManager::GetText("ui_you") + ")";
    SetText(row->transform(), "Name", name);
    SetText(row->transform(), "Time", GameManager::HundredthsToTime(r.hundredths, true));
    // The player's own row in the accent colour, so it stands out by more than hue.
    if (auto* img = row->GetComponent<Image>()) {
      img->color = r.own ? Color::FromHex(0xFF9F1C) : Color(1, 1, 1, 0.7f);
      img->borderWidth = r.own ? 4.0f : 2.0f;
    }
  }
  if (rows.empty()) {
    GameObject* row = Instantiate(rowPrefab, list);
    row->SetName("None");
    SetText(row->transform(), "Rank", "");
    SetText(row->transform(), "Name", LanguageManager::GetText("ui_no_times"));
    SetText(row->transform(), "Time", "");
  }
  if (Alive(closeButton))
    if (EventSystem* es = EventSystem::current()) es->SetSelectedGameObject(closeButton);
}

void LeaderboardPanel::Close() {
  if (Alive(window)) window->SetActive(false);
  shownBear_ = -1;
}

}  // namespace bt
