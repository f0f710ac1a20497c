#pragma once
// Scene components over the audio backend: AudioSource plays clips from its
// object's position, AudioListener hears them (usually on the main camera).
// The audio system copies fields and transforms into the backend once per
// frame, after LateUpdate; Play and the other calls act at once.
#include <memory>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class AudioClip;

class AudioSource : public Component {
  BT_COMPONENT(AudioSource)
 public:
  AudioSource();
  ~AudioSource() override;

  // Scene-set fields
  std::shared_ptr<AudioClip> clip;
  float volume = 1;
  float pitch = 1;
  bool loop = false;
  bool playOnAwake = true;
  bool mute = false;
  float spatialBlend = 0;
  float minDistance = 1;
  float maxDistance = 500;
  AudioRolloff rolloff = AudioRolloff::Logarithmic;
  MixerGroup outputGroup = MixerGroup::None;

  void Play();  // a paused source resumes where it was
  void Stop();
  void Pause();
  void UnPause();
  bool isPlaying() const;
  float time() const;
  void SetTime(float seconds);
  // Plays `c` once over whatever this source plays, with this source's
  // settings and volume x volumeScale; ends by itself.
  void PlayOneShot(std::shared_ptr<AudioClip> c, float volumeScale = 1);
  int oneShotCount() const { return (int)oneShots_.size(); }

  // Copies fields and the world position into the voices (the audio system
  // calls this every frame; Play calls it too).
  void Sync();
  AudioVoice& voice() { return *voice_; }

  void OnEnable() override;
  void OnDisable() override;

  static const std::vector<AudioSource*>& All();

 private:
  void Apply(AudioVoice& v, float volumeScale) const;
  std::unique_ptr<AudioVoice> voice_;
  struct OneShot {
    std::unique_ptr<AudioVoice> voice;
    float scale;
  };
  std::vector<OneShot> oneShots_;
};

class AudioListener : public Component {
  BT_COMPONENT(AudioListener)
 public:
  AudioListener();
  ~AudioListener() override;
  // The global volume every sound passes through, 0..1.
  static float volume();
  static void SetVolume(float v);
  // The listener that hears the scene: the first enabled one on an active object.
  static AudioListener* Active();
};

}  // namespace bt
