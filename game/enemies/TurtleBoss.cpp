/*
 * Drives a boss that charges in straight lines until it has struck enough walls, then lies stunned
 * and open to a hit. The bear's arrival plays a scripted camera shot, a landing on the shell
 * throws the bear off, and OnFightStart borrows EndStun to begin the first charge. From then on
 * OnCollisionEnter counts walls and either picks a new heading or stuns, and StartStun and EndStun
 * carry the state back to rolling. These steps share the flag stun: the body moves and the shell
 * spins only while it is false. A hit cuts the stun short and makes the next round faster.
 */
#include "game/enemies/TurtleBoss.h"

#include <cmath>

#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Fields.h"
#include "engine/core/Random.h"
#include "engine/core/Report.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "game/camera/CameraController.h"
#include "game/core/GameManager.h"
#include "game/enemies/EnemySound.h"
#include "game/player/PlayerController.h"

namespace bt {

BT_REGISTER(TurtleBoss, Boss) {
  t.Field("invulnerable", &TurtleBoss::invulnerable);
  t.Field("speed", &TurtleBoss::speed);
  t.Field("direction", &TurtleBoss::direction);
  t.Field("bounces", &TurtleBoss::bounces);
  t.Field("fallingRocksHolder", &TurtleBoss::fallingRocksHolder);
  t.Field("fallingRockRadius", &TurtleBoss::fallingRockRadius);
  t.Field("fallingRock", &TurtleBoss::fallingRock);
  t.Field("stun", &TurtleBoss::stun);
  t.Field("stunTime", &TurtleBoss::stunTime);
  t.Field("deadBody", &TurtleBoss::deadBody);
  t.Field("hitSound", &TurtleBoss::hitSound);
  t.Field("chargeSound", &TurtleBoss::chargeSound);
  t.Field("stunSound", &TurtleBoss::stunSound);
  t.Field("hurtSound", &TurtleBoss::hurtSound);
  t.Field("deathSound", &TurtleBoss::deathSound);
  t.Action("BounceOnBoss", &TurtleBoss::BounceOnBoss);
  t.Action("SelectDirection", &TurtleBoss::SelectDirection);
}

namespace {
// The arena walls stand on the ground layer.
int WallLayer() { return LayerMask::NameToLayer("Default"); }

// Headings leave height out, so a bear in mid-jump does not shorten the horizontal part of a
// normalized direction.
Vector3 Flat(Vector3 v) { return Vector3(v.x, 0, v.z); }

void Shake(float amplitude, float duration) {
  if (Camera* cam = Camera::main())
    if (auto* c = cam->GetComponent<CameraController>()) c->ShakeScreen(amplitude, duration);
}
}  // namespace

// Without a holder the turtle's own position stands in. The way to the centre is then zero, so
// SelectDirection keeps its old heading and OnResume leaves the turtle where it is.
Vector3 TurtleBoss::ArenaCentre() const {
  Transform* h = fallingRocksHolder.get();
  return h ? h->position() : transform()->position();
}

void TurtleBoss::Start() {
  Boss::Start();
  body_ = GetComponent<Rigidbody>();
  player_ = BearView::TransformOf(this);
  TakeModel();
  SetFlashColor(Color::white());
  // Nothing hurts the bear until the fight: it must be able to land on the shell.
  SetRollingVolume(false);
}

// Finds the volume by its place among the children, so reordering them would switch the wrong one.
// With fewer than two children nothing happens.
void TurtleBoss::SetRollingVolume(bool on) {
  if (transform()->childCount() < 2) return;
  if (auto* box = transform()->GetChild(1)->gameObject()->GetComponent<BoxCollider>()) box->SetEnabled(on);
}

void TurtleBoss::SetAnimBool(const char* name, bool v) {
  if (Animator* a = anim(); a && a->HasParameter(name)) a->SetBool(name, v);
}

void TurtleBoss::AnimTrigger(const char* name) {
  if (Animator* a = anim(); a && a->HasParameter(name)) a->SetTrigger(name);
}

// The base update waits while the introduction's shot runs, but the reports still go out. As stun
// is true before any fight, boss_stunned also asks for activated.
void TurtleBoss::Update() {
  if (!introPlaying_) Boss::Update();
  Report::SetInt("boss_health", health);
  Report::SetBool("boss_activated", activated);
  Report::SetBool("boss_stunned", stun && activated);
  Report::SetVector("boss_position", transform()->position());
  if (Fighting() && !stun && transform()->childCount() > 0)
    transform()->GetChild(0)->Rotate(Vector3(0, kSpinDegreesPerSecond * Time::deltaTime, 0), Space::Self);
}

// Velocity is written afresh each physics step, so a bump does not bend the charge for longer than
// a step. direction.y is world z: (-1, 0) at speed 15 gives (-15, 0, 0). StartStun makes the body
// kinematic, and it is then left alone until EndStun frees it.
void TurtleBoss::FixedUpdate() {
  Rigidbody* b = body_.get();
  if (!b || b->isKinematic) return;
  if (Fighting() && !stun) b->SetVelocity(Vector3(direction.x, 0, direction.y) * speed);
  else b->SetVelocity(Vector3::zero());
}

// ---- introduction ----

void TurtleBoss::OnTriggerEnter(Collider* other) {
  if (!other) return;
  if (other->CompareTag("Player") && !activated && !isInCinmeratic) {
    // Set before the routine starts, so that Update already leaves out Boss::Update and does so
    // until the routine clears the flag.
    introPlaying_ = true;
    StartRoutine(StartCinematicRoutine());
    return;
  }
  if (other->CompareTag("PlayerAttack") && !invulnerable) Hit();
}

// Ties the camera to the "Boss Anim" object frame by frame until its animation stops, then queues
// startCinematics. The loop looks its Refs up again after each wait, since the objects may go
// while the routine is suspended. With no such object or animation it ends after one frame and the
// queue still starts.
Routine TurtleBoss::StartCinematicRoutine() {
  BeginIntroduction(transform()->position() + Vector3(0, 50, 0));
  // A blank step holds the camera for the scripted shot.
  if (CinematicManager* cm = CinematicManager::Of(this))
    cm->StartCinematic(Cinematic("", Vector3::zero(), Vector3::zero(), CameraController::CameraMode::Wait, 9999, ""));
  Scene* s = gameObject()->scene();
  Ref<Transform> shot = s && s->Find("Boss Anim") ? s->Find("Boss Anim")->transform() : nullptr;
  Ref<Animation> flight = shot ? shot->gameObject()->GetComponent<Animation>() : nullptr;
  if (Animation* a = flight.get()) a->Play();
  for (;;) {
    co_await EndOfFrame();
    Transform* t = shot.get();
    Camera* cam = Camera::main();
    if (t && cam) cam->transform()->SetPositionAndRotation(t->position(), t->rotation());
    Animation* a = flight.get();
    if (!a || !a->isPlaying()) break;
  }
  if (CinematicManager* cm = CinematicManager::Of(this)) {
    cm->EndCinematic();
    cm->StartCinematicQueue(startCinematics);
  }
  introPlaying_ = false;
}

void TurtleBoss::OnCollisionEnter(const Collision& c) {
  GameObject* other = c.gameObject;
  if (!other) return;
  if (other->CompareTag("Player") && !activated) {
    BounceOnBoss();
    return;
  }
  // Wall hits count only while rolling, and only against something standing
  // up: a bump of the floor (also on the ground layer) is no wall.
  if (other->layer() != WallLayer() || stun || !Fighting()) return;
  // A contact counts as a wall when its normal leans more than about 53 degrees from vertical (y
  // under 0.6): an upright wall has y 0, a floor y 1. One such contact is enough, and a collision
  // that reports none is taken for a wall.
  bool wall = c.contacts.empty();
  for (const ContactPoint& p : c.contacts) wall = wall || std::fabs(p.normal.y) < 0.6f;
  if (!wall) return;
  ++bounces;
  // This hit is already counted: at health 2 the threshold is 3, so two walls turn the turtle and
  // the third stuns it.
  if (bounces >= StunThreshold()) {
    bounces = 0;
    Stun();
  } else {
    SelectDirection();
    Shake(0.6f, 1);
    Sound2D(hitSound, 90, 110, 0.7f);
    Sound2D(chargeSound, 90, 110, 0.6f);
  }
}

// Old velocity is cleared and the bear lifted 1 unit before the dash, so that it leaves the shell
// cleanly. The camera is left in Wait mode; OnFightStart gives it Focus.
void TurtleBoss::BounceOnBoss() {
  if (PlayerController* p = PlayerController::Of(this)) {
    p->StopVelocity();
    if (Rigidbody* b = p->body.get()) b->SetPosition(b->position() + Vector3(0, 1, 0));
    p->SetDash(Vector3(10, 10, 5));
  }
  if (CameraController* cam = MainCamera()) cam->mode = CameraController::CameraMode::Wait;
  AnimTrigger("wakeUp");
  if (GameManager* gm = GameManager::Of(this)) gm->ShowBossName("The Turtle Golem", 1.5f);
}

// ---- the fight ----

void TurtleBoss::OnStun() {
  // Both handles are kept for OnHit, which must stop the rocks still to come and the stun's timer;
  // left running, that timer would start a second EndStun.
  fallingRocks_ = StartRoutine(FallingRocks());
  startStun_ = StartRoutine(StartStun());
  Shake(1.2f, 2);
  Sound2D(hitSound, 70, 80, 0.9f);
}

void TurtleBoss::OnFightStart() {
  if (CameraController* cam = MainCamera()) {
    cam->mode = CameraController::CameraMode::Focus;
    if (!cam->focusTarget) {
      Transform* point = transform()->Find("Focus Point");
      cam->focusTarget = point ? point : transform();
    }
  }
  SetRollingVolume(true);
  // The fight opens like the end of a stun: 2 s of getting up, then the first heading and charge.
  endStun_ = StartRoutine(EndStun());
  const Vector3 back = transform()->rotation() * Vector3(0, 0, -22);
  if (Rigidbody* b = body_.get()) b->SetPosition(b->position() + back);
  else transform()->SetPosition(transform()->position() + back);
}

// Aims at the bear if the wall behind that line is more than 20 units off, otherwise at the arena
// centre, so the turtle does not grind along a wall it has just struck. A normalized vector has
// squared length 1, so a value under 0.5 means there is no direction to take: no bear, or already
// at the centre, where the old heading stays.
void TurtleBoss::SelectDirection() {
  Transform* p = player_.get();
  const Vector3 pos = transform()->position();
  Vector3 d = p ? Flat(p->position() - pos).normalized() : Vector3::zero();
  RaycastHit hit;
  bool far = false;
  if (d.sqrMagnitude() > 0.5f)
    far = Physics::BoxCast(pos + Vector3(0, 2.2f, 0), Vector3(2, 2, 2), d, &hit, transform()->rotation(), 200,
                           LayerMask::GetMask({"Default"}), QueryTriggerInteraction::Ignore) &&
          hit.distance > 20;
  if (far) {
    direction = Vector2(d.x, d.z);
    return;
  }
  // A wall close by (or none at all): head for the middle of the arena.
  Vector3 c = Flat(ArenaCentre() - pos).normalized();
  if (c.sqrMagnitude() > 0.5f) direction = Vector2(c.x, c.z);
}

Routine TurtleBoss::StartStun() {
  stun = true;
  invulnerable = false;
  SetAnimBool("stun", true);
  if (Rigidbody* b = body_.get()) {
    b->SetVelocity(Vector3::zero());
    b->isKinematic = true;
  }
  SetRollingVolume(false);
  Sound2D(stunSound, 95, 105, 0.8f);
  co_await Wait((float)stunTime);
  endStun_ = StartRoutine(EndStun());
}

// Ends the chance to hurt the turtle at once but keeps stun set for 2 s more, so meanwhile it
// neither moves nor takes hits. The body must be freed before the charge, as FixedUpdate skips a
// kinematic one.
Routine TurtleBoss::EndStun() {
  invulnerable = true;
  SetAnimBool("stun", false);
  co_await Wait(2);  // it gets up
  stun = false;
  if (Rigidbody* b = body_.get()) b->isKinematic = false;
  SelectDirection();
  SetRollingVolume(true);
  Sound2D(chargeSound, 90, 110, 0.6f);
}

// Twenty turns of 0.1 s make a rain of 2 s. The bear's position is read at each turn, so the rocks
// follow it. They start 20 above the holder and, at 14 units a second for 1.35 s, fall 18.9,
// breaking about 1.1 above its height. A turn with something missing is lost, not retried.
Routine TurtleBoss::FallingRocks() {
  const int r = fallingRockRadius;
  for (int i = 0; i < 20; ++i) {
    co_await Wait(0.1f);
    Transform* holder = fallingRocksHolder.get();
    Transform* p = player_.get();
    if (!fallingRock || !holder || !p) continue;
    const Vector3 at(p->position().x + (float)Random::Range(-r, r), holder->position().y + 20,
                     p->position().z + (float)Random::Range(-r, r));
    Instantiate(fallingRock.get(), at, Quaternion::identity(), holder);
  }
}

void TurtleBoss::OnHit() {
  // Two parts struck in one step count once.
  invulnerable = true;
  if (PlayerController* pc = PlayerController::Of(this); pc && player_) {
    Vector3 c = Flat(ArenaCentre() - player_->position()).normalized();
    pc->SetDash(Vector3(20 * c.x, 20, 20 * c.z));
  }
  StopRoutine(fallingRocks_);
  StopRoutine(startStun_);
  fallingRocks_ = startStun_ = {};
  endStun_ = StartRoutine(EndStun());
  speed += 5;
  // The byte is unsigned, hence the guard: 10 goes to 8, then 6, while 1 goes to 0 instead of
  // wrapping to 255.
  stunTime = stunTime >= 2 ? (uint8_t)(stunTime - 2) : 0;
  if (Transform* holder = fallingRocksHolder.get())
    for (Transform* rock : holder->children()) Destroy(rock->gameObject());
  if (health == 1)
    if (Camera* cam = Camera::main())
      if (auto* music = cam->GetComponent<AudioSource>()) music->pitch = 1.1f;
  Sound2D(hurtSound, 90, 110, 1);
  if (health != 0) StartRoutine(DamageIndicator());
}

// Routines are stopped before stun is set for good: an EndStun still under way would clear it 2 s
// later and send the turtle rolling.
void TurtleBoss::OnDefeat() {
  StopAllRoutines();
  stun = true;
  AnimTrigger("dead");
  Sound2D(deathSound, 95, 105, 1);
}

void TurtleBoss::OnPause() {
  StopAllRoutines();
  fallingRocks_ = startStun_ = endStun_ = {};
  if (Rigidbody* b = body_.get(); b && !b->isKinematic) b->SetVelocity(Vector3::zero());
}

// Starts the round again from a known state: at the centre but at its own height, stunned, with no
// walls counted. EndStun then mends what the pause cut off, such as a body left kinematic in
// mid-stun. The flash colour is reset in case DamageIndicator was stopped halfway.
void TurtleBoss::OnResume() {
  Vector3 c = ArenaCentre();
  c.y = transform()->position().y;
  if (Rigidbody* b = body_.get()) b->SetPosition(c);
  else transform()->SetPosition(c);
  SetAnimBool("stun", true);
  stun = true;
  bounces = 0;
  SetFlashColor(Color::white());
  endStun_ = StartRoutine(EndStun());
  SetRollingVolume(true);
}

void TurtleBoss::OnDeath() {
  // The remains lie where the turtle fell.
  if (GameObject* remains = deadBody.get()) {
    remains->transform()->SetPositionAndRotation(transform()->position(), transform()->rotation());
    remains->SetActive(true);
  }
}

}  // namespace bt
