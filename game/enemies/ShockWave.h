#pragma once
// A boss's shock wave: a ring that spreads over the floor from where it was
// made and hurts only a bear standing at its rim. Its sphere trigger (tagged
// "Damage") grows with the ring and is on only while the bear is less than
// `heightLimit` above the wave and farther from its centre than the rim's
// inner edge, so jumping over it or standing inside it is safe. The first
// child is the ring's look, laid flat: a torus whose outer edge is the
// wave's front, or, with `pieces` set, its first child copied that many
// times round the rim's middle and stretched to close up at any size. The wave goes after
// `lifetime` seconds.
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class SphereCollider;

class ShockWave : public Behaviour {
  BT_COMPONENT(ShockWave)
 public:
  float startRadius = 2;
  float growth = 20;      // units a second
  float rimWidth = 2;
  float heightLimit = 2;  // a bear this far above the wave is clear of it
  float lifetime = 5;
  int pieces = 0;  // 0: the look is a torus; else copies of its one piece round the rim
  static constexpr int kMaxPieces = 128;

  void Awake() override;
  void Start() override;
  void Update() override;

  float radius() const { return radius_; }
  // Whether the rim can hurt the bear this frame.
  bool hurting() const;

 private:
  void Spread();

  float radius_ = 0;
  float end_ = 0;
  Ref<SphereCollider> sphere_;
};

}  // namespace bt
