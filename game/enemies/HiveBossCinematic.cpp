/*
 * Runs the hive finale as a chain of coroutines over the areas under "Level", of which one is
 * shown at a time. Phase1End plays its shots and hands over to the companion's fight; Phase2End,
 * called when the bear's fight is won, saves the game and leads through a fade and the village
 * ending to the credits and back to the save menu. The steps share currentArea, respawnPoint and
 * creditsRunning_. ScriptedShot drives the camera for the set pieces and leaves the game held, so
 * what follows it must end or replace that hold.
 */
#include "game/enemies/HiveBossCinematic.h"

#include <cmath>

#include "engine/anim/Animation.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Report.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/physics/Physics.h"
#include "engine/render/RenderSettings.h"
#include "game/camera/CameraController.h"
#include "game/core/GameManager.h"
#include "game/player/PlayerController.h"
#include "game/save/SaveService.h"

namespace bt {

BT_REGISTER(HiveBossCinematic, Behaviour) {
  t.Field("phase1Begin", &HiveBossCinematic::phase1Begin);
  t.Field("phase1End", &HiveBossCinematic::phase1End);
  t.Field("phase2Start", &HiveBossCinematic::phase2Start);
  t.Field("phase2End", &HiveBossCinematic::phase2End);
  t.Field("companion", &HiveBossCinematic::companion);
  t.Field("activateCompanion", &HiveBossCinematic::activateCompanion);
  t.Field("stopCompanion", &HiveBossCinematic::stopCompanion);
  t.Field("destroyCompanion", &HiveBossCinematic::destroyCompanion);
  // Decides which area Start leaves switched on, so its value must match the name of a direct
  // child of "Level".
  t.Field("currentArea", &HiveBossCinematic::currentArea);
  t.Action("LoadArea", &HiveBossCinematic::LoadArea);
  t.Action("Phase1End", &HiveBossCinematic::Phase1End);
  t.Action("Phase2End", &HiveBossCinematic::Phase2End);
  t.Action("StopMusic", &HiveBossCinematic::StopMusic);
  t.Action("StartCredits", &HiveBossCinematic::StartCredits);
  t.Action("StartEnding", &HiveBossCinematic::StartEnding);
  t.Action("StartCompanionFight", &HiveBossCinematic::StartCompanionFight);
  // The same path that ShowCoinsCounter looks up; the two strings have to change together.
  t.Needs("GameManager/Canvas/Player UI/Coins UI");
}

BT_REGISTER(FinaleCue, Behaviour) { t.Action("StartCredits", &FinaleCue::StartCredits); }

namespace {

CameraController* MainCameraController() { return CameraController::main(); }

Transform* MainCameraTransform() {
  Camera* cam = Camera::main();
  return cam ? cam->transform() : nullptr;
}

void SetCameraMode(CameraController::CameraMode mode) {
  if (CameraController* c = MainCameraController()) c->mode = mode;
}

// An empty step that holds the game still while a set piece plays.
Cinematic BlankStep(float duration, Vector3 at = {}, Vector3 angles = {}) {
  // The position and angles default to zero, which is harmless in ScriptedShot because it places
  // the camera itself while the shot runs. A step with nothing else moving the camera needs the
  // real pose, as the fade in CinematicPhase2 passes.
  return Cinematic("", at, angles, CameraController::CameraMode::Wait, duration, "");
}

}  // namespace

HiveBossCinematic* HiveBossCinematic::In(const Scene* scene) {
  return scene ? scene->Find<HiveBossCinematic>() : nullptr;
}

// Accepts null and a component without an object, and gives null when the scene has no finale, so
// callers such as EvilBearFight test the result before using it.
HiveBossCinematic* HiveBossCinematic::Of(const Component* c) {
  GameObject* go = c ? c->gameObject() : nullptr;
  return go ? In(go->scene()) : nullptr;
}

// Lets an object elsewhere in the scene start the credits without holding a reference to the
// finale; the finale is looked up at the moment of the call, and without one nothing happens.
void FinaleCue::StartCredits() {
  if (HiveBossCinematic* finale = HiveBossCinematic::Of(this)) finale->StartCredits();
}

// ---- areas ----

GameObject* HiveBossCinematic::Area(const std::string& name) const {
  GameObject* level = level_.get();
  Transform* t = level ? level->transform()->Find(name) : nullptr;
  // The parent check accepts direct children of "Level" and nothing deeper. Start switches that
  // same set on and off, so an area found here is one that Start has already handled.
  return t && t->parent() == level->transform() ? t->gameObject() : nullptr;
}

GameObject* HiveBossCinematic::SetPiece(const std::string& area, const std::string& name) const {
  GameObject* a = Area(area);
  Transform* t = a ? a->transform()->Find(name) : nullptr;
  return t ? t->gameObject() : nullptr;
}

void HiveBossCinematic::LoadArea(const std::string& newArea) {
  GameObject* next = Area(newArea);
  // Checked before anything is switched off: a wrong name leaves the old area up and currentArea
  // unchanged, instead of an empty level.
  if (!next) {
    Log::Warn(DebugName(), ": no area '", newArea, "' under \"Level\"; the level stays in '", currentArea, "'");
    return;
  }
  // Reloading the current area skips the switch-off, so its objects are not put through a needless
  // off and on. StartCompanionFight can thus run while "Boss 2" is already up.
  if (newArea != currentArea)
    if (GameObject* old = Area(currentArea)) old->SetActive(false);
  next->SetActive(true);
  currentArea = newArea;
  Report::SetString("hive_area", currentArea);
}

void HiveBossCinematic::Start() {
  Scene* s = gameObject()->scene();
  level_ = s ? s->Find("Level") : nullptr;
  if (!level_) Log::Warn(DebugName(), ": the scene has no \"Level\" with the finale's areas");
  // Only the current area is up, whatever the scene file left on.
  if (GameObject* level = level_.get())
    for (Transform* child : level->transform()->children())
      child->gameObject()->SetActive(child->gameObject()->name() == currentArea);
  Report::SetString("hive_area", currentArea);
  // No coins are counted in the hive.
  ShowCoinsCounter(false);
  // Zero means the finale starts from its beginning; 1 leads to "Boss 1" and 2 to "Boss 2".
  if (respawnPoint != 0) StartRoutine(LoadRespawnPoints());
}

void HiveBossCinematic::Update() { Report::SetInt("hive_checkpoint", respawnPoint); }

void HiveBossCinematic::ShowCoinsCounter(bool shown) const {
  Scene* s = gameObject()->scene();
  if (GameObject* coins = s ? s->Find("GameManager/Canvas/Player UI/Coins UI") : nullptr) coins->SetActive(shown);
}

void HiveBossCinematic::MusicTrack(const char* track) const {
  if (GameManager* gm = GameManager::Of(this)) gm->PlayMusic(track);
}

void HiveBossCinematic::StopMusic() { MusicTrack(""); }

// ---- checkpoints ----

Routine HiveBossCinematic::LoadRespawnPoints() {
  // Moves the jump out of Start and into the next frame, by which time Start has finished sorting
  // the areas.
  co_await NextFrame();
  if (respawnPoint == 1) {
    LoadArea("Boss 1");
    StopMusic();
    if (PlayerController* p = PlayerController::Of(this)) p->PutAt(kQueenRoomBear);
    if (Transform* cam = MainCameraTransform()) cam->SetPosition(kQueenRoomCamera);
    co_return;
  }
  if (respawnPoint == 2) {
    LoadArea("Boss 2");
    if (PlayerController* p = PlayerController::Of(this)) p->PutAt(kBearWaits);
    // The area gets a frame of being active before the companion's event fires into it.
    co_await NextFrame();
    activateCompanion.Invoke();
    MusicTrack("boss");
    SetCameraMode(CameraController::CameraMode::Fixed);
  }
}

// Goes straight to the fight without the shots of phase 1. Unlike the checkpoint path it fires the
// event in the same call and leaves the music and the camera mode as they are.
void HiveBossCinematic::StartCompanionFight() {
  LoadArea("Boss 2");
  if (PlayerController* p = PlayerController::Of(this)) p->PutAt(kBearWaits);
  activateCompanion.Invoke();
  respawnPoint = 2;
}

// ---- the set pieces ----

Routine HiveBossCinematic::ScriptedShot(Ref<GameObject> setPiece, bool followLight) {
  // A missing set piece returns before the hold below begins, so the caller moves on with the game
  // not held by this shot.
  if (!setPiece) co_return;
  CinematicManager* cm = CinematicManager::Of(this);
  // The step is far longer than a shot and is not ended here. CinematicPhase1 and StartCredits
  // call EndCinematic, while CinematicPhase2 starts its next queue.
  if (cm) cm->StartCinematic(BlankStep(9999));
  Animation* anim = setPiece->GetComponent<Animation>();
  if (!anim || !anim->Play()) {
    Log::Warn(setPiece->Path(), ": a set piece without an animation to play; the shot is skipped");
    co_return;
  }
  shot_ = setPiece;
  // The set piece's first child is the camera's target, and CinematicPhase2 takes the fade sheet
  // from beneath that same child, so the order of children matters.
  Ref<Transform> target = setPiece->transform()->childCount() > 0 ? setPiece->transform()->GetChild(0) : nullptr;
  Scene* s = gameObject()->scene();
  Ref<Transform> sun = s && s->Find("Directional Light") ? s->Find("Directional Light")->transform() : nullptr;
  Ref<Transform> light = followLight ? setPiece->transform()->Find("Light") : nullptr;
  const float start = Time::time;
  bool musicStopped = !followLight;
  // A set piece whose area is put away (the credits take over from the
  // ending) ends its shot there.
  while (setPiece && setPiece->activeInHierarchy() && anim->isPlaying()) {
    co_await EndOfFrame();
    // The piece may have been destroyed or hidden during the wait. Testing it first also keeps the
    // loop condition from calling isPlaying on an animation that went with its object.
    if (!setPiece || !setPiece->activeInHierarchy()) break;
    if (Transform* cam = MainCameraTransform(); cam && target)
      cam->SetPositionAndRotation(target->position(), target->rotation());
    if (sun && light) sun->SetRotation(light->rotation());
    // Applies to the shot with the light alone, since musicStopped starts out true for the others.
    // The flag makes the stop happen once rather than on every later frame.
    if (!musicStopped && Time::time - start >= kStopMusicAt) {
      musicStopped = true;
      StopMusic();
    }
  }
  shot_ = nullptr;
}

void HiveBossCinematic::Phase1End() {
  if (PlayerController* p = PlayerController::Of(this)) p->PutAt(kPhase1EndBear);
  // Has to be on before the routine reaches ScriptedShot, whose loop ends at once for an inactive
  // piece. It also stands in view during the phase1Begin step.
  if (GameObject* piece = SetPiece("Boss 1", "Phase 1 End Cinematic")) piece->SetActive(true);
  StartRoutine(CinematicPhase1());
}

Routine HiveBossCinematic::CinematicPhase1() {
  CinematicManager* cm = CinematicManager::Of(this);
  if (cm) {
    cm->StartCinematic(phase1Begin);
    while (cm->isRunning) co_await NextFrame();
  }
  co_await ScriptedShot(SetPiece("Boss 1", "Phase 1 End Cinematic"), true);
  if (cm) cm->EndCinematic();
  SetCameraMode(CameraController::CameraMode::Fixed);
  Scene* s = gameObject()->scene();
  // ScriptedShot leaves the sun at the last angle of the set piece's light; this gives the scene a
  // fixed daylight angle again before the next shots.
  if (GameObject* sun = s ? s->Find("Directional Light") : nullptr) sun->transform()->SetRotation(Quaternion::Euler(50, 50, 0));
  if (cm) {
    cm->StartCinematic(phase1End);
    while (cm->isRunning) co_await NextFrame();
  }
  LoadArea("Boss 2");
  if (PlayerController* p = PlayerController::Of(this)) p->PutAt(kBearWaits);
  // Set before the introduction of phase 2 plays, so the checkpoint already counts while those
  // shots run.
  respawnPoint = 2;
  if (cm) {
    cm->StartCinematicQueue(phase2Start);
    while (cm->isRunning) co_await NextFrame();
  }
  MusicTrack("boss");
  activateCompanion.Invoke();
}

void HiveBossCinematic::Phase2End() {
  // The beaten game reaches the disk before anything else plays, so closing
  // the game during the set piece or the ending keeps it.
  SaveService& save = Engine::Get<SaveService>();
  save.Current().finalBoss = true;
  // In a speedrun the flag is set in memory and Store is not called, so the warning appears for a
  // failed write and not for a skipped one.
  if (!save.speedrun() && !save.Store()) Log::Warn(DebugName(), ": the beaten game could not be written to disk");
  Report::SetBool("final_boss", true);
  if (GameObject* piece = SetPiece("Boss 2", "Phase 2 End Cinematic")) piece->SetActive(true);
  stopCompanion.Invoke();
  StopMusic();
  StartRoutine(CinematicPhase2());
}

Routine HiveBossCinematic::CinematicPhase2() {
  if (Transform* c = companion.get())
    c->SetPositionAndRotation(kPhase2EndCompanion, Quaternion::Euler(0, 180, 0));
  Ref<GameObject> piece = SetPiece("Boss 2", "Phase 2 End Cinematic");
  co_await ScriptedShot(piece, false);
  CinematicManager* cm = CinematicManager::Of(this);
  if (cm) {
    cm->StartCinematicQueue(phase2End);
    while (cm->isRunning) co_await NextFrame();
    Transform* cam = MainCameraTransform();
    // Holds the game for two seconds at the camera's present pose, so the view stays put while the
    // fade below, about one second long, runs.
    cm->StartCinematic(BlankStep(2, cam ? cam->position() : Vector3(), cam ? cam->eulerAngles() : Vector3()));
  }
  // Fade to black on the sheet under the camera target.
  Transform* target = piece && piece->transform()->childCount() > 0 ? piece->transform()->GetChild(0) : nullptr;
  Transform* sheet = target && target->childCount() > 0 ? target->GetChild(0) : nullptr;
  Ref<Renderer> r = sheet ? sheet->gameObject()->GetComponent<Renderer>() : nullptr;
  if (Renderer* rr = r.get()) {
    sheet->gameObject()->SetActive(true);
    float alpha = 0;
    rr->material()->SetColor(Color(0, 0, 0, 0));
    while (alpha < 1 && r) {
      co_await EndOfFrame();
      // Adds the frame's seconds, so the fade lasts a second at any frame rate: with frames of
      // 0.02 s it takes about 50 steps. The cap keeps a long frame from pushing alpha past 1.
      alpha = std::min(1.0f, alpha + Time::deltaTime);
      if (r) r->material()->SetColor(Color(0, 0, 0, alpha));
    }
  }
  // Comes after the fade so that the companion vanishes behind the black sheet. The sheet belongs
  // to "Boss 2" and goes with it when the ending loads "Hub".
  destroyCompanion.Invoke();
  co_await EndingCinematic();
}

void HiveBossCinematic::StartEnding() { StartRoutine(EndingCinematic()); }

Routine HiveBossCinematic::EndingCinematic() {
  LoadArea("Hub");
  if (Camera* cam = Camera::main()) cam->clearFlags = Camera::ClearFlags::Skybox;
  RenderSettings::fog = false;
  MusicTrack("ending");
  if (PlayerController* p = PlayerController::Of(this)) p->PutAt(kVillageBear);
  Ref<GameObject> piece = SetPiece("Hub", "Ending Cinematic");
  if (GameObject* go = piece.get()) go->SetActive(true);
  co_await ScriptedShot(piece, false);
  // The credits, started by the ending's last moment, take over from here.
  if (creditsRunning_) co_return;
  SceneManager::LoadScene(GameManager::ExitTarget("save_select"));
}

// ---- credits ----

void HiveBossCinematic::StartCredits() {
  if (creditsRunning_) return;
  // Set before LoadArea hides "Hub". Hiding it ends the ending's ScriptedShot, and EndingCinematic
  // then reads this flag; were it still false, the save menu would load over the credits.
  creditsRunning_ = true;
  LoadArea("Credits");
  if (CinematicManager* cm = CinematicManager::Of(this)) cm->EndCinematic();
  SetCameraMode(CameraController::CameraMode::Wait);
  if (Transform* cam = MainCameraTransform()) cam->SetPositionAndRotation(kCreditsCamera, Quaternion::identity());
  if (PlayerController* p = PlayerController::Of(this)) p->PutAt(kCreditsBear);
  Scene* s = gameObject()->scene();
  // The roll is watched, not played: no camera button, no pause, no hearts.
  for (const char* path : {"GameManager/Canvas/Player UI/Inputs/Camera", "GameManager/Canvas/Player UI/Pause",
                           "GameManager/Canvas/Player UI/Health"})
    if (GameObject* go = s ? s->Find(path) : nullptr) go->SetActive(false);
  // Undoes the skybox that EndingCinematic switched on for the village.
  if (Camera* cam = Camera::main()) cam->clearFlags = Camera::ClearFlags::SolidColor;
  GameManager::canPause = false;
  Report::SetBool("hive_credits", true);
  StartRoutine(CreditsAnim());
}

// Shifts the bear by one loop length when it leaves the band between kFallBottom and kFallTop,
// keeping its x. A sideways drift is pulled back once it passes 0.1: z = 0.3 becomes 0, while z =
// 0.05 is left alone.
void HiveBossCinematic::LoopFallingBear() const {
  PlayerController* bear = PlayerController::Of(this);
  if (!bear) return;
  const Vector3 b = bear->Position();
  Vector3 put = b;
  if (b.y > kFallTop) put.y -= kFallLoop;
  else if (b.y < kFallBottom) put.y += kFallLoop;
  if (std::abs(b.z) > 0.1f) put.z = 0;
  if (put == b) return;
  bear->transform()->SetPosition(put);
  // The body is moved along with the transform so that the two agree on where the bear is.
  if (bear->body) bear->body->SetPosition(put);
}

Routine HiveBossCinematic::CreditsAnim() {
  GameObject* credits = Area("Credits");
  Ref<Transform> text = credits ? credits->transform()->Find("Text") : nullptr;
  // Without a "Text" child the roll is skipped, and the routine still waits out the hold and
  // leaves for the save menu.
  while (text && text->localPosition().y < kCreditsTop) {
    co_await EndOfFrame();
    if (!text) break;
    Vector3 p = text->localPosition();
    text->SetLocalPosition(Vector3(p.x, p.y + kCreditsSpeed * Time::deltaTime, p.z));
    // The bear falls in a loop behind the text, never leaving the plane z = 0.
    LoopFallingBear();
  }
  // It goes on falling round its loop while the last line holds.
  const float end = Time::time + kCreditsHold;
  while (Time::time < end) {
    co_await EndOfFrame();
    LoopFallingBear();
  }
  SceneManager::LoadScene(GameManager::ExitTarget("save_select"));
}

}  // namespace bt
