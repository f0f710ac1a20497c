#pragma once
// The hive finale's director, on the scene object "Level" of the scene
// "hive". The level is cut into areas, one child of "Level" each: "Path"
// (the way in), "Boss 1" (the queen's room), "Boss 2" (the companion's
// fight), "Hub" (the ending in the bears' village) and "Credits"; only the
// current one is active. It brings a bear that died back to the last
// checkpoint, plays the set pieces between the phases, records the beaten
// game in the save, plays the ending and rolls the credits.
//
// Set pieces (scene content): "Level/Boss 1/Phase 1 End Cinematic",
// "Level/Boss 2/Phase 2 End Cinematic" and "Level/Hub/Ending Cinematic".
// Each carries a legacy Animation and, as its first child, the camera target
// the animation moves; the camera sits on that target while the animation
// plays. The first also has a child "Light" whose rotation the scene's
// "Directional Light" follows; the second's camera target has, as its first
// child, the black sheet it fades in. "Level/Credits/Text" is the credits.
//
// The companion the player steers in phase 2 is told through the three
// events below (wire them in the scene to its actions, or listen in code),
// so this class never names it.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/StaticReset.h"
#include "engine/core/Type.h"
#include "game/meta/CinematicManager.h"

namespace bt {

class Scene;

class HiveBossCinematic : public Behaviour {
  BT_COMPONENT(HiveBossCinematic)
 public:
  // The checkpoint, kept across scene reloads: 0 none, 1 the queen's room,
  // 2 the companion fight. Leaving the hive for the hub clears it.
  static inline uint8_t respawnPoint = 0;
  static inline const bool kReset = (StaticReset::Add([] { respawnPoint = 0; }), true);

  // Scene-set.
  Cinematic phase1Begin;                // shown first once the queen is beaten
  Cinematic phase1End;                  // after the phase-1 set piece
  std::vector<Cinematic> phase2Start;   // introduce the companion's fight
  std::vector<Cinematic> phase2End;     // after the phase-2 set piece
  Ref<Transform> companion;             // placed for the phase-2 set piece
  // The companion takes control / gives it back / leaves (the bear returns).
  Event<> activateCompanion;
  Event<> stopCompanion;
  Event<> destroyCompanion;

  std::string currentArea = "Path";

  // Fixed places of the finale.
  static constexpr Vector3 kQueenRoomBear{250, -3, -72};
  static constexpr Vector3 kQueenRoomCamera{250, 0, -80};
  static constexpr Vector3 kPhase1EndBear{250, 50, 0};
  static constexpr Vector3 kPhase2EndCompanion{500, -25, 0};
  // While the companion plays, the bear waits (hidden) on the lower floor
  // of its fight, a little south of where the companion stands at the win.
  static constexpr Vector3 kBearWaits{500, -23, -8};
  static constexpr Vector3 kVillageBear{-250, 0, 0};
  static constexpr Vector3 kCreditsCamera{-250, 5, -10};
  static constexpr Vector3 kCreditsBear{-250, 10, 0};
  static constexpr float kStopMusicAt = 11.5f;   // seconds into the phase-1 set piece
  static constexpr float kCreditsSpeed = 1.2f;   // the text rises, units a second
  static constexpr float kCreditsTop = 52.5f;    // local height where it has gone by
  static constexpr float kCreditsHold = 4;       // seconds before the title
  static constexpr float kFallTop = 12, kFallBottom = -2, kFallLoop = 13;

  // The scene's finale (null outside the hive): `Of(this)` from a behaviour.
  static HiveBossCinematic* In(const Scene* scene);
  static HiveBossCinematic* Of(const Component* c);

  void Start() override;
  void Update() override;

  // Activates the child `newArea` of "Level" and deactivates the current one.
  void LoadArea(const std::string& newArea);
  // The queen's 25th attack is over.
  void Phase1End();
  // The evil bear fell: the game is beaten (the save is written first).
  void Phase2End();
  void StopMusic();
  void StartCredits();
  // Runs EndingCinematic as a routine (the end-credits teleport, tests).
  void StartEnding();
  // The companion fight begins: its area, its checkpoint, the companion.
  void StartCompanionFight();

  Routine LoadRespawnPoints();
  Routine CinematicPhase1();
  Routine CinematicPhase2();
  Routine EndingCinematic();
  Routine CreditsAnim();

  // The child area of "Level" by name (null when there is none).
  GameObject* Area(const std::string& name) const;
  bool creditsRunning() const { return creditsRunning_; }
  // The set piece playing its shot now (null between shots).
  GameObject* shotPlaying() const { return shot_.get(); }

 private:
  // Plays the set piece's animation with the camera on its target until the
  // animation stops. Steps a blank cinematic so the game holds still.
  Routine ScriptedShot(Ref<GameObject> setPiece, bool followLight);
  GameObject* SetPiece(const std::string& area, const std::string& name) const;
  void MusicTrack(const char* track) const;
  void ShowCoinsCounter(bool shown) const;
  // Keeps the credits' falling bear in its loop: back up by 13 below -2, down
  // by 13 above 12, and on the plane z = 0.
  void LoopFallingBear() const;

  Ref<GameObject> level_;
  Ref<GameObject> shot_;
  bool creditsRunning_ = false;
};

// Put on a set piece whose animation starts the credits with an event
// "StartCredits" (the ending's last moment): passes it to the finale.
class FinaleCue : public Behaviour {
  BT_COMPONENT(FinaleCue)
 public:
  void StartCredits();
};

}  // namespace bt
