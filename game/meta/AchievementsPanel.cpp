/*
 * Fills and shows the list of achievements. Open activates the panel before Build makes the rows,
 * then moves the selection to the close button; Close hides the panel and hands the selection to
 * returnFocus. Build joins the catalogue with the stored state and the translated texts. The rows
 * are a snapshot, so a change of state or language shows only after Build runs again.
 */
#include "game/meta/AchievementsPanel.h"

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/Services.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "game/services/AchievementService.h"
#include "game/text/LanguageManager.h"

namespace bt {

BT_REGISTER(AchievementsPanel, Behaviour) {
  t.Field("content", &AchievementsPanel::content);
  t.Field("closeButton", &AchievementsPanel::closeButton);
  t.Field("returnFocus", &AchievementsPanel::returnFocus);
  t.Action("Open", &AchievementsPanel::Open);
  t.Action("Close", &AchievementsPanel::Close);
}

namespace {
// A missing child, or one without a Text, is passed over, so a row prefab may leave a label out.
void SetText(Transform* row, const char* path, const std::string& text) {
  if (Transform* t = row->Find(path))
    if (auto* label = t->gameObject()->GetComponent<Text>()) label->text = text;
}
}  // namespace

void AchievementsPanel::Open() {
  gameObject()->SetActive(true);
  Build();
  if (Alive(closeButton))
    if (EventSystem* es = EventSystem::current()) es->SetSelectedGameObject(closeButton);
}

void AchievementsPanel::Close() {
  gameObject()->SetActive(false);
  if (Alive(returnFocus))
    if (EventSystem* es = EventSystem::current()) es->SetSelectedGameObject(returnFocus);
}

void AchievementsPanel::Build() {
  if (!Alive(content)) return;
  Transform* list = content->transform();
  // The old rows go before the prefab is looked up: if that fails, the list stays empty instead of
  // showing outdated rows.
  DestroyChildren(list);
  std::string error;
  GameObject* rowPrefab = Prefabs::Get("achievement_row", &error);
  if (!rowPrefab) {
    Log::Once(LogLevel::Error, "achievement-row", Cat("AchievementsPanel: ", error));
    return;
  }
  AchievementService& achievements = Engine::Get<AchievementService>();
  for (const AchievementService::Info& info : AchievementService::Catalogue()) {
    const AchievementState s = achievements.Get(info.id);
    GameObject* row = Instantiate(rowPrefab, list);
    row->SetName(info.id);
    Transform* r = row->transform();
    // The id doubles as the text key: an id "x" reads "ach_x_name" and "ach_x_desc".
    const std::string key = std::string("ach_") + info.id;
    SetText(r, "Name", LanguageManager::GetText(key + "_name"));
    SetText(r, "Description", LanguageManager::GetText(key + "_desc"));
    // Unlocked wins over progress. An incremental one at 40 reads "40 %", but at 0 it reads as
    // locked.
    std::string status = s.unlocked ? LanguageManager::GetText("ui_ach_unlocked") + " " + s.unlockedOn
                         : info.incremental && s.percent > 0 ? Cat(s.percent, " %")
                                                             : LanguageManager::GetText("ui_ach_locked");
    SetText(r, "Status", status);
    // Earned: a gold medal with a white star; not yet: a pale medal with a faint one.
    if (Transform* medal = r->Find("Medal")) {
      if (auto* img = medal->gameObject()->GetComponent<Image>())
        img->color = s.unlocked ? Color::FromHex(0xFFD23F) : Color::FromHex(0xE8DCC8);
      if (Transform* star = medal->Find("Star"))
        if (auto* img = star->gameObject()->GetComponent<Image>())
          img->color = s.unlocked ? Color::FromHex(0xFFFFFF) : Color(0.55f, 0.47f, 0.38f, 0.45f);
    }
    if (Transform* bar = r->Find("Bar")) {
      // Only incremental achievements show the bar. 40 percent fills 0.4 of it, a negative value
      // counts as 0, and an unlocked one is full whatever percent is stored.
      bar->gameObject()->SetActive(info.incremental);
      if (Transform* fill = bar->Find("Fill"))
        if (auto* img = fill->gameObject()->GetComponent<Image>())
          img->fillAmount = s.unlocked ? 1.0f : (float)std::max(0, s.percent) / 100.0f;
    }
  }
}

}  // namespace bt
