#pragma once
// A hanging rope: a weight on a spring joint below a fixed anchor, drawn as
// a line from the weight to the anchor. The bear's attack knocks it about.
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class LineRenderer;

class Rope : public Behaviour {
  BT_COMPONENT(Rope)
 public:
  Vector3 jointPos{0, 4, 0};  // the anchor, from the weight's start position
  Ref<LineRenderer> lr;

  void Start() override;
  void OnBeforeRender() override;
  void OnTriggerEnter(Collider* other) override;

  static constexpr float kHitForce = 200;
};

}  // namespace bt
