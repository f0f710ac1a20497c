// Mixing cost: 64 positional sources playing at once through the loopback
// device, one second of 48 kHz stereo per iteration, with the per-frame
// parameter updates a 60 Hz game makes. Half of them sit in the effects
// group under the underwater low-pass, so the filter path is paid too.
#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"

namespace {

void BM_AudioMix64(benchmark::State& state) {
  bt::AudioConfig config;
  config.mode = bt::AudioConfig::Mode::Loopback;
  config.renderInUpdate = false;
  if (!bt::Audio::Init(config)) {
    state.SkipWithError("no loopback device");
    return;
  }
  const char* names[] = {"sounds/wind", "sounds/water_ambience", "sounds/boss_roar", "sounds/explosion",
                         "sounds/jump_pad", "sounds/prize_fanfare", "sounds/door_open", "sounds/cage_open"};
  std::vector<std::shared_ptr<bt::AudioClip>> clips;
  for (const char* n : names) {
    if (auto c = bt::AudioClip::Find(n)) clips.push_back(c);
  }
  if (clips.empty()) {
    state.SkipWithError("sound assets missing");
    bt::Audio::Shutdown();
    return;
  }
  std::vector<std::unique_ptr<bt::AudioVoice>> voices;
  for (int i = 0; i < 64; ++i) {
    auto v = std::make_unique<bt::AudioVoice>();
    v->SetClip(clips[i % clips.size()]);
    v->loop = true;
    v->spatialBlend = 1;
    v->minDistance = 1;
    v->maxDistance = 60;
    v->rolloff = i % 3 ? bt::AudioRolloff::Logarithmic : bt::AudioRolloff::Linear;
    v->group = i % 2 ? bt::MixerGroup::Effects : bt::MixerGroup::Master;
    v->pitch = 0.8f + 0.01f * (i % 40);
    float a = 0.1f * i;
    v->position = {std::cos(a) * (2 + i % 20), (float)(i % 5), std::sin(a) * (2 + i % 20)};
    v->Play();
    voices.push_back(std::move(v));
  }
  bt::Audio::Snapshot("underwater").TransitionTo(0);
  constexpr int kFrames = 60;
  const int perFrame = bt::Audio::SampleRate() / kFrames;
  std::vector<float> out((size_t)perFrame * 2);
  double cpu = 0;
  int64_t seconds = 0;
  for (auto _ : state) {
    std::clock_t c0 = std::clock();
    for (int f = 0; f < kFrames; ++f) {
      // The game moves things every frame; so do we.
      for (size_t i = 0; i < voices.size(); ++i) voices[i]->position.x += (i % 2 ? 0.01f : -0.01f);
      bt::Audio::Update(1.0f / kFrames);
      bt::Audio::RenderSamples(out.data(), perFrame);
    }
    benchmark::DoNotOptimize(out.data());
    cpu += (double)(std::clock() - c0) / CLOCKS_PER_SEC;
    ++seconds;
  }
  state.counters["voices"] = bt::Audio::ActiveVoiceCount();
  // CPU time spent per second of audio, in percent of one core.
  state.counters["cpu_pct_of_realtime"] = seconds ? 100.0 * cpu / (double)seconds : 0.0;
  voices.clear();
  bt::Audio::Snapshot("normal").TransitionTo(0);
  bt::Audio::Shutdown();
}
BENCHMARK(BM_AudioMix64)->Unit(benchmark::kMillisecond);

}  // namespace
