/*
 * Runs a foe as two states, asleep and awake, decided anew in Update from the target's distance
 * and its height or water. Start gathers the parts and sets ready_, without which Update does
 * nothing; waking starts the sound loop and makes the capsule slide, and Sleep undoes both. While
 * awake, the velocity and rotation are written directly on each frame, so outside pushes do not
 * last. HitByPlayer sets dead_, which ends Update and both routines, and Dispawn removes the
 * object after the death animation.
 */
#include "game/enemies/Enemy.h"

#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "game/core/GameManager.h"
#include "game/enemies/EnemySound.h"
#include "game/player/PlayerController.h"

namespace bt {

BT_REGISTER(Enemy, Behaviour) {
  t.Field("movementType", &Enemy::movementType);
  t.Field("speed", &Enemy::speed);
  t.Field("jump", &Enemy::jump);
  t.Field("gravity", &Enemy::gravity);
  t.Field("projectile", &Enemy::projectile);
  t.Field("groundCheckDistance", &Enemy::groundCheckDistance);
  t.Field("groundCheckLayers", &Enemy::groundCheckLayers);
  t.Field("range", &Enemy::range);
  t.Field("attackSound", &Enemy::attackSound);
  t.Field("attackVolume", &Enemy::attackVolume);
  t.Field("deathSound", &Enemy::deathSound);
  t.Field("deathVolume", &Enemy::deathVolume);
  t.Field("deathFX", &Enemy::deathFX);
  t.Field("explosionSound", &Enemy::explosionSound);
  t.Field("deathAnimationTime", &Enemy::deathAnimationTime);
  t.Action("HitByPlayer", &Enemy::HitByPlayer);
  t.Action("ResetPos", &Enemy::ResetPos);
  t.Action("Dispawn", &Enemy::Dispawn);
}

void EnemySound(const Component& from, const std::shared_ptr<AudioClip>& clip, Vector3 at, float minPitch,
                float maxPitch, float volume, float range) {
  if (GameManager* gm = clip ? GameManager::Of(&from) : nullptr) gm->CreateSound(clip, at, minPitch, maxPitch, volume, range);
}

void Enemy::Start() {
  body_ = GetComponent<Rigidbody>();
  // A chaser handed over before start (a boss's minion) keeps it.
  if (!target_) target_ = BearView::TransformOf(this);
  // Squares the distances once, so Update needs no square root: 20 becomes 400 to wake, and 25
  // becomes 625 to stay awake. If SetRange ran first, squaring again would turn 400 into 160000.
  if (!rangeSquared_) {
    activeRange_ = (range + 5) * (range + 5);
    range = range * range;
    rangeSquared_ = true;
  }
  if (Transform* first = transform()->childCount() > 0 ? transform()->GetChild(0) : nullptr)
    anim_ = first->gameObject()->GetComponent<Animator>();
  startPos_ = transform()->position();
  capsule_ = GetComponent<CapsuleCollider>();

  // An enemy missing its body or its collider cannot play its part: it says
  // where it is and sleeps. Without prey it waits for SetTarget.
  const char* missing = !body_ ? "Rigidbody" : !GetComponent<Collider>() ? "collider" : nullptr;
  if (missing) {
    Log::Write(LogLevel::Warning, Cat(DebugName(), ": has no ", missing, "; it stays asleep"));
    return;
  }
  if (!target_) Log::Write(LogLevel::Warning, Cat(DebugName(), ": nothing to chase (no player in the scene); it sleeps"));
  ready_ = true;
  body_->SetVelocity(Vector3(0, -1, 0));
  if (movementType == MovementType::Throw && projectile) StartRoutine(ThrowProjectile());
  SetFricition(true);
}

void Enemy::Update() {
  if (dead_ || !ready_) return;
  Transform* tgt = target_.get();
  Rigidbody* body = body_.get();
  if (!tgt || !body) return;

  Transform* tr = transform();
  const Vector3 pos = tr->position();
  const Vector3 tp = tgt->position();
  const float sq = (tp - pos).sqrMagnitude();
  // The wider limit while awake keeps an enemy from flickering between states at the edge of its
  // range.
  const float threshold = lastActive_ ? activeRange_ : range;
  bool awake = sq < threshold;
  if (awake) {
    switch (movementType) {
      case MovementType::Fly: break;
      case MovementType::Swim: awake = hasWater_ && waterBounds_.Contains(tp + Vector3(0, -1, 0)); break;
      // With jump at 10 the target may be up to 12 units below; upwards the range alone is the
      // limit.
      default: awake = tp.y > pos.y - 2 - (float)jump; break;
    }
  }
  if (!awake) {
    Sleep();
    return;
  }

  GroundCheck();
  if (!lastActive_) {
    SetAnimBool("active", true);
    attackSoundRoutine_ = StartRoutine(AttackSound());
    SetFricition(false);
  }
  // On the ground a hopper takes off again at once and the others rest at 0. In the air the speed
  // falls: from 10, with gravity 25, yVelocity_ reaches 0 after 0.4 seconds.
  if (isGrounded_) yVelocity_ = movementType == MovementType::Jump ? (float)jump : 0;
  else yVelocity_ -= Time::deltaTime * (float)gravity;

  const Vector3 to = tp - pos;
  const Quaternion wanted = Quaternion::Euler(0, std::atan2(to.x, to.z) * kRad2Deg, 0);
  const Quaternion turned = Quaternion::RotateTowards(tr->rotation(), wanted, 5);

  // Swimmers and fliers head straight for the target whatever way they face. The others move along
  // their facing, so they curve towards it, turning 5 degrees at most per frame. A swimmer above
  // its water just sinks.
  Vector3 v;
  switch (movementType) {
    case MovementType::Swim:
      v = pos.y > waterBounds_.max().y ? Vector3(0, -1, 0) : to.normalized() * (float)speed;
      break;
    case MovementType::Fly: v = (to + Vector3(0, -1, 0)).normalized() * (float)speed; break;
    default: v = turned * Vector3(0, yVelocity_, (float)speed) + Vector3(0, -1, 0); break;
  }
  body->SetVelocity(v);
  tr->SetRotation(turned);
  lastActive_ = true;
}

// Update calls this on each sleeping frame: the block under lastActive_ does the work of falling
// asleep once, while the velocity is written again every time. A swimmer is put at the surface of
// its water.
void Enemy::Sleep() {
  if (lastActive_) {
    SetAnimBool("active", false);
    StopRoutine(attackSoundRoutine_);
    attackSoundRoutine_ = {};
    if (movementType == MovementType::Swim && hasWater_) {
      Vector3 p = transform()->position();
      p.y = waterBounds_.max().y;
      if (Rigidbody* b = body_.get()) b->SetPosition(p);
      else transform()->SetPosition(p);
    }
    SetFricition(true);
  }
  if (Rigidbody* b = body_.get()) b->SetVelocity(gravity != 0 ? Vector3(0, -4, 0) : Vector3::zero());
  lastActive_ = false;
}

Routine Enemy::AttackSound() {
  for (;;) {
    if (dead_) co_return;
    EnemySound(*this, attackSound, transform()->position(), 80, 120, attackVolume, 40);
    co_await Wait((float)Random::Range(2, 6));
  }
}

// Runs from Start on, asleep or not, and throws only while lastActive_ is set, so the first throw
// can come up to `jump` seconds after waking.
Routine Enemy::ThrowProjectile() {
  for (;;) {
    if (dead_) co_return;
    // At what it chases: the bear, or the target a boss handed over.
    if (Transform* at = target_.get(); lastActive_ && projectile && at) {
      const Vector3 from = transform()->position();
      Vector3 look = at->position() - from;
      const Quaternion rot = look.sqrMagnitude() > 1e-8f ? Quaternion::LookRotation(look) : transform()->rotation();
      Instantiate(projectile.get(), from + Vector3(0, 1, 0), rot);
      if (Animator* a = anim_.get(); a && a->HasParameter("throw")) a->SetTrigger("throw");
    }
    // A throw interval of 0 would spin here every frame: wait at least one.
    if (jump > 0) co_await Wait((float)jump);
    else co_await NextFrame();
  }
}

void Enemy::OnTriggerEnter(Collider* other) {
  if (!other || !other->CompareTag("Swim")) return;
  if (movementType != MovementType::Swim) {
    HitByPlayer();  // it drowns
    return;
  }
  // A swimmer cannot wake until a box has given it bounds. They are copied on entry, so water that
  // moves later is not followed.
  if (auto* box = other->GetComponent<BoxCollider>()) {
    waterBounds_ = box->bounds();
    hasWater_ = true;
  }
}

void Enemy::HitByPlayer() {
  if (dead_) return;
  dead_ = true;
  const Vector3 pos = transform()->position();
  if (deathSound) EnemySound(*this, deathSound, pos, 90, 130, deathVolume, 40);
  SetAnimBool("dead", true);

  // The body keeps its own collider so it still rests on the ground, but
  // every volume goes quiet and the bear passes through it.
  for (Collider* c : gameObject()->GetComponentsInChildren<Collider>(true)) c->SetEnabled(false);
  Collider* own = GetComponent<Collider>();
  // The loop above switched this collider off too, so it is turned back on before its pair with
  // the target is ignored.
  if (own) own->SetEnabled(true);
  if (Transform* tgt = target_.get())
    if (Collider* theirs = tgt->gameObject()->GetComponent<Collider>(); theirs && own)
      Physics::IgnoreCollision(own, theirs, true);

  // Update returns early once dead_ is set, so it no longer steers over this fall.
  if (Rigidbody* b = body_.get()) b->SetVelocity(Vector3(0, -20, 0));
  Invoke("Dispawn", deathAnimationTime);
  SetEnabled(false);
}

void Enemy::Dispawn() {
  const Vector3 pos = transform()->position();
  if (deathFX) Instantiate(deathFX.get(), pos + Vector3(0, 1, 0), Quaternion::identity());
  EnemySound(*this, explosionSound, pos, 90, 110, 0.8f, 50);
  Destroy(gameObject());
}

// Takes a plain distance, before or after Start: 10 stores 100 and 225. The flag keeps Start from
// squaring them again.
void Enemy::SetRange(float newRange) {
  range = newRange * newRange;
  activeRange_ = (newRange + 5) * (newRange + 5);
  rangeSquared_ = true;
}

void Enemy::SetTarget(Transform* newTarget) { target_ = newTarget; }

void Enemy::ResetPos() {
  if (Rigidbody* b = body_.get()) {
    b->SetPosition(startPos_);
    b->SetVelocity(Vector3::zero());
  } else {
    transform()->SetPosition(startPos_);
  }
}

void Enemy::SetFricition(bool friction) {
  CapsuleCollider* c = capsule_.get();
  if (!c) return;
  auto& m = friction ? grip_ : slide_;
  if (!m) {
    m = std::make_shared<PhysicMaterial>();
    m->staticFriction = friction ? 1.0f : 0.0f;
    m->dynamicFriction = c->material ? c->material->dynamicFriction : 0.6f;
    m->frictionCombine = friction ? PhysicMaterialCombine::Maximum : PhysicMaterialCombine::Minimum;
  }
  c->material = m;
}

// Triggers are ignored, so a water volume does not count as ground.
void Enemy::GroundCheck() {
  isGrounded_ = Physics::Raycast(transform()->position(), Vector3::down(), nullptr, groundCheckDistance, groundCheckLayers,
                                 QueryTriggerInteraction::Ignore);
}

// Asks for the parameter first, so a model whose animator lacks "active" or "dead" can still be
// used.
void Enemy::SetAnimBool(const char* name, bool v) {
  if (Animator* a = anim_.get(); a && a->HasParameter(name)) a->SetBool(name, v);
}

}  // namespace bt
