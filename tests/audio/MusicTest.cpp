// Music: cross-fades between two pieces and streamed playback.
#include "engine/core/Time.h"
#include "tests/audio/AudioTestUtil.h"

namespace bt::audiotest {
namespace {

class MusicTest : public LoopbackTest {};

TEST_F(MusicTest, CrossFadeMovesBothVolumesOverTheFadeTime) {
  MusicPlayer& m = Audio::Music();
  auto a = Tones({300}, 4.0f), b = Tones({700}, 4.0f);
  m.Play(a, 1.0f);
  // Lets the first piece finish its own 1 s fade-in, so that aFull below is its full level and can
  // serve as the reference.
  Run(1.0f);
  EXPECT_NEAR(m.fadeLevel(m.activeVoice()), 1.0f, 1e-3f);
  const int first = m.activeVoice();
  float aFull = ToneLevel(Step(0.1f), 300);
  ASSERT_GT(aFull, 0.05f);

  m.Play(b, 1.0f);
  const int second = m.activeVoice();
  // The two pieces need separate voices, since both are heard during the fade.
  ASSERT_NE(first, second);
  struct Sample { float t, out, in; };
  std::vector<Sample> samples;
  // Samples the fade at 0.25, 0.5, 0.75 and 1 s. The fade is linear, so at 0.25 s the old piece
  // should stand at 0.75 and the new one at 0.25.
  for (int i = 1; i <= 4; ++i) {
    auto part = Step(0.25f);
    samples.push_back({0.25f * i, m.fadeLevel(first), m.fadeLevel(second)});
    if (i == 2) {
      // Half way both are heard at about half level.
      EXPECT_NEAR(ToneLevel(part, 300) / aFull, 0.5f, 0.15f);
      EXPECT_NEAR(ToneLevel(part, 700) / aFull, 0.5f, 0.15f);
    }
  }
  for (auto& s : samples) {
    EXPECT_NEAR(s.out, 1.0f - s.t, 0.02f) << "at " << s.t;
    EXPECT_NEAR(s.in, s.t, 0.02f) << "at " << s.t;
  }
  // Moves no time on, but gives the player a turn to stop the voice whose fade has ended.
  Audio::Update(0);
  EXPECT_FALSE(m.voice(first).isPlaying()) << "the old piece stops once faded out";
  EXPECT_EQ(m.current(), b);
  auto after = Step(0.1f);
  EXPECT_LT(ToneLevel(after, 300), aFull * 0.01f);
  EXPECT_NEAR(ToneLevel(after, 700) / aFull, 1.0f, 0.1f);
}

TEST_F(MusicTest, FadesIgnoreTheTimeScaleAndNeverPitch) {
  MusicPlayer& m = Audio::Music();
  // The time scale is global and is put back on the last line. Only EXPECT checks stand in
  // between, because a failing ASSERT would return early and leave later tests with a stopped
  // clock.
  const float saved = Time::timeScale;
  Time::timeScale = 0;  // a paused game
  m.Play(Tones({440}, 4.0f), 0.5f);
  Run(0.5f);
  EXPECT_NEAR(m.fadeLevel(m.activeVoice()), 1.0f, 1e-3f);
  auto out = Step(0.2f);
  // A piece slowed to half speed would show up at 220 Hz.
  EXPECT_GT(ToneLevel(out, 440), 10 * ToneLevel(out, 220));
  // 0.5 s of fade plus 0.2 s of listening, counted in real time.
  EXPECT_NEAR(m.time(), 0.7f, 0.03f);
  Time::timeScale = saved;
}

TEST_F(MusicTest, SwitchingToTheSamePieceKeepsItsPlace) {
  MusicPlayer& m = Audio::Music();
  auto a = Tones({300}, 4.0f);
  m.Play(a, 0.5f);
  Run(1.0f);
  m.Play(a, 0.5f);
  Step(0.1f);
  // 1.0 s plus 0.1 s. Had the second Play started the piece again, this would read about 0.1.
  EXPECT_NEAR(m.time(), 1.1f, 0.03f);
  m.Stop(0.5f);
  Run(0.6f);
  EXPECT_FALSE(m.isPlaying());
  EXPECT_EQ(Rms(Step(0.1f)), 0.0f);
}

TEST_F(MusicTest, MusicVolumeScalesTheFade) {
  MusicPlayer& m = Audio::Music();
  // With a fade time of 0 the piece is at full level from the start, so the volume is the only
  // thing that changes here.
  m.Play(Tones({300}, 4.0f), 0);
  Step(0.02f);
  float full = ToneLevel(Step(0.1f), 300);
  m.SetVolume(0.25f);
  Step(0.02f);
  EXPECT_NEAR(ToneLevel(Step(0.1f), 300) / full, 0.25f, 0.02f);
  m.SetVolume(0);
  Step(0.02f);
  EXPECT_EQ(Rms(Step(0.1f)), 0.0f);
}

// A streamed piece plays across buffer refills, loops and can be sought.
TEST_F(MusicTest, StreamedMusicLoopsAndSeeks) {
  auto clip = AudioClip::Find("music/arcade");
  ASSERT_TRUE(clip);
  // The checks below are about refilling buffers, which a clip that is not streamed would not
  // exercise.
  ASSERT_TRUE(clip->streamed());
  AudioVoice v;
  v.SetClip(clip);
  v.loop = true;
  v.Play();
  auto start = Run(2.0f);
  EXPECT_GT(Rms(start), 0.01f);
  EXPECT_NEAR(v.time(), 2.0f, 0.05f);
  // Half a second before the end, then 1 s of playing: 0.5 s to the loop point and 0.5 s into the
  // next round.
  v.SetTime(clip->length() - 0.5f);
  Run(1.0f);
  EXPECT_TRUE(v.isPlaying());
  EXPECT_NEAR(v.time(), 0.5f, 0.05f) << "wrapped round the loop point";
  // A long stall (bigger than the queued audio) recovers.
  Step(3.0f);
  // A short step before measuring, so the stream can fill its queue again after the stall.
  Step(0.1f);
  EXPECT_TRUE(v.isPlaying());
  EXPECT_GT(Rms(Step(0.2f)), 0.01f);

  v.loop = false;
  // Only 0.3 s are left and 0.6 s are played, so without looping the stream has to end by itself.
  v.SetTime(clip->length() - 0.3f);
  Run(0.6f);
  Audio::Update(0);
  EXPECT_FALSE(v.isPlaying());
}

TEST_F(MusicTest, PausedStreamHoldsItsPlace) {
  auto clip = AudioClip::Find("music/title");
  ASSERT_TRUE(clip);
  AudioVoice v;
  v.SetClip(clip);
  v.Play();
  Run(0.5f);
  v.Pause();
  float t = v.time();
  // Long enough that a clock or a queue still running under the pause would show clearly as t + 2.
  Run(2.0f);
  EXPECT_NEAR(v.time(), t, 0.01f);
  v.UnPause();
  Run(0.5f);
  EXPECT_NEAR(v.time(), t + 0.5f, 0.05f);
}

}  // namespace
}  // namespace bt::audiotest
