#pragma once
// Teleporters and the hub's launch platforms.
//
// A Teleport is a trigger volume that moves the bear and the camera to
// another place of the scene behind a short wipe of the screen, may switch
// the camera mode, puts every enemy back at its start and may then run one
// special action by name (`invoke`). With `absolute` off, the destinations
// are offsets in the teleport's own frame, fixed once at start.
//
// A LaunchPlateform is a pad in the hub that leads into a level: standing on
// it opens the level's start panel; starting launches the bear into the sky
// under a fixed camera and loads "level_N" (or "hive" for level 200).
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "game/camera/CameraController.h"

namespace bt {

class AudioClip;
class Image;

class Teleport : public Behaviour {
  BT_COMPONENT(Teleport)
 public:
  // Scene-set.
  bool absolute = true;
  Vector3 playerPos;
  Vector3 cameraPos;
  CameraController::CameraMode newCameraMode = CameraController::CameraMode::Free;
  std::string invoke;  // special action run after the jump; empty for none

  // The full-screen wipe "GameManager/Canvas/Transition", handed over by the
  // scene's game manager at start.
  static inline Ref<GameObject> transitionUI;

  // Wipe speed: the screen fills in about a third of a second.
  static constexpr float kWipeSpeed = 3;

  void Start() override;
  void OnTriggerEnter(Collider* other) override;

  void TeleportPlayer();
  Routine Transition();
  // Lifts the wipe and shows the player's controls again; takes no `this`,
  // so another behaviour can run it when this one is switched off.
  static Routine Unwipe(Ref<Image> wipe, Ref<GameObject> playerUI);

  // The special actions.
  void Intro();
  void SpawnTutorialHelp();
  void TestWorld();
  void DamagePlayer();
  void ResetTravel();
  void LoadQueenRoom();
  void BeeBossHoney();
  void StartVorire();
  void EndCredits();

  // How many transitions reached their jump (tests, the report).
  int jumps() const { return jumps_; }

  static void ResetStatics();

 private:
  void RunInvoke();
  int jumps_ = 0;
  bool askReplayAfterWipe_ = false;
};

class LaunchPlateform : public Behaviour {
  BT_COMPONENT(LaunchPlateform)
 public:
  static constexpr int kHive = 200;
  static constexpr float kPropulseDelay = 3.2f;
  static constexpr float kLoadDelay = 4.5f;

  // Scene-set.
  int levelID = 1;  // the scene is "level_" + levelID; 200 is the hive
  std::shared_ptr<AudioClip> launchSound;

  void OnTriggerEnter(Collider* other) override;
  void OnTriggerExit(Collider* other) override;

  // The start button of the level panel (through HubManager.StartLevel).
  void StartPlatform();
  void PropulsePlayer();
  void LoadLevel();

  // The scene this pad leads to.
  std::string SceneName() const;
  bool launching() const { return launching_; }

 private:
  bool launching_ = false;
  bool landingBack_ = false;  // back from a level that does not exist: no panel on landing
};

}  // namespace bt
