// The audio system's place in the frame: after LateUpdate it moves the
// listener and the sources to where their objects ended up, then lets the
// backend blend snapshots, fade music and refill streams.
#include <SDL.h>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/MusicPlayer.h"
#include "engine/core/App.h"
#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/core/Time.h"

namespace bt {

namespace {

// The stored choice wins over whatever was set in code: an options screen
// writes the store, and the next frame (or the next focus change) obeys it.
void FollowStoredOptions() {
  bool mute = Audio::StoredMuteOnFocusLoss();
  if (mute != Audio::MuteOnFocusLoss()) Audio::SetMuteOnFocusLoss(mute);
}

class AudioSystem final : public EngineSystem {
 public:
  const char* Name() const override { return "audio"; }

  void PostLateUpdate() override {
    FollowStoredOptions();
    if (AudioListener* l = AudioListener::Active()) {
      Transform* t = l->transform();
      Audio::SetListener(t->position(), t->rotation());
    }
    for (AudioSource* s : AudioSource::All())
      if (s->gameObject()) s->Sync();
    Audio::Update(Time::unscaledDeltaTime);
  }

  void Shutdown() override {
    Audio::Music().Reset();
    Audio::Shutdown();
  }
};

struct Register {
  Register() {
    SystemRegistry::Register("audio", 600, [](const AppOptions& o, std::string*) -> std::unique_ptr<EngineSystem> {
      AudioConfig c;
      // Headless runs open no sound device. Sounds keep their time and the
      // mixer its state without decoding anything; with mixing asked for, the
      // loopback device mixes at the pace of the game clock, heard by no one.
      c.mode = !o.headless ? AudioConfig::Mode::Auto
                           : (o.mixHeadlessAudio ? AudioConfig::Mode::Loopback : AudioConfig::Mode::Off);
      Audio::Init(c);
      FollowStoredOptions();
      static bool listening = false;
      if (!listening) {
        listening = true;
        PlatformEvents::AddListener([](const void* e) {
          const auto* ev = static_cast<const SDL_Event*>(e);
          if (ev->type != SDL_WINDOWEVENT) return;
          FollowStoredOptions();
          if (ev->window.event == SDL_WINDOWEVENT_FOCUS_LOST) Audio::OnFocusChanged(false);
          else if (ev->window.event == SDL_WINDOWEVENT_FOCUS_GAINED) Audio::OnFocusChanged(true);
        });
      }
      return std::make_unique<AudioSystem>();
    });
  }
} reg;

}  // namespace

}  // namespace bt
