#include "game/controls/ButtonFX.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Fields.h"
#include "engine/core/Random.h"
#include "game/core/GameManager.h"
#include "game/services/SettingsService.h"

namespace bt {

BT_REGISTER(ButtonFX, Behaviour) { t.Field("sound", &ButtonFX::sound); }

namespace {
// Menus without a game manager (the title menu) play the blip on a flat
// source of the button itself, at the effects volume.
void PlayHere(ButtonFX& b, float minPitch, float maxPitch) {
  if (!b.sound) return;
  auto* src = b.GetComponent<AudioSource>();
  if (!src) {
    src = b.gameObject()->AddComponent<AudioSource>();
    src->playOnAwake = false;
    src->spatialBlend = 0;
    src->outputGroup = MixerGroup::Effects;
  }
  src->pitch = Random::Range(minPitch, maxPitch) / 100.0f;
  src->PlayOneShot(b.sound, 0.5f * Engine::Get<SettingsService>().sfxVolume);
}
}  // namespace

void ButtonFX::Highlighted() {
  if (GameManager* gm = GameManager::Of(this)) gm->Create2DSound(sound, 100, 110, 0.5f);
  else PlayHere(*this, 100, 110);
}

void ButtonFX::Clicked() {
  if (GameManager* gm = GameManager::Of(this)) gm->Create2DSound(sound, 70, 80, 0.5f);
  else PlayHere(*this, 70, 80);
}

}  // namespace bt
