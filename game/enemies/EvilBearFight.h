#pragma once
// The bear's dark twin, the last foe of the hive finale. Once woken it turns
// towards the companion (away from it while the companion is out of reach
// above) and walks at it pressed to the ground; a blow on contact costs the
// companion two points and pushes it away, once a second. The companion's
// attack throws it back; when it falls below the height -30 the fight is won.
// The object is named "Evil Bear": the companion knows it by that name.
#include <memory>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class Animator;
class AudioClip;
class Rigidbody;

class EvilBearFight : public Behaviour {
  BT_COMPONENT(EvilBearFight)
 public:
  bool activated = false;
  Ref<Transform> target;  // scene-set: the companion
  float speed = 8;
  Vector3 knockbackDir;
  float nextAttack = 0;
  std::shared_ptr<AudioClip> roarSound, attackSound;  // the companion makes its own hurt sound

  // Below this height it has fallen for good.
  static constexpr float kFallHeight = -30;

  void Start() override;
  void FixedUpdate() override;
  void OnCollisionStay(const Collision& c) override;

  void Activate();
  void KnockBack(Vector3 dir);
  // The fight is won: the finale goes on, the speedrun's time shows, the bear goes.
  void EndBattle();

  bool ended() const { return ended_; }

 private:
  void Sound(const std::shared_ptr<AudioClip>& clip, float volume);

  Ref<Rigidbody> body_;
  Ref<Animator> anim_;
  bool ended_ = false;
};

}  // namespace bt
