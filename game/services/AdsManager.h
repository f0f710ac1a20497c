#pragma once
// Rewarded breaks. One AdsManager lives for the whole run (in the scene of
// kept objects): reward buttons ask for a break through the game manager's
// `LaunchAd(reward)`, the manager asks the ad host (AdHost) to show one and,
// when the host reports the break watched to the end, grants the reward of
// that name. Its flags are read elsewhere: `adRunning` holds the level's
// exits and restart while a break is pending, `coinsDoubled` doubles the
// coins banked at the end of this level.
//
// AdButton keeps a reward button usable only while a break can start.
// Add30AD counts play time and, every `showTime` seconds, asks the host for
// the short break and (when `open`) shows the eye-rest reminder.
#include <string>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Type.h"
#include "game/services/AdHost.h"

namespace bt {

class Button;

class AdsManager : public Behaviour {
  BT_COMPONENT(AdsManager)
 public:
  static inline bool adReady = false;       // the host said a break can start
  static inline bool coinsDoubled = false;  // this visit's coins count double; cleared at each level start
  static inline bool adRunning = false;     // a break was asked for and has not reported back

  void Awake() override;
  void OnDestroy() override;

  // Polls the host once a second of real time until a break is ready.
  Routine CheckAdReady();
  // Asks the host for a rewarded break on behalf of `reward`.
  void ShowAd(const std::string& reward);
  // A break watched to the end.
  void OnComplete();
  void AdCallbackhandler(AdHost::Result result);

  // The run's manager: the one kept across scenes, made there on first use.
  static AdsManager& Get();
  // Where the host reports the end of a break. Without a manager (the run is
  // closing) the pending flag is still cleared.
  static void Report(AdHost::Result result);
  // Whether a reward of this name exists.
  static bool IsReward(const std::string& name);
  // What the end panel's coin line gets once the visit's coins count double:
  // " (x2 = 24 coins)" for 12 coins, in the player's language.
  static std::string DoubledCoinsLine(int coins);

  const std::string& reward() const { return reward_; }
  bool polling() const { return static_cast<bool>(polling_); }

  static void ResetStatics();

 private:
  void StartPolling();
  // Applies a reward by name; false (nothing granted) for a name not in the table.
  bool Grant(const std::string& name);

  static inline const char* gameID = "brambleton";
  std::string reward_;
  RoutineHandle polling_;
  bool duplicate_ = false;
};

// On a reward button: usable only while a break can start (checked each
// second of real time while the button is shown).
class AdButton : public Behaviour {
  BT_COMPONENT(AdButton)
 public:
  Ref<Button> button;  // the button on the same object when unset

  void OnEnable() override;
  void OnDisable() override;
  Routine KeepUsable();
  // What the button shows now: usable only with a break ready and none pending.
  void Refresh();

 private:
  RoutineHandle routine_;
};

// The short break and the eye-rest reminder. The desktop has no short
// breaks to show, so the host does nothing with them; the reminder is the
// player's choice (the stored setting "eyeRest", off by default).
class Add30AD : public Behaviour {
  BT_COMPONENT(Add30AD)
 public:
  float addAD = 0;       // seconds of play since the last short break
  bool open = false;     // also show the eye-rest reminder
  float showTime = 30;   // seconds between short breaks
  float reminderTime = 8; // seconds of real time the reminder stays up
  Ref<GameObject> eyeProtection;  // the reminder, once made
  std::string overlayPrefab = "eye_protection";

  void Awake() override;
  void Update() override;
  // The run's one (made in the scene of kept objects on first use).
  static Add30AD& Get();

 private:
  void ShowReminder();
  bool duplicate_ = false;
  float reminderShown_ = 0;
};

}  // namespace bt
