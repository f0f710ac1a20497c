#pragma once
// The player's options in force this run, as the options page last applied
// them from the settings store (which keeps them between runs). Reached
// through `Engine::Get<SettingsService>()`; fresh values in every test.
#include "engine/core/Services.h"

namespace bt {

class SettingsService : public Service {
 public:
  float musicVolume = 1;            // 0..1, the music source's volume
  float sfxVolume = 1;              // 0..1, every one-shot sound's volume
  bool fastRestart = false;         // restart without the dialog, intros skipped on a restart
  bool hdTrees = false;             // the detailed tree models are drawn
  float cameraDragSensitivity = 1;  // degrees per dragged degree
  bool companionTips = true;        // the companion's tips show
};

}  // namespace bt
