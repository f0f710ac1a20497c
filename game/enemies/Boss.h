#pragma once
// What every boss fight shares, run here as one pattern: the boss sleeps
// until the bear arrives, plays an introduction through the cinematic queue
// and starts when the queue ends (boss music); it is stunned, hit and beaten;
// it freezes when the bear dies (the bear's died event) and picks up on its
// revival; on death it plays its last shot, leaves a key and goes. Each step
// does the shared part and then calls the boss's hook (OnFightStart, OnStun,
// OnHit, OnDefeat, OnPause, OnResume, OnDeath), so a boss writes only what
// makes it different. The fight registers with the scene's mode, which tells
// the game manager whether a fight is on.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "game/core/SceneMode.h"
#include "game/meta/CinematicManager.h"

namespace bt {

class Animator;
class AudioClip;
class CameraController;
class Material;

class Boss : public Behaviour, public BossFight {
  BT_COMPONENT(Boss)
 public:
  bool activated = false;       // the fight is running
  bool paused = false;          // frozen while the bear is dead
  bool isInCinmeratic = false;  // the introduction plays; the fight starts when it ends
  uint8_t health = 3;
  float deathDelay = 4;         // seconds from the last hit to the death shot
  std::vector<Cinematic> startCinematics;  // scene-set: introduction steps
  Cinematic deathCinematic;                // scene-set: the shot shown at death
  Ref<GameObject> keyPrefab;               // scene-set: the key dropped at death
  // Scene-set, optional: what closes the arena's way in (a gate, a rock
  // fall). Shown when the introduction begins, so the bear cannot walk out
  // of the fight (a revived bear stands where it fell, inside), and hidden
  // again at death, so the bear can carry the key out.
  Ref<GameObject> arenaGate;

  // ---- the pattern ----
  // The introduction is over: the fight runs.
  void StartBoss();
  // Stunned (open to the bear's attack, if the boss says so).
  void Stun();
  // The bear's attack landed: one health less; at none the boss is beaten
  // and its death shot follows `deathDelay` seconds later.
  void Hit();
  // The bear died / came back: the fight freezes / picks up again.
  void PauseBoss();
  void ResumeBoss();
  // The last shot, the key, the level's music; the boss goes.
  virtual void DeathCinematic();

  void Start() override;
  void Update() override;
  bool FightActive() const override { return activated; }

  // The bear's knock-back away from the boss: 25 outward, 20 up.
  void KnockbackPlayer();
  // The shared material of the model's first child: red, white again 1 s later.
  Routine DamageIndicator();

  Animator* anim() const { return anim_.get(); }
  // The shared material the damage flash colours (null without a model).
  Material* FlashMaterial() const;
  void SetFlashColor(const Color& c) const;

 protected:
  // ---- the hooks ----
  virtual void OnFightStart() {}
  virtual void OnStun() {}
  // Whether the bear's attack can hurt the boss now.
  virtual bool Vulnerable() const { return true; }
  // Every hit that lands, the last too (health already lowered).
  virtual void OnHit() {}
  // Health reached zero: the defeat animation and sound.
  virtual void OnDefeat() {}
  virtual void OnPause() {}
  virtual void OnResume() {}
  // During the death shot, before the boss goes (remains, last touches).
  virtual void OnDeath() {}
  // Where the key appears.
  virtual Vector3 KeyPosition() const;

  // Pattern step 1: the animator of the first child (the model).
  void TakeModel();
  // The beginning every introduction shares: the bear stops and is put at
  // `playerAt`, "Enable Trigger" goes, the music fades out.
  void BeginIntroduction(const Vector3& playerAt);
  // Whether the fight's own logic may run this frame.
  bool Fighting() const { return activated && !paused; }
  static CameraController* MainCamera();
  // Plays a music track by name ("" fades to silence).
  void Music(const char* track) const;
  // Stops the bear and puts it at `at` (the introductions, a revival).
  void PlacePlayer(const Vector3& at) const;
  // A one-shot sound heard alike everywhere; pitches in percent. Nothing without a clip.
  void Sound2D(const std::shared_ptr<AudioClip>& clip, float minPitch, float maxPitch, float volume) const;

  Ref<Animator> anim_;

 private:
  void OnBearDied();
  void OnBearRevived();
};

}  // namespace bt
