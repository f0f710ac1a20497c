/*
 * Takes a rewarded break from the button press to the reward, and times the short break and the
 * eye-rest reminder. ShowAd stores the reward's name, raises adRunning and calls the current
 * AdHost; the host answers through Report, and AdCallbackhandler lowers the flag, polls again and
 * calls Grant for a finished break. AdButton learns of all this only through the static flags
 * adReady and adRunning. AdsManager and Add30AD each keep one instance in the persistent scene,
 * found or made by the templates below.
 */
#include "game/services/AdsManager.h"

#include "engine/core/Engine.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/StaticReset.h"
#include "engine/core/Time.h"
#include "engine/io/Settings.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/Widgets.h"
#include "game/core/GameManager.h"
#include "game/level/ArcadeEntrance.h"
#include "game/level/Coins.h"
#include "game/meta/HubManager.h"
#include "game/player/PlayerController.h"
#include "game/save/SaveManager.h"
#include "game/text/LanguageManager.h"

namespace bt {

BT_REGISTER(AdsManager, Behaviour) {
  t.Action("ShowAd", &AdsManager::ShowAd);
  t.Action("OnComplete", &AdsManager::OnComplete);
}

BT_REGISTER(AdButton, Behaviour) { t.Field("button", &AdButton::button); }

BT_REGISTER(Add30AD, Behaviour) {
  t.Field("addAD", &Add30AD::addAD);
  t.Field("open", &Add30AD::open);
  t.Field("showTime", &Add30AD::showTime);
  t.Field("reminderTime", &Add30AD::reminderTime);
  t.Field("eyeProtection", &Add30AD::eyeProtection);
  t.Field("overlayPrefab", &Add30AD::overlayPrefab);
}

namespace {
// The initializer is there for its side effect: it registers ResetStatics during static
// initialization. Nothing reads the constant itself.
[[maybe_unused]] const bool kReset = [] {
  StaticReset::Add(&AdsManager::ResetStatics);
  return true;
}();

// The rewards, by the names reward buttons give.
constexpr const char* kRewards[] = {"6hp", "100coins", "coinDetector", "doubleCoins", "revive", "doubleCoinsArcade"};

// An object already destroyed can still turn up in the search, so it is passed over; otherwise a
// dying instance could be taken for the kept one.
template <class T> T* KeptOne() {
  for (T* t : SceneManager::PersistentScene()->FindObjectsOfType<T>(true))
    if (!t->IsDestroyed()) return t;
  return nullptr;
}

// The run's one T, made in the kept-objects scene on first use.
template <class T> T& TheOne(const char* name) {
  if (T* kept = KeptOne<T>()) return *kept;
  return *SceneManager::PersistentScene()->CreateGameObject(name)->template AddComponent<T>();
}

// Keeps `self` across loads as the run's one T. A scene that places its own
// copy meets the one already running: that copy is marked `duplicate` (before
// it goes, so its OnDestroy knows) and goes.
template <class T> void StayTheOne(T* self, bool& duplicate) {
  // With no kept instance, or with `self` as the kept one, `self` stays. An instance made by
  // TheOne is already in the persistent scene, so it is not moved again.
  T* kept = KeptOne<T>();
  duplicate = kept && kept != self;
  if (duplicate) {
    Destroy(self->gameObject());
    return;
  }
  if (self->gameObject()->scene() != SceneManager::PersistentScene()) DontDestroyOnLoad(self->gameObject());
}

Scene* PlayScene() { return SceneManager::GetActiveScene(); }

void SetText(GameObject* go, const std::string& text) {
  if (auto* t = go ? go->GetComponent<Text>() : nullptr) t->text = text;
}
}  // namespace

void AdsManager::ResetStatics() {
  adReady = false;
  coinsDoubled = false;
  adRunning = false;
}

// ---- the manager ----

void AdsManager::Awake() {
  StayTheOne(this, duplicate_);
  // A duplicate stops here, so the host is not initialized a second time and no second polling
  // routine starts.
  if (duplicate_) return;
  AdHost::Current().Initialize(gameID, false);
  StartPolling();
}

// A duplicate leaves adRunning alone, because a pending break belongs to the kept manager.
void AdsManager::OnDestroy() {
  // The manager goes with the run; a break still pending can no longer
  // hold the level's exits.
  if (!duplicate_) adRunning = false;
}

AdsManager& AdsManager::Get() { return TheOne<AdsManager>("AdsManager"); }

// Stops a routine still under way first, so that repeated calls leave one poller, the one
// `polling_` refers to.
void AdsManager::StartPolling() {
  if (polling_) StopRoutine(polling_);
  polling_ = StartRoutine(CheckAdReady());
}

// Waits before it asks, so a new break becomes ready a second after polling starts at the
// earliest. Clearing the handle at the end makes polling() false.
Routine AdsManager::CheckAdReady() {
  while (!adReady) {
    co_await WaitRealtime(1);
    if (AdHost::Current().IsReady()) adReady = true;
  }
  polling_ = {};
}

void AdsManager::ShowAd(const std::string& reward) {
  // One break at a time: a second press while one is pending is ignored.
  if (adRunning) return;
  // All the state is set before the host is called, because a host may report from inside
  // ShowRewarded, as InstantAdHost does. Setting it afterwards would raise adRunning again with no
  // report left to clear it.
  adRunning = true;
  reward_ = reward;
  adReady = false;
  AdHost::Current().ShowRewarded();
}

void AdsManager::OnComplete() { AdCallbackhandler(AdHost::Result::Finished); }

void AdsManager::Report(AdHost::Result result) {
  if (AdsManager* kept = KeptOne<AdsManager>()) kept->AdCallbackhandler(result);
  else adRunning = false;
}

// The flag and the polling are dealt with before the result is looked at, so a failed or skipped
// break also frees the exits and lets buttons become usable again.
void AdsManager::AdCallbackhandler(AdHost::Result result) {
  adRunning = false;
  StartPolling();
  switch (result) {
    case AdHost::Result::Failed:
      Log::Info("Ad failed");
      return;
    case AdHost::Result::Skipped:
      Log::Info("Ad skipped");
      return;
    case AdHost::Result::Finished:
      break;
  }
  Log::Info("Ad finished. Reward : ", reward_);
  // The name is copied and cleared before granting, so a second report for the same break finds no
  // reward name and grants nothing.
  const std::string granted = reward_;
  reward_.clear();
  if (!Grant(granted)) Log::Warn("ads: no reward named '", granted, "'; nothing granted");
}

bool AdsManager::IsReward(const std::string& name) {
  for (const char* r : kRewards)
    if (name == r) return true;
  return false;
}

std::string AdsManager::DoubledCoinsLine(int coins) {
  return Cat(" (x2 = ", coins * 2, " ", LanguageManager::GetText("ui_coins"), ")");
}

// False means an unknown name. Each branch passes over scene objects it cannot find and still
// returns true. A name added to kRewards needs a branch here too, or it is accepted without any
// effect.
bool AdsManager::Grant(const std::string& name) {
  if (!IsReward(name)) return false;
  Scene* s = PlayScene();
  if (!s) return true;
  HubManager* hub = s->Find<HubManager>();
  if (name == "6hp") {
    PlayerController::doubleLife = true;
    if (PlayerController* bear = PlayerController::In(s)) bear->DisplayDoubleLife();
    if (hub) hub->CancelShop();
  } else if (name == "100coins") {
    SaveGame& game = SaveManager::GetCurrentSave();
    game.coins += 100;
    // Earned coins are kept at once, not only at the next checkpoint.
    SaveManager::SaveFileToDisk();
    // The label is written directly to match the new total: 250 coins become 350 and the text
    // reads "x350".
    SetText(s->Find("GameManager/Canvas/Player UI/Coins UI/Text"), Cat("x", game.coins));
    if (hub) hub->CancelShop();
  } else if (name == "coinDetector") {
    CoinHelper::boosterActive = true;
    if (hub) hub->CancelShop();
    if (GameObject* dialog = s->Find("Hub UI/Coin Detector Dialog")) dialog->SetActive(true);
  } else if (name == "doubleCoins") {
    // Only the flag changes here; coinCount stays as it is. The arcade reward below instead
    // doubles coinCount itself, so 12 becomes 24.
    coinsDoubled = true;
    if (GameObject* line = s->Find("GameManager/Canvas/End Game/Coins"))
      if (auto* text = line->GetComponent<Text>())
        text->text += DoubledCoinsLine(GameManager::coinCount);
    if (GameObject* button = s->Find("GameManager/Canvas/End Game/Buttons/2x Coins")) {
      // Asked before the button is hidden, so the answer cannot depend on what hiding does to the
      // selection.
      const bool focused = EventSystem::current()->currentSelectedGameObject() == button;
      button->SetActive(false);
      // Keys and pads keep a button to press: the panel's first one still shown.
      if (focused)
        for (Transform* b : button->transform()->parent()->children())
          if (b->gameObject()->activeInHierarchy() && b->gameObject()->GetComponent<Button>()) {
            // The button just hidden is among these children too, but it is no longer active in
            // the hierarchy and so cannot be picked.
            EventSystem::current()->SetSelectedGameObject(b->gameObject());
            break;
          }
    }
  } else if (name == "revive") {
    if (PlayerController* bear = PlayerController::In(s)) bear->Revive();
  } else if (name == "doubleCoinsArcade") {
    GameManager::coinCount *= 2;
    if (ArcadeEntrance* gate = s->Find<ArcadeEntrance>()) gate->StartArcade();
  }
  return true;
}

// ---- the reward button ----

void AdButton::OnEnable() {
  if (!button) button = GetComponent<Button>();
  // The first reward button on screen starts the manager's polling.
  AdsManager::Get();
  Refresh();
  routine_ = StartRoutine(KeepUsable());
}

void AdButton::OnDisable() {
  if (routine_) StopRoutine(routine_);
  routine_ = {};
}

// Both flags are tested because a poller still running when ShowAd was called can raise adReady
// again during the break.
void AdButton::Refresh() {
  if (Button* b = button.get()) b->interactable = AdsManager::adReady && !AdsManager::adRunning;
}

Routine AdButton::KeepUsable() {
  while (gameObject()->activeInHierarchy()) {
    Refresh();
    co_await WaitRealtime(1);
  }
}

// ---- the short break and the eye-rest reminder ----

void Add30AD::Awake() { StayTheOne(this, duplicate_); }

Add30AD& Add30AD::Get() { return TheOne<Add30AD>("Add30AD"); }

void Add30AD::Update() {
  if (duplicate_) return;
  // The player's choice, as the options store it.
  open = Settings::GetInt("eyeRest", 0) != 0;
  if (GameObject* shown = eyeProtection.get(); shown && shown->activeSelf()) {
    reminderShown_ += Time::unscaledDeltaTime;
    // The reminder closes when its time is up, or at once when the player turns the setting off.
    if (reminderShown_ >= reminderTime || !open) shown->SetActive(false);
  }
  // This counts scaled time, so a time scale of 0 holds it still while the reminder's unscaled
  // clock goes on.
  addAD += Time::deltaTime;
  if (addAD <= showTime) return;
  if (open) ShowReminder();
  AdHost::Current().ShowShort();
  // Starts again from zero and drops the overshoot: with showTime 30, a count of 30.02 goes back
  // to 0, not 0.02.
  addAD = 0;
}

// The first call makes the overlay and later calls show the same one again. The clock is reset
// first, so each showing gets the full reminderTime.
void Add30AD::ShowReminder() {
  reminderShown_ = 0;
  if (GameObject* shown = eyeProtection.get()) {
    shown->SetActive(true);
    return;
  }
  std::string error;
  GameObject* tmpl = Prefabs::Get(overlayPrefab, &error);
  if (!tmpl) {
    // Logged once, since a missing prefab would otherwise warn again after every showTime.
    Log::Once(LogLevel::Warning, "eye-rest-prefab", Cat("Add30AD: no reminder '", overlayPrefab, "': ", error));
    return;
  }
  GameObject* copy = Instantiate(tmpl);
  if (!copy) return;
  // The reminder outlives the scene it first showed in.
  DontDestroyOnLoad(copy);
  copy->SetActive(true);
  eyeProtection = copy;
}

// ---- hosts ----

AdHost& AdHost::Current() {
  // A host already provided to the engine wins; the desktop host is made only when there is none.
  if (AdHost* h = Engine::Find<AdHost>()) return *h;
  return Engine::Provide<AdHost>(MakeDesktopAdHost());
}

const char* AdHost::ResultName(Result r) {
  switch (r) {
    case Result::Failed: return "failed";
    case Result::Skipped: return "skipped";
    case Result::Finished: return "finished";
  }
  return "failed";
}

// Reports before returning, so the reward is granted while ShowAd is still on the call stack.
void InstantAdHost::ShowRewarded() {
  ++rewardedShown;
  AdsManager::Report(answer);
}

}  // namespace bt
