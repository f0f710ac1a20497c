#pragma once
// Helpers for audio tests: a loopback device rendered by hand, tone clips,
// and band measurements on the rendered samples.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/MusicPlayer.h"

namespace bt::audiotest {

// Sum of sines, mono, `seconds` long.
inline std::shared_ptr<AudioClip> Tones(std::vector<float> freqs, float seconds, float amp = 0.25f, int rate = 48000) {
  std::vector<float> s((size_t)(seconds * rate));
  for (size_t i = 0; i < s.size(); ++i) {
    float v = 0;
    for (float f : freqs) v += amp * std::sin(2.0f * 3.14159265f * f * (float)i / rate);
    s[i] = v;
  }
  return AudioClip::FromSamples("test/tones", s, 1, rate);
}

// Amplitude of one frequency in the left channel (Goertzel).
inline float ToneLevel(const std::vector<float>& stereo, float freq, int rate = 48000) {
  size_t n = stereo.size() / 2;
  if (n == 0) return 0;
  double w = 2.0 * M_PI * freq / rate, c = 2.0 * std::cos(w), s1 = 0, s2 = 0;
  for (size_t i = 0; i < n; ++i) {
    double s0 = stereo[2 * i] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  double power = s1 * s1 + s2 * s2 - c * s1 * s2;
  return (float)(2.0 * std::sqrt(std::max(power, 0.0)) / n);
}

inline float Rms(const std::vector<float>& stereo) {
  double acc = 0;
  for (float v : stereo) acc += (double)v * v;
  return stereo.empty() ? 0.0f : (float)std::sqrt(acc / stereo.size());
}

inline float Db(float ratio) { return 20.0f * std::log10(std::max(ratio, 1e-9f)); }

// Each test gets a fresh loopback device that it renders itself.
class LoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AudioConfig c;
    c.mode = AudioConfig::Mode::Loopback;
    c.renderInUpdate = false;
    ASSERT_TRUE(Audio::Init(c));
    ResetMix();
  }
  void TearDown() override {
    Audio::Music().Reset();
    ResetMix();
    Audio::Shutdown();
  }
  static void ResetMix() {
    Audio::Snapshot("normal").TransitionTo(0);
    for (auto g : {MixerGroup::Master, MixerGroup::Music, MixerGroup::Effects}) Audio::SetGroupVolume(g, 1);
    Audio::SetListenerVolume(1);
    Audio::SetListener({}, Quaternion());
    Audio::OnFocusChanged(true);
    Audio::Update(0);
  }
  // Steps the mixer by `seconds` and returns what was mixed meanwhile.
  std::vector<float> Step(float seconds) {
    Audio::Update(seconds);
    int frames = (int)std::lround(seconds * Audio::SampleRate());
    std::vector<float> out((size_t)frames * 2);
    EXPECT_TRUE(Audio::RenderSamples(out.data(), frames));
    return out;
  }
  // Renders `seconds` in small frames, as the game loop would.
  std::vector<float> Run(float seconds, float frame = 1.0f / 60.0f) {
    std::vector<float> all;
    for (float t = 0; t < seconds - 1e-4f; t += frame) {
      auto part = Step(frame);
      all.insert(all.end(), part.begin(), part.end());
    }
    return all;
  }
};

}  // namespace bt::audiotest
