#pragma once
// A coin or a key the bear collects by touch. Each pick-up object carries the
// tag "Coin", "Key" or "Heart" and a sphere trigger collider; the bear's
// trigger handling calls Collect(). Hearts are in Heart.h, the coin holder
// and the coin detector in Coins.h.
#include <cstdint>
#include <memory>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class AudioClip;
class Collider;

// A coin (tag "Coin") or a cage key (tag "Key").
class Collectible : public Behaviour {
  BT_COMPONENT(Collectible)
 public:
  // Scene-set.
  Ref<GameObject> collectFX;          // template copied where the item was taken
  std::shared_ptr<AudioClip> collectSound;  // pick-up sound
  uint8_t keyID = 0;                        // keys: the number of the cage it opens

  void Start() override;
  // Starts the pick-up: the collider goes off at once (never counted twice),
  // the item flies into `collector` (the scene's bear when null) shrinking for
  // about 0.45 s, then counts.
  void Collect(Transform* collector = nullptr);

  bool collecting() const { return collecting_; }

  // Degrees per second a key turns by itself.
  static constexpr float kKeySpin = 160.0f;

 private:
  Routine CollectAnimation();
  Routine KeySpin();
  void Finish();

  Ref<Transform> collector_;
  bool collecting_ = false;
};

// Shared by the pick-ups.
namespace Pickup {
// The pick-up's trigger: the sphere the item is made with, else any collider.
Collider* TriggerOf(const Component& c);
// A copy of the effect template where the item was taken.
void SpawnFX(const Ref<GameObject>& fx, const Vector3& at);
void PlaySound(const Component& from, const std::shared_ptr<AudioClip>& clip, float volume);
}  // namespace Pickup

}  // namespace bt
