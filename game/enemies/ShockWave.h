#pragma once
// A boss's shock wave: a ring that spreads over the floor from where it was
// made and hurts only a bear standing at its rim. Its sphere trigger (tagged
// "Damage") grows with the ring and is on only while the bear is less than
// `heightLimit` above the wave and farther from its centre than the rim's
// inner edge, so jumping over it or standing inside it is safe. The first
// child is the ring's look, laid flat at the rim's middle. The wave goes
// after `lifetime` seconds.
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

  void Start() override;
  void Update() override;

  float radius() const { return radius_; }
  // Whether the rim can hurt the bear this frame.
  bool hurting() const;

 private:
  float radius_ = 0;
  float end_ = 0;
  Ref<SphereCollider> sphere_;
};

}  // namespace bt
