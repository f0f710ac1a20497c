#pragma once
// What every boss fight shares: it sleeps until the bear arrives, plays an
// introduction through the cinematic queue, starts when the queue ends (boss
// music, the camera), freezes while the bear is dead and picks up again on
// its revival, flashes when hurt, and on death plays its last shot, leaves a
// key and goes. The bosses fill in their own introduction, attacks and
// differences; the bear finds the fight by the boss object's name, asks it
// whether it is on (BossFight), and calls PauseBoss / ResumeBoss by name.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "game/enemies/BossFight.h"
#include "game/meta/CinematicManager.h"

namespace bt {

class Animator;
class CameraController;
class Material;

class Boss : public Behaviour, public BossFight {
  BT_COMPONENT(Boss)
 public:
  bool activated = false;       // the fight is running
  bool paused = false;          // frozen while the bear is dead
  bool isInCinmeratic = false;  // the introduction plays; the fight starts when it ends
  uint8_t health = 3;
  std::vector<Cinematic> startCinematics;  // scene-set: introduction steps
  Cinematic deathCinematic;                // scene-set: the shot shown at death
  Ref<GameObject> keyPrefab;               // scene-set: the key dropped at death
  // Scene-set, optional: what closes the arena's way in (a gate, a rock
  // fall). Shown when the introduction begins, so the bear cannot walk out
  // of the fight (a revived bear stands where it fell, inside), and hidden
  // again at death, so the bear can carry the key out.
  Ref<GameObject> arenaGate;

  // Starts the fight once the introduction is over.
  virtual void StartBoss();
  virtual void PauseBoss();
  virtual void ResumeBoss();
  virtual void DeathCinematic();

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
  // Pattern step 1: the animator of the first child (the model).
  void TakeModel();
  // The beginning every introduction shares: the bear stops and is put at
  // `playerAt`, "Enable Trigger" goes, the music fades out.
  void BeginIntroduction(const Vector3& playerAt);
  // The end every death shares: free camera, the death shot, a key above
  // `keyAt`, the model white, `beforeMusic` (a boss's own last touches), the
  // level track, and the boss goes.
  // Returns the key copy (null without a key template).
  GameObject* FinishDeath(const Vector3& keyAt, const std::function<void()>& beforeMusic = {});
  // Whether the fight's own logic may run this frame.
  bool Fighting() const { return activated && !paused; }
  static CameraController* MainCamera();
  static void Music(int id);

  Ref<Animator> anim_;
};

}  // namespace bt
