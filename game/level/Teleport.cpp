/*
 * Moves the bear between places in a scene and launches it from hub pads into levels. A teleport's
 * Transition covers the screen with a wipe, moves bear and camera behind it, resets the enemies,
 * runs the action named in invoke and uncovers the screen. A launch pad works in two steps:
 * entering it opens a panel, and StartPlatform later starts the show and sets timers for
 * PropulsePlayer and LoadLevel. If the level's scene does not exist, LoadLevel undoes the launch
 * and gives the controls back.
 */
#include "game/level/Teleport.h"

#include "engine/anim/Animation.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Report.h"
#include "engine/core/Scene.h"
#include "engine/core/StaticReset.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphics.h"
#include "game/core/GameManager.h"
#include "game/enemies/BeeBoss.h"
#include "game/enemies/Enemy.h"
#include "game/enemies/HiveBossCinematic.h"
#include "game/meta/CinematicManager.h"
#include "game/meta/HubManager.h"
#include "game/player/PlayerController.h"

namespace bt {

BT_REGISTER(Teleport, Behaviour) {
  t.Field("absolute", &Teleport::absolute);
  t.Field("playerPos", &Teleport::playerPos);
  t.Field("cameraPos", &Teleport::cameraPos);
  t.Field("newCameraMode", &Teleport::newCameraMode);
  t.Field("invoke", &Teleport::invoke);
  // The quoted names are what RunInvoke passes to CallAction, so renaming one breaks the teleports
  // whose invoke field holds it.
  t.Action("TeleportPlayer", &Teleport::TeleportPlayer);
  t.Action("Intro", &Teleport::Intro);
  t.Action("SpawnTutorialHelp", &Teleport::SpawnTutorialHelp);
  t.Action("TestWorld", &Teleport::TestWorld);
  t.Action("DamagePlayer", &Teleport::DamagePlayer);
  t.Action("ResetTravel", &Teleport::ResetTravel);
  t.Action("LoadQueenRoom", &Teleport::LoadQueenRoom);
  t.Action("BeeBossHoney", &Teleport::BeeBossHoney);
  t.Action("StartVorire", &Teleport::StartVorire);
  t.Action("EndCredits", &Teleport::EndCredits);
}

BT_REGISTER(LaunchPlateform, Behaviour) {
  t.Field("levelID", &LaunchPlateform::levelID);
  t.Field("launchSound", &LaunchPlateform::launchSound);
  t.Action("StartPlatform", &LaunchPlateform::StartPlatform);
  t.Action("PropulsePlayer", &LaunchPlateform::PropulsePlayer);
  t.Action("LoadLevel", &LaunchPlateform::LoadLevel);
}

namespace {

// Exists for its side effect: its initialiser registers ResetStatics, which drops the shared
// transitionUI pointer.
[[maybe_unused]] const bool kReset = [] {
  StaticReset::Add(&Teleport::ResetStatics);
  return true;
}();

void PlaceBear(PlayerController* p, const Vector3& at) {
  if (p) p->PutAt(at);
}

// Does nothing when there is no game manager or its UI object has been destroyed.
void SetPlayerUI(const Component& from, bool shown) {
  if (GameManager* gm = GameManager::Of(&from))
    if (Alive(gm->playerUI)) gm->playerUI->SetActive(shown);
}

// Null when there is no main camera or when it carries no controller, so callers must test the
// result.
CameraController* MainCameraController() {
  Camera* cam = Camera::main();
  return cam ? cam->GetComponent<CameraController>() : nullptr;
}

// A part of the game that this scene does not hold: said once per name.
void Missing(const Behaviour& b, const std::string& action, const std::string& what) {
  // The key holds the action but not the object, so a second teleport with the same missing action
  // stays quiet.
  Log::Once(LogLevel::Warning, Cat("teleport-missing-", action),
            Cat(b.DebugName(), ": ", action, ": ", what, " is not in this scene; nothing done"));
}

}  // namespace

// ---- teleport ----

void Teleport::ResetStatics() { transitionUI = nullptr; }

// Turns offsets relative to this object into world positions, once, so moving the object later
// does not move the destination. Unrotated at (10, 0, 5), an offset of (0, 1, 3) becomes (10, 1,
// 8). With absolute set, the fields are world positions already.
void Teleport::Start() {
  if (absolute) return;
  playerPos = transform()->position() + transform()->rotation() * playerPos;
  cameraPos = transform()->position() + transform()->rotation() * cameraPos;
}

void Teleport::OnTriggerEnter(Collider* other) {
  if (!other) return;
  if (other->CompareTag("Player")) {
    TeleportPlayer();
    return;
  }
  PlayerController* p = PlayerController::Of(this);
  // A vehicle without the bear in it does not set off the teleport.
  if (other->CompareTag("Vehicle") && p && p->inVehicle) {
    // The bear alone goes through; the vehicle stays behind, at rest.
    GameObject* vehicle = other->gameObject();
    // The collider may sit on a child, while the message and the stop are meant for the object
    // that holds the body.
    if (Rigidbody* rb = other->attachedRigidbody()) vehicle = rb->gameObject();
    // Sent before the teleport starts, so the bear is told to get out before Transition moves it.
    vehicle->SendMessage("ExitVehicle");
    if (auto* rb = vehicle->GetComponent<Rigidbody>()) {
      rb->SetVelocity(Vector3::zero());
      rb->SetAngularVelocity(Vector3::zero());
    }
    TeleportPlayer();
  }
}

void Teleport::TeleportPlayer() { StartRoutine(Transition()); }

// Shrinks the wipe from full to nothing, then hides it. It takes the image and the player UI as
// arguments, so Transition can hand the routine to the game manager when this object is inactive.
// An empty playerUI leaves the controls as they are.
Routine Teleport::Unwipe(Ref<Image> wipe, Ref<GameObject> playerUI) {
  float s = 1;
  while (s >= 0) {
    s -= Time::deltaTime * kWipeSpeed;
    // The last step takes s below 0, so the fill is clamped.
    if (wipe) wipe->fillAmount = std::max(s, 0.0f);
    co_await EndOfFrame();
  }
  if (Alive(transitionUI)) transitionUI->SetActive(false);
  // A cinematic that is running keeps the player UI hidden.
  if (!CinematicManager::Running() && playerUI) playerUI->SetActive(true);
}

// The order matters: everything from placing the bear to RunInvoke happens without a wait while
// the screen is covered, so the player does not see the jump.
Routine Teleport::Transition() {
  if (CinematicManager* cm = CinematicManager::Of(this)) cm->ResetVorireTip();
  co_await EndOfFrame();

  float s = 0;
  SetPlayerUI(*this, false);
  // Without a wipe image the loops still run for the same time, and the teleport works uncovered.
  Ref<Image> wipe = Alive(transitionUI) ? transitionUI->GetComponent<Image>() : nullptr;
  if (Alive(transitionUI)) transitionUI->SetActive(true);
  if (wipe) wipe->fillClockwise = true;
  while (s <= 1) {
    s += Time::deltaTime * kWipeSpeed;
    if (wipe) wipe->fillAmount = std::min(s, 1.0f);
    co_await EndOfFrame();
  }

  // Moved first and stopped after, so the bear does not arrive with the speed it entered with.
  PlaceBear(PlayerController::Of(this), playerPos);
  if (PlayerController* p = PlayerController::Of(this)) p->StopVelocity();
  if (Camera* cam = Camera::main()) cam->transform()->SetPosition(cameraPos);
  // The controller takes its new mode after the camera has been placed at cameraPos.
  if (CameraController* controller = MainCameraController()) {
    controller->StopDrag();
    controller->mode = newCameraMode;
  }
  if (wipe) wipe->fillClockwise = false;
  s = 1;
  if (Scene* scene = gameObject()->scene())
    for (Enemy* e : scene->FindObjectsOfType<Enemy>(true)) e->ResetPos();
  ++jumps_;
  Report::SetInt("teleports", jumps_);
  // Runs after the bear is placed, so an action such as BeeBossHoney can still choose another
  // spot, and before the wipe lifts, so its changes to the scene stay hidden.
  RunInvoke();

  // The action may have put away the area this teleport stands in (the
  // hive's doors do), which ends this routine at its next wait: the game
  // manager then lifts the wipe and gives the controls back.
  GameManager* gm = GameManager::Of(this);
  // Stays empty when there is no live player UI, which Unwipe accepts.
  Ref<GameObject> controls;
  if (gm && Alive(gm->playerUI)) controls = gm->playerUI;
  Routine unwipe = Unwipe(wipe, controls);
  if (!gameObject()->activeInHierarchy()) {
    if (gm) gm->StartRoutine(std::move(unwipe));
    co_return;
  }
  co_await std::move(unwipe);
  // The replay question opens on a clear screen, and keeps the player UI
  // hidden while it is asked.
  if (askReplayAfterWipe_) {
    // Cleared before asking, so a later jump through this teleport does not ask again unless Intro
    // runs again.
    askReplayAfterWipe_ = false;
    Scene* s = gameObject()->scene();
    GameObject* hub = s ? s->Find("Hub UI") : nullptr;
    if (!hub || !hub->TrySendMessage("AskReplayIntro")) Missing(*this, "Intro", "the hub (\"Hub UI\")");
  }
}

// An empty name is a plain teleport. An unknown one is logged once per name and the jump still
// completes.
void Teleport::RunInvoke() {
  if (invoke.empty()) return;
  if (!CallAction(invoke))
    Log::Once(LogLevel::Warning, Cat("teleport-invoke-", invoke),
              Cat(DebugName(), ": no special action named '", invoke, "'"));
}

// ---- special actions ----

void Teleport::Intro() { askReplayAfterWipe_ = true; }

void Teleport::SpawnTutorialHelp() {
  Scene* s = gameObject()->scene();
  GameObject* helper = s ? s->Find("Tutorial Helper") : nullptr;
  if (!helper) return Missing(*this, "SpawnTutorialHelp", "\"Tutorial Helper\"");
  // A local position, so it counts from the helper's parent.
  helper->transform()->SetLocalPosition(Vector3(0, 3, 42));
}

void Teleport::TestWorld() {
  // A negative index means that the scene is not available to load.
  if (SceneManager::BuildIndexOf("test") < 0) return Missing(*this, "TestWorld", "the scene \"test\"");
  SceneManager::LoadScene("test");
}

void Teleport::DamagePlayer() {
  // Passes this object's transform along as the source of the damage.
  if (PlayerController* p = PlayerController::Of(this)) p->DamagePlayer(transform());
}

void Teleport::ResetTravel() {
  Scene* s = gameObject()->scene();
  GameObject* platform = s ? s->Find("Travel Platform") : nullptr;
  // One warning covers both cases: no platform found, or one that does not take the message.
  if (!platform || !platform->TrySendMessage("ResetTravel")) Missing(*this, "ResetTravel", "a travelling platform");
}

// The hive's stages: the areas, the checkpoint and the music.
void Teleport::LoadQueenRoom() {
  HiveBossCinematic* finale = HiveBossCinematic::Of(this);
  if (!finale) return Missing(*this, "LoadQueenRoom", "the hive finale");
  finale->LoadArea("Boss 1");
  if (GameManager* gm = GameManager::Of(this)) gm->PlayMusic("");
  // Set only when the finale was found. Being static, it belongs to no single finale object.
  HiveBossCinematic::respawnPoint = 1;
}

// The pit under the queen's platforms: the bear is put back on the one
// nearest to it, and the fall costs a heart.
void Teleport::BeeBossHoney() {
  Scene* s = gameObject()->scene();
  BeeBoss* boss = s ? s->Find<BeeBoss>() : nullptr;
  Transform* platform = boss ? boss->FindNearestPlatform() : nullptr;
  if (!platform) Missing(*this, "BeeBossHoney", "the bee queen's platforms");
  else if (PlayerController* p = PlayerController::Of(this)) p->PutAt(platform->position() + Vector3::up());
  // Outside the branches, so the damage is dealt even when no platform was found.
  DamagePlayer();
}

// Hands over to the finale, and without one leaves a warning and changes nothing.
void Teleport::StartVorire() {
  HiveBossCinematic* finale = HiveBossCinematic::Of(this);
  if (!finale) return Missing(*this, "StartVorire", "the hive finale");
  finale->StartCompanionFight();
}

void Teleport::EndCredits() {
  HiveBossCinematic* finale = HiveBossCinematic::Of(this);
  if (!finale) return Missing(*this, "EndCredits", "the hive finale");
  finale->StartEnding();
}

// ---- launch platform ----

std::string LaunchPlateform::SceneName() const { return levelID == kHive ? "hive" : Cat("level_", levelID); }

namespace {
// Null when the scene, the hub object or its HubManager is absent; OnTriggerEnter then opens no
// level panel.
HubManager* Hub(const Scene* s) {
  GameObject* go = s ? s->Find("Hub UI") : nullptr;
  return go ? go->GetComponent<HubManager>() : nullptr;
}
GameObject* HubChild(const Scene* s, const std::string& path) { return s ? s->Find("Hub UI/" + path) : nullptr; }
}  // namespace

// Sets the bear still on the pad and opens the panel for this pad's level: the hive's own panel,
// or the one the hub fills in for levelID. Further entries are ignored while a launch is running.
void LaunchPlateform::OnTriggerEnter(Collider* other) {
  if (!other || !other->CompareTag("Player") || launching_) return;
  // After a failed launch the bear drops back onto this pad; without this test the landing would
  // open the panel again at once.
  if (landingBack_) return;
  PlayerController* p = PlayerController::Of(this);
  PlaceBear(p, transform()->position() + Vector3::up());
  if (p) {
    p->StopVelocity();
    if (p->body) p->body->SetVelocity(Vector3::zero());
  }
  Scene* s = gameObject()->scene();
  if (levelID == kHive) {
    if (GameObject* hive = HubChild(s, "Hive")) {
      hive->SetActive(true);
      // "Go" takes the focus, as on the levels' panel, so a pad or the keyboard can confirm.
      if (EventSystem* es = EventSystem::current())
        if (GameObject* go = HubChild(s, "Hive/GO")) es->SetSelectedGameObject(go);
    }
  } else if (HubManager* hub = Hub(s)) {
    hub->InitLevelUI(levelID);
  }
  SetPlayerUI(*this, false);
  // Shared by the pads, it holds the one entered last.
  HubManager::lastPlatform = this;
}

void LaunchPlateform::OnTriggerExit(Collider* other) {
  // Leaving the pad ends the landing state, so stepping on again opens the panel as usual.
  if (other && other->CompareTag("Player")) landingBack_ = false;
}

// Hides the panel, plays the launch effects and starts both timers. The sound, the cinematic and
// the animation are each skipped when their object is absent, and the launch goes on without them.
void LaunchPlateform::StartPlatform() {
  Scene* s = gameObject()->scene();
  if (GameObject* panel = HubChild(s, levelID == kHive ? "Hive" : "Start Level")) panel->SetActive(false);
  if (auto* anim = GetComponentInChildren<Animation>(true)) {
    anim->SetEnabled(true);
    anim->Play();
  }
  GameManager* gm = GameManager::Of(this);
  if (gm && launchSound) gm->Create2DSound(launchSound, 100, 100, 1);
  const Vector3 pad = transform()->position();
  if (CinematicManager* cm = CinematicManager::Of(this))
    cm->StartCinematic(Cinematic("", pad + Vector3(4, 3, 4), Vector3::zero(), CameraController::CameraMode::Fixed, 10, ""));
  PlayerController* p = PlayerController::Of(this);
  // Put back on the pad, since the bear may have shifted while the panel was open.
  PlaceBear(p, pad + Vector3::up());
  if (p) p->StopVelocity();
  if (gm) gm->PlayMusic("");
  // Blocks OnTriggerEnter until the scene changes or LoadLevel finds no scene to load.
  launching_ = true;
  // Both delays count from this moment, and the strings must match the method names.
  Invoke("PropulsePlayer", kPropulseDelay);
  Invoke("LoadLevel", kLoadDelay);
}

void LaunchPlateform::PropulsePlayer() {
  PlayerController* p = PlayerController::Of(this);
  if (!p) return;
  // Lifted one unit from where it stands now, to clear the pad before the upward dash.
  PlaceBear(p, p->transform()->position() + Vector3::up());
  p->SetDash(Vector3::up() * 50);
}

// Loads the scene named by SceneName, for example "level_3" for levelID 3. When it exists,
// launching_ stays set, so the pad cannot be triggered again while the scene loads.
void LaunchPlateform::LoadLevel() {
  Scene* s = gameObject()->scene();
  GameObject* loading = s ? s->Find("GameManager/Canvas/Cinematic/Loading") : nullptr;
  const std::string scene = SceneName();
  if (SceneManager::BuildIndexOf(scene) >= 0) {
    if (loading) loading->SetActive(true);
    SceneManager::LoadScene(scene);
    return;
  }
  // A level still to come: the bear falls back onto its pad and plays on.
  Log::Warn(DebugName(), ": the scene '", scene, "' does not exist yet; the bear lands back on the pad");
  Report::SetString("launch_missing_scene", scene);
  launching_ = false;
  // Set before the bear comes down, so that OnTriggerEnter already sees it on landing.
  landingBack_ = true;
  // The launch is spent: from here the bear falls straight back.
  if (PlayerController* p = PlayerController::Of(this)) {
    p->StopVelocity();
    // The body's own velocity is cleared too, as in OnTriggerEnter.
    if (p->body) p->body->SetVelocity(Vector3::zero());
  }
  // From here on, StartPlatform's cinematic and music change are undone, and the player UI hidden
  // by OnTriggerEnter is shown again.
  if (CinematicManager* cm = CinematicManager::Of(this)) cm->EndCinematic();
  if (GameManager* gm = GameManager::Of(this)) gm->PlayMusic("level");
  SetPlayerUI(*this, true);
}

}  // namespace bt
