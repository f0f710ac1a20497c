#pragma once
// The options: the title menu's panel (on "Canvas" of "save_select"), the
// pause menu's options page (on the game manager) and, without a panel, the
// intro scene. Every option is an int in the settings store under its own key,
// read back when a panel starts and applied through one handler per option.
//
// The panel's controls name their handler in scene data with no target (the
// same entries serve both places); at start this behaviour becomes their
// target.
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Type.h"

namespace bt {

class Slider;
class Text;

class SettingsManager : public Behaviour {
  BT_COMPONENT(SettingsManager)
 public:
  // Found at start.
  Ref<GameObject> qualityLabel;
  Ref<GameObject> musicLabel;
  Ref<GameObject> sfxLabel;
  Ref<GameObject> cameraSensitivityLabel;
  Ref<GameObject> framerateLabel;
  std::vector<Ref<GameObject>> hdObjects;  // tag "HD_FX"
  std::vector<Ref<GameObject>> flowers;    // tag "Flowers"
  std::vector<Ref<GameObject>> birds;      // tag "Birds"
  // Scene-set: a bubble whose child 0 holds a TranslateUI text.
  Ref<GameObject> helpBubble;
  bool intro = false;

  void Start() override;
  void Update() override;

  // Option handlers (the store keys are in the .cpp's option table).
  void ChangeShadowQuality(float newQuality);
  void SetMusicVolume(float volume);
  void SetSFXVolume(float volume);
  void ToggleFlowers(bool active);
  void ToggleBirds(bool active);
  void ShowTimer(bool show);
  void ToggleKeyHelp(bool toggle);
  void ToggleHideInputs(bool active);
  void ToggleFastRestart(bool active);
  void ToggleVorireTips(bool active);
  void ToggleEyeRest(bool active);
  void ChangeCameraSensitivity(float newSensitivity);
  void SetTargetFramerate(float level);
  void ChangeVehicleControlType(int type);
  void ChangeLanguage(const std::string& newLanguage);
  // The page's close button: back to the pause menu or the title menu.
  void CloseOptions();
  // Desktop: full screen or a window (remembered between runs).
  void ToggleFullscreen(bool on);

  // Richer effects, switched on by the higher quality levels.
  void ToggleShadowProjectors(bool active);
  void ToggleHD_FX(bool active);
  void ToggleTerrainDetail(bool active);
  void ToggleHDTrees(bool active);
  void ShowHelp(const std::string& newKey);

  bool SetupToggleButton(const std::string& toggle, const std::string& pref, bool defaultState);
  void SetupSlider(Slider* slider, const std::string& pref, int defaultValue);
  Routine CheckProjectorDistances();

  // The panel's entries below this object ("" in the intro scene).
  const std::string& prefix() const { return prefix_; }
  // The frame cap of a frame-rate level: 30, 60, or none (-1).
  static int FrameRateOf(int level);
  // Render scale and shadow settings of a quality level.
  static void ApplyQualityLevel(int level);

 private:
  GameObject* Entry(const std::string& path) const;
  void SetLabel(const Ref<GameObject>& label, const std::string& text) const;
  void RefreshLabels();
  void AdoptControls();
  void ApplyStoredInIntro();

  std::string prefix_;
  RoutineHandle projectorRoutine_;
  bool bubbleShownThisFrame_ = false;
};

}  // namespace bt
