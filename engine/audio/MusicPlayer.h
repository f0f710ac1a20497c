#pragma once
// Background music on two voices of the "Music" group: switching clips
// cross-fades from one voice to the other. Fades run on real time, so a
// paused game (time scale 0) still fades, and nothing here follows the time
// scale (music is never pitched by slow motion).
#include <memory>

#include "engine/audio/Audio.h"

namespace bt {

class MusicPlayer {
 public:
  MusicPlayer();
  // Fades the current piece out and `clip` in over `fadeSeconds`. The same
  // clip already playing just fades back to full. Null fades to silence.
  void Play(std::shared_ptr<AudioClip> clip, float fadeSeconds = 1.0f, bool loop = true);
  void Stop(float fadeSeconds = 1.0f) { Play(nullptr, fadeSeconds); }
  // Overall music volume (the options' music slider), 0..1.
  void SetVolume(float v);
  float volume() const { return volume_; }

  const std::shared_ptr<AudioClip>& current() const;
  bool isPlaying() const;
  float time() const;                    // position in the current piece
  float fadeLevel(int voiceIndex) const; // 0..1 fade of each of the two voices
  AudioVoice& voice(int i) { return voices_[i & 1]; }
  int activeVoice() const { return active_; }

  void Update(float unscaledDt);  // called by Audio::Update
  void Reset();

 private:
  AudioVoice voices_[2];
  float fade_[2] = {0, 0};
  float fadeRate_[2] = {0, 0};  // per second; positive rises, negative falls
  int active_ = 0;
  float volume_ = 1;
};

}  // namespace bt
