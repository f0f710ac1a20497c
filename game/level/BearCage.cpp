#include "game/level/BearCage.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Report.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/io/Settings.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/UIEvents.h"
#include "engine/ui/Widgets.h"
#include "game/camera/CameraController.h"
#include "game/core/GameManager.h"
#include "game/text/LanguageManager.h"
#include "game/core/LevelObjects.h"
#include "game/save/SaveManager.h"
#include "game/level/CoinDoor.h"
#include "game/meta/CinematicManager.h"
#include "game/meta/HubManager.h"
#include "game/player/PlayerController.h"
#include "game/services/GPGSIds.h"
#include "game/services/PlayGamesManager.h"
#include "game/services/SettingsService.h"
#include "game/services/AdsManager.h"

namespace bt {

BT_REGISTER(BearCage, Behaviour) {
  t.Field("bearID", &BearCage::bearID);
  t.Field("key", &BearCage::key);
  t.Field("transparentCage", &BearCage::transparentCage);
  t.Field("emptyCage", &BearCage::emptyCage);
  t.Field("lastHelpDisplay", &BearCage::lastHelpDisplay);
  t.Field("openSound", &BearCage::openSound);
  t.Field("freeSound", &BearCage::freeSound);
  t.Field("confettiFX", &BearCage::confettiFX);
  t.Action("ResumeGame", &BearCage::ResumeGame);
}

BT_REGISTER(KeyHelper, Behaviour) {
  t.Field("activateHelp", &KeyHelper::activateHelp);
  t.Field("lr", &KeyHelper::lr);
  t.Action("RemoveCage", &KeyHelper::RemoveCage);
  // The bear hands over the key's number as text.
  t.Action("SetCage", [](KeyHelper& k, const std::string& a) { k.SetCage(ParseActionInt(a, -1)); });
  t.Action("ToggleHelp", &KeyHelper::ToggleHelp);
}

namespace {

// Gives null for a missing parent or an index past the last child, so a cage or panel built with
// fewer children just goes without that part.
GameObject* ChildObject(const Transform* t, int i) {
  return t && i < t->childCount() ? t->GetChild(i)->gameObject() : nullptr;
}

void SetText(GameObject* go, const std::string& text) {
  if (!go) return;
  if (auto* t = go->GetComponent<Text>()) t->text = text;
}

// A missing object or one without a Text reads as empty, which lets the panel code append to a
// line without checking it first.
std::string GetTextOf(GameObject* go) {
  auto* t = go ? go->GetComponent<Text>() : nullptr;
  return t ? t->text : std::string();
}

CameraController* MainCameraController() {
  Camera* cam = Camera::main();
  return cam ? cam->GetComponent<CameraController>() : nullptr;
}

// Each caged bear wears its own fur, so that the eight of a level differ at
// a glance from each other and from the player's brown bear.
const Color kFurs[8] = {Color(0.85f, 0.64f, 0.35f, 1), Color(0.55f, 0.53f, 0.5f, 1), Color(0.93f, 0.89f, 0.82f, 1),
                        Color(0.36f, 0.24f, 0.16f, 1), Color(0.74f, 0.4f, 0.22f, 1),  Color(0.95f, 0.78f, 0.45f, 1),
                        Color(0.3f, 0.28f, 0.3f, 1),   Color(0.62f, 0.42f, 0.3f, 1)};
const Color kPlayerFur(0x8B / 255.0f, 0x5A / 255.0f, 0x2B / 255.0f, 1);

// Adds up the differences of red, green and blue and ignores alpha. Off by 0.005 in each channel
// gives 0.015 and still matches; off by 0.01 in each gives 0.03 and does not.
bool Near(const Color& a, const Color& b) {
  return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b) < 0.02f;
}

// Everything the ending changes in the record, to put back when the write fails.
struct RecordSnapshot {
  // Open fills this struct by position, so its initialiser must follow the member order. The two
  // int lists could be swapped without a compile error.
  std::vector<bool> savedBears;
  std::vector<int> bestTimes;
  std::vector<int> bestCoins;
};

}  // namespace

// ---- the cage ----

void BearCage::Start() {
  // The fur is found by its colour: parts whose material is not close to the player's brown keep
  // their look. The number wraps around the eight furs, so bearID 10 takes entry 2.
  if (GameObject* bear = ChildObject(transform(), 1))
    for (Renderer* r : bear->GetComponentsInChildren<Renderer>(true))
      if (auto m = r->sharedMaterial(); m && Near(m->color(), kPlayerFur)) r->material()->SetColor(kFurs[bearID % 8]);

  const SaveGame& game = SaveManager::GetCurrentSave();
  // A bear freed earlier changes only the look of its cage. CanOpen does not ask the save, so the
  // cage can be opened again for a better time or more coins.
  if (bearID < game.savedBears.size() && game.savedBears[bearID] && transparentCage) {
    GameObject* model = ChildObject(transform(), 0);
    for (int i = 0; i < 2; ++i)
      if (GameObject* mesh = model ? ChildObject(model->transform(), i) : nullptr)
        for (Renderer* r : mesh->GetComponentsInChildren<Renderer>(true)) r->SetSharedMaterial(transparentCage);
  }
}

void BearCage::Update() {
  if (!emptyCage) return;
  GameObject* help = ChildObject(transform(), 2);
  Transform* player = BearView::TransformOf(this);
  if (!help || !player) return;
  const bool show = (player->position() - transform()->position()).sqrMagnitude() < kHelpDistanceSqr;
  help->SetActive(show);
  if (show && !lastHelpDisplay)
    if (auto* text = help->GetComponent<TextMesh>()) text->text = LanguageManager::GetText("cage_help");
  lastHelpDisplay = show;
}

bool BearCage::CanOpen() const {
  if (emptyCage || opened_ || CinematicManager::Running()) return false;
  if (key) {
    PlayerController* bear = PlayerController::Of(this);
    return bear && bear->currentKey == (int)bearID;
  }
  return GameManager::coinCount >= kCoinsToOpen;
}

void BearCage::OnTriggerEnter(Collider* other) {
  if (!other || !other->CompareTag("PlayerAttack")) return;
  if (CanOpen()) Open();
}

bool BearCage::Open() {
  // Two attack contacts in one physics step both arrive before the collider
  // is switched off; only the first one opens.
  if (opened_) return false;
  opened_ = true;
  saveFailed_ = false;

  GameManager* gm = GameManager::Of(this);
  const float timer = gm ? gm->timer : 0;
  if (!SaveManager::speedrunSave && gm) gm->StopTimer();

  if (PlayerController* p = PlayerController::Of(this)) p->EndLevel();
  if (gm) gm->SetCurrentCage(this);

  // Cages outside the numbered levels (the playground) are a test ground:
  // the ending plays, but nobody's bear is freed in the record.
  const uint8_t level = GameManager::GetLevelSuffix();
  const bool practice = level == 0;
  SaveGame scratch;
  SaveGame& game = practice ? scratch : SaveManager::GetCurrentSave();
  const RecordSnapshot before{game.savedBears, game.bestTimes, game.bestCoins};
  if (bearID < game.savedBears.size()) game.savedBears[bearID] = true;

  if (GameObject* model = ChildObject(transform(), 0)) {
    if (auto* anim = model->GetComponent<Animation>()) {
      anim->SetEnabled(true);
      anim->Play();
    }
  }
  if (GameObject* bear = ChildObject(transform(), 1))
    if (auto* animator = bear->GetComponentInChildren<Animator>(true)) animator->SetTrigger("free");
  StartRoutine(WalkOut());

  HoldCamera();

  bool newBestTime = false;
  if (bearID < game.bestTimes.size()) {
    const int stored = game.bestTimes[bearID];
    if (stored == 0 || (double)timer < stored / 100.0) {
      game.bestTimes[bearID] = (int)std::lround((double)timer * 100.0);
      newBestTime = true;
    }
  }
  bool newBestCoins = false;
  // Past the cap the stored count no longer grows, and that is no new record.
  const int coins = std::min(GameManager::coinCount, kBestCoinsCap);
  if (level != 0 && level <= game.bestCoins.size() && game.bestCoins[level - 1] < coins) {
    game.bestCoins[level - 1] = coins;
    newBestCoins = true;
  }

  if (auto* box = GetComponent<BoxCollider>()) box->SetEnabled(false);

  if (!practice) {
    const int freed = game.GetSavedBearsCount();
    PlayGamesManager::UnlockAchievement(GPGSIds::achievement_bear_saviour_i);
    PlayGamesManager::SetAchievementValue(GPGSIds::achievement_bear_saviour_ii, freed, 10);
    PlayGamesManager::SetAchievementValue(GPGSIds::achievement_bear_saviour_iii, freed, 20);
    HubManager::SetBearLeaderboard(bearID, (int)std::lround((double)timer * 1000.0));
  }

  // A speedrun game is never written; anything else that is not stored is
  // a failed write, and the record goes back to what is on disk.
  bool saved = true;
  if (!practice && !SaveManager::speedrunSave && !SaveManager::SaveFileToDisk()) {
    saved = false;
    saveFailed_ = true;
    game.savedBears = before.savedBears;
    game.bestTimes = before.bestTimes;
    game.bestCoins = before.bestCoins;
    newBestTime = newBestCoins = false;
    Log::Error(DebugName(), ": the record could not be written; bear ", (int)bearID, " is not marked as freed");
  }

  ShowEndPanel(newBestTime, newBestCoins, saved);

  if (gm) {
    if (freeSound) gm->Create2DSound(freeSound, 100, 100, 0.8f);
    if (openSound) gm->CreateSound(openSound, transform()->position(), 95, 105, 1, 30);
  }
  if (Alive(confettiFX)) Instantiate(confettiFX.get(), transform()->position() + Vector3(0, 1.5f, 0), Quaternion::identity());

  Report::SetInt("freed_bears", SaveManager::GetCurrentSave().GetSavedBearsCount());
  Report::SetInt("last_freed_bear", saved ? bearID : -1);
  return true;
}

// Once the door has swung open the freed bear hops out through it, so the
// opening reads from the held camera: an empty cage, the bear in front.
Routine BearCage::WalkOut() {
  Ref<GameObject> bear = ChildObject(transform(), 1);
  if (!bear) co_return;
  co_await Wait(kDoorOpenTime);
  const Vector3 from = bear->transform()->localPosition();
  for (float t = 0; t < kWalkOutTime && bear; t += Time::deltaTime) {
    bear->transform()->SetLocalPosition(Vector3::Lerp(from, kFreedPlace, t / kWalkOutTime));
    co_await EndOfFrame();
  }
  if (bear) bear->transform()->SetLocalPosition(kFreedPlace);
}

void BearCage::ShowEndPanel(bool newBestTime, bool newBestCoins, bool saved) {
  Scene* s = gameObject()->scene();
  GameObject* panel = s ? s->Find("GameManager/Canvas/End Game") : nullptr;
  if (!panel) {
    Log::Once(LogLevel::Warning, "cage-no-end-panel", Cat(DebugName(), ": no \"GameManager/Canvas/End Game\" panel"));
    return;
  }
  panel->SetActive(true);
  Transform* p = panel->transform();
  GameManager* manager = GameManager::Of(this);
  const float timer = manager ? manager->timer : 0;
  const int gold = bearID < HubManager::kBears ? HubManager::goldTimes[bearID] : 0;
  const std::string name = HubManager::BearName(bearID);

  if (GameObject* title = ChildObject(p, 0))
    SetText(ChildObject(title->transform(), 1),
            saved ? LanguageManager::GetText("ui_freed") + " " + name + " !" : LanguageManager::GetText("ui_save_failed"));

  GameObject* timeLine = ChildObject(p, 1);
  // The difference is taken between the two times as shown, so that it adds
  // up on screen.
  const long long shown = GameManager::Hundredths(timer);
  const long long goldShown = (long long)gold * 100;
  SetText(timeLine, LanguageManager::GetText("ui_time") + " : " + GameManager::HundredthsToTime(shown, true));
  SetText(ChildObject(p, 2), LanguageManager::GetText("ui_gold_time") + " : " + GameManager::HundredthsToTime(goldShown, true) +
                                 " (" + (shown < goldShown ? "-" : "+") +
                                 GameManager::HundredthsToTime(shown < goldShown ? goldShown - shown : shown - goldShown, true) +
                                 ")");
  GameObject* coinLine = ChildObject(p, 3);
  SetText(coinLine, LanguageManager::GetText("ui_coin_count") + " : " + Cat(GameManager::coinCount) +
                        // Doubled earlier in this visit: still doubled, and no second offer.
                        (AdsManager::coinsDoubled ? AdsManager::DoubledCoinsLine(GameManager::coinCount) : ""));
  if (newBestTime) SetText(timeLine, GetTextOf(timeLine) + " " + LanguageManager::GetText("ui_new_best"));
  if (newBestCoins) SetText(coinLine, GetTextOf(coinLine) + " " + LanguageManager::GetText("ui_new_best"));

  Transform* buttons = p->Find("Buttons");
  if (buttons) {
    if (Transform* fast = buttons->Find("Fast Restart")) fast->gameObject()->SetActive(Engine::Get<SettingsService>().fastRestart);
    // After the coin door opened in this visit the cages behind it stayed
    // empty; resuming would leave nothing to do, so the way on is a reload.
    if (Transform* resume = buttons->Find("Resume")) resume->gameObject()->SetActive(!CoinDoor::openedThisGame);
    if (Transform* twice = buttons->Find("2x Coins")) twice->gameObject()->SetActive(!AdsManager::coinsDoubled);
    // Focus for keys and pads: the first button that is still shown.
    for (Transform* b : buttons->children())
      if (b->gameObject()->activeSelf() && b->gameObject()->GetComponent<Button>()) {
        EventSystem::current()->SetSelectedGameObject(b->gameObject());
        break;
      }
  }
}

// The camera stands 6 in front of the cage and 3 above, looking back at it
// tilted 20 degrees down, and waits there until the player resumes or leaves.
void BearCage::HoldCamera() {
  const Quaternion r = transform()->rotation();
  const Vector3 pos = transform()->position() + r * Vector3(0, 3, 6);
  const Quaternion look = r * Quaternion::Euler(20, 180, 0);
  if (CinematicManager* cinematics = CinematicManager::Of(this)) {
    cinematics->StartCinematic(Cinematic("", pos, look.eulerAngles(), CameraController::CameraMode::Wait, 99999, ""));
    return;
  }
  // A scene without a cinematic queue: the camera is held here instead.
  Camera* cam = Camera::main();
  if (!cam) return;
  CameraController* controller = MainCameraController();
  heldCamera_ = true;
  lastCameraPos_ = cam->transform()->position();
  lastCameraMode_ = controller ? (int)controller->mode : 0;
  if (controller) controller->mode = CameraController::CameraMode::Wait;
  cam->transform()->SetPositionAndRotation(pos, look);
}

void BearCage::ReleaseCamera() {
  if (!heldCamera_) {
    if (CinematicManager* cinematics = CinematicManager::Of(this)) cinematics->EndCinematic();
    return;
  }
  heldCamera_ = false;
  Camera* cam = Camera::main();
  if (!cam) return;
  if (CameraController* controller = MainCameraController())
    controller->mode = (CameraController::CameraMode)lastCameraMode_;
  cam->transform()->SetPosition(lastCameraPos_);
}

void BearCage::ResumeGame() {
  if (Scene* s = gameObject()->scene())
    if (GameObject* panel = s->Find("GameManager/Canvas/End Game")) panel->SetActive(false);
  ReleaseCamera();
  if (PlayerController* p = PlayerController::Of(this)) p->ResumeLevel();
  transform()->SetLocalScale(Vector3::zero());
}

// ---- the key guide ----

void KeyHelper::Start() {
  if (!lr) lr = GetComponent<LineRenderer>();
  // The option as the player left it (the options page changes it later).
  activateHelp = Settings::GetInt("keyHelp", activateHelp ? 1 : 0) != 0;
  ShowLine(false);
}

void KeyHelper::ShowLine(bool show) {
  if (!lr) return;
  lr->SetEnabled(show);
  // Sets both ends at once, so the line does not appear with the ends of an earlier key.
  if (show) Update();
}

void KeyHelper::SetCage(int cage) {
  Scene* s = gameObject()->scene();
  GameObject* cages = FindLevelObject(s, "Cages");
  BearCage* target = nullptr;
  if (cages)
    for (Transform* child : cages->transform()->children())
      if (auto* c = child->gameObject()->GetComponent<BearCage>(); c && c->bearID == cage) target = c;
  if (!target) {
    Log::Warn(DebugName(), ": no cage for key ", cage, " under \"Cages\"; no guide line");
    RemoveCage();
    return;
  }
  cagePos = target->transform()->position();
  // An empty cage cannot be opened: the guide leads to the coin door that
  // fills it instead, or nowhere once that door is open.
  if (target->emptyCage) {
    GameObject* door = FindLevelObject(s, "Coin Door");
    CoinDoor* closed = door ? door->GetComponent<CoinDoor>() : nullptr;
    if (!closed || CoinDoor::openedThisGame) {
      RemoveCage();
      return;
    }
    cagePos = door->transform()->position();
  }
  toDoor_ = target->emptyCage;
  hasKey = true;
  if (activateHelp) ShowLine(true);
}

void KeyHelper::RemoveCage() {
  hasKey = false;
  ShowLine(false);
}

// Changes only this object and does not store the option. With a key in hand the line follows at
// once, using the position SetCage found.
void KeyHelper::ToggleHelp(bool activate) {
  activateHelp = activate;
  if (hasKey) ShowLine(activate);
}

void KeyHelper::Update() {
  if (!hasKey || !activateHelp || !lr) return;
  // The door it led to opened: nothing is left to find with this key here.
  if (toDoor_ && CoinDoor::openedThisGame) {
    RemoveCage();
    return;
  }
  Transform* player = BearView::TransformOf(this);
  if (!player) return;
  if (lr->positionCount() != 2) lr->SetPositionCount(2);
  lr->SetPosition(0, player->position());
  lr->SetPosition(1, cagePos);
}

}  // namespace bt
