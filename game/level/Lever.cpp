/*
 * Flips a lever's state and drives the level machinery named by its action string. Start checks
 * that string once against a fixed table; Trigger toggles isActive and then calls the action by
 * name, and the action methods read isActive to choose a direction, so the toggle has to come
 * first. Targets are looked up by object name at each use, and a missing one logs a warning
 * instead of stopping the game. The boss button is independent of this and keeps no state of its
 * own.
 */
#include "game/level/Lever.h"

#include <array>

#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "game/camera/CameraController.h"
#include "game/core/GameManager.h"
#include "game/core/LevelObjects.h"
#include "game/meta/CinematicManager.h"

namespace bt {

namespace {
// These strings must match the names registered for Lever below, including the "Toogle" spelling.
// "Trigger" is registered too but left out here, so a lever that names it is treated as unknown
// and cannot call itself without end.
constexpr std::array<std::string_view, 8> kActions = {
    "ToogleStairsCinematic", "PuzzleLever1",      "PuzzleLever2",      "PuzzleLever3",
    "ToogleSnowLift",        "ToggleRuinsCircle", "ToggleRuinsStairs", "ToggleRotating"};
}  // namespace

BT_REGISTER(Lever, Behaviour) {
  t.Field("anim", &Lever::anim);
  t.Field("isActive", &Lever::isActive);
  t.Field("action", &Lever::action);
  t.Field("sound", &Lever::sound);
  t.Action("Trigger", &Lever::Trigger);
  t.Action("ToogleStairsCinematic", &Lever::ToogleStairsCinematic);
  t.Action("PuzzleLever1", &Lever::PuzzleLever1);
  t.Action("PuzzleLever2", &Lever::PuzzleLever2);
  t.Action("PuzzleLever3", &Lever::PuzzleLever3);
  t.Action("ToogleSnowLift", &Lever::ToogleSnowLift);
  t.Action("ToggleRuinsCircle", &Lever::ToggleRuinsCircle);
  t.Action("ToggleRuinsStairs", &Lever::ToggleRuinsStairs);
  t.Action("ToggleRotating", &Lever::ToggleRotating);
}

BT_REGISTER(DesertBossButton, Behaviour) {
  t.Field("block", &DesertBossButton::block);
  t.Field("sound", &DesertBossButton::sound);
}

std::span<const std::string_view> Lever::Actions() { return kActions; }

// An unset handle falls back to an Animator found among the children. The result of the table
// check is kept in known_, so a later change of action is not checked again.
void Lever::Start() {
  if (!anim) anim = GetComponentInChildren<Animator>();
  for (std::string_view a : kActions) known_ = known_ || a == action;
  if (!known_)
    Log::Once(LogLevel::Warning, "lever-action-" + gameObject()->Path(),
              Cat(DebugName(), ": lever action '", action, "' names no level action; the lever only moves"));
}

void Lever::Trigger() {
  isActive = !isActive;
  if (anim) anim->SetBool("enabled", isActive);
  if (sound)
    if (GameManager* gm = GameManager::Of(this)) gm->CreateSound(sound, transform()->position(), 90, 110, 1, 25);
  if (known_) CallAction(action);
}

// Without a CinematicManager the shot is dropped and the rest of the action still runs.
void Lever::Shot(Vector3 position, Vector3 angles, float seconds) {
  if (CinematicManager* cm = CinematicManager::Of(this))
    cm->StartCinematic(Cinematic("", position, angles, CameraController::CameraMode::Wait, seconds, ""));
}

// Writes the lever's state instead of inverting the target's flag, so the two cannot drift apart
// through a missed call. The log key holds the target's name alone, so levers with the same
// missing target share one warning.
void Lever::SetAnimatorFlag(std::string_view object, std::string_view flag) {
  GameObject* go = FindLevelObject(gameObject()->scene(), object);
  Animator* a = go ? go->GetComponent<Animator>() : nullptr;
  if (a) a->SetBool(flag, isActive);
  else Log::Once(LogLevel::Warning, Cat("lever-target-", object), Cat(DebugName(), ": no animator on '", object, "'"));
}

void Lever::ToogleStairsCinematic() {
  Shot({-11, 16, 18}, {43, 48, 2}, 2);
  SetAnimatorFlag("Stone Blocks", "enabled");
}

void Lever::Pillars(int a, int b, bool sameWay) {
  const float up = isActive ? kPillarUp : kPillarDown, down = isActive ? kPillarDown : kPillarUp;
  StartRoutine(MovePiece(a, up));
  StartRoutine(MovePiece(b, sameWay ? up : down));
}

// The three levers use separate pairs of children, so no two of them move the same pillar.
void Lever::PuzzleLever1() { Pillars(1, 4, false); }
void Lever::PuzzleLever2() { Pillars(0, 3, false); }
void Lever::PuzzleLever3() { Pillars(2, 5, true); }

Routine Lever::MovePiece(int childIndex, float target) {
  GameObject* plane = FindLevelObject(gameObject()->scene(), "Puzzle Plane");
  if (!plane || childIndex < 0 || childIndex >= plane->transform()->childCount()) {
    Log::Once(LogLevel::Warning, Cat("lever-pillar-", childIndex),
              Cat(DebugName(), ": \"Puzzle Plane\" has no child ", childIndex));
    co_return;
  }
  // Held as a Ref because the piece may be destroyed while the routine is suspended; it is tested
  // again after each wait.
  Ref<Transform> piece = plane->transform()->GetChild(childIndex);
  const float end = Time::time + kPillarSeconds;
  while (Time::time < end) {
    co_await EndOfFrame();
    if (!piece) co_return;
    Vector3 p = piece->localPosition();
    // Covers a share of the remaining distance each frame, fast at first and then slower. At 60
    // frames a second the share is about 0.13, which leaves roughly 1% of the way after half a
    // second.
    p.y = Mathf::Lerp(p.y, target, Time::deltaTime * 8);
    piece->SetLocalPosition(p);
  }
  if (!piece) co_return;
  Vector3 p = piece->localPosition();
  // The easing never quite arrives, so the exact height is set at the end.
  p.y = target;
  piece->SetLocalPosition(p);
}

// The lift takes a float parameter, 1 for on and 0 for off, so the boolean helper does not fit
// here.
void Lever::ToogleSnowLift() {
  GameObject* go = FindLevelObject(gameObject()->scene(), "level_2_lift");
  if (Animator* a = go ? go->GetComponent<Animator>() : nullptr) a->SetFloat("speed", isActive ? 1.0f : 0.0f);
  else Log::Once(LogLevel::Warning, "lever-target-level_2_lift", Cat(DebugName(), ": no animator on 'level_2_lift'"));
}

// The camera shot and the shake accompany switching off as well as switching on.
void Lever::ToggleRuinsCircle() {
  Shot({-145, 28, -30}, {38, -139, 8}, 3);
  SetAnimatorFlag("Ruins Circle", "enabled");
  if (CameraController* cam = CameraController::main()) cam->ShakeScreen(1, 3);
}

void Lever::ToggleRuinsStairs() {
  Shot({130, 35, 16}, {28, 46, 8}, 2);
  SetAnimatorFlag("Big Stairs", "enabled");
  if (CameraController* cam = CameraController::main()) cam->ShakeScreen(1, 2);
}

// This target has an Animation instead of an Animator, so it is started and stopped directly.
void Lever::ToggleRotating() {
  GameObject* go = FindLevelObject(gameObject()->scene(), "Rotating Cube");
  Animation* a = go ? go->GetComponent<Animation>() : nullptr;
  if (!a) {
    Log::Once(LogLevel::Warning, "lever-target-Rotating Cube", Cat(DebugName(), ": no animation on 'Rotating Cube'"));
    return;
  }
  if (isActive) a->Play();
  else a->Stop();
}

// A press during playback is ignored altogether, sound included, so the animation is not restarted
// halfway.
void DesertBossButton::OnTriggerEnter(Collider* other) {
  if (!other || !other->CompareTag("Player") || !block || block->isPlaying()) return;
  block->Play();
  if (sound)
    if (GameManager* gm = GameManager::Of(this)) gm->Create2DSound(sound, 90, 110, 1);
}

}  // namespace bt
