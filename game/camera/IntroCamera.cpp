/*
 * Plays a story as a series of shots, each wrapped in black fades and made of a lighting setup, a
 * camera clip and a queue of text lines. Start builds the lines and launches the first Transition.
 * After that, Update waits until the clip and lines are over, then a tap advances currentScene and
 * launches the next Transition, or schedules LoadHub after the last shot. The clip, light and
 * lines are all picked by currentScene, so it must be advanced before Transition starts.
 */
#include "game/camera/IntroCamera.h"

#include <string>

#include "engine/anim/Animation.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Report.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSettings.h"
#include "engine/ui/Graphics.h"
#include "game/text/LanguageManager.h"
#include "game/save/SaveManager.h"

namespace bt {

BT_REGISTER(IntroCamera, Behaviour) {
  t.Field("textPerScene", &IntroCamera::textPerScene);
  t.Field("sceneCount", &IntroCamera::sceneCount);
  t.Field("currentScene", &IntroCamera::currentScene);
  t.Field("anim", &IntroCamera::anim);
  t.Field("transition", &IntroCamera::transition);
  t.Field("nightShot", &IntroCamera::nightShot);
  t.Field("nightSky", &IntroCamera::nightSky);
  t.Field("sun", &IntroCamera::sun);
  // Start and Update pass these action names to Invoke as strings, so a rename has to reach both
  // places.
  t.Action("LoadHub", &IntroCamera::LoadHub);
  t.Action("ShowSkipIntro", &IntroCamera::ShowSkipIntro);
}

using Mode = CameraController::CameraMode;

void IntroCamera::Start() {
  LanguageManager::Init();
  if (!anim) anim = GetComponent<Animation>();
  // Filled before Transition starts, because that routine indexes it by currentScene. Text keys
  // run on across shots from 1: with three lines per shot, shot 2 gets intro_7 to intro_9.
  cinematics.assign(sceneCount, {});
  for (int i = 0; i < sceneCount; ++i)
    for (int j = 0; j < textPerScene; ++j)
      cinematics[i].emplace_back("intro_" + std::to_string(j + textPerScene * i + 1), Vector3::zero(), Vector3::zero(),
                                 Mode::Wait, 0, "");
  StartRoutine(Transition());
  Invoke("ShowSkipIntro", kSkipButtonDelay);
  Report::SetInt("intro_shot", currentScene);
}

void IntroCamera::ShowSkipIntro() {
  Scene* s = gameObject()->scene();
  if (GameObject* skip = s ? s->Find("Canvas/Skip") : nullptr) skip->SetActive(true);
}

void IntroCamera::SetFade(float alpha) {
  if (transition) transition->color = Color(0, 0, 0, alpha);
}

Routine IntroCamera::Transition() {
  CinematicManager* cm = CinematicManager::Of(this);
  float a = (transition && transition->color.a == 0) ? 0.0f : 1.0f;
  if (cm) cm->StartCinematic(Cinematic("", Vector3::zero(), Vector3::zero(), Mode::Wait, 2, ""));
  if (transition) transition->gameObject()->SetActive(true);
  while (a <= 1) {
    a += Time::deltaTime;
    SetFade(a);
    co_await NextFrame();
  }
  // Drops the loop's overshoot, such as 0.98 + 0.03 = 1.01, so the fade back starts from exactly
  // 1. Light and clip change here, while the image still covers the view.
  a = 1;
  LightShot();
  if (anim) {
    anim->Stop();
    std::string clip = "intro_cam_" + std::to_string(currentScene);
    // A missing clip only logs a warning; the fade and the story lines still follow.
    if (!anim->Play(clip)) Log::Once(LogLevel::Warning, "intro-clip-" + clip, Cat(DebugName(), ": no camera clip '", clip, "'"));
  }
  Report::SetInt("intro_shot", currentScene);
  while (a >= 0) {
    a -= Time::deltaTime;
    SetFade(a);
    co_await NextFrame();
  }
  cm = CinematicManager::Of(this);
  if (cm && currentScene < cinematics.size()) cm->StartCinematicQueue(cinematics[currentScene]);
}

void IntroCamera::LightShot() {
  // The day look is captured once, before the first write below. Captured later, it could pick up
  // the night values, and daylight would not come back.
  if (!dayKept_) {
    day_ = {RenderSettings::skybox, sun ? sun->color : Color::white(), RenderSettings::ambientSkyColor,
            RenderSettings::ambientEquatorColor, RenderSettings::ambientGroundColor, RenderSettings::fogColor,
            sun ? sun->intensity : 1.0f};
    dayKept_ = true;
  }
  const bool night = currentScene == nightShot;
  Look look = day_;
  if (night) {
    look.sky = nightSky ? nightSky : day_.sky;
    look.sunColor = Color(0.56f, 0.65f, 0.85f, 1);
    look.sunIntensity = 0.35f;
    look.ambientSky = Color(0.13f, 0.17f, 0.33f, 1);
    look.ambientEquator = Color(0.09f, 0.11f, 0.2f, 1);
    look.ambientGround = Color(0.05f, 0.05f, 0.09f, 1);
    look.fog = Color(0.1f, 0.14f, 0.27f, 1);
  }
  RenderSettings::skybox = look.sky;
  RenderSettings::ambientSkyColor = look.ambientSky;
  RenderSettings::ambientEquatorColor = look.ambientEquator;
  RenderSettings::ambientGroundColor = look.ambientGround;
  RenderSettings::fogColor = look.fog;
  if (sun) {
    sun->color = look.sunColor;
    sun->intensity = look.sunIntensity;
  }
  Report::SetBool("intro_night", night);
}

void IntroCamera::Update() {
  bool running = CinematicManager::Running();
  // The tap that closes the last line of a shot is not also the tap that
  // moves on, whichever behaviour saw it first.
  bool heldBack = running || cinematicRanLastFrame_;
  // Once currentScene reaches sceneCount this returns early, so further taps cannot schedule
  // LoadHub again.
  if (currentScene >= sceneCount || heldBack || (anim && anim->isPlaying())) return;
  if (!CinematicManager::TappedThisFrame()) return;
  ++currentScene;
  if (currentScene < sceneCount) StartRoutine(Transition());
  else Invoke("LoadHub", kHubDelay);
}

// Sampled after the frame's updates. If the manager ends a line before Update runs, Running() is
// already false there, but this flag still holds the previous frame's true.
void IntroCamera::LateUpdate() { cinematicRanLastFrame_ = CinematicManager::Running(); }

void IntroCamera::LoadHub() {
  SaveManager::GetCurrentSave().tutorial = true;
  Report::SetBool("intro_done", true);
  if (SceneManager::BuildIndexOf("hub") < 0) {
    Log::Once(LogLevel::Warning, "intro-no-hub", "IntroCamera: the hub does not exist yet; the intro stays on its last shot");
    return;
  }
  SceneManager::LoadScene("hub");
}

}  // namespace bt
