#pragma once
// What the rest of the game may know of the bear without the controller's
// header: where it is, what it is doing, its hearts, what it drives, and two
// events, its death and its revival (a boss freezes on the one and picks up
// on the other; anything else may listen too). Read-only: to act on the bear,
// send it an action ("Death", "ResetPos", ...).
#include "engine/core/Event.h"
#include "engine/core/Math.h"

namespace bt {

class Component;
class Scene;
class Transform;

enum class BearState : int { Normal = 0, Swimming = 1, Underwater = 2, Climbing = 3 };

class BearView {
 public:
  virtual ~BearView() = default;

  // The scene's bear, or null (a menu, a test scene without one).
  static BearView* In(const Scene* scene);
  // The bear's transform in the scene of `c` (a behaviour passes `this`), or null.
  static Transform* TransformOf(const Component* c);

  virtual Transform* BearTransform() const = 0;
  virtual Vector3 Position() const = 0;
  virtual Vector3 Velocity() const = 0;
  virtual BearState State() const = 0;
  virtual bool Grounded() const = 0;
  virtual bool OnLedge() const = 0;        // hanging from a ledge by its paws
  virtual bool AirJumpLeft() const = 0;    // the second jump is still to use
  // Moving by itself: the stick held, swimming, climbing or in the air.
  virtual bool Moving() const = 0;
  virtual int Health() const = 0;
  virtual int MaxHealth() const = 0;
  virtual bool Dead() const = 0;
  // The vehicle it sits in, or null on foot.
  virtual Transform* Vehicle() const = 0;

  bool Swimming() const { return State() == BearState::Swimming || State() == BearState::Underwater; }

  Event<> onDied;     // out of play: the game-over screen is up (the arcade's reset is no death)
  Event<> onRevived;  // back where it fell with full hearts
};

}  // namespace bt
