#include "game/controls/ButtonFX.h"

#include "engine/audio/AudioClip.h"
#include "engine/core/Fields.h"
#include "game/core/GameManager.h"

namespace bt {

BT_REGISTER(ButtonFX, Behaviour) { t.Field("sound", &ButtonFX::sound); }

void ButtonFX::Highlighted() {
  if (GameManager::instance) GameManager::instance->Create2DSound(sound, 100, 110, 0.5f);
}

void ButtonFX::Clicked() {
  if (GameManager::instance) GameManager::instance->Create2DSound(sound, 70, 80, 0.5f);
}

}  // namespace bt
