/*
 * Carries what bosses share: the way from introduction to fight to defeat, the pause while the
 * bear is dead, and helpers for music, sound, knockback and the hit flash. BeginIntroduction sets
 * the cinematic flag, Update turns it into StartBoss once the cinematics stop, and Hit counts
 * health down to a delayed DeathCinematic. Subclasses add their behaviour through the On... hooks.
 * One that overrides Start or Update must call the base version, or the bear's death goes
 * unnoticed and the fight does not start by itself.
 */
#include "game/enemies/Boss.h"

#include "engine/anim/Animator.h"
#include "engine/core/Fields.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "game/camera/CameraController.h"
#include "game/core/GameManager.h"
#include "game/player/BearView.h"
#include "game/player/PlayerController.h"

namespace bt {

BT_REGISTER(Boss, Behaviour) {
  t.Field("activated", &Boss::activated);
  t.Field("paused", &Boss::paused);
  t.Field("isInCinmeratic", &Boss::isInCinmeratic);
  t.Field("health", &Boss::health);
  t.Field("deathDelay", &Boss::deathDelay);
  t.Field("startCinematics", &Boss::startCinematics);
  t.Field("deathCinematic", &Boss::deathCinematic);
  t.Field("keyPrefab", &Boss::keyPrefab);
  t.Field("arenaGate", &Boss::arenaGate);
  t.Action("StartBoss", &Boss::StartBoss);
  t.Action("PauseBoss", &Boss::PauseBoss);
  t.Action("ResumeBoss", &Boss::ResumeBoss);
  t.Action("DeathCinematic", &Boss::DeathCinematic);
  t.Action("Stun", &Boss::Stun);
  t.Action("Hit", &Boss::Hit);
  t.Action("KnockbackPlayer", &Boss::KnockbackPlayer);
}

void Boss::TakeModel() {
  if (transform()->childCount() > 0) anim_ = transform()->GetChild(0)->gameObject()->GetComponent<Animator>();
}

void Boss::Start() {
  Scene* s = gameObject()->scene();
  if (BearView* bear = BearView::In(s)) {
    bear->onDied.AddListener(this, &Boss::OnBearDied);
    bear->onRevived.AddListener(this, &Boss::OnBearRevived);
  }
  // Passed twice for two roles: the behaviour tells whether the boss still exists, the fight
  // whether it is on.
  if (SceneMode* mode = SceneMode::Of(s)) mode->AddFight(this, this);
}

void Boss::Update() {
  // The fight starts once the introduction's queue has played out.
  if (isInCinmeratic && !CinematicManager::Running()) StartBoss();
}

void Boss::OnBearDied() {
  // The flags make the pair idempotent: a death before the fight does nothing, and a revival only
  // resumes a boss that was paused.
  if (activated && !paused) PauseBoss();
}

void Boss::OnBearRevived() {
  if (activated && paused) ResumeBoss();
}

// Also an action, so a scene can start the fight without an introduction. The flags change before
// the hook, which therefore sees the fight as on.
void Boss::StartBoss() {
  isInCinmeratic = false;
  activated = true;
  OnFightStart();
  Music("boss");
}

void Boss::Stun() {
  if (!Fighting()) return;
  OnStun();
}

void Boss::Hit() {
  // Stopping at zero keeps later hits from scheduling the death twice. The last hit still runs
  // OnHit before OnDefeat.
  if (health == 0 || !Vulnerable()) return;
  --health;
  OnHit();
  if (health != 0) return;
  OnDefeat();
  Invoke("DeathCinematic", deathDelay);
}

// A beaten boss (no health left, its death shot due) neither freezes nor
// picks up again: a bear that dies and revives in those seconds must not
// wake it up to charge once more.
void Boss::PauseBoss() {
  if (health == 0) return;
  paused = true;
  OnPause();
}

void Boss::ResumeBoss() {
  if (health == 0) return;
  paused = false;
  Music("boss");
  OnResume();
}

Vector3 Boss::KeyPosition() const { return transform()->position() + Vector3(0, 1, 0); }

void Boss::PlacePlayer(const Vector3& at) const {
  if (PlayerController* p = PlayerController::Of(this)) p->PutAt(at);
}

void Boss::Sound2D(const std::shared_ptr<AudioClip>& clip, float minPitch, float maxPitch, float volume) const {
  if (GameManager* gm = clip ? GameManager::Of(this) : nullptr) gm->Create2DSound(clip, minPitch, maxPitch, volume);
}

void Boss::BeginIntroduction(const Vector3& playerAt) {
  isInCinmeratic = true;
  PlacePlayer(playerAt);
  // The arrival trigger is switched off so that it cannot fire again, and the gate object appears
  // to shut the arena.
  if (Transform* t = transform()->Find("Enable Trigger")) t->gameObject()->SetActive(false);
  if (GameObject* gate = arenaGate.get()) gate->SetActive(true);
  Music("");
}

void Boss::DeathCinematic() {
  if (CameraController* cam = MainCamera()) cam->mode = CameraController::CameraMode::Free;
  if (CinematicManager* cm = CinematicManager::Of(this)) cm->StartCinematic(deathCinematic);
  // The key is placed from the boss's own position, so this comes before the boss is destroyed.
  if (keyPrefab) Instantiate(keyPrefab.get(), KeyPosition(), Quaternion::identity());
  // The flash tints a shared material that can outlive this boss; a death during the red second
  // would otherwise leave it red.
  SetFlashColor(Color::white());
  OnDeath();
  if (GameObject* gate = arenaGate.get()) gate->SetActive(false);
  // Cleared by hand because destruction may wait until the end of the frame, and a bear dying
  // meanwhile must not pause this boss.
  activated = false;
  Music("level");
  Destroy(gameObject());
}

void Boss::KnockbackPlayer() {
  PlayerController* p = PlayerController::Of(this);
  if (!p) return;
  Vector3 d = p->Position() - transform()->position();
  d.y = 0;
  // Straight above the boss there is no way out to push along: use its facing.
  d = d.sqrMagnitude() > 1e-4f ? d.normalized() : transform()->forward();
  // The push has a fixed strength whatever the distance. A bear 3 units along x and 4 along z
  // gives the direction (0.6, 0, 0.8) and a dash of (15, 20, 20).
  p->SetDash(Vector3(25 * d.x, 20, 25 * d.z));
}

// Expects the renderer on the first child of the model, itself the boss's first child. Another
// layout gives null, and the flash is then skipped.
Material* Boss::FlashMaterial() const {
  Transform* model = transform()->childCount() > 0 ? transform()->GetChild(0) : nullptr;
  Transform* first = model && model->childCount() > 0 ? model->GetChild(0) : nullptr;
  Renderer* r = first ? first->gameObject()->GetComponent<Renderer>() : nullptr;
  return r ? r->sharedMaterial().get() : nullptr;
}

void Boss::SetFlashColor(const Color& c) const {
  if (Material* m = FlashMaterial()) m->SetColor(c);
}

Routine Boss::DamageIndicator() {
  SetFlashColor(Color::red());
  co_await Wait(1);
  SetFlashColor(Color::white());
}

// Null without a main camera or when it has no controller, so callers must test the result.
CameraController* Boss::MainCamera() {
  Camera* cam = Camera::main();
  return cam ? cam->GetComponent<CameraController>() : nullptr;
}

void Boss::Music(const char* track) const {
  if (GameManager* gm = GameManager::Of(this)) gm->PlayMusic(track);
}

}  // namespace bt
