/*
 * Switches the scene's global look when the player crosses a trigger. Start saves the ambient
 * colours and far clip distance found at load and looks up the zone's own colours; ChangeLighting
 * then applies one set or the other, at once or through the Transition routine. These settings are
 * shared by the whole scene, so the colours and distance a zone restores on exit are those its
 * Start saw, not those in force just before entry.
 */
#include "game/level/UndergroundFX.h"

#include <cmath>

#include "engine/core/Fields.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderSettings.h"
#include "game/core/GameManager.h"

namespace bt {

BT_REGISTER(UndergroundFX, Behaviour) {
  t.Field("colorType", &UndergroundFX::colorType);
  t.Field("defaultDistance", &UndergroundFX::defaultDistance);
  t.Field("renderDistance", &UndergroundFX::renderDistance);
  t.Field("interiorMusic", &UndergroundFX::interiorMusic);
  t.Field("smoothTransition", &UndergroundFX::smoothTransition);
  t.Field("keepSun", &UndergroundFX::keepSun);
}

bool UndergroundFX::ColorsOf(ColorType type, Color out[3]) {
  struct Row { float v[9]; };
  static const Row kRows[] = {
      {{0.55f, 0.6f, 0.7f, 0.55f, 0.65f, 0.6f, 0.3f, 0.4f, 0.45f}},   // Cave
      {{0.65f, 0.65f, 0.75f, 0.6f, 0.6f, 0.75f, 0.5f, 0.5f, 0.65f}},  // Boss
      {{0.75f, 0.85f, 0.8f, 0.9f, 1, 1, 0.6f, 0.4f, 0.4f}},           // TurtleHouse
      {{0.5f, 0.4f, 0.3f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f}},       // WoodHouse
      {{0.5f, 0.6f, 0.6f, 0.6f, 0.7f, 0.7f, 0.4f, 0.5f, 0.5f}},       // Igloo
      {{0.45f, 0.35f, 0.25f, 0.4f, 0.3f, 0.2f, 0.35f, 0.25f, 0.15f}}, // Sand
      {{0, 0, 0, 0, 0, 0, 0, 0, 0}},                                  // Dark
      {{0.35f, 0.3f, 0.2f, 0.45f, 0.35f, 0.15f, 1, 0.45f, 0.1f}},     // Guardian
  };
  int i = (int)type;
  // None is 0 and has no row; out is left untouched then. A new type needs a row in enum order and
  // a higher limit here.
  if (i < 1 || i > 8) return false;
  const Row& r = kRows[i - 1];
  // With k = 1 this reads values 3, 4 and 5 of the row, the equator colour.
  for (int k = 0; k < 3; ++k) out[k] = {r.v[k * 3], r.v[k * 3 + 1], r.v[k * 3 + 2], 1};
  return true;
}

void UndergroundFX::Start() {
  startColors[0] = RenderSettings::ambientSkyColor;
  startColors[1] = RenderSettings::ambientEquatorColor;
  startColors[2] = RenderSettings::ambientGroundColor;
  // The camera's distance replaces the scene-set one, which stays only when there is no main
  // camera; the cast drops any fraction.
  if (Camera* cam = Camera::main()) defaultDistance = (int)cam->farClipPlane;
  ColorsOf(colorType, undergroundColors);
}

void UndergroundFX::OnTriggerEnter(Collider* other) {
  if (other && other->CompareTag("Player")) ChangeLighting(true);
}
void UndergroundFX::OnTriggerExit(Collider* other) {
  if (other && other->CompareTag("Player")) ChangeLighting(false);
}

namespace {
Light* SceneSun(Scene* scene) {
  GameObject* go = scene ? scene->Find("Directional Light") : nullptr;
  return go ? go->GetComponent<Light>() : nullptr;
}
void SetAmbient(const Color c[3]) {
  RenderSettings::ambientSkyColor = c[0];
  RenderSettings::ambientEquatorColor = c[1];
  RenderSettings::ambientGroundColor = c[2];
}
}  // namespace

// With type None the ambient colours and the sun stay as they are, yet snow, view distance and
// music still switch.
void UndergroundFX::ChangeLighting(bool inside) {
  Scene* scene = gameObject()->scene();
  if (colorType != ColorType::None) {
    Color* target = inside ? undergroundColors : startColors;
    if (!smoothTransition) {
      SetAmbient(target);
      if (Light* sun = keepSun ? nullptr : SceneSun(scene)) sun->SetEnabled(!inside);
    } else {
      // A bear turning round mid-fade would otherwise leave two routines writing the ambient
      // light. The new fade starts from the colours shown now, so they do not jump.
      if (transitionRunning) StopRoutine(running_);
      Color from[3] = {RenderSettings::ambientSkyColor, RenderSettings::ambientEquatorColor, RenderSettings::ambientGroundColor};
      running_ = StartRoutine(Transition(inside, from, target));
    }
  }
  if (GameObject* snow = scene ? scene->Find("Snow") : nullptr)
    if (auto* ps = snow->GetComponent<ParticleSystem>()) {
      if (inside) ps->Stop();
      else ps->Play();
    }
  if (Camera* cam = Camera::main()) cam->farClipPlane = (float)(inside ? renderDistance : defaultDistance);
  if (GameManager* gm = interiorMusic ? GameManager::Of(this) : nullptr) gm->InteriorSound(inside);
}

Routine UndergroundFX::Transition(bool inside, Color from[3], Color to[3]) {
  // Copied into the routine's own frame: from is a local array of ChangeLighting, gone once this
  // routine has suspended and its caller returned.
  Color a[3] = {from[0], from[1], from[2]}, b[3] = {to[0], to[1], to[2]};
  transitionRunning = true;
  Light* sun = keepSun ? nullptr : SceneSun(gameObject()->scene());
  Ref<Light> sunRef = sun;
  // The way in ends by switching the sun off, so it must be on again before a rising intensity can
  // show.
  if (!inside && sunRef) sunRef->SetEnabled(true);
  const float end = Time::time + kTransitionSeconds;
  while (Time::time < end) {
    // The factor 2 is one over kTransitionSeconds: with 0.25 s left, t is 0.5. Change the two
    // together.
    float t = std::clamp(1 - (end - Time::time) * 2, 0.0f, 1.0f);
    Color c[3] = {Color::Lerp(a[0], b[0], t), Color::Lerp(a[1], b[1], t), Color::Lerp(a[2], b[2], t)};
    SetAmbient(c);
    if (sunRef) sunRef->intensity = inside ? 1 - t : t;
    co_await NextFrame();
  }
  // The loop can end before t reaches 1, so the exact end values are set here.
  SetAmbient(b);
  if (sunRef) {
    sunRef->intensity = inside ? 0 : 1;
    if (inside) sunRef->SetEnabled(false);
  }
  transitionRunning = false;
}

}  // namespace bt
