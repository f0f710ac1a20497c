/*
 * Scales the object's sound by the effects volume once at start and books its removal, while a
 * separate call draws a random pitch: 90 and 111 give 0.90 to 1.10.
 */
#include "game/core/AutoDestroy.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Fields.h"
#include "engine/core/Random.h"
#include "game/core/GameManager.h"
#include "game/services/SettingsService.h"

namespace bt {

BT_REGISTER(AutoDestroy, Behaviour) { t.Field("time", &AutoDestroy::time); }

void AutoDestroy::Start() {
  if (auto* src = GetComponent<AudioSource>()) src->volume *= Engine::Get<SettingsService>().sfxVolume;
  Destroy(gameObject(), time);
}

void AutoDestroy::SoundFX(uint8_t min, uint8_t max) {
  if (auto* src = GetComponent<AudioSource>()) src->pitch = Random::Range((int)min, (int)max) / 100.0f;
}

}  // namespace bt
