#pragma once
// The bear the player steers. A kinematic-style controller on a rigid body:
// every physics step it works out the velocity itself (camera-relative stick,
// its own vertical speed and gravity, a fading dash) and writes it into the
// body, rather than letting the physics engine push it around.
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "game/player/BearView.h"
#include "game/player/BearController.h"

namespace bt {

class Scene;

class Rigidbody;
class Animator;
class Material;
class AudioClip;
class ParticleSystem;
class Slider;
class Texture2D;
class Climbable;
class CapsuleCollider;
struct RaycastHit;

class PlayerController : public Behaviour, public BearView {
  BT_COMPONENT(PlayerController)
 public:
  using PlayerState = BearState;

  PlayerState playerState = PlayerState::Normal;
  static inline Transform* t = nullptr;
  static inline PlayerController* instance = nullptr;
  // The scene's one (null in a scene without it): `Of(this)` from a behaviour.
  static PlayerController* In(const Scene* scene);
  static PlayerController* Of(const Component* c);
  uint8_t speed = 9, jumpForce = 10, gravity = 25;
  bool doubleJumped = false;
  bool isGrounded = false;
  bool lastGrounded = false;
  Ref<Rigidbody> body;
  Vector3 dir;
  float yVelocity = 0;
  static inline bool isMoving = false;
  bool canJumpClimb = false;
  Vector3 lastDir;
  bool isOnIce = false;
  bool inVehicle = false;
  bool grabLedge = false;
  Ref<Climbable> climbSurface;
  bool isAttacking = false, canAttack = true;
  Ref<GameObject> attackTrigger;
  bool jumpedOnEnemy = false;
  Vector3 dashDirection;
  bool isInvulnerable = false;
  float waterLevel = 0;
  static inline Bounds waterBounds;
  Vector2 waterMovement;
  Ref<GameObject> waterSplashFX;
  float oxygen = 20;
  Ref<Slider> oxygenIndicatior;
  Ref<Animator> anim;
  Ref<Transform> healthIndicator;
  int health = 3;
  Ref<Transform> lastEnemy;  // weak: the enemy that hit the bear may be gone by the revive
  static inline bool doubleLife = false;
  std::shared_ptr<Texture2D> doubleLifeSprite;  // the hearts image while doubleLife holds
  Vector3 deathPos;
  float groundCheckRadius = 0.398f;
  float groundCheckDistance = 0.532f;
  float stickDistance = 1.5f;
  int groundCheckLayers = 1 << 0;
  std::shared_ptr<Material> playerMaterial;
  // A new fur (a skin put on): the hurt flash tints it and goes back to its colour.
  void SetPlayerMaterial(std::shared_ptr<Material> m);
  Ref<GameObject> jumpParticles;
  std::shared_ptr<AudioClip> jumpSound, attackSound, damageSound, footstepSound, swimSound;
  Vector3 startPos;
  Ref<Transform> lastVehicle;
  bool isInHoney = false;
  int currentKey = -1;
  bool isInArcade = false;
  Ref<ParticleSystem> runParticles;

  void Awake() override;
  void Start() override;
  void Update() override;
  void LateUpdate() override;
  void FixedUpdate() override;
  void OnTriggerEnter(Collider* other) override;
  void OnTriggerStay(Collider* other) override;
  void OnTriggerExit(Collider* other) override;
  void OnDestroy() override;

  void StopVelocity();
  // Puts the bear at `p` (body and transform at once) with its motion stopped.
  void PutAt(const Vector3& p);
  void SetDash(Vector3 dir);
  void JumpPad(uint8_t jumpDir);
  void SetVehicle(Transform* vehicle);
  void ArcadeAnimation();
  void ResetPos();
  void ChangePlayerState(PlayerState newState);
  void GroundCheck();
  void StickToGround();
  // The sphere cast down to the ground within `reach` of the body's centre.
  bool GroundCast(float reach, RaycastHit& hit) const;
  Vector3 GetGroundAngle();

  // Fighting and health.
  void DamagePlayer(Transform* damageOrigin);
  void UpdateHealth();
  void DisplayDoubleLife();
  void CollectHeart(Transform* heart);
  void CollectCoin(Transform* coin);
  void CollectKey(uint8_t keyId);
  void Death();
  void Revive();
  void EndLevel();
  void ResumeLevel();
  Routine AttackCooldown();
  Routine DamageCoolDown();
  int MaxHealth() const override { return doubleLife ? 6 : 3; }
  // Hang on or let go of a ledge.
  void GrabLedge(bool grab);
  // Swimming and climbing. A water volume passes itself on entering and null
  // on leaving; a climbable volume passes itself.
  void SetWaterObject(Transform* waterObject);
  Transform* waterObject() const { return waterObject_.get(); }
  void EnterClimb(Climbable* surface);
  void ExitClimb();
  Routine DisableWater();
  Routine SwimAnimation();
  Routine JumpClimbCooldown();
  // Seconds of air when full: the gauge's maximum.
  float MaxOxygen() const;

  // Whether every piece the controller needs was found; an incomplete bear
  // stays inert.
  bool ready() const { return ready_; }

  // What others may read (BearView).
  Transform* BearTransform() const override;
  Vector3 Position() const override;
  Vector3 Velocity() const override;
  BearState State() const override { return playerState; }
  bool Grounded() const override { return isGrounded; }
  bool OnLedge() const override { return grabLedge; }
  bool AirJumpLeft() const override { return !doubleJumped; }
  bool Moving() const override { return isMoving; }
  int Health() const override { return health; }
  bool Dead() const override { return dead_; }
  Transform* Vehicle() const override { return inVehicle ? lastVehicle.get() : nullptr; }

  // What drives the bear: the player's input unless another controller is set
  // (null goes back to the player's input).
  BearController& controller() { return controller_ ? *controller_ : playerInput_; }
  void SetController(std::unique_ptr<BearController> c) { controller_ = std::move(c); }

  // The bear's one-shot sounds (the game manager makes them). Arguments:
  // clip, position, pitch min and max in percent, volume, range.
  static inline Event<const std::shared_ptr<AudioClip>&, Vector3, float, float, float, float> onSound;
  static void PlaySound(const std::shared_ptr<AudioClip>& clip, Vector3 at, float pitchMin, float pitchMax, float volume,
                        float range);
  // Called when the bear respawns after a fall (the camera jumps back too).
  static inline Event<> onResetPos;

  static void ResetStatics();

 private:
  void NormalStep(Vector2 stick);
  Vector3 Pos() const;
  Quaternion Rot() const;
  void SetPos(const Vector3& p);
  void SetRot(const Quaternion& q);
  void Sound(const std::shared_ptr<AudioClip>& clip, float pitchMin, float pitchMax, float volume = 1, float range = 20);
  void SpawnJumpDust();
  void Detach();
  void SetAnimInt(const char* name, int v);
  int GetAnimInt(const char* name) const;
  void SetAnimBool(const char* name, bool v);
  void SetAnimFloat(const char* name, float v);
  Routine DoubleJumpAnimation();
  Routine JumpPadAnimation();

  // The attack, health and water work plug in here.
  void AttackRequest();
  void LedgeHoldCheck();
  void LedgeDetection();
  void LedgeActions();
  void SwimmingStep();
  void UnderwaterStep();
  void ClimbingStep();

  void ShowHealth(bool animate);
  // The hearts image as the scene made it, put back when six hearts end.
  void RememberPlainHearts();
  void ShowPlainHearts();
  void SetModelVisible(bool visible);
  void TintModel(bool hurt);
  void UseOwnMaterial();
  void SetLayerHurt(bool hurt);

  void ShowOxygen();
  void ShowWaterEffects();

  bool ready_ = false;
  bool dead_ = false;
  PlayerInput playerInput_;
  std::unique_ptr<BearController> controller_;
  // Ends the water, climbing and ledge states (reset, death, revive).
  void LeaveSurroundings();
  BearCommands cmd_;  // this physics step's commands
  float jumpBuffer_ = 0;  // seconds a jump press is still kept for
  float coyote_ = 0;      // seconds a ground jump is still allowed after leaving the ground
  Ref<Transform> waterObject_;
  RoutineHandle swimRoutine_, climbCooldownRoutine_;
  RoutineHandle jumpPadRoutine_;
  RoutineHandle damageRoutine_;
  Color normalColor_ = Color::white();
  bool hurtStun_ = false;  // the first 0.3 s of the hurt window
  std::shared_ptr<Texture2D> plainHeartSprite_;
  Vector2 plainHeartSize_;
  bool plainHeartsKnown_ = false;
};

}  // namespace bt
