#pragma once
// Pick-ups the bear collects by touch: coins and keys (Collectible), hearts
// (Heart), the spinning coin holder (CoinsAnimation) and the coin detector
// (CoinHelper) that points the bear at the nearest coin once earned.
// Each pick-up object carries the tag "Coin", "Key" or "Heart" and a sphere
// trigger collider; the bear's trigger handling calls Collect().
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class AudioClip;
class LineRenderer;
class Material;
class Renderer;
class SphereCollider;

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
  // the item flies into the bear shrinking for about 0.45 s, then counts.
  void Collect();

  bool collecting() const { return collecting_; }

  // Degrees per second a key turns by itself.
  static constexpr float kKeySpin = 160.0f;

 private:
  Routine CollectAnimation();
  Routine KeySpin();
  void Finish();

  bool collecting_ = false;
};

// A heart (tag "Heart"): gives the bear one health back, then regrows.
class Heart : public Behaviour {
  BT_COMPONENT(Heart)
 public:
  // Scene-set.
  std::shared_ptr<AudioClip> collectSound;
  Ref<GameObject> collectFX;

  // Seconds until a taken heart is full size, and until it can be taken again.
  static constexpr int kRegrowSteps = 30;

  void Start() override;
  // Called by the bear only when it is missing health; the bear adds the
  // health itself.
  void Collect();

  bool available() const { return available_; }

 private:
  Routine HeartAnimation();
  void SetColor(const Color& c);

  bool available_ = true;
  float baseScale_ = 1;  // the heart's scale as placed; regrowth scales by it
};

// On a coin holder: turns every child coin around its yaw, each from its own
// random start angle.
class CoinsAnimation : public Behaviour {
  BT_COMPONENT(CoinsAnimation)
 public:
  std::vector<uint8_t> angles;  // one yaw in degrees (0-180) per child

  void Start() override;
  void Update() override;
  // Re-reads the children (at most 255) and gives each a random start angle;
  // call after adding or replacing coins.
  void UpdateCoins();
};

// The coin detector: a line from the bear to the nearest coin under "Coins".
class CoinHelper : public Behaviour {
  BT_COMPONENT(CoinHelper)
 public:
  // Set by the "coinDetector" ad reward; lasts for the whole run of the app.
  static inline bool boosterActive = false;

  Ref<LineRenderer> lr;
  Ref<Transform> coinsHolder;

  void Start() override;
  void Update() override;

  static void ResetStatics();
};

}  // namespace bt
