#pragma once
// Short scripted scenes: a queue of steps, each of which places the camera,
// shows a line of dialogue with the speaker's name, types it out letter by
// letter with a babbling voice and moves on after a set time or when the
// player taps. While a queue plays, `isRunning` holds the rest of the game
// still (pause, controls, timer, bosses, vehicles, zone cameras, cages,
// signs) and the player UI is hidden; at the end the camera is given back and
// an optional end action runs by name. The same manager shows the companion's
// tips in a small animated box.
//
// Callers: StartCinematic(step) for a single step, StartCinematicQueue(steps)
// for a queue; then wait for isRunning to go false. EndCinematic() stops at
// once (a revived bear, a freed cage's resume, boss scripts).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "game/camera/CameraController.h"

namespace bt {

class Scene;

template <class S> class StructBuilder;
class Text;

// One step of a cinematic, a plain value. In scene data:
//   {"text": "tip_jump", "position": [0, 3, -6], "rotation": [15, 0, 0],
//    "cameraMode": 3, "duration": 0, "characterName": "Vorire"}
struct Cinematic {
  std::string text;              // language key of the line; empty: no text box
  Vector3 position;              // camera position during the step
  Vector3 rotation;              // camera Euler angles during the step
  CameraController::CameraMode cameraMode = CameraController::CameraMode::Free;
  float duration = 0;            // 0: waits for a tap; else advances by itself after this long
  std::string characterName;     // language key of the speaker; shown as is without an entry

  Cinematic() = default;
  Cinematic(std::string text, Vector3 position, Vector3 rotation, CameraController::CameraMode cameraMode,
            float duration, std::string characterName);

  static void Describe(StructBuilder<Cinematic>& s);
};

class CinematicManager : public Behaviour {
  BT_COMPONENT(CinematicManager)
 public:
  static inline CinematicManager* instance = nullptr;  // the scene's manager, set at start
  // The scene's one (null in a scene without it): `Of(this)` from a behaviour.
  static CinematicManager* In(const Scene* scene);
  static CinematicManager* Of(const Component* c);
  bool isRunning = false;

  // Scene-set.
  Ref<GameObject> cinematicUI;  // children "Text", "Text Background", "Text Background/Character Text"
  Ref<GameObject> tipsUI;       // the tip box with its animation; child 1 is the tip text
  Ref<GameObject> voice;        // template of one babble syllable (audio source + AutoDestroy)
  bool intro = false;           // the story intro: no player UI, no camera placement, no speaker name
  std::string endInvoke;        // own action run when the queue ends; empty: none

  // Whether the scene's manager is playing a cinematic (false with none).
  static bool Running() { return instance && instance->isRunning; }

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  void StartCinematic(const Cinematic& cinematic);
  // The queue is copied: a trigger that starts it may be gone before it ends.
  void StartCinematicQueue(const std::vector<Cinematic>& cinematics);
  void ShowCinematic(const Cinematic& cinematic);
  void NextCinematic();
  void EndCinematic();
  void CanSkip();
  void SkipAnimation();
  // A level's intro may be skipped whole: the "Skip" button of the overlay
  // (shown from here until the queue ends) or Cancel ends the queue at once.
  void OfferSkip();
  void SkipQueue();
  bool skippable() const { return skippable_; }
  Routine TextAnimation();

  void ShowVorireTip(const std::string& txt);
  void ResetVorireTip();  // starts the rewinding routine
  Routine ResetVorireTipRoutine();

  // End actions, run by name through endInvoke.
  void EndTutorial();
  void OpenShop();
  void OpenDonator();

  // A tap this frame: one touch that just began, the "Jump" button or the
  // first pointer button going down.
  static bool TappedThisFrame();

  // Read by tests and tools.
  const std::vector<Cinematic>& queue() const { return cinematicQueue_; }
  uint8_t currentCinematic() const { return currentCinematic_; }
  bool canSkip() const { return canSkip_; }
  bool animationRunning() const { return animationRunning_; }
  Vector3 lastCameraPos() const { return lastCameraPos_; }
  CameraController::CameraMode lastCameraMode() const { return lastCameraMode_; }
  Text* cinematicText() const { return cinematicText_; }
  Text* characterText() const { return characterText_; }

  static void ResetStatics();

 private:
  void FindTexts();
  bool WaitingForTap() const;
  void RunEndAction(const std::string& action);
  GameObject* HubUIChild(const std::string& path) const;
  void SetPlayerUI(bool shown);

  Ref<Text> cinematicText_;
  Ref<Text> characterText_;
  Ref<GameObject> skipHint_;  // child "Continue" of the overlay, when it has one
  Ref<GameObject> skipButton_;  // child "Skip" of the overlay, when it has one
  bool skippable_ = false;
  std::vector<Cinematic> cinematicQueue_;
  uint8_t currentCinematic_ = 0;
  Vector3 lastCameraPos_;
  CameraController::CameraMode lastCameraMode_ = CameraController::CameraMode::Free;
  bool canSkip_ = false;
  bool animationRunning_ = false;
  RoutineHandle textRoutine_;
};

}  // namespace bt
