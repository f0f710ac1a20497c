#pragma once
// The fireball arena: a square trigger whose children are fireballs (child 0
// the template, parked below the floor). While the bear is inside, the camera
// looks down on the square, fireballs cross it from random edges (one more
// every five seconds) and coins appear on a grid, faster and faster, up to 200.
// Leaving stops it and clears the fireballs; the coins stay to be picked up.
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class FireArena : public Behaviour {
  BT_COMPONENT(FireArena)
 public:
  bool isRunning = false;
  std::vector<Vector2> directions;  // per child: x and z speed
  int arenaSize = 16;               // half the square's side
  float nextFireball = 0;
  float nextCoin = 0;
  float fireballRate = 0;
  float coinRate = 0;
  Vector3 cameraPos;                // from the arena
  Vector3 cameraRot;
  Ref<Transform> coinsHolder;       // child 0 is the coin template; the scene's "Coins" when unset

  static constexpr float kFireballRate = 5;
  static constexpr float kFirstCoinRate = 3;
  static constexpr float kFastestCoinRate = 1;
  static constexpr float kCoinRateStep = 0.1f;
  static constexpr int kMaxCoins = 200;

  void Start() override;
  void Update() override;
  void OnTriggerEnter(Collider* other) override;
  void OnTriggerExit(Collider* other) override;

  // Where a fireball waits while the arena is idle (outside the square).
  Vector3 ParkedPosition() const { return {0, -10, (float)arenaSize + 1}; }

 private:
  void Begin();
  void End();
  void Reenter(int i);
  void SpawnCoin();
  bool ready_ = false;
};

}  // namespace bt
