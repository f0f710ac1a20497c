/*
 * Runs the play state of one scene: pausing, leaving and restarting, banking coins, music,
 * one-shot sounds, the level clock and the panels that show them. Awake publishes the instance,
 * the scene's name and its mode, and Start and Update build on these, so it has to come first.
 * Canvas buttons reach the methods through the actions registered by name, while the bear's sounds
 * arrive through a listener. Work that spans frames, such as music fades, the clock and the boss
 * banner, runs in routines steered by shared members. Static values such as the speedrun time
 * outlive the scene and carry over to the next.
 */
#include "game/core/GameManager.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Report.h"
#include "engine/core/Scene.h"
#include "engine/core/StaticReset.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSettings.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/UIEvents.h"
#include "engine/ui/Widgets.h"
#include "game/core/LevelObjects.h"
#include "game/text/LanguageManager.h"
#include "game/save/SaveManager.h"
#include "game/controls/TouchButton.h"
#include "game/text/TranslateUI.h"
#include "game/level/CoinDoor.h"
#include "game/level/Teleport.h"
#include "game/level/VehicleController.h"
#include "game/meta/CinematicManager.h"
#include "game/meta/HubManager.h"
#include "game/meta/StudioManager.h"
#include "game/player/BearView.h"
#include "game/player/PlayerController.h"
#include "game/services/AdsManager.h"
#include "game/services/SettingsService.h"

namespace bt {

void MusicTracks::Describe(StructBuilder<MusicTracks>& s) {
  s.Field("level", &MusicTracks::level);
  s.Field("boss", &MusicTracks::boss);
  s.Field("interior", &MusicTracks::interior);
  s.Field("ending", &MusicTracks::ending);
}

// Hands out the slot, not the clip: a known track without a clip gives a pointer to an empty slot,
// an unknown name gives null. Callers have to test both.
const std::shared_ptr<AudioClip>* MusicTracks::Find(const std::string& track) const {
  if (track == "level") return &level;
  if (track == "boss") return &boss;
  if (track == "interior") return &interior;
  if (track == "ending") return &ending;
  return nullptr;
}

BT_REGISTER(GameManager, Behaviour) {
  t.Field("playerUI", &GameManager::playerUI);
  t.Field("inputs", &GameManager::inputs);
  t.Field("pauseMenu", &GameManager::pauseMenu);
  t.Field("waterFilter", &GameManager::waterFilter);
  t.Field("soundPrefab", &GameManager::soundPrefab);
  t.Field("sound2DRange", &GameManager::sound2DRange);
  t.Field("normalAudio", &GameManager::normalAudio);
  t.Field("underwaterAudio", &GameManager::underwaterAudio);
  t.Field("music", &GameManager::music);
  t.Field("musics", &GameManager::musics);
  t.Field("timerDisplay", &GameManager::timerDisplay);
  t.Field("timer", &GameManager::timer);
  t.Field("fpsDisplay", &GameManager::fpsDisplay);
  t.Action("Pause", &GameManager::Pause);
  t.Action("GoToHub", &GameManager::GoToHub);
  t.Action("RestartLevel", &GameManager::RestartLevel);
  t.Action("ExitGame", &GameManager::ExitGame);
  t.Action("ResumeLevel", &GameManager::ResumeLevel);
  t.Action("SaveCoins", &GameManager::SaveCoins);
  t.Action("OnCoinCollected", &GameManager::OnCoinCollected);
  t.Action("StopTimer", &GameManager::StopTimer);
  t.Action("EndSpeedrunTimer", &GameManager::EndSpeedrunTimer);
  t.Action("GameOver", &GameManager::GameOver);
  t.Action("SelectGameOverButton", &GameManager::SelectGameOverButton);
  t.Action("RateApp", &GameManager::RateApp);
  t.Action("AchievementsUI", &GameManager::AchievementsUI);
  t.Action("Discord", &GameManager::Discord);
  t.Action("Debuging", &GameManager::Debuging);
  // DamageSFX is a routine with a wait inside, so the action has to pass it to StartRoutine
  // instead of calling it as a plain method.
  t.Action("DamageSFX", [](GameManager& g) { g.StartRoutine(g.DamageSFX()); });
  // Buttons and toggles of the canvas call these with their argument as text.
  t.Action("ShowOptions", &GameManager::ShowOptions);
  t.Action("ShowRestartDialog", &GameManager::ShowRestartDialog);
  t.Action("ShowHubDialog", &GameManager::ShowHubDialog);
  t.Action("ShowExitDialog", &GameManager::ShowExitDialog);
  t.Action("ShowTimer", &GameManager::ShowTimer);
  t.Action("ToggleHideInputs", &GameManager::ToggleHideInputs);
  t.Action("ShowWaterFilter", &GameManager::ShowWaterFilter);
  t.Action("InteriorSound", &GameManager::InteriorSound);
  t.Action("SwitchMusic", &GameManager::SwitchMusic);
  t.Action("PlayMusic", &GameManager::PlayMusic);
  t.Action("LaunchAd", &GameManager::LaunchAd);
}

namespace {

// The value itself is not used; its initializer runs at program start and signs ResetStatics up
// for the shared reset.
[[maybe_unused]] const bool kReset = [] {
  StaticReset::Add([] { GameManager::ResetStatics(); });
  return true;
}();

// A scene may leave its snapshot fields empty; the mixer's snapshot of the given name then stands
// in, so callers get a reference without testing for null.
AudioMixerSnapshot& SnapshotOr(const std::shared_ptr<AudioMixerSnapshot>& s, const char* name) {
  return s ? *s : Audio::Snapshot(name);
}

}  // namespace

void GameManager::ResetStatics() {
  instance = nullptr;
  pause = false;
  canPause = true;
  coinCount = 0;
  speedrunTimer = 0;
  levelRestarted = false;
  currentLevel = "hub";
}

// ---- lifecycle ----

GameManager* GameManager::In(const Scene* scene) { return scene ? scene->Find<GameManager>() : nullptr; }
// Goes through the component's own scene and not through `instance`, so it finds the manager that
// belongs to that object. A null component or an object without a scene gives null.
GameManager* GameManager::Of(const Component* c) {
  GameObject* go = c ? c->gameObject() : nullptr;
  return go ? In(go->scene()) : nullptr;
}


void GameManager::Awake() {
  // The flag is static: a scene left while paused would otherwise hand its true to this one.
  pause = false;
  instance = this;
  // Known from the first Start of the scene on: triggers and cages read it in theirs.
  if (Scene* scene = gameObject()->scene()) {
    currentLevel = scene->name();
    // Start uses mode_ without a null check, so the mode has to be made here and not later.
    mode_ = SceneMode::Make(SceneMode::KindOf(currentLevel));
  }
  // Update measures from here the half second during which movement does not yet start the clock.
  loadTime_ = Time::time;
  // A scene that still gives the older list means it: its entries win.
  std::shared_ptr<AudioClip>* fromList[] = {&music.level, &music.boss, &music.interior};
  // Entries 0, 1 and 2 stand for level, boss and interior. An empty entry keeps the clip from
  // `music`, further entries are ignored, and the ending track can't be given this way.
  for (size_t i = 0; i < musics.size() && i < 3; ++i)
    if (musics[i]) *fromList[i] = musics[i];
  // The bear's one-shot sounds come through here.
  PlayerController::onSound.AddListener(this, [this](const std::shared_ptr<AudioClip>& clip, Vector3 at, float minPitch,
                                                    float maxPitch, float volume, float range) {
    // The event is static and so shared between scenes; the test keeps a manager that has been
    // replaced from playing the same sound a second time.
    if (instance == this) CreateSound(clip, at, minPitch, maxPitch, volume, range);
  });
  // Keys drive the bear only while play runs.
  TouchButton::keysBlocked = [] { return pause || CinematicManager::Running() || StudioManager::isRunning; };
}

void GameManager::Start() {
  canPause = true;
  Scene* scene = gameObject()->scene();
  currentLevel = scene ? scene->name() : std::string();

  // This pointer is static too, so it is set anew for each scene, to null where there is no such
  // panel, and does not keep pointing into the last one.
  Teleport::transitionUI = scene ? scene->Find("GameManager/Canvas/Transition") : nullptr;

  if (GameObject* label = FindBelow("Canvas/Player UI/Coins UI/Text")) coinUI_ = label->GetComponent<Text>();
  // A zero-length transition drops at once whatever mix the scene before left on.
  SnapshotOr(normalAudio, "normal").TransitionTo(0);
  coinCount = 0;
  Report::SetInt("coin_count", 0);

  isHub_ = mode_->exitsToTitle();
  // SaveCoins reads this static flag; left set, a doubling earned in one level would also double
  // the coins of the next.
  AdsManager::coinsDoubled = false;
  // The ads manager (polling for a break, so reward buttons are ready when a
  // panel opens), the short-break clock and the eye-rest reminder run over
  // every scene.
  AdsManager::Get();
  Add30AD::Get();

  StartRoutine(CalculateFPS());

  if (RenderSettings::skybox && mode_->turnsSky()) {
    // Update turns the sky through this pointer; it stays empty in modes whose sky stands still.
    skybox_ = RenderSettings::skybox;
    // The fog is kept for the underwater look.
    RenderSettings::fogMode = FogMode::Linear;
    RenderSettings::fogStartDistance = 5;
    RenderSettings::fogEndDistance = 40;
    RenderSettings::fogColor = Color(0, 0.5f, 1, 1);
    // The distances and colour are only prepared here. ShowWaterFilter later flips this one flag
    // and relies on the values above.
    RenderSettings::fog = false;
  }

  if (!mode_->hubButtonWorks()) {
    if (GameObject* hub = PauseChild("Main/Container/Hub"))
      if (auto* b = hub->GetComponent<Selectable>()) b->interactable = false;
  }
  // In the hub the same button leads on to the save screen (see GoToHub), so its label gets
  // another text key.
  if (isHub_) {
    if (GameObject* label = PauseChild("Main/Container/Hub/Text"))
      if (auto* tr = label->GetComponent<TranslateUI>()) tr->key = "ui_returntotitle";
    // ... and its question asks about the title, not about a level.
    if (GameObject* question = PauseChild("Hub Dialog/Window/Question"))
      if (auto* tr = question->GetComponent<TranslateUI>()) tr->key = "ui_title_question";
  }

  Physics::SetGravity(Vector3(0, -10, 0));

  // Without a touch so far, the on-screen controls start out invisible; Update shows them at the
  // first one.
  touchShown_ = Input::TouchSeen();
  ApplyInputsVisibility();

  // A scene started without the slot screen still reads the stored record
  // (first use loads it, keeping the chosen slot), so the coins banked here
  // add to it instead of being refused.
  SaveManager::GetCurrentSave();

  mode_->Begin();

  // Back from a death, the level's music plays again unless a fight is on
  // (the boss brings its own).
  if (BearView* bear = BearView::In(scene))
    bear->onRevived.AddListener(this, [this] {
      // The mode is asked at the moment of revival, since a fight may have begun or ended after
      // this listener was added.
      if (!mode_->fightOn()) PlayMusic("level");
    });

  if (SaveManager::speedrunSave) {
    // Takes up the total that the last scene's OnDisable stored, so a speedrun is timed across
    // scenes and does not wait for the first movement.
    timer = speedrunTimer;
    // Timer loops while this flag is set, so it goes up before the routine starts; it also stops
    // Update from starting the clock again.
    timerStarted_ = true;
    StartTimerRoutine();
  }
}

void GameManager::Update() {
  // Pause is a toggle, so the same keys also resume. A cinematic or the studio blocks both
  // directions.
  if ((Input::GetKeyDown(KeyCode::Escape) || Input::GetKeyDown(KeyCode::JoystickButton10)) &&
      !CinematicManager::Running() && !StudioManager::isRunning)
    Pause();

  // In normal play the clock waits for the bear's first movement, so time spent standing at the
  // start or watching a cinematic does not count.
  if (!timerStarted_ && !CinematicManager::Running() && PlayerController::isMoving && Time::time - loadTime_ > 0.5f) {
    timerStarted_ = true;
    StartTimerRoutine();
  }

  // Moves a tenth of the way to the newest frame time: from 0.016, a slow frame of 0.036 gives
  // 0.018. Unscaled time keeps the frame rate readable while the game is paused.
  deltaTime_ += (Time::unscaledDeltaTime - deltaTime_) * 0.1f;

  if (!touchShown_ && Input::TouchSeen()) {
    touchShown_ = true;
    ApplyInputsVisibility();
  }

  if (skybox_) {
    // Scaled time, so the sky stands still during a pause.
    skyboxRot_ += Time::deltaTime;
    skybox_->SetFloat("_Rotation", skyboxRot_);
  }
}

void GameManager::OnDisable() {
  if (SaveManager::speedrunSave) speedrunTimer = timer;
}

void GameManager::OnDestroy() {
  // When scenes change, the next manager may already have run Awake. Its instance and key check
  // must then be left alone.
  if (instance != this) return;
  instance = nullptr;
  TouchButton::keysBlocked = nullptr;
}

void GameManager::OnApplicationQuit() {
  // Coins go into the record first, because the line after writes that record to disk.
  if (mode_->banksCoins()) SaveCoins();
  SaveManager::SaveFileToDisk();
}

// ---- helpers ----

GameObject* GameManager::FindBelow(const std::string& path) const {
  // The manager's own children are tried first, then the whole scene, so a panel may sit in either
  // place under the same path.
  if (Transform* t = transform()->Find(path)) return t->gameObject();
  Scene* s = gameObject()->scene();
  return s ? s->Find(path) : nullptr;
}

GameObject* GameManager::PauseChild(const std::string& path) const {
  if (!Alive(pauseMenu)) return nullptr;
  Transform* t = pauseMenu->transform()->Find(path);
  return t ? t->gameObject() : nullptr;
}

void GameManager::Select(GameObject* go) const {
  // A missing button leaves the focus where it was.
  if (go) EventSystem::current()->SetSelectedGameObject(go);
}

void GameManager::SetControlsActive(bool active) {
  GameObject* controls = inputs;
  // In a vehicle the normal controls are not the ones on show, so the switch goes to the vehicle
  // set that matches the steering choice.
  if (PlayerController::Of(this) && PlayerController::Of(this)->inVehicle)
    controls = FindBelow(VehicleController::gyroControls ? "Canvas/Player UI/Vehicle Inputs Gyro"
                                                         : "Canvas/Player UI/Vehicle Inputs");
  if (controls) controls->SetActive(active);
}

// With a build order of "title", "level1", a request for "hub" gives "title" and a warning. An
// empty order gives an empty name, on which LoadSceneSafely stays in the current scene.
std::string GameManager::ExitTarget(const std::string& scene) {
  if (SceneManager::BuildIndexOf(scene) >= 0) return scene;
  const auto& order = SceneManager::BuildOrder();
  if (order.empty()) {
    Log::Error(Cat("GameManager: scene '", scene, "' is not in the build order, and the build order is empty"));
    return {};
  }
  Log::Warn(Cat("GameManager: scene '", scene, "' is not in the build order; going to '", order.front(), "' instead"));
  return order.front();
}

void GameManager::LoadSceneSafely(const std::string& scene) {
  std::string target = ExitTarget(scene);
  if (!target.empty()) SceneManager::LoadScene(target);
}

void GameManager::StartTimerRoutine() {
  // A stopped timer whose routine has not yet noticed must not keep counting
  // beside the new one.
  if (timerRoutine_) StopRoutine(timerRoutine_);
  timerRoutine_ = StartRoutine(Timer());
}

// ---- pause ----

void GameManager::Pause() {
  // canPause stops a pause from opening but not from closing: with the menu already up, the call
  // goes through and resumes.
  if (!pause && !canPause) return;
  pause = !pause;
  if (pause) {
    SnapshotOr(underwaterAudio, "underwater").TransitionTo(0);
    // Closes whatever was left open at the last pause. Each of these calls also moves the focus to
    // a button of the main panel, so Resume has to be selected after them.
    ShowOptions(false);
    ShowRestartDialog(false);
    ShowHubDialog(false);
    ShowExitDialog(false);
  } else if (!waterCamera_) {
    // Skipped while the camera is under water, where the underwater mix has to stay on after
    // resuming.
    SnapshotOr(normalAudio, "normal").TransitionTo(0);
  }
  Time::timeScale = pause ? 0 : 1;
  if (Alive(pauseMenu)) pauseMenu->SetActive(pause);
  // Focus again now that the menu is shown, so the highlight is visible;
  // Resume first, so Enter or Jump on a fresh pause plays on.
  if (pause) Select(PauseChild("Main/Container/Resume"));
  SetControlsActive(!pause);
  if (Alive(playerUI))
    if (Transform* tips = playerUI->transform()->Find("Vorire Tips"))
      tips->SetLocalScale(pause ? Vector3::zero() : Vector3::one());
  Report::SetBool("paused", pause);
}

void GameManager::ShowOptions(bool show) {
  // Options and Main take turns, so one of the two is on show. The focus goes to Ok on opening and
  // back to the Options button on closing.
  if (GameObject* o = PauseChild("Options")) o->SetActive(show);
  if (GameObject* m = PauseChild("Main")) m->SetActive(!show);
  Select(PauseChild(show ? "Options/Ok" : "Main/Container/Options"));
}

// A closed question gives the focus back to the button that asked it.
void GameManager::ShowDialog(const std::string& dialogName, const std::string& opener, bool show) {
  if (GameObject* d = PauseChild(dialogName)) d->SetActive(show);
  // An opened question puts the focus on Cancel, so confirming straight away backs out of it.
  Select(PauseChild(show ? dialogName + "/Window/Cancel" : "Main/Container/" + opener));
}

void GameManager::ShowRestartDialog(bool show) {
  // The test of `show` matters: Pause calls this with false to close the question, and that must
  // not restart the level.
  if (show && Engine::Get<SettingsService>().fastRestart) {
    RestartLevel();
    return;
  }
  ShowDialog("Restart Dialog", "Restart", show);
}

void GameManager::ShowHubDialog(bool show) { ShowDialog("Hub Dialog", "Hub", show); }
void GameManager::ShowExitDialog(bool show) { ShowDialog("Exit Dialog", "Exit", show); }

// ---- scene exits ----

void GameManager::GoToHub() {
  if (AdsManager::adRunning) return;
  // Order counts: the coins and whatever the mode does at its end come before the write to disk,
  // so the file includes them.
  if (mode_->banksCoins()) SaveCoins();
  mode_->Finish();
  SaveManager::SaveFileToDisk();
  SnapshotOr(normalAudio, "normal").TransitionTo(0);
  // The pause menu leads here with time stopped, and the scale is global; without this the next
  // scene would start frozen.
  Time::timeScale = 1;
  // Leaving "level3" stores 3, which tells the hub where the bear comes back. A scene name without
  // a digit at its end stores 0.
  HubManager::respawnPoint = GetLevelSuffix();
  LoadSceneSafely(isHub_ ? "save_select" : "hub");
}

void GameManager::RestartLevel() {
  SaveManager::SaveFileToDisk();
  if (AdsManager::adRunning) return;
  // Static, so it survives the reload; the new scene's Timer clears it when the clock starts.
  levelRestarted = true;
  if (isHub_) HubManager::respawnPoint = 0;
  if (mode_->banksCoins()) SaveCoins();
  Time::timeScale = 1;
  Scene* s = gameObject()->scene();
  if (!s) return;
  // A scene in the build order reloads by index. One outside it has a negative index and takes the
  // fallback of ExitTarget.
  if (s->buildIndex() >= 0) SceneManager::LoadScene(s->buildIndex());
  else LoadSceneSafely(s->name());
}

void GameManager::ExitGame() { Engine::RequestQuit(); }

void GameManager::ResumeLevel() {
  // The cage is called by action name, so its class need not be known here. With no cage set,
  // nothing happens.
  if (Behaviour* cage = currentCage_.get()) cage->CallAction("ResumeGame");
}

void GameManager::SetCurrentCage(Behaviour* cage) { currentCage_ = cage; }

// ---- coins ----

void GameManager::SaveCoins() {
  // Level n has its best count at index n - 1, and 0 means the scene is no numbered level. With
  // 160 coins in level 3, entry 2 becomes 150, while the purse still gets all 160.
  uint8_t n = GetLevelSuffix();
  SaveGame& game = SaveManager::GetCurrentSave();
  // Levels past the record's list have no best entry to raise.
  if (n != 0 && n <= game.bestCoins.size() && game.bestCoins[n - 1] < coinCount)
    game.bestCoins[n - 1] = std::min(coinCount, 150);
  // coinCount is not cleared here, so a second call in the same scene would add the same coins
  // again.
  game.coins += AdsManager::coinsDoubled ? coinCount * 2 : coinCount;
  Report::SetInt("saved_coins", game.coins);
}

void GameManager::OnCoinCollected() {
  ++coinCount;
  if (coinUI_) coinUI_->text = Cat("x", coinCount);
  if (Scene* s = gameObject()->scene())
    if (GameObject* door = FindLevelObject(s, "Coin Door"))
      if (auto* d = door->GetComponent<CoinDoor>()) d->ShowCount(coinCount);
  Report::SetInt("coin_count", coinCount);
}

// ---- music and mix ----

AudioSource* GameManager::MusicSource() const {
  // The music plays from the main camera's own audio source, so a scene without a main camera has
  // none.
  Camera* cam = Camera::main();
  return cam ? cam->GetComponent<AudioSource>() : nullptr;
}

void GameManager::SwitchMusic(int id) {
  // Number 0 maps to the empty name, which fades the music out and starts nothing. The ending
  // track has no number and is reached by name through PlayMusic.
  static const char* kTracks[] = {"", "level", "boss", "interior"};
  if (id < 0 || id > 3) {
    Log::Once(LogLevel::Warning, Cat("gm-music-", id), Cat("GameManager: no music number ", id, " (0 to 3)"));
    return;
  }
  PlayMusic(kTracks[id]);
}

void GameManager::PlayMusic(const std::string& track) {
  // "none" and an empty name both mean silence. The routine reads this member after its fade-out,
  // so a request made during the fade decides what plays next.
  targetMusic_ = track == "none" ? std::string() : track;
  AudioSource* src = MusicSource();
  if (!src) {
    Log::Once(LogLevel::Warning, "gm-music-source", "GameManager: the main camera has no audio source for the music");
    return;
  }
  StartRoutine(MusicTransition(src));
}

Routine GameManager::MusicTransition(Ref<AudioSource> source) {
  // The fade falls from full to 0.05 in about a second of scaled time, so a pause holds it.
  float v = 1;
  while (v > 0.05f) {
    v -= Time::deltaTime;
    // The source may vanish with its scene between two frames, so it is tested again after each
    // wait.
    if (!source) co_return;
    source->volume = v * Engine::Get<SettingsService>().musicVolume;
    co_await EndOfFrame();
  }
  if (!source) co_return;
  v = 0;
  source->pitch = 1;
  source->Stop();
  if (targetMusic_.empty()) co_return;
  const std::shared_ptr<AudioClip>* clip = music.Find(targetMusic_);
  // The first test catches an unknown name, the second a known track that this scene left empty.
  // Either way the old music has already stopped.
  if (!clip || !*clip) {
    Log::Once(LogLevel::Warning, "gm-music-" + targetMusic_,
              Cat(DebugName(), ": no music track '", targetMusic_, "' in this scene (level, boss, interior, ending)"));
    co_return;
  }
  source->clip = *clip;
  source->Sync();
  source->SetTime(0);
  source->Play();
  while (v < 0.95f) {
    v += Time::deltaTime;
    if (!source) co_return;
    source->volume = v * Engine::Get<SettingsService>().musicVolume;
    co_await EndOfFrame();
  }
  // The loop ends at or past 0.95, and a long frame can carry v above 1, so the last step sets the
  // exact volume.
  if (source) source->volume = Engine::Get<SettingsService>().musicVolume;
}

void GameManager::InteriorSound(bool interior) {
  AudioSource* src = MusicSource();
  const std::shared_ptr<AudioClip>& clip = interior ? music.interior : music.level;
  if (!src || !clip) return;
  // Read before Stop so the new clip goes on from the same second: 12 seconds into the level track
  // leads to 12 seconds into the interior one. There is no fade here.
  float at = src->time();
  src->Stop();
  src->clip = clip;
  src->Sync();
  src->SetTime(at);
  src->Play();
}

void GameManager::ShowWaterFilter(bool show) {
  // Repeated calls with the same state end here and don't start the mix transition again. Pause
  // reads the stored flag to choose the mix on resuming.
  if (show == waterCamera_) return;
  waterCamera_ = show;
  RenderSettings::fog = show;
  if (Alive(waterFilter)) waterFilter->SetActive(show);
  if (show) SnapshotOr(underwaterAudio, "underwater").TransitionTo(0.1f);
  else SnapshotOr(normalAudio, "normal").TransitionTo(0.1f);
}

Routine GameManager::DamageSFX() {
  // The muffled mix cuts in at once, holds for a tenth of a second and then eases back over three,
  // so a hit is heard as a short daze.
  SnapshotOr(underwaterAudio, "underwater").TransitionTo(0);
  co_await Wait(0.1f);
  SnapshotOr(normalAudio, "normal").TransitionTo(3);
}

// ---- one-shot sounds ----

GameObject* GameManager::CreateSound(const std::shared_ptr<AudioClip>& clip, Vector3 position, float minPitch,
                                     float maxPitch, float volume, float range) {
  if (!soundPrefab) {
    Log::Once(LogLevel::Warning, "gm-sound-prefab", Cat(DebugName(), ": no soundPrefab, one-shot sounds are silent"));
    return nullptr;
  }
  // A sound template is an audio source and nothing that runs: a copy that
  // made sounds of its own at start would copy itself without end.
  for (Behaviour* b : soundPrefab->GetComponentsInChildren<Behaviour>(true)) {
    // One behaviour is enough to refuse the template, so the loop returns at the first it finds.
    Log::Once(LogLevel::Warning, "gm-sound-prefab-runs",
              Cat(DebugName(), ": soundPrefab carries ", b->DebugName(), "; one-shot sounds are silent"));
    return nullptr;
  }
  GameObject* go = Instantiate(soundPrefab, position, Quaternion::identity());
  if (!go) return nullptr;
  if (auto* src = go->GetComponent<AudioSource>()) {
    src->clip = clip;
    // Pitches come in as percentages: 90 and 110 give something between 0.9 and 1.1.
    src->pitch = Random::Range(minPitch, maxPitch) / 100.0f;
    src->volume = Engine::Get<SettingsService>().sfxVolume * volume;
    src->maxDistance = range;
    src->Play();
  }
  // Without a clip the copy has nothing to play and goes after a tenth of a second.
  Destroy(go, (clip ? clip->length() : 0.0f) + 0.1f);
  return go;
}

GameObject* GameManager::Create2DSound(const std::shared_ptr<AudioClip>& clip, float minPitch, float maxPitch,
                                       float volume) {
  Camera* cam = Camera::main();
  Vector3 at = cam ? cam->transform()->position() : Vector3::zero();
  // CreateSound does the checks, the volume and the clean-up, and has already called Play, so the
  // settings below change a sound that is under way.
  GameObject* go = CreateSound(clip, at, minPitch, maxPitch, volume, sound2DRange);
  if (!go) return nullptr;
  if (auto* src = go->GetComponent<AudioSource>()) {
    // Outside every mixer group: the underwater mix leaves menu and pick-up sounds alone.
    src->spatialBlend = 0;
    src->outputGroup = MixerGroup::None;
    src->Sync();
  }
  return go;
}

// ---- timers ----

Routine GameManager::Timer() {
  // The restart mark has served once the clock runs again.
  levelRestarted = false;
  while (timerStarted_) {
    timer += Time::deltaTime;
    if (timerDisplay) timerDisplay->text = SecondToTime(timer, true);
    co_await EndOfFrame();
  }
}

// The routine ends the next time it tests the flag. `timer` keeps its value, so the result can
// still be shown.
void GameManager::StopTimer() { timerStarted_ = false; }

void GameManager::ShowTimer(bool show) {
  if (!timerDisplay) return;
  Transform* panel = timerDisplay->transform()->parent();
  if (!panel) return;
  // In the hub the clock shows for speedruns alone, whatever the option says; elsewhere either one
  // is enough.
  bool on = isHub_ ? SaveManager::speedrunSave : (show || SaveManager::speedrunSave);
  panel->gameObject()->SetActive(on);
}

void GameManager::EndSpeedrunTimer() {
  // The result goes to the second child of the hive panel, and needs both a speedrun save and a
  // mode that ends the run.
  if (!SaveManager::speedrunSave || !mode_->endsSpeedrun()) return;
  GameObject* hive = FindBelow("Hive UI");
  if (!hive || hive->transform()->childCount() < 2) return;
  GameObject* result = hive->transform()->GetChild(1)->gameObject();
  result->SetActive(true);
  if (auto* text = result->GetComponent<Text>()) text->text = "SPEEDRUN RESULT :\n" + SecondToTime(timer, true);
}

long long GameManager::Hundredths(float time) {
  // A float second count sits just below the hundredth it stands for
  // (17.48f is 17.4799995); a micro-second of slack keeps "17.48".
  return (long long)std::floor((double)time * 100.0 + 1e-3);
}

std::string GameManager::HundredthsToTime(long long hundredths, bool showMs) {
  const long long whole = hundredths >= 0 ? hundredths / 100 : -((-hundredths + 99) / 100);
  auto two = [](long long v) { return v < 10 ? Cat("0", v) : Cat(v); };
  // 6543 hundredths are 65 whole seconds and 43 left over, which gives "01:05.43". Minutes don't
  // roll over into hours: 3600 seconds read "60:00".
  std::string out = two(whole / 60) + ":" + two(whole % 60);
  if (showMs) out += "." + two(hundredths - whole * 100);
  return out;
}

std::string GameManager::SecondToTime(float time, bool showMs) { return HundredthsToTime(Hundredths(time), showMs); }

// Reads one digit from the end of the scene's name: "level7" gives 7, "hub" gives 0. Callers treat
// 0 as no numbered level.
uint8_t GameManager::GetLevelSuffix() {
  if (currentLevel.empty()) return 0;
  char c = currentLevel.back();
  if (c < '0' || c > '9') return 0;
  return (uint8_t)(c - '0');
}

// ---- banner, game over, frame rate ----

void GameManager::ShowBossName(const std::string& bossName, float delay) {
  // The name is a text key. It is filled in at once, while the banner itself appears after the
  // delay.
  if (GameObject* label = FindBelow("Canvas/Boss Text/Name"))
    if (auto* text = label->GetComponent<Text>()) text->text = LanguageManager::GetText(bossName);
  StartRoutine(BossNameAnim(delay));
}

Routine GameManager::BossNameAnim(float delay) {
  co_await Wait(delay);
  GameObject* banner = FindBelow("Canvas/Boss Text");
  if (banner) banner->SetActive(true);
  co_await Wait(3.5f);
  // Looked up again, because the object found before the wait may be gone by now.
  banner = FindBelow("Canvas/Boss Text");
  if (banner) banner->SetActive(false);
}

void GameManager::GameOver() {
  Time::timeScale = 1;
  // An empty name fades the level's music out with nothing after it.
  PlayMusic("");
  if (GameObject* box = FindBelow("Game Over Box")) box->SetActive(true);
  if (CinematicManager* cinematics = CinematicManager::Of(this)) {
    if (GameObject* target = FindBelow("Game Over Box/Camera Target"))
      cinematics->StartCinematic(Cinematic("", target->transform()->position(), target->transform()->eulerAngles(),
                                           CameraController::CameraMode::Wait, 99999, ""));
  }
  if (Scene* s = gameObject()->scene())
    if (GameObject* panel = s->Find("GameManager/Canvas/Game Over")) panel->SetActive(true);
  // The method is called by its text name, so renaming it means changing this string as well.
  Invoke("SelectGameOverButton", 0.5f);
}

void GameManager::SelectGameOverButton() {
  if (Scene* s = gameObject()->scene()) Select(s->Find("GameManager/Canvas/Game Over/Hub"));
}

Routine GameManager::CalculateFPS() {
  for (;;) {
    // Averages the last shown value with the smoothed rate: 50 shown and 60 measured give 55. The
    // lower bound avoids a division by zero before the first Update.
    int value = (int)std::lround((lastFps_ + 1.0f / std::max(deltaTime_, 1e-6f)) * 0.5f);
    fps_ = lastFps_ = value;
    if (fpsDisplay) fpsDisplay->text = Cat(value, " FPS");
    co_await Wait(0.25f);
  }
}

void GameManager::ToggleHideInputs(bool active) {
  // The choice is kept apart from touchShown_, so a first touch later on does not bring back
  // controls the player has hidden.
  hideInputs_ = active;
  ApplyInputsVisibility();
}

void GameManager::ApplyInputsVisibility() {
  if (!Alive(playerUI)) return;
  // Hidden controls stay active (alpha only), so keys and touches still work.
  const float alpha = hideInputs_ || !touchShown_ ? 0 : 1;
  Transform* ui = playerUI->transform();
  // Covers the first three children of the player panel, or fewer if there are fewer; a child
  // without a canvas group is passed over.
  for (int i = 0; i < std::min(3, ui->childCount()); ++i)
    if (auto* group = ui->GetChild(i)->gameObject()->GetComponent<CanvasGroup>()) group->alpha = alpha;
}

void GameManager::LaunchAd(const std::string& _reward) { AdsManager::Get().ShowAd(_reward); }

void GameManager::Debuging() {
  if (!PlayerController::Of(this)) return;
  // Switches invulnerability on and does not toggle it, so a second call changes nothing.
  PlayerController::Of(this)->isInvulnerable = true;
  Log::Info(Cat("isInvulnerable = ", PlayerController::Of(this)->isInvulnerable ? "true" : "false"));
}

}  // namespace bt
