#pragma once
// The arcade gate: in the hub it leads into the arcade (the entrance), in the
// arcade back to the hub (the exit). When the bear walks in, it is placed at
// the gate and a confirmation panel opens; "Go" plays a short departure shot
// and loads the other scene 3 s later. Leaving through the exit banks the
// coins of the run into the save, once.
#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "game/services/GPGSIds.h"

namespace bt {

class ArcadeEntrance : public Behaviour {
  BT_COMPONENT(ArcadeEntrance)
 public:
  // Scene-set.
  Ref<Transform> playerTarget;  // where the bear stands while the panel is open
  Ref<Transform> cameraPos;     // camera pose of the departure shot
  bool isExit = false;          // false in the hub, true in the arcade

  // Coins at the exit from which the arcade achievement is unlocked.
  static constexpr int kAchievementCoins = 500;
  static constexpr const char* kAchievement = GPGSIds::achievement_arcade_addict;
  static constexpr float kLoadDelay = 3.0f;
  // Set when the hub's gate loads the arcade: this run came in through the gate.
  static inline bool enteredThroughGate = false;
  static void ResetStatics();

  void OnTriggerEnter(Collider* other) override;
  void StartArcade();
  void CancelArcade();
  void LoadLevel();

  // Whether a departure has begun (the scene load follows).
  bool leaving() const { return leaving_; }

 private:
  GameObject* Panel() const;  // "Hub UI/Arcade" or "Arcade UI/Hub"
  GameObject* Find(const char* path) const;
  void ShowPlayerUI(bool show) const;
  void DepartureShot();

  bool leaving_ = false;
  bool loaded_ = false;
};

}  // namespace bt
