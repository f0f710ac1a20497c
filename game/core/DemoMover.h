#pragma once
// Moves its object back and forth along an offset and spins it: the moving
// piece of the engine's test scene.
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class DemoMover : public Behaviour {
  BT_COMPONENT(DemoMover)
 public:
  Vector3 offset{0, 0, 4};
  float period = 4.0f;       // seconds for a full back-and-forth
  Vector3 spin{0, 90, 0};    // degrees per second
  void Start() override;
  void Update() override;
  void Reverse();

 private:
  Vector3 origin_;
  float phase_ = 0;
};

}  // namespace bt
