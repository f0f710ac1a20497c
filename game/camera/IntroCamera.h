#pragma once
// The opening story, on the camera of the scene "intro": four camera shots
// (the clips "intro_cam_0".."intro_cam_3" of its animation), each followed by
// three lines of story text, with black fades between them; a tap after a
// shot's lines moves on, and after the last one the hub is loaded with the
// tutorial flag set. A "Skip" button appears after a few seconds.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "game/meta/CinematicManager.h"

namespace bt {

class Animation;
class Image;
class Light;
class Material;

class IntroCamera : public Behaviour {
  BT_COMPONENT(IntroCamera)
 public:
  uint8_t textPerScene = 3;
  uint8_t sceneCount = 4;
  std::vector<std::vector<Cinematic>> cinematics;  // story lines per shot, built at start
  uint8_t currentScene = 0;
  Ref<Animation> anim;    // the camera's shots; its own when unset
  Ref<Image> transition;  // full-screen image of the black fades
  // The shot whose lines tell of "one night" is seen by moonlight: the sun
  // dims to a cold blue, the sky and fog darken, until the next shot.
  int nightShot = -1;
  std::shared_ptr<Material> nightSky;
  Ref<Light> sun;

  void Start() override;
  void Update() override;
  void LateUpdate() override;

  void LoadHub();
  void ShowSkipIntro();
  Routine Transition();

  static constexpr float kSkipButtonDelay = 3;
  static constexpr float kHubDelay = 1;

 private:
  void SetFade(float alpha);
  // Day or night for the shot about to show (called under the black fade).
  void LightShot();
  struct Look {
    std::shared_ptr<Material> sky;
    Color sunColor, ambientSky, ambientEquator, ambientGround, fog;
    float sunIntensity = 1;
  };
  Look day_;
  bool dayKept_ = false;
  bool cinematicRanLastFrame_ = false;
};

}  // namespace bt
