/*
 * Runs a two-way gate between hub and arcade, with isExit picking the panel, the button and the
 * target scene. A player entering the trigger is moved to the target pose and gets a panel, whose
 * buttons lead to CancelArcade or StartArcade. StartArcade latches leaving_, starts the shot and
 * effects, and schedules LoadLevel, which latches loaded_, banks coins on the exit side and
 * changes scene. The two latches keep a departure from starting or finishing twice, while
 * cancelling sets neither, so the gate can be used again.
 */
#include "game/services/PlayGamesManager.h"
#include "game/level/ArcadeEntrance.h"

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Report.h"
#include "engine/core/Scene.h"
#include "engine/core/StaticReset.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphics.h"
#include "game/camera/CameraController.h"
#include "game/core/GameManager.h"
#include "game/save/SaveManager.h"
#include "game/meta/CinematicManager.h"
#include "game/player/PlayerController.h"

namespace bt {

BT_REGISTER(ArcadeEntrance, Behaviour) {
  // The panel it opens differs between the entrance and the exit, so only the shared pieces are declared.
  t.Needs("GameManager/Canvas/Player UI").Needs("GameManager/Canvas/Cinematic/Loading");
  t.Field("playerTarget", &ArcadeEntrance::playerTarget);
  t.Field("cameraPos", &ArcadeEntrance::cameraPos);
  t.Field("isExit", &ArcadeEntrance::isExit);
  t.Action("StartArcade", &ArcadeEntrance::StartArcade);
  t.Action("CancelArcade", &ArcadeEntrance::CancelArcade);
  t.Action("LoadLevel", &ArcadeEntrance::LoadLevel);
}

namespace {
// Only the initializer's side effect matters: it registers the reset during static initialization,
// and the constant itself is never read.
[[maybe_unused]] const bool kReset = [] {
  StaticReset::Add(&ArcadeEntrance::ResetStatics);
  return true;
}();
}  // namespace

void ArcadeEntrance::ResetStatics() { enteredThroughGate = false; }

// Gives null when the object is in no scene or the path is not found, so callers test the result
// before using it.
GameObject* ArcadeEntrance::Find(const char* path) const {
  Scene* s = gameObject()->scene();
  return s ? s->Find(path) : nullptr;
}

GameObject* ArcadeEntrance::Panel() const { return Find(isExit ? "Arcade UI/Hub" : "Hub UI/Arcade"); }

void ArcadeEntrance::ShowPlayerUI(bool show) const {
  if (GameObject* ui = Find("GameManager/Canvas/Player UI")) ui->SetActive(show);
}

void ArcadeEntrance::OnTriggerEnter(Collider* other) {
  // Once a departure has begun, another contact must not reopen the panel or move the bear.
  if (!other || !other->CompareTag("Player") || leaving_) return;
  if (Transform* target = playerTarget.get()) {
    Transform* bear = other->transform();
    // The collider may sit on a child of the player, so the object holding the PlayerController is
    // moved instead of the collider alone.
    if (auto* player = other->GetComponentInParent<PlayerController>()) bear = player->transform();
    if (auto* body = bear->gameObject()->GetComponent<Rigidbody>()) {
      // The body is moved along with the transform and its velocity cleared, so the bear does not
      // slide on from the gate with its old speed.
      body->SetPosition(target->position());
      body->SetRotation(target->rotation());
      body->SetVelocity(Vector3::zero());
    }
    bear->SetPositionAndRotation(target->position(), target->rotation());
  }
  ShowPlayerUI(false);
  if (GameObject* panel = Panel()) panel->SetActive(true);
  if (isExit) {
    if (GameObject* label = Find("Arcade UI/Hub/Coins UI/Text"))
      if (auto* text = label->GetComponent<Text>()) text->text = Cat("x", GameManager::coinCount);
  }
  // Focus starts on Cancel at the exit but on Go at the entrance.
  if (GameObject* button = Find(isExit ? "Arcade UI/Hub/Cancel" : "Hub UI/Arcade/Go"))
    EventSystem::current()->SetSelectedGameObject(button);
}

void ArcadeEntrance::CancelArcade() {
  // After StartArcade the load is already scheduled, so a late cancel must not bring the player UI
  // back.
  if (leaving_) return;
  if (GameObject* panel = Panel()) panel->SetActive(false);
  ShowPlayerUI(true);
}

void ArcadeEntrance::StartArcade() {
  // The "Go" button and the double-coins reward may both ask; one departure.
  if (leaving_) return;
  leaving_ = true;
  if (GameObject* panel = Panel()) panel->SetActive(false);
  DepartureShot();
  if (GameManager* gm = GameManager::Of(this)) gm->PlayMusic("");
  if (PlayerController* bear = PlayerController::Of(this)) bear->ArcadeAnimation();
  // Children 4 and 5 hold the departure effects; the count check lets a gate with fewer children
  // go without them.
  for (int i : {4, 5})
    if (i < transform()->childCount())
      if (auto* fx = transform()->GetChild(i)->gameObject()->GetComponent<ParticleSystem>()) fx->Play();
  Invoke("LoadLevel", kLoadDelay);
}

// The departure shot: one cinematic step with no text, the camera at
// `cameraPos` in mode Wait for 10 s (the scene load comes first).
void ArcadeEntrance::DepartureShot() {
  Transform* pose = cameraPos.get();
  // Without a camera pose only the shot is skipped; the delayed load still follows.
  if (!pose) return;
  if (CinematicManager* cinematics = CinematicManager::Of(this)) {
    cinematics->StartCinematic(
        Cinematic("", pose->position(), pose->eulerAngles(), CameraController::CameraMode::Wait, 10, ""));
    return;
  }
  // A scene without a cinematic queue still gets the shot.
  if (Camera* cam = Camera::main()) {
    // The controller is switched to Wait before the camera is placed, so that following the bear
    // does not pull it off the pose.
    if (auto* follow = cam->GetComponent<CameraController>()) follow->mode = CameraController::CameraMode::Wait;
    cam->transform()->SetPositionAndRotation(pose->position(), pose->rotation());
  }
}

void ArcadeEntrance::LoadLevel() {
  if (loaded_) return;
  // Set before any coins are added, so a second call cannot bank them again: 85 coins on a save of
  // 1200 give 1285 once.
  loaded_ = true;
  if (isExit) {
    // The run's coins enter the save here and nowhere else.
    SaveManager::GetCurrentSave().coins += GameManager::coinCount;
    SaveManager::SaveFileToDisk();
    Report::SetInt("saved_coins", SaveManager::GetCurrentSave().coins);
    // Through the online-services facade, like every achievement.
    if (GameManager::coinCount >= kAchievementCoins) PlayGamesManager::UnlockAchievement(kAchievement);
  }
  // Being static, the flag outlives this object across the scene change; leaving through the exit
  // clears it.
  enteredThroughGate = !isExit;
  if (GameObject* loading = Find("GameManager/Canvas/Cinematic/Loading")) loading->SetActive(true);
  const std::string target = GameManager::ExitTarget(isExit ? "hub" : "arcade");
  if (!target.empty()) SceneManager::LoadScene(target);
}

}  // namespace bt
