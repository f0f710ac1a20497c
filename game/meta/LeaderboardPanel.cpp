/*
 * Shows the best times for one bear in a window: first those of the three local save slots, then,
 * when a server host is set, the scores from that server. Show fills the local list at once and
 * sends the request, and ShowOnline fills the second list when the answer comes. shownBear_ ties
 * the two together: it names the bear on display, and an answer for another bear, or one that
 * comes after Close, is dropped.
 */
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
#include "engine/io/Web.h"
#include "game/meta/HubManager.h"
#include "game/meta/LoadNews.h"
#include "game/services/PlayGamesManager.h"
#include <nlohmann/json.hpp>
#include "game/save/SaveManager.h"
#include "game/text/LanguageManager.h"

namespace bt {

BT_REGISTER(LeaderboardPanel, Behaviour) {
  t.Field("window", &LeaderboardPanel::window);
  t.Field("content", &LeaderboardPanel::content);
  t.Field("title", &LeaderboardPanel::title);
  t.Field("closeButton", &LeaderboardPanel::closeButton);
  t.Field("online", &LeaderboardPanel::online);
  t.Field("onlineTitle", &LeaderboardPanel::onlineTitle);
  t.Action("Close", &LeaderboardPanel::Close);
}

namespace {
constexpr const char* kSlotLetters[] = {"A", "B", "C"};

void SetText(Transform* row, const char* path, const std::string& text) {
  if (Transform* t = row->Find(path))
    if (auto* label = t->gameObject()->GetComponent<Text>()) label->text = text;
}

// Without the row prefab this logs once and returns null, and the list simply stays empty.
GameObject* AddRow(Transform* list, const std::string& name, const std::string& rank, const std::string& player,
                   const std::string& time, bool own) {
  std::string error;
  GameObject* prefab = Prefabs::Get("leaderboard_row", &error);
  if (!prefab) {
    Log::Once(LogLevel::Error, "leaderboard-row", Cat("LeaderboardPanel: ", error));
    return nullptr;
  }
  GameObject* row = Instantiate(prefab, list);
  row->SetName(name);
  SetText(row->transform(), "Rank", rank);
  SetText(row->transform(), "Name", player);
  SetText(row->transform(), "Time", time);
  // The player's own row in the accent colour, so it stands out by more than hue.
  if (auto* img = row->GetComponent<Image>()) {
    img->color = own ? Color::FromHex(0xFF9F1C) : Color(1, 1, 1, 0.7f);
    img->borderWidth = own ? 4.0f : 2.0f;
  }
  return row;
}
}  // namespace

int LeaderboardPanel::BearOf(const std::string& id) {
  int level = 0, bear = 0;
  char tail = 0;
  // The extra %c catches anything after the bear number: a clean ID converts two values, while one
  // with a trailing letter converts three and is refused. "leaderboard_level_2__bear_3" gives (2 -
  // 1) * 8 + 2 = 10.
  if (std::sscanf(id.c_str(), "leaderboard_level_%d__bear_%d%c", &level, &bear, &tail) != 2) return -1;
  if (level < 1 || level > 3 || bear < 1 || bear > 8) return -1;
  return (level - 1) * 8 + (bear - 1);
}

std::vector<LeaderboardPanel::Row> LeaderboardPanel::Rows(const SaveFile& record, int bear, int currentSlot) {
  std::vector<Row> rows;
  if (bear < 0) return rows;
  for (int slot = 0; slot < 3; ++slot) {
    const SaveGame& game = record.Slot(slot);
    // Empty slots, records too short for this bear and times of 0 are left out, so a bear never
    // freed has no row.
    if (game.emptySave || (size_t)bear >= game.bestTimes.size() || game.bestTimes[(size_t)bear] <= 0) continue;
    rows.push_back({slot, game.bestTimes[(size_t)bear], slot == currentSlot});
  }
  // The stable sort keeps equal times in slot order: A 4210, B 3995 and C 4210 come out as B, A,
  // C.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.hundredths < b.hundredths; });
  return rows;
}

void LeaderboardPanel::Show(int bear) {
  // Set before the request goes out, because ShowOnline compares its answer with this value.
  shownBear_ = bear;
  SaveManager::GetCurrentSave();  // loads the record on first use
  if (!Alive(window) || !Alive(content) || !SaveManager::save) return;
  window->SetActive(true);
  if (Alive(title)) title->text = HubManager::BearName(bear) + " - " + LanguageManager::GetText("ui_best_times");
  Transform* list = content->transform();
  DestroyChildren(list);
  // In a speedrun no slot is the one being played; -1 matches none of them, so no row is marked as
  // the player's own.
  const std::vector<Row> rows = Rows(*SaveManager::save, bear, SaveManager::speedrunSave ? -1 : SaveManager::currentGame);
  int rank = 0;
  for (const Row& r : rows) {
    std::string name = LanguageManager::GetText("ui_save") + " " + kSlotLetters[r.slot];
    if (r.own) name += " (" + LanguageManager::GetText("ui_you") + ")";
    ++rank;
    AddRow(list, Cat("Row ", rank), Cat(rank), name, GameManager::HundredthsToTime(r.hundredths, true), r.own);
  }
  if (rows.empty()) AddRow(list, "None", "", LanguageManager::GetText("ui_no_times"), "", false);

  // The community server's board, asked only when the player has set one.
  if (Alive(online)) DestroyChildren(online->transform());
  const std::string host = PlayGamesManager::ServicesHost();
  if (Alive(onlineTitle)) onlineTitle->SetActive(!host.empty());
  if (!host.empty()) {
    // The answer may come after the panel has been destroyed; the Ref lets the callback notice
    // that and do nothing.
    Ref<LeaderboardPanel> self = this;
    WebOptions limits;
    limits.totalTimeout = 8;
    limits.maxBytes = 64 * 1024;
    Web::Get("http://" + host + "/v1/boards/" + HubManager::LeaderboardId(bear) + "/top",
             [self, bear](const WebResponse& r) {
               if (self) self->ShowOnline(bear, r.body, r.ok);
             }, limits);
  }
  if (Alive(closeButton))
    if (EventSystem* es = EventSystem::current()) es->SetSelectedGameObject(closeButton);
}

void LeaderboardPanel::ShowOnline(int bear, const std::string& answer, bool ok) {
  if (bear != shownBear_ || !Alive(online)) return;  // closed, or another bear's board by now
  Transform* list = online->transform();
  DestroyChildren(list);
  // With exceptions turned off, broken JSON gives a discarded value, which is not an object. A
  // failed request, bad JSON and a missing score list therefore all end in the one "failed" row.
  nlohmann::json j = ok ? nlohmann::json::parse(answer, nullptr, false) : nlohmann::json();
  if (!j.is_object() || !j.contains("scores") || !j["scores"].is_array()) {
    AddRow(list, "Failed", "", LanguageManager::GetText("ui_online_failed"), "", false);
    return;
  }
  const std::string me = PlayGamesManager::PlayerName();
  int rank = 0;
  for (const auto& e : j["scores"]) {
    if (rank == 10) break;
    // Malformed entries are skipped before the rank goes up, so the numbering has no gaps and the
    // limit of ten counts only rows shown.
    if (!e.is_object() || !e.contains("player") || !e["player"].is_string() || !e.contains("time_ms") ||
        !e["time_ms"].is_number_integer())
      continue;
    // The name comes from the server, so it is cut to 96 bytes and cleaned before it reaches a
    // label.
    const std::string player = LoadNews::CleanText(e["player"].get<std::string>().substr(0, 96));
    const long long ms = e["time_ms"].get<long long>();
    ++rank;
    // The server counts in milliseconds and the formatter in hundredths, so 42137 becomes 4213,
    // with the last digit dropped. An empty own name matches no row.
    AddRow(list, Cat("Online ", rank), Cat(rank), player, GameManager::HundredthsToTime(ms / 10, true),
           !me.empty() && player == me);
  }
}

void LeaderboardPanel::Close() {
  if (Alive(window)) window->SetActive(false);
  // No shown board has the ID -1, so an answer still under way is ignored once the window is
  // closed.
  shownBear_ = -1;
}

}  // namespace bt
