#pragma once
// The title menu of "save_select", on the scene object "Menu Manager": the
// title screen (logo, camera, sound fade-in), the first-run language choice,
// the opening tap that flies the camera to the three save slots, the slot
// names, starting the chosen slot, the delete confirmation and the sign-in
// feedback of the online-services buttons.
#include <string>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Type.h"

namespace bt {

class Button;
class RectTransform;

class MainMenuController : public Behaviour {
  BT_COMPONENT(MainMenuController)
 public:
  // Scene-set.
  Ref<RectTransform> logo;
  Ref<Transform> cameraStart;
  Ref<Transform> cameraEnd;
  Ref<GameObject> options;
  Ref<GameObject> loadingScreen;
  Ref<GameObject> loginButton;  // child 0 holds a TranslateUI text
  Ref<Button> cloudButton;
  Ref<Button> saveButton;

  void Awake() override;
  void Start() override;
  void Update() override;

  Routine IntroAnimation();
  Routine SoundFadeIn();
  void SelectLanguage(const std::string& newLanguage);
  void SelectQuality(float quality);
  void FinishSetup();
  void StartSave();
  void GooglePlayLoadFeedback();
  void GooglePlayLogFeedback(bool success);
  void EnableCloudButtons(bool value);
  void CanEndIntro();
  void ReloadMenu();
  void UpdateSaveNames();
  void ShowDeleteDialog(bool show);
  void ShowOptions(bool show);
  // The load dialog's cancel button: back to the slots.
  void HideLoadDialog();
  // The cloud buttons (shown while a sync folder is set): a cloud save
  // writes the record there at once; a cloud load asks first, then replaces
  // the record with the newest one there and shows the slots again.
  void CloudSave();
  void ShowCloudLoadDialog(bool show);
  void CloudLoad();

  bool canEndIntro() const { return canEndIntro_; }
  bool introRunning() const { return introRunning_; }

  // Loads `scene` when its file exists; otherwise logs the name and returns
  // false, so the caller stays where it is.
  static bool LoadIfPresent(const std::string& scene);

 private:
  GameObject* CanvasChild(const std::string& path) const;
  void Focus(const std::string& canvasPath) const;
  void StartSignIn();

  bool canEndIntro_ = false;
  bool introRunning_ = false;
};

}  // namespace bt
