/*
 * Loads the stored options, applies them to the running scene and keeps the options panel in step.
 * Start collects the tagged scene objects, finds the panel and sends each stored value through the
 * handler the control itself uses, so loading and changing an option share one path. A typical
 * handler clamps its value, passes it to the scene or to SettingsService, stores it and rewrites
 * its label. Sliders reach their handlers through change events, so AdoptControls has to run
 * before they are set up. In the intro scene there is no panel, and a short list of settings is
 * applied directly.
 */
#include "game/meta/SettingsManager.h"

#include "game/meta/KeyRebinder.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioSource.h"
#include "engine/core/App.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/io/Settings.h"
#include "engine/platform/Display.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSettings.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIEvents.h"
#include "engine/ui/Widgets.h"
#include "game/camera/CameraController.h"
#include "game/core/GameManager.h"
#include "game/text/LanguageManager.h"
#include "game/save/SaveManager.h"
#include "game/text/TranslateUI.h"
#include "game/level/VehicleController.h"
#include "game/meta/GameSettings.h"
#include "game/meta/MainMenuController.h"
#include "game/meta/VorireTipTrigger.h"
#include "game/services/SettingsService.h"

namespace bt {

// Scene data refers to these strings, so a renamed method must keep its string or the control
// stops working.
BT_REGISTER(SettingsManager, Behaviour) {
  t.Field("helpBubble", &SettingsManager::helpBubble);
  t.Field("intro", &SettingsManager::intro);
  t.Action("CloseOptions", &SettingsManager::CloseOptions);
  // Handlers the panel's controls name in scene data; a slider or toggle
  // passes its value as text.
  t.Action("ChangeShadowQuality", &SettingsManager::ChangeShadowQuality);
  t.Action("SetMusicVolume", &SettingsManager::SetMusicVolume);
  t.Action("SetSFXVolume", &SettingsManager::SetSFXVolume);
  t.Action("ChangeCameraSensitivity", &SettingsManager::ChangeCameraSensitivity);
  t.Action("SetTargetFramerate", &SettingsManager::SetTargetFramerate);
  t.Action("ToggleFlowers", &SettingsManager::ToggleFlowers);
  t.Action("ToggleBirds", &SettingsManager::ToggleBirds);
  t.Action("ShowTimer", &SettingsManager::ShowTimer);
  t.Action("ToggleKeyHelp", &SettingsManager::ToggleKeyHelp);
  t.Action("ToggleHideInputs", &SettingsManager::ToggleHideInputs);
  t.Action("ToggleFastRestart", &SettingsManager::ToggleFastRestart);
  t.Action("ToggleVorireTips", &SettingsManager::ToggleVorireTips);
  t.Action("ToggleEyeRest", &SettingsManager::ToggleEyeRest);
  t.Action("ToggleFullscreen", &SettingsManager::ToggleFullscreen);
  t.Action("ToggleShadowProjectors", &SettingsManager::ToggleShadowProjectors);
  t.Action("ToggleHD_FX", &SettingsManager::ToggleHD_FX);
  t.Action("ToggleTerrainDetail", &SettingsManager::ToggleTerrainDetail);
  t.Action("ToggleHDTrees", &SettingsManager::ToggleHDTrees);
  t.Action("ChangeLanguage", [](SettingsManager& s, const std::string& a) { s.ChangeLanguage(a); });
  t.Action("ShowHelp", [](SettingsManager& s, const std::string& a) { s.ShowHelp(a); });
  t.Action("ChangeVehicleControlType", [](SettingsManager& s, const std::string& a) {
    s.ChangeVehicleControlType((int)GameSettings::ParseFloat(a, 0));
  });
  // A switch of the vehicle-control group, numbered by its argument: only
  // the one being switched on chooses (the group turns the others off).
  t.Action("VehicleControlSwitch", [](SettingsManager& s, const std::string& a) {
    // The argument is the switch's position in the group. The fallback of -1 fails the range check
    // below, so a call without a usable number changes nothing.
    const int type = (int)GameSettings::ParseFloat(a, -1);
    if (Transform* group = s.transform()->Find(s.prefix() + "Vehicle Controls"))
      if (type >= 0 && type < group->childCount())
        if (auto* t = group->GetChild(type)->gameObject()->GetComponent<Toggle>(); t && t->isOn())
          s.ChangeVehicleControlType(type);
  });
}

namespace {


// One on/off row of the panel, tying its object to its stored key and its handler. The row's name
// and the key can differ: "Fast Restart" is stored as "speedrunMode".
struct SwitchEntry {
  const char* path;  // below the panel prefix
  const char* key;
  // Used when nothing is stored yet. Start passes it to the handler, which stores it, so from then
  // on the key exists.
  bool panelDefault;
  void (SettingsManager::*handler)(bool);
};
// In the order the panel sets them up.
const SwitchEntry kSwitches[] = {
    {"Flowers", "showFlowers", true, &SettingsManager::ToggleFlowers},
    {"Birds", "showBirds", true, &SettingsManager::ToggleBirds},
    {"Timer", "showTimer", false, &SettingsManager::ShowTimer},
    {"Key Help", "keyHelp", true, &SettingsManager::ToggleKeyHelp},
    {"Hide Inputs", "hideInputs", false, &SettingsManager::ToggleHideInputs},
    {"Fast Restart", "speedrunMode", false, &SettingsManager::ToggleFastRestart},
    {"Vorire Tips Toggle", "vorireTips", true, &SettingsManager::ToggleVorireTips},
    {"Eye Rest", "eyeRest", false, &SettingsManager::ToggleEyeRest},
};

// Slider values arrive as floats; rounding turns 1.9999 into 2, where a plain cast would give 1.
int Rounded(float v) { return (int)std::lround(v); }

// The lists are filled once in Start, and objects may be destroyed later, so each reference is
// checked before use.
void SetAll(const std::vector<Ref<GameObject>>& objects, bool active) {
  for (const Ref<GameObject>& go : objects)
    if (Alive(go)) go->SetActive(active);
}

// Keeping the references lets a toggle switch objects back on later without another search by tag.
std::vector<Ref<GameObject>> Tagged(Scene* s, const char* tag) {
  std::vector<Ref<GameObject>> out;
  if (!s) return out;
  for (GameObject* go : s->FindGameObjectsWithTag(tag)) out.emplace_back(go);
  return out;
}

// Blob shadows are objects named "Shadow" with a renderer.
std::vector<Renderer*> ShadowProjectors(Scene* s) {
  // The scene is searched anew on each call, so shadows of objects added after Start are found
  // too. Objects of that name without a renderer are left out.
  std::vector<Renderer*> out;
  if (!s) return out;
  for (GameObject* go : s->allObjects())
    if (go->name() == "Shadow")
      if (auto* r = go->GetComponent<Renderer>()) out.push_back(r);
  return out;
}

// Prefers the light on the object named "Directional Light", then takes the first directional
// light that belongs to this scene. The result can be null, which ChangeShadowQuality checks.
Light* Sun(Scene* s) {
  if (!s) return nullptr;
  if (GameObject* go = s->Find("Directional Light"))
    if (auto* l = go->GetComponent<Light>()) return l;
  for (Light* l : Light::All())
    if (l->type == Light::LightType::Directional && l->gameObject()->scene() == s) return l;
  return nullptr;
}

}  // namespace

// ---- start ----

void SettingsManager::Start() {
  // The tagged objects are collected before any handler runs, because ToggleFlowers, ToggleBirds
  // and ToggleHD_FX work on these lists.
  Scene* s = gameObject()->scene();
  intro = s && s->name() == "intro";
  hdObjects = Tagged(s, "HD_FX");
  flowers = Tagged(s, "Flowers");
  birds = Tagged(s, "Birds");

  // Returning here leaves prefix_ empty and the labels unset, which is why SetLabel and Update
  // check intro first.
  if (intro) {
    ApplyStoredInIntro();
    return;
  }
  // Paths are searched from this component's own object, which is the canvas itself in
  // "save_select" and lies above the canvas in other scenes.
  prefix_ = (s && s->name() == "save_select") ? "Options/Panel/Viewport/Content/"
                                               : "Canvas/Player UI/Pause Menu/Options/Panel/Viewport/Content/";
  // The labels are looked up before the sliders are set up, since the handlers that the sliders
  // trigger write to them.
  qualityLabel = Entry("Quality/Label");
  musicLabel = Entry("Music Volume/Label");
  sfxLabel = Entry("SFX Volume/Label");
  cameraSensitivityLabel = Entry("Camera Sensitivity/Label");
  framerateLabel = Entry("Framerate/Label");
  AdoptControls();

  // Gives null for a row the panel lacks; SetupSlider accepts that and skips the row.
  auto slider = [&](const char* path) -> Slider* {
    GameObject* go = Entry(path);
    return go ? go->GetComponent<Slider>() : nullptr;
  };
  SetupSlider(slider("Quality"), "shadows", 1);
  SetupSlider(slider("Music Volume"), "music", 100);
  SetupSlider(slider("SFX Volume"), "sfx", 100);
  // SetupToggleButton sets the switch quietly and returns the stored value, and the handler is
  // then called directly. An option therefore takes effect even when its row is missing.
  for (const SwitchEntry& e : kSwitches) (this->*e.handler)(SetupToggleButton(prefix_ + e.path, e.key, e.panelDefault));
  SetupSlider(slider("Camera Sensitivity"), "cameraSensitivity", 1);
  SetupSlider(slider("Framerate"), "framerate", 2);

  if (GameManager::Of(this)) {
    // The stored type doubles as the child index, so with only two rows in the group a stored 2
    // selects nothing.
    const int type = GameSettings::StoredInt("vehicleControls", 0, 0, 2);
    if (GameObject* group = Entry("Vehicle Controls"); group && type < group->transform()->childCount())
      if (auto* t = group->transform()->GetChild(type)->gameObject()->GetComponent<Toggle>()) t->SetIsOn(true);
  }
  // Shows the real state of the window, not the stored one, and does so quietly so that setting up
  // the panel does not switch the mode.
  if (GameObject* full = Entry("Fullscreen"))
    if (auto* t = full->GetComponent<Toggle>()) t->SetIsOnWithoutNotify(Display::IsFullScreen());
  // The labels are built from stored values, so this has to follow the sliders, whose handlers may
  // just have written them.
  RefreshLabels();

  if (Alive(helpBubble)) helpBubble->SetActive(false);
}

// Runs the ordinary handlers without a panel. SetLabel returns at once because intro is set, so
// only the effects and the stored values remain.
void SettingsManager::ApplyStoredInIntro() {
  ChangeShadowQuality((float)GameSettings::StoredInt("shadows", 1, 0, 3));
  SetTargetFramerate((float)GameSettings::StoredInt("framerate", 2, 0, 2));
  ToggleFlowers(GameSettings::StoredInt("showFlowers", 0, 0, 1) == 1);
  ToggleBirds(GameSettings::StoredInt("showBirds", 0, 0, 1) == 1);
  SetMusicVolume((float)GameSettings::StoredInt("music", 0, 0, 100));
  SetSFXVolume((float)GameSettings::StoredInt("sfx", 0, 0, 100));
}

// Gives the panel's controls this object as the target of their calls where the scene data names
// none; a target already set is kept. Without this step those calls would have no receiver for
// their action names.
void SettingsManager::AdoptControls() {
  // The whole options page: its entries and its close button.
  Transform* page = transform()->Find(prefix_.substr(0, prefix_.find("/Panel/")));
  // The path was cut before "/Panel/", so "Options/Panel/Viewport/Content/" becomes "Options".
  // That wider object also holds the close button, which lies outside the list of entries.
  GameObject* content = page ? page->gameObject() : nullptr;
  if (!content) return;
  // Sliders, toggles and buttons have events of different types, hence the generic parameter; the
  // loop needs nothing but their list of calls.
  auto adopt = [&](auto& event) {
    for (PersistentCall& c : event.calls)
      if (!c.target) c.target = gameObject();
  };
  for (Slider* sl : content->GetComponentsInChildren<Slider>(true)) adopt(sl->onValueChanged);
  for (Toggle* tg : content->GetComponentsInChildren<Toggle>(true)) adopt(tg->onValueChanged);
  for (Button* b : content->GetComponentsInChildren<Button>(true)) adopt(b->onClick);
}

// Hides the help bubble at the next mouse press anywhere.
void SettingsManager::Update() {
  if (intro || !Alive(helpBubble) || !helpBubble->activeSelf()) return;
  // The first update after ShowHelp only clears the flag. Otherwise the press that opened the
  // bubble could close it in the same frame.
  if (bubbleShownThisFrame_) {
    bubbleShownThisFrame_ = false;
    return;
  }
  if (Input::GetMouseButtonDown(0)) helpBubble->SetActive(false);
}

// ---- setup helpers ----

bool SettingsManager::SetupToggleButton(const std::string& toggle, const std::string& pref, bool defaultState) {
  // Anything but a stored 1 reads as off. The switch is set without its event because the caller
  // applies the returned value itself.
  const bool value = GameSettings::StoredInt(pref, defaultState ? 1 : 0, 0, 1) == 1;
  if (Transform* t = transform()->Find(toggle))
    if (auto* tg = t->gameObject()->GetComponent<Toggle>()) tg->SetIsOnWithoutNotify(value);
  return value;
}

// Sets a slider to its stored value and relies on the change event to apply it, so a handler must
// be attached by then. A missing slider or a default of 0 does nothing.
void SettingsManager::SetupSlider(Slider* slider, const std::string& pref, int defaultValue) {
  if (defaultValue == 0 || !slider) return;
  // The whole numbers inside the slider's range: limits of 0.5 and 2.7 would allow 1 to 2.
  const int lo = (int)std::ceil(slider->minValue()), hi = (int)std::floor(slider->maxValue());
  const int value = std::clamp(GameSettings::StoredInt(pref, defaultValue, lo, hi), lo, hi);
  // When it already shows the value, it is moved away first (quietly) so the
  // change event fires and the handler applies and stores it; a stored 0 on a
  // slider that starts at 0 is applied too.
  if (Rounded(slider->value()) == value) slider->SetValueWithoutNotify(value != lo ? (float)lo : (float)hi);
  // This raises the event. On a slider from 0 to 3 already showing a stored 0, the line above
  // moves it to 3 first, so going back to 0 counts as a change.
  slider->SetValue((float)value);
}

// The trailing slash is dropped, so an empty path gives the container of the entries. Null when
// nothing is found.
GameObject* SettingsManager::Entry(const std::string& path) const {
  std::string full = prefix_ + path;
  if (!full.empty() && full.back() == '/') full.pop_back();
  Transform* t = transform()->Find(full);
  return t ? t->gameObject() : nullptr;
}

// Does nothing in the intro or when the label is missing, so handlers can call it without checks.
void SettingsManager::SetLabel(const Ref<GameObject>& label, const std::string& text) const {
  if (intro || !Alive(label)) return;
  if (auto* t = label->GetComponent<Text>()) t->text = text;
}

// ---- option handlers ----

int SettingsManager::FrameRateOf(int level) {
  // Level 0 gives 30, level 1 gives 60 and level 2 gives -1, which RefreshLabels shows as
  // unlimited. Levels outside 0 to 2 take the nearest end.
  static const int kRates[] = {30, 60, -1};
  return kRates[std::clamp(level, 0, 2)];
}

void SettingsManager::ApplyQualityLevel(int level) {
  // The engine's levels: shadow map size and filter, shadow distance, the
  // fixed render scale (the automatic one on software GL ignores it).
  QualitySettings::SetLevel(level);
}

// Applies a level from 0 to 3 by switching every extra off and then adding what the level allows.
// Going from 3 to 1 thus removes terrain detail, HD trees and HD effects and leaves hard sun
// shadows.
void SettingsManager::ChangeShadowQuality(float newQuality) {
  const int level = std::clamp(Rounded(newQuality), 0, 3);
  Scene* s = gameObject()->scene();
  // The lowest settings first, then what this level adds.
  Light* sun = Sun(s);
  if (sun) sun->shadows = Light::Shadows::None;
  // Besides hiding the blob shadows, this stops the distance routine, which would otherwise switch
  // the near ones on again within a second.
  ToggleShadowProjectors(false);
  ToggleHD_FX(false);
  ToggleTerrainDetail(false);
  ToggleHDTrees(false);
  ApplyQualityLevel(level);
  if (level == 0) ToggleShadowProjectors(true);  // blob shadows stand in for the shadow map
  // Level 1 has hard shadows, levels 2 and 3 soft ones; at level 0 the light keeps the None set
  // above.
  if (sun && level >= 1) sun->shadows = level == 1 ? Light::Shadows::Hard : Light::Shadows::Soft;
  if (level >= 2) ToggleHD_FX(true);
  if (level >= 3) {
    ToggleTerrainDetail(true);
    ToggleHDTrees(true);
  }
  // The clamped level is stored, so an input of 7 is kept as 3 and RefreshLabels finds a valid
  // text for it.
  Settings::SetInt("shadows", level);
  SetLabel(qualityLabel, LanguageManager::GetText("ui_quality") + " : " +
                             LanguageManager::GetText("ui_quality" + std::to_string(level)));
}

// Percent is stored and shown, while the audio side gets a fraction: 70 is stored as 70 and
// applied as 0.7.
void SettingsManager::SetMusicVolume(float volume) {
  const int v = std::clamp(Rounded(volume), 0, 100);
  // The source on the main camera is changed directly, so a slider movement is heard at once;
  // without a camera or source the value still reaches the service and the store.
  if (Camera* cam = Camera::main())
    if (auto* src = cam->gameObject()->GetComponent<AudioSource>()) src->volume = v / 100.0f;
  Engine::Get<SettingsService>().musicVolume = v / 100.0f;
  Settings::SetInt("music", v);
  SetLabel(musicLabel, Cat(LanguageManager::GetText("ui_music"), " : ", v, "%"));
}

void SettingsManager::SetSFXVolume(float volume) {
  const int v = std::clamp(Rounded(volume), 0, 100);
  // There is no source to adjust here; the volume is left in the service for whatever plays
  // effects.
  Engine::Get<SettingsService>().sfxVolume = v / 100.0f;
  Settings::SetInt("sfx", v);
  SetLabel(sfxLabel, Cat(LanguageManager::GetText("ui_sfx_volume"), " : ", v, "%"));
}

void SettingsManager::ToggleFlowers(bool active) {
  SetAll(flowers, active);
  Settings::SetInt("showFlowers", active ? 1 : 0);
}

void SettingsManager::ToggleBirds(bool active) {
  SetAll(birds, active);  // a bird already gone is skipped
  Settings::SetInt("showBirds", active ? 1 : 0);
}

void SettingsManager::ShowTimer(bool show) {
  // On the menu there is no GameManager, so the choice is only stored and is applied when this
  // component starts in a level.
  if (GameManager* gm = GameManager::Of(this)) gm->ShowTimer(show);
  Settings::SetInt("showTimer", show ? 1 : 0);
}

void SettingsManager::ToggleKeyHelp(bool toggle) {
  // The message carries its value as text, so the helper gets the word "true" or "false".
  if (Scene* s = gameObject()->scene())
    if (GameObject* helper = s->Find("Key Helper")) helper->SendMessage("ToggleHelp", toggle ? "true" : "false");
  Settings::SetInt("keyHelp", toggle ? 1 : 0);
}

void SettingsManager::ToggleHideInputs(bool active) {
  if (GameManager* gm = GameManager::Of(this)) gm->ToggleHideInputs(active);
  Settings::SetInt("hideInputs", active ? 1 : 0);
}

void SettingsManager::ToggleFastRestart(bool active) {
  // A speedrun save keeps fast restart off, yet the player's choice is stored unchanged, so the
  // live value and the stored one can differ.
  Engine::Get<SettingsService>().fastRestart = active && !SaveManager::speedrunSave;
  Settings::SetInt("speedrunMode", active ? 1 : 0);
}

void SettingsManager::ToggleVorireTips(bool active) {
  Engine::Get<SettingsService>().companionTips = active;
  Settings::SetInt("vorireTips", active ? 1 : 0);
}

// The eye-rest reminder (Add30AD) reads the stored value as it runs.
void SettingsManager::ToggleEyeRest(bool active) { Settings::SetInt("eyeRest", active ? 1 : 0); }

void SettingsManager::ChangeCameraSensitivity(float newSensitivity) {
  const int level = std::clamp(Rounded(newSensitivity), 0, 2);
  // Levels 0, 1 and 2 halve, keep and double the drag speed.
  static const float kDrag[] = {0.5f, 1.0f, 2.0f};
  Engine::Get<SettingsService>().cameraDragSensitivity = kDrag[level];
  Settings::SetInt("cameraSensitivity", level);
  // The texts are shared with the quality setting: level 2 uses "ui_quality3" and skips
  // "ui_quality2". RefreshLabels repeats this mapping, so the two must change together.
  SetLabel(cameraSensitivityLabel, LanguageManager::GetText("ui_camera_sensitivity") + " : " +
                                       LanguageManager::GetText("ui_quality" + std::to_string(level == 2 ? 3 : level)));
}

void SettingsManager::SetTargetFramerate(float level) {
  // Clamping before rounding keeps a huge input within what lround can return as a whole number.
  const int l = std::clamp(Rounded(std::clamp(level, 0.0f, 2.0f)), 0, 2);
  Display::targetFrameRate = FrameRateOf(l);
  Settings::SetInt("framerate", l);
  // The frame rate label is built from Display::targetFrameRate, so this has to come after the
  // assignment above.
  RefreshLabels();
}

// Type 0 puts the touch controls at their normal places, type 1 swaps the sides, and type 2 turns
// on gyro steering and leaves the positions alone. Without a GameManager, or for any other number,
// nothing is changed or stored.
void SettingsManager::ChangeVehicleControlType(int type) {
  GameManager* gm = GameManager::Of(this);
  if (!gm || type < 0 || type > 2) return;
  // Our layout has steering on the left and the pedals on the right, so
  // layout 1 moves each group across the screen the other way round.
  Transform* vertical = transform()->Find("Canvas/Player UI/Vehicle Inputs/Vertical");
  Transform* horizontal = transform()->Find("Canvas/Player UI/Vehicle Inputs/Horizontal");
  // Moves a group sideways and sets its height offset to 0; a group that is missing or has no
  // RectTransform is skipped.
  auto place = [](Transform* t, float x) {
    if (!t) return;
    if (auto* rt = t->gameObject()->GetComponent<RectTransform>()) rt->SetAnchoredPosition(Vector2(x, 0));
  };
  if (type == 1) {
    place(vertical, -840);
    place(horizontal, 840);
  } else if (type == 0) {
    place(vertical, 0);
    place(horizontal, 0);
  }
  VehicleController::gyroControls = type == 2;
  Settings::SetInt("vehicleControls", type);
}

// The language is switched first, because everything refreshed afterwards reads its texts from
// LanguageManager. The slot names are refreshed only where a "Menu Manager" exists.
void SettingsManager::ChangeLanguage(const std::string& newLanguage) {
  LanguageManager::SetLanguage(newLanguage);
  if (Scene* s = gameObject()->scene())
    for (TranslateUI* t : s->FindObjectsOfType<TranslateUI>(true)) t->UpdateText();
  RefreshLabels();
  // The control rows build their text from the language too.
  if (Scene* s = gameObject()->scene())
    for (KeyRebinder* r : s->FindObjectsOfType<KeyRebinder>(true)) r->Refresh();
  if (Scene* s = gameObject()->scene())
    if (GameObject* menu = s->Find("Menu Manager"))
      if (auto* m = menu->GetComponent<MainMenuController>()) m->UpdateSaveNames();
}

// Rebuilds the labels from the stored values, not from the controls, so a handler must store its
// value before calling this.
void SettingsManager::RefreshLabels() {
  const int quality = GameSettings::StoredInt("shadows", 1, 0, 3);
  SetLabel(qualityLabel, LanguageManager::GetText("ui_quality") + " : " +
                             LanguageManager::GetText("ui_quality" + std::to_string(quality)));
  const int sens = GameSettings::StoredInt("cameraSensitivity", 1, 0, 2);
  SetLabel(cameraSensitivityLabel, LanguageManager::GetText("ui_camera_sensitivity") + " : " +
                                       LanguageManager::GetText("ui_quality" + std::to_string(sens == 2 ? 3 : sens)));
  SetLabel(musicLabel, Cat(LanguageManager::GetText("ui_music"), " : ", GameSettings::StoredInt("music", 100, 0, 100), "%"));
  SetLabel(sfxLabel, Cat(LanguageManager::GetText("ui_sfx_volume"), " : ", GameSettings::StoredInt("sfx", 100, 0, 100), "%"));
  // Read from the display, not the store: 60 shows as "60 FPS", while -1 takes the unlimited text.
  const int fps = Display::targetFrameRate;
  SetLabel(framerateLabel, LanguageManager::GetText("ui_framerate") + " : " +
                               (fps > 0 ? Cat(fps, " FPS") : LanguageManager::GetText("ui_framerate_unlimited")));
}

// In a level the GameManager owns the options page; on the title menu MainMenuController does, and
// it also brings back the logo and the focus.
void SettingsManager::CloseOptions() {
  if (GameManager::Of(this)) {
    GameManager::Of(this)->ShowOptions(false);
    return;
  }
  if (Scene* s = gameObject()->scene())
    if (GameObject* menu = s->Find("Menu Manager"))
      if (auto* m = menu->GetComponent<MainMenuController>()) m->ShowOptions(false);
}

void SettingsManager::ToggleFullscreen(bool on) {
  Display::SetFullScreen(on);
  Settings::SetInt("fullscreen", on ? 1 : 0);
}

// ---- richer effects ----

void SettingsManager::ToggleShadowProjectors(bool active) {
  for (Renderer* r : ShadowProjectors(gameObject()->scene())) r->SetEnabled(active);
  // The old routine is stopped before a new one may start, so at most one runs however often the
  // quality changes.
  if (projectorRoutine_) StopRoutine(projectorRoutine_);
  projectorRoutine_ = {};
  // All the shadows were just switched on; the routine then hides the distant ones. It is not
  // started while this object is inactive.
  if (active && gameObject()->activeInHierarchy()) projectorRoutine_ = StartRoutine(CheckProjectorDistances());
}

// Shows blob shadows near the camera only and checks once a second. It has no end of its own and
// runs until ToggleShadowProjectors stops it.
Routine SettingsManager::CheckProjectorDistances() {
  for (;;) {
    Camera* cam = Camera::main();
    if (cam) {
      // The comparison uses squared distance and so needs no square root. The limit of 600 is
      // about 24.5 units: a shadow 24 units away (576) is shown, one at 25 (625) is hidden.
      const Vector3 eye = cam->transform()->position();
      for (Renderer* r : ShadowProjectors(gameObject()->scene()))
        r->SetEnabled((r->transform()->position() - eye).sqrMagnitude() < 600);
    }
    co_await Wait(1);
  }
}

// This toggle and the two below store nothing, since ChangeShadowQuality derives them from the
// stored level each time.
void SettingsManager::ToggleHD_FX(bool active) { SetAll(hdObjects, active); }

void SettingsManager::ToggleTerrainDetail(bool active) {
  // The terrain's small detail (grass tufts, foliage) sits below "Terrain/Detail".
  if (Scene* s = gameObject()->scene())
    if (GameObject* d = s->Find("Terrain/Detail")) d->SetActive(active);
}

// Only sets a flag in the service; no object is touched here.
void SettingsManager::ToggleHDTrees(bool active) { Engine::Get<SettingsService>().hdTrees = active; }

void SettingsManager::ShowHelp(const std::string& newKey) {
  if (!Alive(helpBubble)) return;
  Transform* b = helpBubble->transform();
  if (b->childCount() > 0)
    if (auto* t = b->GetChild(0)->gameObject()->GetComponent<TranslateUI>()) {
      // The key is replaced before UpdateText, which builds the bubble's text from it.
      t->key = newKey;
      t->UpdateText();
    }
  helpBubble->SetActive(true);
  if (auto* rt = helpBubble->GetComponent<RectTransform>()) {
    // The bubble's parent fills the screen: canvas units from its centre.
    const Vector3 p = Input::mousePosition();
    // The canvas counts as 720 units high. On a 2560 by 1440 screen the scale is 0.5, so a pointer
    // at x 1920 lies 640 pixels right of the centre and the bubble goes to 320. A height of 0
    // falls back to 1 instead of dividing by zero.
    const float scale = Screen::height > 0 ? 720.0f / (float)Screen::height : 1;
    rt->SetAnchoredPosition(Vector2((p.x - Screen::width * 0.5f) * scale, (p.y - Screen::height * 0.5f) * scale));
  }
  // Tells Update to let one pass go by before a press may close the bubble.
  bubbleShownThisFrame_ = true;
}

}  // namespace bt
