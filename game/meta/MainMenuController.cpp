/*
 * Runs the title screen up to the start of a save slot. Awake sets up languages and cosmetics;
 * Start then waits for the opening tap or, on the first launch, shows the language panel, whose
 * choice ends in FinishSetup and arms the same tap. canEndIntro_ is the gate: the delayed
 * CanEndIntro sets it, Update acts only while it is set, and IntroAnimation clears it before
 * flying the camera to the slots. Objects are looked up by path below "Canvas", so names in the
 * scene and in the code must agree.
 */
#include "game/meta/MainMenuController.h"

#include <algorithm>
#include <filesystem>

#include "engine/audio/Audio.h"
#include "engine/core/Assets.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/io/Settings.h"
#include "engine/render/Camera.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIEvents.h"
#include "engine/ui/Widgets.h"
#include "game/core/GameManager.h"
#include "game/text/LanguageManager.h"
#include "game/save/SaveManager.h"
#include "game/services/CloudSaveService.h"
#include "game/text/TranslateUI.h"
#include "game/meta/Cosmetics.h"
#include "game/meta/GameSettings.h"
#include "game/meta/SettingsManager.h"

namespace bt {

// The action strings are what scene data and Invoke refer to, so a renamed method must keep its
// string. Start also compares button calls with "SelectLanguage" to find the language buttons.
BT_REGISTER(MainMenuController, Behaviour) {
  t.Field("logo", &MainMenuController::logo);
  t.Field("cameraStart", &MainMenuController::cameraStart);
  t.Field("cameraEnd", &MainMenuController::cameraEnd);
  t.Field("options", &MainMenuController::options);
  t.Field("loadingScreen", &MainMenuController::loadingScreen);
  t.Field("loginButton", &MainMenuController::loginButton);
  t.Field("cloudButton", &MainMenuController::cloudButton);
  t.Field("saveButton", &MainMenuController::saveButton);
  t.Action("FinishSetup", &MainMenuController::FinishSetup);
  t.Action("StartSave", &MainMenuController::StartSave);
  t.Action("CanEndIntro", &MainMenuController::CanEndIntro);
  t.Action("ReloadMenu", &MainMenuController::ReloadMenu);
  t.Action("HideLoadDialog", &MainMenuController::HideLoadDialog);
  t.Action("UpdateSaveNames", &MainMenuController::UpdateSaveNames);
  t.Action("GooglePlayLoadFeedback", &MainMenuController::GooglePlayLoadFeedback);
  t.Action("IntroAnimation", [](MainMenuController& m) { m.StartRoutine(m.IntroAnimation()); });
  t.Action("SelectLanguage", [](MainMenuController& m, const std::string& a) { m.SelectLanguage(a); });
  t.Action("SelectQuality", [](MainMenuController& m, const std::string& a) {
    m.SelectQuality(GameSettings::ParseFloat(a, 1));
  });
  t.Action("ShowDeleteDialog", &MainMenuController::ShowDeleteDialog);
  t.Action("ShowOptions", &MainMenuController::ShowOptions);
  t.Action("GooglePlayLogFeedback", &MainMenuController::GooglePlayLogFeedback);
  t.Action("EnableCloudButtons", &MainMenuController::EnableCloudButtons);
  t.Action("CloudSave", &MainMenuController::CloudSave);
  t.Action("ShowCloudLoadDialog", &MainMenuController::ShowCloudLoadDialog);
  t.Action("CloudLoad", &MainMenuController::CloudLoad);
}

namespace {
// Indexed by slot number, 0 to 2. The letter is both the label and the end of the object's name,
// so slot 1 is "Save B" in the scene.
const char* const kSlotLetters[3] = {"A", "B", "C"};
// Where the logo settles behind the slot menu: the top-left corner, inside
// the screen margin.
const Vector2 kLogoCorner(24, -24);

// Accepts null, so a part the scene lacks is skipped and the result of CanvasChild can be passed
// straight in.
void SetActive(GameObject* go, bool on) {
  if (go) go->SetActive(on);
}
}  // namespace

// ---- lifecycle ----

void MainMenuController::Awake() {
  // Start reads texts and the list of available languages, so the language manager has to be ready
  // before it.
  LanguageManager::Init();
  CosmeticsManager::Init();
  // Each arrival at the menu zeroes the timer, so time from an earlier run is not carried into the
  // next.
  GameManager::speedrunTimer = 0;
}

void MainMenuController::Start() {
  // The title pose is twice as wide and high as the size IntroAnimation shrinks the logo to, 1024
  // by 350 against 512 by 175, so the proportions hold.
  if (Alive(logo)) {
    logo->SetAnchoredPosition(Vector2(128, -100));
    logo->SetSizeDelta(Vector2(1024, 350));
  }
  if (Camera* cam = Camera::main(); cam && Alive(cameraStart))
    cam->transform()->SetPositionAndRotation(cameraStart->position(), cameraStart->rotation());
  UpdateSaveNames();
  SetActive(CanvasChild("Save Menu"), false);

  // Languages whose file is missing are not offered.
  if (GameObject* panel = CanvasChild("Language")) {
    // Buttons are matched by the argument of their SelectLanguage call, not by object name, so
    // that argument has to equal an entry of this list.
    const auto available = LanguageManager::Available();
    for (Button* b : panel->GetComponentsInChildren<Button>(true)) {
      for (const PersistentCall& call : b->onClick.calls) {
        if (call.action != "SelectLanguage") continue;
        const bool present = std::find(available.begin(), available.end(), call.argument) != available.end();
        if (!present) b->gameObject()->SetActive(false);
      }
    }
  }

  // With nothing stored the value is 0, which leads to the first-run branch.
  if (GameSettings::StoredInt("started", 0, 0, 1) == 1) {
    // Taps are ignored for this first quarter second, because Update returns until CanEndIntro has
    // run.
    Invoke("CanEndIntro", 0.25f);
    StartSignIn();
  } else {
    SetActive(CanvasChild("Language"), true);
    SetActive(CanvasChild("Logo"), false);
    SetActive(CanvasChild("Start Menu"), false);
    // A pad or keyboard player can pick a language at once.
    if (GameObject* panel = CanvasChild("Language"))
      for (Button* b : panel->GetComponentsInChildren<Button>())
        if (b->gameObject()->activeInHierarchy()) {
          EventSystem::current()->SetSelectedGameObject(b->gameObject());
          break;
        }
  }
  StartRoutine(SoundFadeIn());
}

void MainMenuController::Update() {
  if (!canEndIntro_) return;
  bool tap = Input::GetMouseButtonDown(0) || Input::GetButtonDown("Jump");
  // Only a touch that began this frame counts; a finger merely held down does not open the menu.
  for (int i = 0; i < Input::touchCount() && !tap; ++i) tap = Input::GetTouch(i).phase == TouchPhase::Began;
  if (!tap) return;
  StartRoutine(IntroAnimation());
  SetActive(CanvasChild("Save Menu"), true);
  SetActive(CanvasChild("Start Menu"), false);
  // Focus comes after the menu is switched on, so the selection lands on a visible slot.
  Focus("Save Menu/Save A");
}

// ---- routines ----

Routine MainMenuController::IntroAnimation() {
  // The routine is also registered as an action, so a call before the title is ready, or a second
  // one, ends here without moving anything.
  if (!canEndIntro_) co_return;
  canEndIntro_ = false;
  introRunning_ = true;
  const float speed = 3.5f;
  const float endTime = Time::time + 2.5f;
  Camera* cam = Camera::main();
  while (endTime > Time::time) {
    // Each frame covers the fraction k of the distance left, so the motion starts fast and slows
    // down. At 60 frames a second k is 3.5 / 60, about 0.058, and after 2.5 seconds roughly 0.01
    // percent of the way remains.
    const float k = Time::deltaTime * speed;
    if (Alive(logo)) {
      logo->SetAnchoredPosition(Vector2::Lerp(logo->anchoredPosition(), kLogoCorner, k));
      logo->SetSizeDelta(Vector2::Lerp(logo->sizeDelta(), Vector2(512, 175), k));
    }
    if (cam && Alive(cameraEnd)) {
      Transform* t = cam->transform();
      t->SetPositionAndRotation(Vector3::Lerp(t->position(), cameraEnd->position(), k),
                                Quaternion::Lerp(t->rotation(), cameraEnd->rotation(), k));
    }
    co_await EndOfFrame();
    // The main camera may have changed or gone during the wait, so the pointer from before it is
    // not reused.
    cam = Camera::main();
  }
  // The easing only approaches its target, so the exact values are set at the end.
  if (Alive(logo)) {
    logo->SetAnchoredPosition(kLogoCorner);
    logo->SetSizeDelta(Vector2(512, 175));
  }
  if (cam && Alive(cameraEnd))
    cam->transform()->SetPositionAndRotation(cameraEnd->position(), cameraEnd->rotation());
  introRunning_ = false;
}

// Adds a third of the full volume per second, so going from 0.2 to 0.95 takes about 2.25 seconds.
// StartSave sets the volume to 1, which also ends this loop at its next check.
Routine MainMenuController::SoundFadeIn() {
  Audio::SetListenerVolume(0.2f);
  while (Audio::ListenerVolume() < 0.95f) {
    Audio::SetListenerVolume(Audio::ListenerVolume() + Time::deltaTime / 3);
    co_await EndOfFrame();
  }
}

// ---- first-run setup ----

void MainMenuController::SelectLanguage(const std::string& newLanguage) {
  // The language is set first, since the texts refreshed below are read from it.
  LanguageManager::SetLanguage(newLanguage);
  SetActive(CanvasChild("Language"), false);
  SetActive(CanvasChild("Quality"), false);
  // Texts already on screen follow the choice, not only those shown later.
  if (Scene* s = gameObject()->scene())
    for (TranslateUI* t : s->FindObjectsOfType<TranslateUI>(true)) t->UpdateText();
  UpdateSaveNames();
  FinishSetup();
}

// Brings the menu to the state a returning player gets from Start. The stored "started" makes
// later launches skip the language panel.
void MainMenuController::FinishSetup() {
  SetActive(CanvasChild("Quality"), false);
  Settings::SetInt("started", 1);
  Settings::Save();
  // The title shows its logo from the very first launch on.
  SetActive(CanvasChild("Logo"), true);
  SetActive(CanvasChild("Start Menu"), true);
  Invoke("CanEndIntro", 0.25f);
  StartSignIn();
}

// Shows the level on the setup panel and applies it through the SettingsManager on the canvas; a
// missing object only skips its own part. The label key uses the whole number, so 2 gives
// "ui_quality2".
void MainMenuController::SelectQuality(float quality) {
  if (GameObject* s = CanvasChild("Quality/Slider"))
    if (auto* slider = s->GetComponent<Slider>()) slider->SetValue(quality);
  if (GameObject* canvas = FindObject("Canvas"))
    if (auto* settings = canvas->GetComponent<SettingsManager>()) settings->ChangeShadowQuality(quality);
  if (GameObject* l = CanvasChild("Quality/Slider/Label"))
    if (auto* text = l->GetComponent<Text>())
      text->text = LanguageManager::GetText("ui_quality") + " : " +
                   LanguageManager::GetText("ui_quality" + std::to_string((int)quality));
}

void MainMenuController::CanEndIntro() { canEndIntro_ = true; }

// ---- slots ----

void MainMenuController::UpdateSaveNames() {
  // The menu's first three children are slots A to C by position, and child 0 of each is its
  // label, so reordering them in the scene changes the letters.
  GameObject* menu = CanvasChild("Save Menu");
  if (!menu) return;
  for (int i = 0; i < 3 && i < menu->transform()->childCount(); ++i) {
    Transform* slot = menu->transform()->GetChild(i);
    if (slot->childCount() == 0) continue;
    if (auto* text = slot->GetChild(0)->gameObject()->GetComponent<Text>())
      text->text = LanguageManager::GetText("ui_save") + " " + kSlotLetters[i];
  }
}

bool MainMenuController::LoadIfPresent(const std::string& scene) {
  // With an error code exists() does not throw; a path that cannot be checked counts as missing.
  std::error_code ec;
  if (!std::filesystem::exists(Assets::PathOf("scenes/" + scene + ".json"), ec)) {
    Log::Warn(Cat("MainMenuController: the scene \"", scene, "\" is not in this build yet; staying on the menu"));
    return false;
  }
  SceneManager::LoadScene(scene);
  return true;
}

// A used slot goes to the hub, an empty one to the intro. The loading screen goes up first and
// comes down again if the scene is missing, so the player is not left behind it.
void MainMenuController::StartSave() {
  SetActive(loadingScreen, true);
  Audio::SetListenerVolume(1);
  SaveGame& game = SaveManager::GetCurrentSave();
  if (!game.emptySave) {
    if (!LoadIfPresent("hub")) SetActive(loadingScreen, false);
    return;
  }
  // The slot is marked as used and the speedrun choice made before the load, so the new scene
  // finds both in place. The toggle is read for an empty slot only.
  game.emptySave = false;
  bool speedrun = false;
  if (GameObject* t = FindObject("Canvas/Load Dialog/Speedrun/Speedrun Save"))
    if (auto* toggle = t->GetComponent<Toggle>()) speedrun = toggle->isOn();
  SaveManager::speedrunSave = speedrun;
  if (!LoadIfPresent("intro")) {
    // Nothing was started: the slot stays empty and no speedrun runs.
    game.emptySave = true;
    SaveManager::speedrunSave = false;
    SetActive(loadingScreen, false);
  }
}

// Focus moves to the Cancel button of the dialog now in front, so keys and pads do not stay on a
// hidden one.
void MainMenuController::ShowDeleteDialog(bool show) {
  SetActive(CanvasChild("Load Dialog/Delete Dialog"), show);
  Focus(show ? "Load Dialog/Delete Dialog/Window/Cancel" : "Load Dialog/Window/Cancel");
}

// Returns the focus to the current slot: a currentGame of 1 gives "Save Menu/Save B". The clamp
// keeps the letter index in range.
void MainMenuController::HideLoadDialog() {
  SetActive(CanvasChild("Load Dialog"), false);
  Focus(std::string("Save Menu/Save ") + kSlotLetters[std::clamp(SaveManager::currentGame, 0, 2)]);
}

void MainMenuController::ReloadMenu() { SceneManager::LoadScene("save_select"); }

void MainMenuController::ShowOptions(bool show) {
  SetActive(options, show);
  // The panel covers the middle of the screen, where the small logo would
  // show through half hidden; it steps aside while the panel is open.
  if (Alive(logo)) logo->gameObject()->SetActive(!show);
  // The first entry, so keys and pads start at the top of the page.
  if (show) Focus("Options/Panel/Viewport/Content/Quality");
  else if (GameObject* menu = CanvasChild("Save Menu"); menu && menu->activeSelf()) Focus("Save Menu/Save A");
}

// ---- online-services feedback ----

void MainMenuController::StartSignIn() {
  // There is no online account to sign in to on the desktop; cloud saves go
  // through a sync folder, so their buttons show once one is set.
  SetActive(loginButton, false);
  // An empty folder name means no sync folder is set; the buttons are then hidden and disabled as
  // well.
  const bool cloud = !Engine::Get<CloudSaveService>().Folder().empty();
  if (Alive(cloudButton)) SetActive(cloudButton->gameObject(), cloud);
  if (Alive(saveButton)) SetActive(saveButton->gameObject(), cloud);
  EnableCloudButtons(cloud);
}

void MainMenuController::CloudSave() { Engine::Get<CloudSaveService>().WriteNewSaveGame(); }

void MainMenuController::ShowCloudLoadDialog(bool show) {
  SetActive(CanvasChild("Cloud Dialog"), show);
  if (show) Focus("Cloud Dialog/Window/Cancel");
  else if (Alive(cloudButton)) EventSystem::current()->SetSelectedGameObject(cloudButton->gameObject());
}

void MainMenuController::CloudLoad() {
  // The dialog closes whatever the outcome. After a failed load the player stays on the menu with
  // the cloud button focused; a successful one reloads the scene.
  ShowCloudLoadDialog(false);
  if (Engine::Get<CloudSaveService>().LoadNewest()) ReloadMenu();
}

// The waiting state: the button turns grey and stays locked until GooglePlayLogFeedback reports
// the outcome.
void MainMenuController::GooglePlayLoadFeedback() {
  if (!Alive(loginButton)) return;
  if (auto* img = loginButton->GetComponent<Image>()) img->color = Color(0.7f, 0.7f, 0.7f, 1);
  if (loginButton->transform()->childCount() > 0)
    if (auto* t = loginButton->transform()->GetChild(0)->gameObject()->GetComponent<TranslateUI>()) {
      t->key = "ui_loading_google";
      t->UpdateText();
    }
  EnableCloudButtons(false);
  if (auto* b = loginButton->GetComponent<Button>()) b->interactable = false;
}

// The button is unlocked on either outcome, so a failed sign-in can be tried again, while the
// cloud buttons follow the result.
void MainMenuController::GooglePlayLogFeedback(bool success) {
  if (!Alive(loginButton)) return;
  if (auto* img = loginButton->GetComponent<Image>()) img->color = success ? Color(0, 0.9f, 0, 1) : Color::red();
  if (loginButton->transform()->childCount() > 0)
    if (auto* t = loginButton->transform()->GetChild(0)->gameObject()->GetComponent<TranslateUI>()) {
      t->key = success ? "ui_connected" : "ui_disconnected";
      t->UpdateText();
    }
  EnableCloudButtons(success);
  if (auto* b = loginButton->GetComponent<Button>()) b->interactable = true;
}

void MainMenuController::EnableCloudButtons(bool value) {
  if (Alive(cloudButton)) cloudButton->interactable = value;
  if (Alive(saveButton)) saveButton->interactable = value;
}

// ---- helpers ----

GameObject* MainMenuController::CanvasChild(const std::string& path) const {
  // Gives null when there is no scene or nothing lies at the path, so callers check the result.
  Scene* s = gameObject()->scene();
  return s ? s->Find("Canvas/" + path) : nullptr;
}

void MainMenuController::Focus(const std::string& canvasPath) const {
  // A path that is not found leaves the current selection as it was.
  if (GameObject* go = CanvasChild(canvasPath)) EventSystem::current()->SetSelectedGameObject(go);
}

}  // namespace bt
