#pragma once
// The per-scene controller of play, on the root object "GameManager" that also
// carries the in-game canvas. It owns the pause and the time scale, the pause
// menu and its dialogs, the music and the two mixer snapshots, the one-shot
// sound factory every other behaviour uses, the coin counter of this visit,
// the level and speedrun timers, the game-over screen, the boss banner, the
// frame-rate label and the scene exits. Much of its state is static so that
// other behaviours reach it without a reference and so that volumes, the
// current level, the speedrun time and the restart flags survive scene loads.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "game/core/SceneMode.h"

namespace bt {

class Scene;

class AudioClip;
template <class S> class StructBuilder;
class AudioSource;
class AudioMixerSnapshot;
class Material;
class Text;

// The scene's music, one clip per track name.
struct MusicTracks {
  std::shared_ptr<AudioClip> level, boss, interior, ending;
  static void Describe(StructBuilder<MusicTracks>& s);
  // The clip of a track ("level", "boss", "interior", "ending"); null for another name.
  const std::shared_ptr<AudioClip>* Find(const std::string& track) const;
};

class GameManager : public Behaviour {
  BT_COMPONENT(GameManager)
 public:
  static inline GameManager* instance = nullptr;
  // The scene's one (null in a scene without it): `Of(this)` from a behaviour.
  static GameManager* In(const Scene* scene);
  static GameManager* Of(const Component* c);
  static inline bool pause = false;
  static inline bool canPause = true;

  // Scene-set.
  Ref<GameObject> playerUI;    // "Canvas/Player UI"; its first three children carry a CanvasGroup
  Ref<GameObject> inputs;      // the on-screen walking controls
  Ref<GameObject> pauseMenu;   // children "Main", "Options" and the three dialogs
  Ref<GameObject> waterFilter; // full-screen underwater overlay
  Ref<GameObject> soundPrefab; // template with a 3D audio source, copied per one-shot sound
  // Maximum distance of the non-positional one-shot sounds' sources (they
  // are heard at full volume anyway; kept for sources that blend in 3D).
  float sound2DRange = 500;

  static inline int coinCount = 0;

  std::shared_ptr<AudioMixerSnapshot> normalAudio;      // "normal" when unset
  std::shared_ptr<AudioMixerSnapshot> underwaterAudio;  // "underwater" when unset
  MusicTracks music;
  // The older list form, read into `music` at Awake (its entries win):
  // entry 0 the level, 1 the boss, 2 the interior.
  std::vector<std::shared_ptr<AudioClip>> musics;

  Ref<Text> timerDisplay;  // its parent is the timer panel
  float timer = 0;               // seconds counted by the level timer
  static inline float speedrunTimer = 0;

  Ref<Text> fpsDisplay;

  static inline bool levelRestarted = false;
  static inline std::string currentLevel = "hub";

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDisable() override;
  void OnDestroy() override;
  void OnApplicationQuit() override;

  // Pause menu.
  void Pause();
  void ShowOptions(bool show);
  void ShowRestartDialog(bool show);
  void ShowHubDialog(bool show);
  void ShowExitDialog(bool show);
  void ShowDialog(const std::string& dialogName, const std::string& opener, bool show);

  // Scene exits.
  void GoToHub();
  void RestartLevel();
  void ExitGame();
  // The cage end screen's "keep playing" button: runs "ResumeGame" on the cage.
  void ResumeLevel();
  void SetCurrentCage(Behaviour* cage);

  // Coins.
  void SaveCoins();
  void OnCoinCollected();

  // Music and mix. Fades out, then plays the named track ("" or "none": silence).
  void PlayMusic(const std::string& track);
  // The older numbered form: 0 silence, 1 level, 2 boss, 3 interior.
  void SwitchMusic(int id);
  void InteriorSound(bool interior);
  void ShowWaterFilter(bool show);
  Routine DamageSFX();

  // One-shot sounds; pitches in percent (100 = normal). Return the copy.
  GameObject* CreateSound(const std::shared_ptr<AudioClip>& clip, Vector3 position, float minPitch, float maxPitch,
                          float volume, float range);
  GameObject* Create2DSound(const std::shared_ptr<AudioClip>& clip, float minPitch, float maxPitch, float volume);

  // Timers.
  Routine Timer();
  void StopTimer();
  void ShowTimer(bool show);
  void EndSpeedrunTimer();
  static std::string SecondToTime(float time, bool showMs);
  // The hundredths a time shows as (cut, not rounded), and the text of a
  // count of hundredths: differences of shown times are taken on these, so
  // they agree with the times beside them.
  static long long Hundredths(float time);
  static std::string HundredthsToTime(long long hundredths, bool showMs);
  static uint8_t GetLevelSuffix();

  // Banner, game over, frame rate, hidden controls.
  void ShowBossName(const std::string& bossName, float delay);
  Routine BossNameAnim(float delay);
  void GameOver();
  void SelectGameOverButton();
  Routine CalculateFPS();
  void ToggleHideInputs(bool active);

  // Buttons.
  void LaunchAd(const std::string& _reward);
  void RateApp() {}
  void AchievementsUI() {}
  void Discord() {}
  void Debuging();

  // The scene's mode (made from the scene's kind at Awake; a level until then).
  SceneMode* mode() const { return mode_.get(); }

  // Run-time state, read by tests and tools.
  bool waterCamera() const { return waterCamera_; }
  bool timerStarted() const { return timerStarted_; }
  bool isHub() const { return isHub_; }
  const std::string& targetMusic() const { return targetMusic_; }
  int fps() const { return fps_; }
  float smoothedDeltaTime() const { return deltaTime_; }
  Behaviour* currentCage() const { return currentCage_.get(); }
  Text* coinUI() const { return coinUI_; }

  // Where a scene exit lands: `scene` when it is in the build order, else the
  // first scene of the build order (logged), else "" (nothing to load).
  static std::string ExitTarget(const std::string& scene);

  static void ResetStatics();

 private:
  Routine MusicTransition(Ref<AudioSource> source);
  AudioSource* MusicSource() const;
  GameObject* FindBelow(const std::string& path) const;  // below this object, then from the scene root
  GameObject* PauseChild(const std::string& path) const;
  void Select(GameObject* go) const;
  void SetControlsActive(bool active);
  void LoadSceneSafely(const std::string& scene);
  void StartTimerRoutine();

  std::unique_ptr<SceneMode> mode_ = SceneMode::Make(SceneKind::Level);
  bool waterCamera_ = false;
  Ref<Text> coinUI_;
  std::string targetMusic_;
  bool timerStarted_ = false;
  bool isHub_ = false;
  // The on-screen controls: hidden by the option, and on a desktop until
  // the first touch of the run (keyboard and pad players never see them).
  bool hideInputs_ = false;
  bool touchShown_ = false;
  void ApplyInputsVisibility();
  int fps_ = 0;
  int lastFps_ = 0;
  float deltaTime_ = 1.0f / 60.0f;
  std::shared_ptr<Material> skybox_;
  float skyboxRot_ = 0;
  Ref<Behaviour> currentCage_;
  float loadTime_ = 0;  // game time when the scene came up
  RoutineHandle timerRoutine_;
};

}  // namespace bt
