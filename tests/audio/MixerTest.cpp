// Mixer groups, volumes and the underwater snapshot, measured on mixed samples.
#include "tests/audio/AudioTestUtil.h"

namespace bt::audiotest {
namespace {

class MixerTest : public LoopbackTest {};

TEST_F(MixerTest, LoopbackDeviceHasTheLowPassFilter) {
  EXPECT_EQ(Audio::Backend(), AudioBackend::Loopback);
  EXPECT_TRUE(Audio::HasEfx());
}

struct SilenceCase {
  const char* name;
  float voiceVolume, groupVolume, masterVolume, listenerVolume;
  bool mute;
  // The expected result, while the fields above it are the settings that produce it.
  bool silent;
};

class VolumeZeroTest : public MixerTest, public ::testing::WithParamInterface<SilenceCase> {};

// Each case sets the voice, group, master and listener volumes and the mute flag, then measures
// what comes out. One zero or a mute has to give exact silence, and the case with full volumes
// shows that the tone is audible at all.
TEST_P(VolumeZeroTest, OnlyAZeroInTheChainSilences) {
  const SilenceCase& c = GetParam();
  AudioVoice v;
  v.SetClip(Tones({440}, 1.0f));
  v.group = MixerGroup::Effects;
  v.volume = c.voiceVolume;
  v.mute = c.mute;
  Audio::SetGroupVolume(MixerGroup::Effects, c.groupVolume);
  Audio::SetGroupVolume(MixerGroup::Master, c.masterVolume);
  Audio::SetListenerVolume(c.listenerVolume);
  v.Play();
  // These first 20 ms are thrown away, so the start of the voice and the glide to the new volumes
  // stay out of the measurement.
  Step(0.02f);
  auto out = Step(0.2f);
  float peak = 0;
  // The peak is compared with exactly 0 below, so a single non-zero sample fails a silent case.
  for (float s : out) peak = std::max(peak, std::fabs(s));
  if (c.silent) {
    EXPECT_EQ(peak, 0.0f) << c.name;
    EXPECT_TRUE(v.isPlaying()) << "a silent voice still plays on";
  } else {
    EXPECT_GT(Rms(out), 0.02f) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Chain, VolumeZeroTest,
                         ::testing::Values(SilenceCase{"all full", 1, 1, 1, 1, false, false},
                                           SilenceCase{"voice 0", 0, 1, 1, 1, false, true},
                                           SilenceCase{"group 0", 1, 0, 1, 1, false, true},
                                           SilenceCase{"master 0", 1, 1, 0, 1, false, true},
                                           SilenceCase{"listener 0", 1, 1, 1, 0, false, true},
                                           SilenceCase{"muted", 1, 1, 1, 1, true, true}),
                         [](const auto& info) {
                           // Test names in GoogleTest may hold only letters, digits and
                           // underscores, so "voice 0" becomes "voice_0".
                           std::string n = info.param.name;
                           for (auto& ch : n) if (ch == ' ') ch = '_';
                           return n;
                         });

TEST_F(MixerTest, GroupVolumeScalesLinearly) {
  AudioVoice v;
  v.SetClip(Tones({440}, 1.0f));
  v.group = MixerGroup::Music;
  v.Play();
  Step(0.02f);
  // Both levels come from the same running voice, so the clip's own loudness cancels out in half /
  // full. The whole test uses 0.44 s of the 1 s tone.
  float full = ToneLevel(Step(0.2f), 440);
  Audio::SetGroupVolume(MixerGroup::Music, 0.5f);
  Step(0.02f);
  float half = ToneLevel(Step(0.2f), 440);
  EXPECT_NEAR(half / full, 0.5f, 0.02f);
}

// Underwater: low frequencies stay (bar the gain dip), high ones drop a lot,
// and the change is spread over the transition time.
TEST_F(MixerTest, UnderwaterTransitionBlendsOverItsTime) {
  AudioVoice v;
  // One tone well below the filter's knee and one well above it, measured separately in the same
  // mix.
  v.SetClip(Tones({200, 6000}, 3.0f, 0.2f));
  v.group = MixerGroup::Effects;
  v.loop = true;
  v.Play();
  Step(0.05f);
  auto before = Step(0.1f);
  const float lf0 = ToneLevel(before, 200), hf0 = ToneLevel(before, 6000);
  // Every later level is divided by these starting levels, so the 6000 Hz tone must really be
  // present.
  ASSERT_GT(hf0, 0.05f);

  Audio::Snapshot("underwater").TransitionTo(1.0f);
  std::vector<float> hfDb, lfDb;
  // Ten parts of 0.1 s cover the whole 1 s transition, which makes index 4 the part from 0.4 s to
  // 0.5 s.
  for (int i = 0; i < 10; ++i) {
    auto part = Step(0.1f);
    hfDb.push_back(Db(ToneLevel(part, 6000) / hf0));
    lfDb.push_back(Db(ToneLevel(part, 200) / lf0));
  }
  Step(0.05f);
  auto after = Step(0.1f);
  const float hfEnd = Db(ToneLevel(after, 6000) / hf0), lfEnd = Db(ToneLevel(after, 200) / lf0);

  EXPECT_LT(hfEnd, -30.0f) << "high frequencies are muffled";
  EXPECT_GT(lfEnd, -7.0f) << "low frequencies only take the gain dip";
  EXPECT_LT(lfEnd, -3.0f) << "the effects get quieter under water";
  // Half way through, the muffle is about half done (in decibels).
  EXPECT_LT(hfDb[4], -8.0f);
  // Together with the check above this keeps the middle away from both ends: if the end is at -40
  // dB, the middle has to lie between -32 and -8 dB.
  EXPECT_GT(hfDb[4], hfEnd + 8.0f);
  // The level may only fall from part to part. The 0.5 dB of slack allows for small wobbles in the
  // measurement.
  for (size_t i = 1; i < hfDb.size(); ++i) EXPECT_LE(hfDb[i], hfDb[i - 1] + 0.5f) << "step " << i;

  // And back: normal restores the full spectrum.
  Audio::Snapshot("normal").TransitionTo(0.5f);
  // Longer than the 0.5 s transition, so the blend has ended before the next measurement.
  Run(0.6f);
  auto back = Step(0.1f);
  EXPECT_NEAR(Db(ToneLevel(back, 6000) / hf0), 0.0f, 0.5f);
  EXPECT_NEAR(Db(ToneLevel(back, 200) / lf0), 0.0f, 0.5f);
}

TEST_F(MixerTest, UnderwaterKneeSitsNear800Hz) {
  // Measures one tone under one snapshot. The voice is local to the call, so it is gone before the
  // next tone is measured, and a transition time of 0 applies the snapshot without a blend.
  auto level = [&](float f, const char* snapshot) {
    AudioVoice v;
    v.SetClip(Tones({f}, 1.0f));
    v.group = MixerGroup::Effects;
    Audio::Snapshot(snapshot).TransitionTo(0);
    v.Play();
    Step(0.05f);
    return ToneLevel(Step(0.2f), f);
  };
  // The change at f in decibels, minus the change at 100 Hz. That takes out the gain dip that hits
  // all frequencies alike: if 100 Hz drops by 5 dB and 800 Hz by 8 dB, rel(800) is -3.
  auto rel = [&](float f) { return Db(level(f, "underwater") / level(f, "normal")) - Db(level(100, "underwater") / level(100, "normal")); };
  EXPECT_GT(rel(400), -1.5f);
  EXPECT_NEAR(rel(800), -3.0f, 2.0f);
  EXPECT_LT(rel(3200), -15.0f);
}

struct GroupCase {
  MixerGroup group;
  bool muffled;
};

class SnapshotGroupTest : public MixerTest, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(SnapshotGroupTest, OnlyTheEffectsGroupIsMuffled) {
  AudioVoice v;
  v.SetClip(Tones({6000}, 1.0f));
  v.group = GetParam().group;
  v.Play();
  Step(0.05f);
  float open = ToneLevel(Step(0.1f), 6000);
  // The voice plays on across the switch, so the two levels differ only by what the snapshot does
  // to its group.
  Audio::Snapshot("underwater").TransitionTo(0);
  Step(0.05f);
  float under = ToneLevel(Step(0.1f), 6000);
  if (GetParam().muffled) EXPECT_LT(Db(under / open), -30.0f);
  else EXPECT_NEAR(Db(under / open), 0.0f, 0.3f) << MixerGroupName(GetParam().group);
}

INSTANTIATE_TEST_SUITE_P(Groups, SnapshotGroupTest,
                         ::testing::Values(GroupCase{MixerGroup::None, false}, GroupCase{MixerGroup::Music, false},
                                           GroupCase{MixerGroup::Master, false}, GroupCase{MixerGroup::Effects, true}));

TEST_F(MixerTest, ANewTransitionStartsFromTheCurrentBlend) {
  Audio::Snapshot("underwater").TransitionTo(1.0f);
  // Half of the 1 s transition. This test reads the blend from GroupMix and measures no samples.
  Audio::Update(0.5f);
  float midHF = Audio::GroupMix(MixerGroup::Effects).gainHF;
  // The two bounds make sure that the blend really is between its ends. At either end the check
  // for a jump would prove nothing.
  ASSERT_LT(midHF, 0.9f);
  ASSERT_GT(midHF, 0.03f);
  // Back to normal over 1 s: no jump to either end at the start.
  Audio::Snapshot("normal").TransitionTo(1.0f);
  Audio::Update(0.01f);
  // The tolerance is relative: with midHF at 0.2 the value may move by 0.02 in the first 10 ms.
  EXPECT_NEAR(Audio::GroupMix(MixerGroup::Effects).gainHF, midHF, midHF * 0.1f);
  // Brings the total to 1.01 s, just past the end of the transition, where the values have to be
  // exactly those of "normal".
  Audio::Update(1.0f);
  EXPECT_FLOAT_EQ(Audio::GroupMix(MixerGroup::Effects).gainHF, 1.0f);
  EXPECT_FLOAT_EQ(Audio::GroupMix(MixerGroup::Effects).gain, 1.0f);
}

TEST_F(MixerTest, GroupNamesRoundTripAndUnknownNamesAreRefused) {
  for (auto g : {MixerGroup::None, MixerGroup::Master, MixerGroup::Music, MixerGroup::Effects}) {
    // Preset to Master, so for the other groups the comparison fails if the call returns true
    // without writing its result.
    MixerGroup back = MixerGroup::Master;
    ASSERT_TRUE(MixerGroupFromName(MixerGroupName(g), &back));
    EXPECT_EQ(back, g);
  }
  MixerGroup out = MixerGroup::Music;
  EXPECT_FALSE(MixerGroupFromName("effects", &out));
  EXPECT_FALSE(MixerGroupFromName("SFX", &out));
}

TEST_F(MixerTest, SnapshotsAreNamedAssets) {
  auto under = Assets::Load<AudioMixerSnapshot>("underwater");
  ASSERT_TRUE(under);
  // The same object, not an equal copy: the asset loader and the mixer share one snapshot.
  EXPECT_EQ(under.get(), &Audio::Snapshot("underwater"));
  std::string error;
  EXPECT_FALSE(Assets::Load<AudioMixerSnapshot>("cave", &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(MixerTest, LosingFocusPausesEverythingAndResumesWhereItWas) {
  AudioVoice v;
  v.SetClip(Tones({440}, 2.0f));
  v.Play();
  Step(0.5f);
  float t0 = v.time();
  Audio::OnFocusChanged(false);
  EXPECT_TRUE(Audio::IsSuspended());
  auto muted = Step(0.5f);
  EXPECT_EQ(Rms(muted), 0.0f);
  // Losing focus holds the playback position as well as the sound, so the 0.5 s that just went by
  // must not count.
  EXPECT_NEAR(v.time(), t0, 0.01f);
  Audio::OnFocusChanged(true);
  auto back = Step(0.25f);
  EXPECT_GT(Rms(back), 0.05f);
  EXPECT_NEAR(v.time(), t0 + 0.25f, 0.03f);

  // With the option off, focus does not matter.
  Audio::SetMuteOnFocusLoss(false);
  Audio::OnFocusChanged(false);
  EXPECT_FALSE(Audio::IsSuspended());
  EXPECT_GT(Rms(Step(0.1f)), 0.05f);
  Audio::SetMuteOnFocusLoss(true);
  // Focus is still lost here, so switching the option back on has to suspend at once, without a
  // new focus event.
  EXPECT_TRUE(Audio::IsSuspended());
  Audio::OnFocusChanged(true);
}

}  // namespace
}  // namespace bt::audiotest
