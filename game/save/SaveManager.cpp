#include "game/save/SaveManager.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/Fields.h"
#include "engine/core/JsonStrict.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/StaticReset.h"
#include "engine/core/Time.h"
#include "engine/io/Settings.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/UIEvents.h"
#include "game/text/LanguageManager.h"

namespace bt {

BT_REGISTER(SaveManager, Behaviour) {
  t.Field("loadDialog", &SaveManager::loadDialog);
  t.Field("notSavingNotice", &SaveManager::notSavingNotice);
  t.Action("DeleteSave", &SaveManager::DeleteSave);
  t.Action("UpdateBears", &SaveManager::UpdateBears);
  // The slot buttons: {"action": "SelectSave", "argument": "1"}.
  t.Action("SelectSave", [](SaveManager& m, const std::string& arg) {
    if (arg == "0" || arg == "1" || arg == "2") m.SelectSave(arg[0] - '0');
    else Log::Once(LogLevel::Warning, "SelectSave-arg", Cat("SaveManager: SelectSave takes 0, 1 or 2, not \"", arg, "\""));
  });
}

namespace {
// Whether the record in memory has been reconciled with the store's copy.
// Until then a write would replace stored progress with a record that was
// never read (a scene started before the slot screen loaded the file).
bool storeRead = false;

[[maybe_unused]] const bool kSaveReset = [] {
  StaticReset::Add(&SaveManager::ResetStatics);
  // A stored record that is not even a JSON object (or nests too deep to
  // read, or names a member twice) has nothing to keep: the store treats its
  // file as damaged and goes back to the backup, instead of starting on
  // empty slots.
  Settings::SetValueCheck(SaveManager::fileName, [](const std::string& text, std::string* why) {
    nlohmann::json doc;
    if (!ParseJsonStrict(text, doc, why)) return false;
    if (!doc.is_object()) {
      *why = "the save record is not a JSON object";
      return false;
    }
    return true;
  });
  return true;
}();

// Keeps a text that could not be read fully under the first free
// "data.json.damaged", "data.json.damaged2", ... key.
std::string KeepDamaged(const std::string& text) {
  std::string key = SaveManager::fileName + ".damaged";
  // Numbering starts at 2 because the first key has no number. The same damaged text met again on
  // a later start finds its earlier copy and adds no new key.
  for (int i = 2; Settings::HasKey(key); ++i) {
    if (Settings::GetString(key) == text) return key;  // already kept
    key = Cat(SaveManager::fileName, ".damaged", i);
  }
  Settings::SetString(key, text);
  return key;
}

// Reads each member of `obj` into `record` on its own, so one bad member
// keeps its default and the rest survive.
template <class T>
bool ReadMembers(const nlohmann::json& obj, T& record) {
  bool all = true;
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    // Each member is wrapped in an object of its own and read into the same record. This works
    // because a read leaves members that its text does not name as they were.
    nlohmann::json one = nlohmann::json::object();
    one[it.key()] = it.value();
    if (!FromJson(one.dump(), record)) all = false;
  }
  return all;
}
}  // namespace

SaveFile SaveManager::ReadRecord(const std::string& json, bool* complete) {
  SaveFile record;
  std::string error;
  if (FromJson(json, record, &error)) {
    if (complete) *complete = true;
    return record;
  }
  if (complete) *complete = false;
  nlohmann::json doc;
  if (!ParseJsonStrict(json, doc, nullptr) || !doc.is_object()) return SaveFile();
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    SaveGame* slot = it.key() == "saveA" ? &record.saveA
                     : it.key() == "saveB" ? &record.saveB
                     : it.key() == "saveC" ? &record.saveC
                                           : nullptr;
    if (slot && it.value().is_object()) {
      ReadMembers(it.value(), *slot);
    } else {
      nlohmann::json one = nlohmann::json::object();
      one[it.key()] = it.value();
      FromJson(one.dump(), record);
    }
  }
  return record;
}

SaveGame& SaveManager::GetCurrentSave() {
  // Progress edited before the stored record was read would be lost (or
  // refused at the next write), so the first use reads it.
  if (!isInit) {
    const int slot = currentGame;  // loading picks slot A; keep the caller's choice
    // While the catalogue is empty InitSave returns false and isInit stays false, so the next call
    // tries again. Until then the line below supplies a temporary record, and storeRead keeps it
    // from overwriting stored progress.
    if (InitSave("")) currentGame = slot;
  }
  if (!save) save = std::make_unique<SaveFile>();
  return save->Slot(currentGame);
}

bool SaveManager::SaveFileToDisk() {
  if (!save || speedrunSave) return false;
  if (!storeRead && Settings::HasKey(fileName)) {
    Log::Once(LogLevel::Warning, "save-unread",
              "SaveManager: progress of this run is not written, so that the stored progress, which this run has "
              "not read, stays as it is");
    return false;
  }
  // Only the time since the last write is added. With lastSaveTime at 12 and the clock at 20.3,
  // now is 21 and playTime grows by 9; moving lastSaveTime on keeps those seconds from being
  // counted twice.
  const int now = (int)std::ceil(Time::time);
  save->playTime += now - lastSaveTime;
  lastSaveTime = now;
  Settings::SetString(fileName, ToJson(*save));
  storeRead = true;
  // Flushed now: progress written at a checkpoint survives a crash later on.
  return Settings::Save();
}

bool SaveManager::InitSave(const std::string& json) {
  // The unlock lists are sized by the catalogue, so loading waits until it is built.
  if (SaveContent::CatalogueSize() == 0) return false;
  if (!json.empty()) {
    // Read into a local first, so that a refused text leaves the current record untouched.
    SaveFile incoming;
    std::string error;
    if (!FromJson(json, incoming, &error)) {
      Log::Warn(Cat("SaveManager: refusing an unreadable record (", error, "); keeping the current one"));
      return false;
    }
    save = std::make_unique<SaveFile>(std::move(incoming));
    // Must be set before SaveFileToDisk below, which otherwise refuses to write while the store
    // holds a record.
    storeRead = true;
    UpdateSaveVersion();
    currentGame = 0;
    isInit = true;
    SaveFileToDisk();
    return true;
  }
  if (Settings::HasKey(fileName)) {
    const std::string stored = Settings::GetString(fileName);
    bool complete = true;
    save = std::make_unique<SaveFile>(ReadRecord(stored, &complete));
    if (!complete) {
      const std::string key = KeepDamaged(stored);
      Log::Warn(Cat("SaveManager: the stored record was damaged; kept what was readable, the original text is under \"",
                    key, "\""));
    }
  }
  storeRead = true;
  // The old "tutorial" key marks progress in the per-key storage. It is handled after the stored
  // record is read, because migration replaces slot A inside that record and keeps B and C.
  if (Settings::HasKey("tutorial")) UpdateSaveSystem();
  if (!save) save = std::make_unique<SaveFile>();
  UpdateSaveVersion();
  currentGame = 0;
  isInit = true;
  return true;
}

void SaveManager::UpdateSaveSystem() {
  if (!save) save = std::make_unique<SaveFile>();
  // A record that already exists is kept as text before slot A is replaced.
  if (Settings::HasKey(fileName)) Settings::SetString(fileName + ".premigration", Settings::GetString(fileName));
  SaveGame& a = save->saveA;
  // The indexed writes below rely on this: every bear, unlock id and equip slot must have an entry
  // first.
  a.GrowToContent();
  a.emptySave = false;
  a.equipedCosmetics[0] = Settings::GetInt("cosmeticHead");
  a.equipedCosmetics[1] = Settings::GetInt("cosmeticBody");
  a.equipedCosmetics[2] = Settings::GetInt("cosmeticSkin");
  a.equipedCosmetics[3] = Settings::GetInt("cosmeticVorire");
  a.coins = Settings::GetInt("money");
  // Only the old value 2 turns the tutorial flag off.
  a.tutorial = Settings::GetInt("tutorial") != 2;
  const int bears = SaveContent::BearCount();
  for (int i = 0; i < bears; ++i) {
    a.savedBears[i] = Settings::GetInt(Cat("bear", i)) == 1;
    // Old times are whole seconds and the record keeps hundredths: 46 becomes 4600, and 0 still
    // means no time.
    a.bestTimes[i] = Settings::GetInt(Cat("bestTime", i)) * 100;
  }
  const int catalogue = SaveContent::CatalogueSize();
  for (int i = 0; i <= catalogue; ++i) a.unlockCosmetics[i] = Settings::GetInt(Cat("unlockCosmetic", i)) == 1;
  for (int n = 1; n <= 3; ++n) {
    // The old storage is read for three levels, but the lists follow the bear table: with 16 bears
    // they hold 2 entries and level 3 is skipped.
    if ((size_t)n <= a.coinDoors.size()) a.coinDoors[n - 1] = Settings::GetInt(Cat("CoinDoor", n)) == 1;
    if ((size_t)n <= a.bestCoins.size()) a.bestCoins[n - 1] = Settings::GetInt(Cat("bestCoins", n));
  }
  // Without this the next load would copy the old keys over slot A again. Deleting before the
  // write lets the same flush cover both changes.
  Settings::DeleteKey("tutorial");
  storeRead = true;
  SaveFileToDisk();
}

void SaveManager::UpdateSaveVersion() {
  if (!save) save = std::make_unique<SaveFile>();
  for (int i = 0; i < 3; ++i) save->Slot(i).GrowToContent();
  save->gameVersion = applicationVersion;
}

// Serialises the record in memory, which may be newer than the stored text; without a record the
// result is empty.
std::vector<uint8_t> SaveManager::GetBytes() {
  if (!save) return {};
  const std::string text = ToJson(*save);
  std::vector<uint8_t> out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = (unsigned char)text[i];
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    // One '?' per character, as an ASCII encoder does.
    size_t len = (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    out.push_back('?');
    i += len;
  }
  return out;
}

int SaveManager::GetPlayTime() { return save ? save->playTime : 0; }

void SaveManager::ResetStatics() {
  save.reset();
  currentGame = 0;
  isInit = false;
  lastSaveTime = 0;
  speedrunSave = false;
  storeRead = false;
}

// ---- slot screen ----

void SaveManager::Start() { EnterSlotScreen(); }

void SaveManager::EnterSlotScreen() {
  if (!loadDialog) {
    if (GameObject* d = FindObject("Canvas/Load Dialog")) loadDialog = d;
  }
  if (!notSavingNotice) {
    if (GameObject* n = FindObject("Canvas/Not Saving")) notSavingNotice = n;
  }
  if (!isInit) InitSave("");
  if (!save) save = std::make_unique<SaveFile>();
  if (notSavingNotice) {
    const bool saving = Settings::Writable();
    notSavingNotice->SetActive(!saving);
    if (!saving)
      if (Transform* t = notSavingNotice->transform()->Find("Text"))
        if (auto* label = t->gameObject()->GetComponent<Text>())
          label->text = LanguageManager::GetText(Settings::InUseElsewhere() ? "ui_not_saving_in_use"
                                                                            : "ui_not_saving_unreadable");
  }
  if (speedrunSave) {
    // The speedrun game lived only in memory; its write is skipped because
    // the flag is still set, so the store never sees it.
    DeleteSave();
    speedrunSave = false;
  }
  UpdateBears();
}

std::string SaveManager::SlotDescription(int id) {
  const SaveGame& g = save ? save->Slot(id) : GetCurrentSave();
  const char* letter = id == 1 ? "B" : id == 2 ? "C" : "A";
  const std::string title = LanguageManager::GetText("ui_save") + " " + letter;
  if (g.emptySave) return title + "\n" + LanguageManager::GetText("ui_empty");
  return Cat(title, "\n", g.GetSavedBearsCount(), "/", g.savedBears.size(), " ",
             LanguageManager::GetText("ui_bears_saved"), "\n", g.coins, " ", LanguageManager::GetText("ui_coins"));
}

void SaveManager::SelectSave(int id) {
  if (id < 0 || id > 2) return;
  currentGame = id;
  // Called for its effect: it makes sure a record exists before save is dereferenced further down.
  GetCurrentSave();
  const std::string text = SlotDescription(id);
  if (!loadDialog) return;
  Transform* d = loadDialog->transform();
  if (d->childCount() > 0 && d->GetChild(0)->childCount() > 0) {
    if (auto* label = d->GetChild(0)->GetChild(0)->gameObject()->GetComponent<Text>()) label->text = text;
  }
  if (d->childCount() > 1) d->GetChild(1)->gameObject()->SetActive(save->Slot(id).emptySave);
  loadDialog->SetActive(true);
  if (Transform* load = d->Find("Window/Load"))
    if (EventSystem* es = EventSystem::current()) es->SetSelectedGameObject(load->gameObject());
}

void SaveManager::DeleteSave() {
  // Must come before UpdateBears, which leaves slot A current; afterwards this would clear the
  // wrong game.
  GetCurrentSave() = SaveGame();
  if (loadDialog) loadDialog->SetActive(false);
  UpdateBears();
  SaveFileToDisk();
}

void SaveManager::UpdateBears() {
  GetCurrentSave();
  GameObject* bears = FindObject("Bears");
  const int bearTable = SaveContent::BearCount();
  for (int i = 0; i < 3; ++i) {
    currentGame = i;
    const SaveGame& g = GetCurrentSave();
    // Each bear dresses itself (its cosmetics display takes "Dress"); a plain one keeps its look.
    if (bears && i < bears->transform()->childCount()) {
      std::string ids;
      for (int id : g.equipedCosmetics) ids += (ids.empty() ? "" : ",") + std::to_string(id);
      bears->transform()->GetChild(i)->gameObject()->TrySendMessage("Dress", ids);
    }
    ShowStar((uint8_t)i, 0, g.finalBoss);
    ShowStar((uint8_t)i, 1, g.GetSavedBearsCount() == bearTable);
    ShowStar((uint8_t)i, 2, g.GetGoldBearsCount() == bearTable);
  }
  currentGame = 0;
}

void SaveManager::ShowStar(uint8_t bear, uint8_t star, bool show) {
  GameObject* menu = FindObject("Canvas/Save Menu");
  if (!menu || bear >= menu->transform()->childCount()) return;
  Transform* b = menu->transform()->GetChild(bear);
  // Child 0 is not a star, so star 2 is child 3 and needs at least four children. An unearned star
  // is dimmed, not hidden.
  if (star + 1 >= b->childCount()) return;
  if (auto* img = b->GetChild(star + 1)->gameObject()->GetComponent<Image>())
    img->color = Color(1, 1, 1, show ? 1.0f : 0.125f);
}

}  // namespace bt
