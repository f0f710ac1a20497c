#pragma once
// Switches of the levels. A lever (tag "Lever") flips when the bear touches
// it and runs the one level action its `action` names: the stone stairs with
// a short camera shot, the pillars of the pillar puzzle, the snow lift, the
// ruins. The desert boss arena's button plays its blocking animation once per
// press.
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class Animation;
class Animator;
class AudioClip;

class Lever : public Behaviour {
  BT_COMPONENT(Lever)
 public:
  Ref<Animator> anim;   // the handle; gets "enabled" = isActive
  bool isActive = false;
  std::string action;   // one of Actions()
  std::shared_ptr<AudioClip> sound;  // the clunk of the handle (optional)

  // The level actions a lever may name, in one list for the loader's check.
  static std::span<const std::string_view> Actions();
  // The pillar puzzle's pillars rise to this height and sink to kPillarDown.
  static constexpr float kPillarUp = 0.5f;
  static constexpr float kPillarDown = -0.48f;
  static constexpr float kPillarSeconds = 0.5f;

  void Start() override;
  void Trigger();

  void ToogleStairsCinematic();
  void PuzzleLever1();
  void PuzzleLever2();
  void PuzzleLever3();
  void ToogleSnowLift();
  void ToggleRuinsCircle();
  void ToggleRuinsStairs();
  void ToggleRotating();

  // Slides child `childIndex` of "Puzzle Plane" to local height `target`.
  Routine MovePiece(int childIndex, float target);

 private:
  bool known_ = false;
  void Pillars(int a, int b, bool sameWay);
  void Shot(Vector3 position, Vector3 angles, float seconds);
  void SetAnimatorFlag(std::string_view object, std::string_view flag);
};

// The button in the desert boss arena: stepping on it plays the block's
// animation, unless it is still playing.
class DesertBossButton : public Behaviour {
  BT_COMPONENT(DesertBossButton)
 public:
  Ref<Animation> block;
  std::shared_ptr<AudioClip> sound;
  void OnTriggerEnter(Collider* other) override;
};

}  // namespace bt
