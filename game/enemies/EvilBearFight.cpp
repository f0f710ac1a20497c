#include "game/enemies/EvilBearFight.h"

#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Fields.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "game/core/GameManager.h"
#include "game/enemies/EnemySound.h"
#include "game/enemies/HiveBossCinematic.h"
#include "game/enemies/PlayableVorire.h"

namespace bt {

BT_REGISTER(EvilBearFight, Behaviour) {
  t.Field("activated", &EvilBearFight::activated);
  t.Field("target", &EvilBearFight::target);
  t.Field("speed", &EvilBearFight::speed);
  t.Field("roarSound", &EvilBearFight::roarSound);
  t.Field("attackSound", &EvilBearFight::attackSound);
  t.Action("Activate", &EvilBearFight::Activate);
  t.Action("EndBattle", &EvilBearFight::EndBattle);
}

namespace {
constexpr float kTurnPerStep = 5;     // degrees
constexpr float kOutOfReach = 6;      // a companion this far above cannot be reached
constexpr float kPushedAbove = 20;    // squared push speed above which the push moves it
constexpr float kPushFade = 0.95f;    // per physics step
constexpr float kBlowPush = 20;
constexpr float kBetweenBlows = 1;    // seconds
}  // namespace

void EvilBearFight::Start() {
  body_ = GetComponent<Rigidbody>();
  anim_ = gameObject()->GetComponentInChildren<Animator>(true);
}

void EvilBearFight::Activate() {
  if (activated || ended_) return;
  activated = true;
  // It waited as still as a statue; now the world moves it.
  if (Rigidbody* b = body_.get()) b->isKinematic = false;
  if (Animator* a = anim_.get(); a && a->HasParameter("awake")) a->SetBool("awake", true);
  Sound(roarSound, 0.9f);
}

void EvilBearFight::FixedUpdate() {
  if (!activated || ended_) return;
  Rigidbody* body = body_.get();
  Transform* tgt = target.get();
  if (!body) return;
  // The companion is gone (the game is over): the fight is lost, and the
  // bear must not wander off the floor and win it by falling.
  if (!tgt) {
    activated = false;
    body->SetVelocity(Vector3::zero());
    body->isKinematic = true;
    return;
  }
  const Vector3 pos = body->position();
  Quaternion rot = body->rotation();
  {
    Vector3 d = tgt->position() - pos;
    if (d.y > kOutOfReach) d = -d;
    if (d.x != 0 || d.z != 0)
      rot = Quaternion::RotateTowards(rot, Quaternion::Euler(0, std::atan2(d.x, d.z) * kRad2Deg, 0), kTurnPerStep);
  }
  Vector3 v;
  if (knockbackDir.sqrMagnitude() > kPushedAbove) {
    v = knockbackDir;
    knockbackDir = knockbackDir * kPushFade;
  } else {
    v = rot * Vector3(0, -15, speed);
  }
  body->SetVelocity(v);
  body->SetRotation(rot);
  if (pos.y < kFallHeight) EndBattle();
}

void EvilBearFight::OnCollisionStay(const Collision& c) {
  if (!activated || ended_ || Time::time < nextAttack) return;
  Transform* tgt = target.get();
  if (!tgt || c.transform != tgt) return;
  auto* companion = tgt->gameObject()->GetComponent<PlayableVorire>();
  if (!companion) return;
  nextAttack = Time::time + kBetweenBlows;
  companion->KnockBack((tgt->position() - transform()->position()).normalized() * kBlowPush);
  // Two points a blow (an attacking companion takes neither).
  companion->Damage();
  companion->Damage();
  Sound(attackSound, 0.8f);
  if (Animator* a = anim_.get(); a && a->HasParameter("attack")) a->SetTrigger("attack");
}

void EvilBearFight::KnockBack(Vector3 dir) { knockbackDir = Vector3(dir.x, 0, dir.z); }

void EvilBearFight::EndBattle() {
  // Several physics steps can run in one frame before the object goes.
  if (ended_) return;
  ended_ = true;
  activated = false;
  if (HiveBossCinematic* finale = HiveBossCinematic::Of(this)) finale->Phase2End();
  if (GameManager* gm = GameManager::Of(this)) gm->EndSpeedrunTimer();
  Destroy(gameObject());
}

void EvilBearFight::Sound(const std::shared_ptr<AudioClip>& clip, float volume) {
  EnemySound(*this, clip, transform()->position(), 85, 110, volume, 80);
}

}  // namespace bt
