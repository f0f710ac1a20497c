#pragma once
// The coin holder that spins its coins (CoinsAnimation) and the coin detector
// (CoinHelper) that points the bear at the nearest coin once earned.
#include <cstdint>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class LineRenderer;

// On a coin holder: turns every child coin around its yaw, each from its own
// random start angle.
class CoinsAnimation : public Behaviour {
  BT_COMPONENT(CoinsAnimation)
 public:
  std::vector<uint8_t> angles;  // one yaw in degrees (0-180) per child

  void Start() override;
  void Update() override;
  // Re-reads the children (any number) and gives each a random start angle;
  // call after adding or replacing coins.
  void UpdateCoins();

  static constexpr float kDegreesPerSecond = 180;
  static constexpr int kCoinsLookedAtPerFrame = 256;

 private:
  std::vector<float> yaw_;  // the exact angles; `angles` holds them rounded
  // Which coins are in sight of the main camera (and switched on): only
  // those turn. A few hundred are looked at again each frame, so a
  // holder of thousands costs a frame little more than a small one.
  std::vector<uint8_t> inSight_;
  int sightCursor_ = 0;
  void LookAtCoins(int from, int count);
};

// The coin detector: a line from the bear to the nearest coin under "Coins".
class CoinHelper : public Behaviour {
  BT_COMPONENT(CoinHelper)
 public:
  // Set by the "coinDetector" ad reward; lasts for the whole run of the app.
  static inline bool boosterActive = false;

  Ref<LineRenderer> lr;
  Ref<Transform> coinsHolder;
  Ref<Transform> follow;  // whose way to the coins the line shows; the scene's bear when unset

  void Start() override;
  void Update() override;

  static void ResetStatics();
};

}  // namespace bt
