#pragma once
// The desktop's rewarded break: fifteen seconds of the game showing itself
// off. The camera flies round a place of the scene the player is in (its
// "Showcase" point, else where the bear is), the bears the player has freed
// dance in a ring there and the theme plays, with the seconds left and a
// Skip button on screen. Play stands still meanwhile (time scale 0, no
// pause menu, the scene's screen canvases hidden) and is put back exactly before
// the result is reported: finished when the time ran out, skipped when the
// player skipped, failed when it could not start or was torn down early.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "game/services/AdHost.h"

namespace bt {

class AudioClip;
class AudioSource;
class Button;
class Text;

class AdShowcase : public Behaviour {
  BT_COMPONENT(AdShowcase)
 public:
  float duration = 15;    // seconds of real time
  float radius = 16;      // of the camera's circle round the place
  float height = 7;       // of the camera above the place
  float sweep = 140;      // degrees the camera travels round in the break
  std::string bearPrefab = "village_bear";
  std::shared_ptr<AudioClip> music;
  Ref<Text> countdown;    // the seconds left
  Ref<Text> placeName;    // where the flight is
  Ref<Text> caption;      // the freed bears, or how to get some
  Ref<Button> skipButton;

  void Start() override;
  void LateUpdate() override;
  void OnDestroy() override;

  // The Skip button (and Escape).
  void Skip();
  // Ends the break: play is put back, then the result goes to the ads manager.
  void Finish(AdHost::Result result);

  float elapsed() const { return elapsed_; }
  bool done() const { return done_; }
  const Vector3& centre() const { return centre_; }
  int bearsShown() const { return (int)bears_.size(); }

 private:
  void Freeze();
  void Restore();
  void PlaceCamera();
  void SpawnBears();
  std::vector<int> FreedBears() const;
  std::string PlaceName() const;

  bool started_ = false;
  bool done_ = false;
  float elapsed_ = 0;
  Vector3 centre_;
  float startAngle_ = 0;
  std::vector<Ref<GameObject>> bears_;
  std::vector<float> groundY_;  // where each bear's feet touch down
  // What is put back afterwards.
  float timeScale_ = 1;
  bool canPause_ = true;
  Vector3 cameraPos_;
  Quaternion cameraRot_;
  int cameraMode_ = -1;
  std::vector<Ref<GameObject>> hiddenCanvases_;  // the scene's screen canvases, all shown before
  Ref<AudioSource> levelMusic_;
  bool levelMusicWasPlaying_ = false;
  Ref<GameObject> focusBefore_;
};

// The desktop host: a rewarded break is a showcase copied from the prefab
// `prefab` into the scene being played.
class ShowcaseAdHost : public AdHost {
 public:
  std::string prefab = "ad_showcase";

  bool IsReady() override;
  void ShowRewarded() override;
  // The desktop shows no short breaks.
  void ShowShort() override {}

  AdShowcase* running() const { return running_.get(); }

 private:
  Ref<AdShowcase> running_;
};

}  // namespace bt
