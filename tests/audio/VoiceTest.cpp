// Voices: distance rolloff, pitch, pause and playback time, clips that end,
// and playing without a device.
#include "engine/core/Log.h"
#include "tests/audio/AudioTestUtil.h"

namespace bt::audiotest {
namespace {

struct RolloffCase {
  AudioRolloff rolloff;
  float distance, expected;
};

class RolloffCurveTest : public ::testing::TestWithParam<RolloffCase> {};

// The minimum is 2 and the maximum 20. The logarithmic values in the table are minimum / distance,
// so 2 / 8 gives 0.25, and the linear ones (20 - distance) / (20 - 2), so a distance of 11 gives 9
// / 18 = 0.5. Inside the minimum both stay at 1.
TEST_P(RolloffCurveTest, FollowsMinAndMaxDistance) {
  const auto& c = GetParam();
  EXPECT_NEAR(DistanceAttenuation(c.distance, 2, 20, c.rolloff), c.expected, 1e-4f)
      << (c.rolloff == AudioRolloff::Linear ? "linear" : "log") << " at " << c.distance;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RolloffCurveTest,
    ::testing::Values(RolloffCase{AudioRolloff::Logarithmic, 0, 1}, RolloffCase{AudioRolloff::Logarithmic, 2, 1},
                      RolloffCase{AudioRolloff::Logarithmic, 4, 0.5f}, RolloffCase{AudioRolloff::Logarithmic, 8, 0.25f},
                      RolloffCase{AudioRolloff::Logarithmic, 20, 0.1f},
                      RolloffCase{AudioRolloff::Logarithmic, 100, 0.1f},  // held beyond the max distance
                      RolloffCase{AudioRolloff::Linear, 1, 1}, RolloffCase{AudioRolloff::Linear, 11, 0.5f},
                      RolloffCase{AudioRolloff::Linear, 20, 0}, RolloffCase{AudioRolloff::Linear, 30, 0}));

TEST(RolloffCurve, DegenerateDistancesStayFinite) {
  EXPECT_EQ(DistanceAttenuation(5, 0, 0, AudioRolloff::Linear), 0.0f);
  EXPECT_TRUE(std::isfinite(DistanceAttenuation(5, 0, 0, AudioRolloff::Logarithmic)));
  // An infinite distance gives silence, although finite distances beyond the maximum keep the
  // level reached there, here 1 / 10.
  EXPECT_EQ(DistanceAttenuation(INFINITY, 1, 10, AudioRolloff::Logarithmic), 0.0f);
  EXPECT_EQ(DistanceAttenuation(3, 10, 5, AudioRolloff::Linear), 1.0f);  // max below min: inside min
}

class VoiceTest : public LoopbackTest {
 protected:
  // Plays a fresh 500 Hz voice at the given place and returns its level over both ears. The first
  // 20 ms are left out, and the voice is gone when the call returns, so calls do not mix with each
  // other.
  float LevelAt(const Vector3& pos, float blend, AudioRolloff rolloff) {
    AudioVoice v;
    v.SetClip(Tones({500}, 1.0f));
    v.spatialBlend = blend;
    v.minDistance = 1;
    v.maxDistance = 50;
    v.rolloff = rolloff;
    v.position = pos;
    v.Play();
    Step(0.02f);
    auto out = Step(0.2f);
    // Both ears, so panning does not count as attenuation.
    std::vector<float> l(out.size()), r(out.size());
    // The output is interleaved stereo. Each ear goes into every second slot of its own buffer,
    // which keeps the sample spacing of the original, so ToneLevel can read it in the same way.
    for (size_t i = 0; i < out.size() / 2; ++i) {
      l[2 * i] = out[2 * i];
      r[2 * i] = out[2 * i + 1];
    }
    float a = ToneLevel(l, 500), b = ToneLevel(r, 500);
    // Adding the squares keeps the result steady when the sound moves between the ears: levels of
    // 0 and 1 give 1, and so do 0.707 and 0.707.
    return std::sqrt(a * a + b * b);
  }
};

TEST_F(VoiceTest, PositionalVoicesFadeWithDistanceAsTheCurveSays) {
  Audio::SetListener({0, 0, 0}, Quaternion());
  // A distance of 1 is the minimum distance, so this is the level without attenuation that the
  // others are divided by.
  float near = LevelAt({0, 0, 1}, 1, AudioRolloff::Logarithmic);
  float far = LevelAt({0, 0, 4}, 1, AudioRolloff::Logarithmic);
  EXPECT_NEAR(far / near, 0.25f, 0.02f);
  // Half way between the minimum of 1 and the maximum of 50: (50 - 25.5) / 49 = 0.5.
  float lin = LevelAt({0, 0, 25.5f}, 1, AudioRolloff::Linear);
  EXPECT_NEAR(lin / near, 0.5f, 0.03f);
  EXPECT_LT(LevelAt({0, 0, 60}, 1, AudioRolloff::Linear), near * 0.001f);
  // Fully 2D: distance does not matter; half 3D: half way between.
  EXPECT_NEAR(LevelAt({0, 0, 4}, 0, AudioRolloff::Logarithmic) / near, 1.0f, 0.05f);
  // The curve gives 0.25 at a distance of 4 and a 2D voice gives 1, so an even blend is about
  // 0.63, well inside the two limits below.
  float halfBlend = LevelAt({0, 0, 4}, 0.5f, AudioRolloff::Logarithmic) / near;
  EXPECT_GT(halfBlend, 0.45f);
  EXPECT_LT(halfBlend, 0.8f);
}

TEST_F(VoiceTest, ListenerPoseDecidesTheEar) {
  // The listener looks along +Z with +X on its right; then turn it round.
  auto sides = [&](const Quaternion& look) {
    Audio::SetListener({0, 0, 0}, look);
    AudioVoice v;
    v.SetClip(Tones({500}, 1.0f));
    v.spatialBlend = 1;
    // The sound stays on +X in both calls and only the listener turns, so the result shows whether
    // the pose is used.
    v.position = {5, 0, 0};
    v.Play();
    Step(0.02f);
    auto out = Step(0.2f);
    double l = 0, r = 0;
    for (size_t i = 0; i < out.size() / 2; ++i) {
      l += out[2 * i] * out[2 * i];
      r += out[2 * i + 1] * out[2 * i + 1];
    }
    // Right over left in energy, so a limit of 4 means twice the amplitude. The lower bound
    // prevents a division by zero if the left ear is silent.
    return r / std::max(l, 1e-12);
  };
  EXPECT_GT(sides(Quaternion()), 4.0) << "a sound on +X is on the right";
  EXPECT_LT(sides(Quaternion::Euler(0, 180, 0)), 0.25) << "turned round, it is on the left";
}

TEST_F(VoiceTest, PitchRaisesFrequencyAndSpeedsUpTime) {
  AudioVoice v;
  v.SetClip(Tones({1000}, 2.0f));
  v.pitch = 2.0f;
  v.Play();
  Step(0.02f);
  auto out = Step(0.25f);
  EXPECT_GT(ToneLevel(out, 2000), 10 * ToneLevel(out, 1000));
  // 0.27 s have been rendered, and at double pitch the clip has moved 0.54 s.
  EXPECT_NEAR(v.time(), 2 * 0.27f, 0.02f);
  // A 2 s clip at double speed ends after about 1 s.
  Step(0.8f);
  Audio::Update(0);
  EXPECT_FALSE(v.isPlaying());
}

TEST_F(VoiceTest, PauseHoldsTimeAndSilencesThenResumes) {
  AudioVoice v;
  v.SetClip(Tones({440}, 2.0f));
  EXPECT_FLOAT_EQ(v.time(), 0);
  v.Play();
  Step(0.5f);
  EXPECT_TRUE(v.isPlaying());
  EXPECT_NEAR(v.time(), 0.5f, 0.02f);

  v.Pause();
  EXPECT_FALSE(v.isPlaying());
  EXPECT_TRUE(v.isPaused());
  auto paused = Step(0.5f);
  EXPECT_EQ(Rms(paused), 0.0f);
  EXPECT_NEAR(v.time(), 0.5f, 0.02f);

  v.UnPause();
  Step(0.25f);
  EXPECT_NEAR(v.time(), 0.75f, 0.02f);

  // Play on a paused voice resumes it too; on a playing one it restarts.
  v.Pause();
  Step(0.25f);
  v.Play();
  Step(0.25f);
  // The pause at 0.75 s does not count and Play carries on from there: 0.75 + 0.25 = 1.0.
  EXPECT_NEAR(v.time(), 1.0f, 0.02f);
  v.Play();
  Step(0.1f);
  // A Play that only carried on would give about 1.1 here.
  EXPECT_NEAR(v.time(), 0.1f, 0.02f);

  v.SetTime(1.5f);
  Step(0.1f);
  EXPECT_NEAR(v.time(), 1.6f, 0.02f);

  v.Stop();
  EXPECT_FALSE(v.isPlaying());
  EXPECT_FLOAT_EQ(v.time(), 0);
  // A position set while stopped is where the next Play starts.
  v.SetTime(1.0f);
  v.Play();
  Step(0.1f);
  EXPECT_NEAR(v.time(), 1.1f, 0.02f);
}

TEST_F(VoiceTest, OneShotEndsAndLoopWraps) {
  AudioVoice once, looped;
  once.SetClip(Tones({440}, 0.3f));
  looped.SetClip(Tones({660}, 0.3f));
  looped.loop = true;
  once.Play();
  looped.Play();
  Step(0.5f);
  Audio::Update(0);
  EXPECT_FALSE(once.isPlaying());
  EXPECT_TRUE(looped.isPlaying());
  // The 0.3 s clip has wrapped once after 0.5 s, which leaves 0.2 s.
  EXPECT_NEAR(looped.time(), 0.2f, 0.02f);
  // A voice that has ended no longer counts as active, even though its object still exists.
  EXPECT_EQ(Audio::ActiveVoiceCount(), 1);
}

TEST_F(VoiceTest, ACliplessVoicePlaysNothingAndDoesNotCrash) {
  AudioVoice v;
  v.Play();
  EXPECT_FALSE(v.isPlaying());
  v.Pause();
  v.UnPause();
  v.SetTime(3);
  // Without a clip there is nothing to seek in, so the 3 set above must not be kept.
  EXPECT_FLOAT_EQ(v.time(), 0);
  EXPECT_EQ(Rms(Step(0.1f)), 0.0f);
}

TEST_F(VoiceTest, MissingClipIsReportedOnceAndStaysSilent) {
  // Forgets which one-time messages have already been logged, so an earlier report of the same
  // clip cannot swallow the one counted here.
  Log::ResetOnce();
  Log::StartCapture();
  auto a = AudioClip::Find("sounds/no_such_sound");
  auto b = AudioClip::Find("sounds/no_such_sound");
  auto lines = Log::StopCapture();
  EXPECT_FALSE(a);
  EXPECT_FALSE(b);
  int mentions = 0;
  // Adds 1 for each captured line that names the clip, over both lookups.
  for (auto& l : lines) mentions += l.find("no_such_sound") != std::string::npos;
  EXPECT_EQ(mentions, 1);
  AudioVoice v;
  v.SetClip(a);
  v.Play();
  EXPECT_EQ(Rms(Step(0.1f)), 0.0f);
}

TEST_F(VoiceTest, DestroyingAPlayingVoiceFreesItsSource) {
  auto clip = Tones({440}, 1.0f);
  for (int i = 0; i < 600; ++i) {  // more than the device has sources
    AudioVoice v;
    v.SetClip(clip);
    v.Play();
    ASSERT_TRUE(v.isPlaying());
  }
  AudioVoice last;
  last.SetClip(clip);
  last.Play();
  // The real proof that sources are given back: isPlaying can be true without a device, so the
  // last voice has to be heard.
  EXPECT_GT(Rms(Step(0.05f)), 0.01f);
}

// Without any device the voices still keep time, so game code that waits
// for a sound to end behaves the same on a machine without sound.
TEST(VoiceWithoutDevice, KeepsTimeAndEnds) {
  // No fixture opens the audio here, so the test calls Init and Shutdown itself.
  AudioConfig c;
  c.mode = AudioConfig::Mode::Off;
  Audio::Init(c);
  EXPECT_FALSE(Audio::IsOpen());
  AudioVoice v;
  v.SetClip(Tones({440}, 1.0f));
  // At half pitch the 1 s clip lasts 2 s, so the first 60 updates reach 0.5 s of it.
  v.pitch = 0.5f;
  v.Play();
  for (int i = 0; i < 60; ++i) Audio::Update(1.0f / 60);
  EXPECT_TRUE(v.isPlaying());
  EXPECT_NEAR(v.time(), 0.5f, 0.01f);
  // One update more than the clip needs, so rounding in the summed steps cannot leave it just
  // short of its end.
  for (int i = 0; i < 61; ++i) Audio::Update(1.0f / 60);
  EXPECT_FALSE(v.isPlaying());
  float buf[8];
  EXPECT_FALSE(Audio::RenderSamples(buf, 4));
  Audio::Shutdown();
}

TEST_F(VoiceTest, ReopenedOutputCarriesOnWhereItWas) {
  AudioVoice effect, music;
  effect.SetClip(Tones({440}, 3.0f));
  effect.loop = true;
  effect.group = MixerGroup::Effects;
  music.SetClip(AudioClip::Find("music/hub"));
  ASSERT_TRUE(music.clip() && music.clip()->streamed());
  music.group = MixerGroup::Music;
  effect.Play();
  music.Play();
  Audio::SetGroupVolume(MixerGroup::Music, 0.5f);
  Audio::Snapshot("underwater").TransitionTo(0);
  Run(0.5f);
  // The positions before the device is replaced, which both voices have to take up again
  // afterwards.
  const float effectAt = effect.time(), musicAt = music.time();
  ASSERT_GT(musicAt, 0.4f);

  ASSERT_TRUE(Audio::ReopenDevice());
  Audio::Update(0);
  EXPECT_TRUE(effect.isPlaying());
  EXPECT_TRUE(music.isPlaying());
  EXPECT_NEAR(effect.time(), effectAt, 0.03f);
  EXPECT_NEAR(music.time(), musicAt, 0.2f);  // a stream restarts on a buffer boundary
  // Group volumes and the current snapshot have to outlive the device, just as the positions do.
  EXPECT_FLOAT_EQ(Audio::GroupVolume(MixerGroup::Music), 0.5f);
  EXPECT_LT(Audio::GroupMix(MixerGroup::Effects).gainHF, 0.1f);
  auto after = Run(0.25f);
  EXPECT_GT(Rms(after), 0.01f);
  EXPECT_NEAR(effect.time(), effectAt + 0.25f, 0.03f);
}

TEST(VoiceWithoutDevice, AVoiceStartedBeforeTheDeviceJoinsIt) {
  // Closes any device that is still open, so the voice really starts without one.
  Audio::Shutdown();
  AudioVoice v;
  v.SetClip(Tones({440}, 2.0f));
  v.Play();
  // Half a second goes by with no device, and the voice has to join at that point and not at its
  // beginning.
  Audio::Update(0.5f);
  AudioConfig c;
  c.mode = AudioConfig::Mode::Loopback;
  c.renderInUpdate = false;
  ASSERT_TRUE(Audio::Init(c));
  Audio::Update(0);
  // 4800 stereo frames, two floats each. They move the voice from 0.5 s to the 0.6 s expected
  // below, so they last 0.1 s.
  std::vector<float> out(4800 * 2);
  Audio::RenderSamples(out.data(), 4800);
  EXPECT_GT(Rms(out), 0.05f);
  EXPECT_NEAR(v.time(), 0.6f, 0.02f);
  Audio::Shutdown();
}

}  // namespace
}  // namespace bt::audiotest
