#pragma once
// A prop that breaks: crates, pots. Each hit of the bear's paw (or Hit() from
// a scene event) takes one point; the last leaves its effect (splinters, the
// coins it held) where it stood.
#include <cstdint>

#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class Destructible : public Behaviour {
  BT_COMPONENT(Destructible)
 public:
  uint8_t hitPoints = 1;
  Ref<GameObject> destroyParticles;

  void Hit();
  void OnTriggerEnter(Collider* other) override;
};

}  // namespace bt
