/*
 * Cross-fades music between two voices. Play gives each voice a signed fade rate and makes the
 * other voice the active one; Update moves the fade levels by those rates and sets each voice's
 * volume to fade times overall volume. Reset drops both clips and returns to the starting state.
 */
#include "engine/audio/MusicPlayer.h"

#include <algorithm>

#include "engine/audio/AudioClip.h"

namespace bt {

MusicPlayer::MusicPlayer() {
  for (auto& v : voices_) {
    v.group = MixerGroup::Music;
    v.spatialBlend = 0;
    v.loop = true;
    v.volume = 0;
  }
}

void MusicPlayer::Play(std::shared_ptr<AudioClip> clip, float fadeSeconds, bool loop) {
  // The rate is fade change per second: 2 seconds gives 0.5, so an update of 0.1 seconds moves the
  // level by 0.05. Without a fade time the rate is large enough to finish within the next frame.
  const float rate = fadeSeconds > 0 ? 1.0f / fadeSeconds : 1e9f;
  AudioVoice& cur = voices_[active_];
  if (clip && cur.clip() == clip && (cur.isPlaying() || cur.isPaused())) {
    cur.loop = loop;
    fadeRate_[active_] = rate;
    fadeRate_[1 - active_] = -rate;
    return;
  }
  // The old piece fades out where it is; the new one starts on the other voice.
  fadeRate_[active_] = -rate;
  active_ = 1 - active_;
  AudioVoice& next = voices_[active_];
  next.Stop();
  fade_[active_] = 0;
  fadeRate_[active_] = 0;
  if (clip) {
    next.SetClip(clip);
    next.loop = loop;
    next.volume = 0;
    next.Play();
    fadeRate_[active_] = rate;
  }
  // No time passes here: this sets the volumes at once and stops an old voice whose level is
  // already 0.
  Update(0);
}

void MusicPlayer::SetVolume(float v) { volume_ = std::clamp(v, 0.0f, 1.0f); }

const std::shared_ptr<AudioClip>& MusicPlayer::current() const {
  static const std::shared_ptr<AudioClip> none;
  return fadeRate_[active_] >= 0 ? voices_[active_].clip() : none;
}

bool MusicPlayer::isPlaying() const { return voices_[0].isPlaying() || voices_[1].isPlaying(); }

float MusicPlayer::time() const { return voices_[active_].time(); }

float MusicPlayer::fadeLevel(int i) const { return fade_[i & 1]; }

void MusicPlayer::Update(float dt) {
  for (int i = 0; i < 2; ++i) {
    if (fadeRate_[i] != 0) {
      fade_[i] = std::clamp(fade_[i] + fadeRate_[i] * dt, 0.0f, 1.0f);
      if (fade_[i] <= 0 && fadeRate_[i] < 0) {
        voices_[i].Stop();
        fadeRate_[i] = 0;
      } else if (fade_[i] >= 1 && fadeRate_[i] > 0) {
        fadeRate_[i] = 0;
      }
    }
    voices_[i].volume = fade_[i] * volume_;
  }
}

void MusicPlayer::Reset() {
  for (int i = 0; i < 2; ++i) {
    voices_[i].Stop();
    voices_[i].SetClip(nullptr);
    fade_[i] = 0;
    fadeRate_[i] = 0;
    voices_[i].volume = 0;
  }
  active_ = 0;
  volume_ = 1;
}

}  // namespace bt
