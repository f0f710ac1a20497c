#pragma once
// The goal of a level: cages with a caged bear each (BearCage), and the guide
// line from the bear to the cage of the key it carries (KeyHelper).
//
// A cage's children, by index: 0 the cage model (an Animation that plays the
// opening; its children 0 and 1 are the two cage meshes), 1 the caged bear
// (an Animator with the trigger "free"), 2 the help text of an empty cage.
// A cage opens when the bear's attack ("PlayerAttack") hits it while the bear
// carries the key with the cage's number, or, for a cage that takes no key,
// with at least kCoinsToOpen coins of this visit. Opening ends the run: the
// timer stops, the record is updated and written, the camera holds on the
// cage and the end panel "GameManager/Canvas/End Game" shows the results.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class AudioClip;
class LineRenderer;
class Material;

class BearCage : public Behaviour {
  BT_COMPONENT(BearCage)
 public:
  static constexpr int kCoinsToOpen = 140;
  static constexpr int kBestCoinsCap = 150;
  static constexpr float kHelpDistanceSqr = 40;
  // The freed bear leaves the cage when the door is open (the opening clip
  // swings it by then), and stands here in front of it.
  static constexpr float kDoorOpenTime = 1.3f;
  static constexpr float kWalkOutTime = 0.7f;
  static inline const Vector3 kFreedPlace{1.2f, 0.2f, 2.1f};

  // Scene-set.
  uint8_t bearID = 0;   // index into the save's per-bear lists and the hub's tables
  bool key = true;      // true: the key of the same number opens it; false: coins do
  std::shared_ptr<Material> transparentCage;  // the look of a cage freed in an earlier visit
  bool emptyCage = false;  // shows the help text only (set by the level's coin door too)
  bool lastHelpDisplay = false;
  // The look and sound of the ending.
  std::shared_ptr<AudioClip> openSound;
  std::shared_ptr<AudioClip> freeSound;
  Ref<GameObject> confettiFX;  // template copied at the cage when the bear is freed

  void Start() override;
  void Update() override;
  void OnTriggerEnter(Collider* other) override;

  // Whether an attack now would open the cage (key or coins, no cinematic).
  bool CanOpen() const;
  // The ending; false when the cage was already opened in this visit.
  bool Open();
  // The player keeps playing the level: the panel goes, the camera comes
  // back and the cage disappears.
  void ResumeGame();

  bool opened() const { return opened_; }
  // Whether the record could not be written at the last opening.
  bool saveFailed() const { return saveFailed_; }

 private:
  Routine WalkOut();
  void ShowEndPanel(bool newBestTime, bool newBestCoins, bool saved);
  void HoldCamera();
  void ReleaseCamera();

  bool opened_ = false;
  bool saveFailed_ = false;
  bool heldCamera_ = false;
  int lastCameraMode_ = 0;
  Vector3 lastCameraPos_;
};

// On the scene object "Key Helper" (with a line renderer): a line from the
// bear to the cage of the key it carries, while the key-guide option is on.
class KeyHelper : public Behaviour {
  BT_COMPONENT(KeyHelper)
 public:
  bool activateHelp = true;  // the "keyHelp" option
  bool hasKey = false;
  Vector3 cagePos;
  Ref<LineRenderer> lr;

  void Start() override;
  void Update() override;

  // Looks for the cage of this number under "Cages"; an empty cage's guide
  // leads to the closed coin door instead, and a key without a cage has none.
  void SetCage(int cage);
  void RemoveCage();
  void ToggleHelp(bool activate);

 private:
  void ShowLine(bool show);
  bool toDoor_ = false;  // the line leads to the coin door for an empty cage
};

}  // namespace bt
