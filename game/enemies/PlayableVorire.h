#pragma once
// The companion Vorire under the player's hands, in the second half of the
// hive finale. It stands on a field of honeycomb platforms that crumble one by
// one (the last child of `arena` first) while bees swarm at it; once ten
// platforms are left the bees stop, seven seconds later they vanish and the
// evil bear comes. The companion runs on the world's x and z axes, swipes
// (the attack window kills bees, throws the evil bear back and smashes
// destructibles) and dashes. It has its own 25-point health bar; at 0 the game
// is over.
//
// The object: a rigid body (kinematic until Activate), a solid collider;
// child 0 the model with the animator ("speed", "attack", "dash"), whose
// first child's renderer carries the material the hurt flash tints; child 1
// the attack volume; child 2 the point the bees fly at.
//
// What drives it is a BearController, as for the bear: the player's input
// unless a test hands it another.
#include <memory>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "game/player/BearController.h"

namespace bt {

class Animator;
class AudioClip;
class EvilBearFight;
class Material;
class Rigidbody;
class Slider;

class PlayableVorire : public Behaviour {
  BT_COMPONENT(PlayableVorire)
 public:
  bool activated = false;
  float speed = 10;  // units per second
  bool isAttacking = false;
  bool canAttack = true;
  // A push (or the dash) that replaces steering while its squared length is above 80.
  Vector3 knockbackDir;

  // Scene-set.
  Ref<GameObject> attackTrigger;    // shown only during the attack window
  Ref<GameObject> beeEnemy;         // template: an Enemy with a capsule collider
  Ref<Transform> arena;             // parent of the platforms, and of nothing else
  Ref<GameObject> destroyPlatform;  // left where a platform crumbles
  Ref<GameObject> destroySpikesFX;  // left where a destructible is smashed
  Ref<Transform> enemyHolder;       // parent of the spawned bees
  Ref<Slider> healthDisplay;        // value = health / maxHealth
  Ref<EvilBearFight> evilBear;      // woken when the bees are gone
  // Where the camera stands once the fight is won: the win's set piece films
  // from there and the talk after it returns there (the fade's sheet hangs
  // before it).
  Ref<Transform> winShot;
  int groundCheckLayers = 1 << 0;
  std::shared_ptr<AudioClip> attackSound, dashSound, damageSound, crumbleSound;

  int maxHealth = 25;
  int health = 25;
  float nextDamage = 0;  // game time before which an enemy's volume does not hurt again
  bool isGrounded = false;
  float yVelocity = 0;

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void FixedUpdate() override;
  void LateUpdate() override;
  void OnBeforeRender() override;
  void OnTriggerEnter(Collider* other) override;
  void OnTriggerStay(Collider* other) override;

  // Gives the player control (the finale, the teleporter into the fight).
  void Activate();
  // Takes control away when the fight is won.
  void Stop();
  // Removes the companion and gives the bear back to the player.
  void DestroyVorire();
  // Costs one health point, unless the attack window is open.
  void Damage();
  void KnockBack(Vector3 dir);
  void GroundCheck();

  Routine AttackCooldown();
  Routine Dash();
  Routine SpawnEnemies();
  Routine DestroyPlatforms();
  Routine DamageColor();

  // Platforms still standing in the arena; `withLeaving` also counts one
  // removed this frame (switched off, its object goes at the end of the frame).
  int PlatformCount(bool withLeaving = false) const;

  // What drives the companion: the player's input unless another is set.
  BearController& controller() { return controller_ ? *controller_ : playerInput_; }
  void SetController(std::unique_ptr<BearController> c) { controller_ = std::move(c); }

  // Where the fall rules put the companion back.
  static constexpr Vector3 kTopRespawn{500, 0, 0};
  static constexpr Vector3 kBottomRespawn{500, -25, 0};
  // Where the bear stands when the fight is won: beside the companion's place
  // in the win's set piece.
  static constexpr Vector3 kBearAtWin{502.5f, -24, 0.5f};
  // The camera's place relative to the companion.
  static constexpr Vector3 kCameraOffset{0, 15, -20};
  // The world's gravity while the companion is played: upwards.
  static constexpr Vector3 kFightGravity{0, 10, 0};

  bool gameOver() const { return gameOver_; }
  Material* flashMaterial() const { return flash_.get(); }

 private:
  void Setup();
  void TakeFlashMaterial(Transform* part);
  void ShowHealthBar(bool shown);
  void ShowBear(bool shown);
  void SetFlash(bool hurt);
  void RestoreGravity();
  void SetAnimBool(const char* name, bool v);
  void Sound(const std::shared_ptr<AudioClip>& clip, float volume);

  Ref<Rigidbody> body_;
  Ref<Animator> anim_;
  Ref<GameObject> bear_;  // the player's bear, hidden while the companion is played
  std::shared_ptr<Material> flash_;
  Color flashNormal_ = Color::white();
  PlayerInput playerInput_;
  std::unique_ptr<BearController> controller_;
  Vector2 stick_;  // the stick as the last physics step read it
  Vector3 gravityBefore_;
  bool gravityTurned_ = false;
  bool gameOver_ = false;
  bool setUp_ = false;
  bool controlGiven_ = false;  // Activate has run: the routines are going
  bool won_ = false;           // stopped for the win: the model faces the way the finale turns it
  RoutineHandle colorRoutine_;
};

}  // namespace bt
