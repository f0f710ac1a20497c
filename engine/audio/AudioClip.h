#pragma once
// A sound asset: OGG Vorbis or WAV under assets/, decoded once and shared.
// Long Vorbis files (music, ambience loops) keep their encoded bytes and are
// decoded while they play, so a scene load does not unpack minutes of PCM.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Assets.h"

namespace bt {

class AudioClip : public Asset {
 public:
  ~AudioClip() override;

  int channels() const { return channels_; }
  int frequency() const { return rate_; }
  int64_t samples() const { return frames_; }  // frames per channel
  float length() const { return rate_ > 0 ? (float)((double)frames_ / rate_) : 0.0f; }
  bool streamed() const { return streamed_; }

  // Interleaved 16-bit PCM of a decoded clip (empty for streamed clips).
  const std::vector<int16_t>& pcm() const { return pcm_; }
  // The Vorbis file of a streamed clip.
  const std::vector<uint8_t>& encoded() const { return encoded_; }

  // Decodes a file held in memory. `hint` is the file name (for the format
  // guess and messages). Returns null and fills *error when it cannot be read.
  static std::shared_ptr<AudioClip> FromMemory(const std::string& name, const std::vector<uint8_t>& bytes,
                                               std::string* error, bool allowStreaming = true);
  // Decodes a file under assets/: "sounds/jump" finds sounds/jump.ogg or .wav.
  // *damaged tells a file that exists but cannot be decoded from a missing one.
  static std::shared_ptr<AudioClip> LoadFile(const std::string& name, std::string* error, bool* damaged = nullptr);
  // A clip of no length: every source plays it as silence. The asset loader
  // hands it out for a damaged file, so one bad sound never stops a scene
  // from loading; the fault is reported once.
  static std::shared_ptr<AudioClip> Silent(const std::string& name);
  bool empty() const { return frames_ == 0; }
  // A clip made in code (tests, generated tones); samples in -1..1, interleaved.
  static std::shared_ptr<AudioClip> FromSamples(const std::string& name, const std::vector<float>& samples,
                                                int channels, int rate);
  // Through the asset cache; a missing or damaged clip is reported once per
  // name and gives null, which every source plays as silence.
  static std::shared_ptr<AudioClip> Find(const std::string& name);

  // Device-side buffer of a decoded clip, owned by the audio backend.
  unsigned deviceBuffer = 0;
  uint32_t deviceGeneration = 0;

 private:
  int channels_ = 1;
  int rate_ = 0;
  int64_t frames_ = 0;
  bool streamed_ = false;
  std::vector<int16_t> pcm_;
  std::vector<uint8_t> encoded_;
};

}  // namespace bt
