/*
 * Counts hits from the bear's attack trigger or a scene event, and on the last one swaps the prop
 * for its effect.
 */
#include "game/level/Destructible.h"

#include "engine/core/Fields.h"
#include "engine/physics/Physics.h"

namespace bt {

BT_REGISTER(Destructible, Behaviour) {
  t.Field("hitPoints", &Destructible::hitPoints);
  t.Field("destroyParticles", &Destructible::destroyParticles);
  t.Action("Hit", &Destructible::Hit);
}

void Destructible::Hit() {
  if (hitPoints == 0 || gameObject()->IsDestroyed()) return;
  // Compares the value before the decrement: with 2 points the first hit leaves 1 and returns, the
  // second goes on to break it.
  if (hitPoints-- > 1) return;
  if (destroyParticles) {
    GameObject* fx = Instantiate(destroyParticles.get(), transform()->position(), Quaternion::identity());
    if (fx) fx->SetActive(true);
  }
  Destroy(gameObject());
}

void Destructible::OnTriggerEnter(Collider* other) {
  if (other && other->CompareTag("PlayerAttack")) Hit();
}

}  // namespace bt
