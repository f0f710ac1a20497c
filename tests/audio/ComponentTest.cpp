// AudioSource and AudioListener in scenes: scene data, the per-frame sync of
// positions, play on awake, copies, and bad field values.
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "tests/audio/AudioTestUtil.h"
#include "tests/support/EngineFixture.h"

namespace bt::audiotest {
namespace {

class AudioComponentTest : public bt::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    bt::testing::CreateHeadlessSystems();
  }
};

// The gain checks below rest on these numbers: the fountain starts 6 units from the listener with
// a 2..10 linear range and volume 0.5. Quiet has a clip but does not start by itself, so tests can
// drive it.
const char* kScene = R"({"name": "inline", "objects": [
  {"name": "Camera", "position": [0, 0, 0], "components": [{"type": "AudioListener"}]},
  {"name": "Fountain", "position": [0, 0, 6], "components": [{"type": "AudioSource",
    "clip": "sounds/water_ambience", "volume": 0.5, "pitch": 1.25, "loop": true, "playOnAwake": true,
    "spatialBlend": 1, "minDistance": 2, "maxDistance": 10, "rolloff": "Linear", "outputGroup": "Effects"}]},
  {"name": "Quiet", "components": [{"type": "AudioSource", "clip": "sounds/coin", "playOnAwake": false}]}
]})";

TEST_F(AudioComponentTest, SceneDataSetsEveryFieldAndPlaysOnAwake) {
  LoadJson(kScene);
  Step(1);
  auto* src = scene().Find("Fountain")->GetComponent<AudioSource>();
  ASSERT_TRUE(src);
  ASSERT_TRUE(src->clip);
  EXPECT_EQ(src->clip->name, "sounds/water_ambience");
  EXPECT_FLOAT_EQ(src->volume, 0.5f);
  EXPECT_FLOAT_EQ(src->pitch, 1.25f);
  EXPECT_TRUE(src->loop);
  EXPECT_FLOAT_EQ(src->spatialBlend, 1);
  EXPECT_FLOAT_EQ(src->minDistance, 2);
  EXPECT_FLOAT_EQ(src->maxDistance, 10);
  EXPECT_EQ(src->rolloff, AudioRolloff::Linear);
  EXPECT_EQ(src->outputGroup, MixerGroup::Effects);
  EXPECT_TRUE(src->isPlaying());
  EXPECT_FALSE(scene().Find("Quiet")->GetComponent<AudioSource>()->isPlaying());
  // 6 units away on a 2..10 linear rolloff: half volume, times 0.5.
  EXPECT_NEAR(src->voice().effectiveGain(), 0.25f, 1e-3f);
}

TEST_F(AudioComponentTest, PositionsFollowTheObjectsEachFrame) {
  LoadJson(kScene);
  Step(1);
  auto* src = scene().Find("Fountain")->GetComponent<AudioSource>();
  scene().Find("Fountain")->transform()->SetPosition({0, 0, 9});
  Step(1);
  // At 9 units the sound is 7/8 of the way from 2 to 10, which leaves 1/8 of the volume 0.5, or
  // 0.0625.
  EXPECT_NEAR(src->voice().effectiveGain(), 0.5f * (1 - 7.0f / 8.0f), 1e-3f);
  // Moving the listener counts the same.
  scene().Find("Camera")->transform()->SetPosition({0, 0, 7});
  Step(1);
  // The distance is now 9 - 7 = 2, the minimum, so no rolloff applies and the source volume
  // remains.
  EXPECT_NEAR(src->voice().effectiveGain(), 0.5f, 1e-3f);
}

TEST_F(AudioComponentTest, PlaybackKeepsTheGameClockAndIgnoresTimeScale) {
  LoadJson(kScene);
  Step(1);
  auto* src = scene().Find("Fountain")->GetComponent<AudioSource>();
  float t0 = src->time();
  Time::timeScale = 0;  // paused game: sound goes on
  Step(48);
  // 48 frames at 60 per second are 0.8 s; at pitch 1.25 the clip position advances by 1.0 s.
  EXPECT_NEAR(src->time() - t0, 0.8f * 1.25f, 0.03f);
  Time::timeScale = 1;
}

TEST_F(AudioComponentTest, CopiesCarryTheFieldsAndPlayOnTheirOwn) {
  LoadJson(kScene);
  Step(1);
  GameObject* orig = scene().Find("Quiet");
  auto* o = orig->GetComponent<AudioSource>();
  // Set after the original has already awakened, so it stays silent while the copy, which awakens
  // with the flag on, plays.
  o->playOnAwake = true;
  o->volume = 0.3f;
  o->outputGroup = MixerGroup::Music;
  GameObject* copy = Instantiate(orig, {1, 2, 3}, Quaternion());
  Step(1);
  auto* c = copy->GetComponent<AudioSource>();
  ASSERT_NE(c, o);
  EXPECT_FLOAT_EQ(c->volume, 0.3f);
  EXPECT_EQ(c->outputGroup, MixerGroup::Music);
  EXPECT_EQ(c->clip, o->clip);
  EXPECT_TRUE(c->isPlaying());
  EXPECT_FALSE(o->isPlaying());
}

TEST_F(AudioComponentTest, DisablingOrDestroyingStops) {
  LoadJson(kScene);
  Step(1);
  GameObject* f = scene().Find("Fountain");
  auto* src = f->GetComponent<AudioSource>();
  f->SetActive(false);
  Step(1);
  EXPECT_FALSE(src->isPlaying());
  f->SetActive(true);
  Step(1);
  EXPECT_TRUE(src->isPlaying()) << "plays on awake again when re-enabled";
  // Counted while the fountain is playing, so the drop of one is its own voice being released.
  int before = Audio::ActiveVoiceCount();
  Destroy(f);
  Step(1);
  EXPECT_EQ(Audio::ActiveVoiceCount(), before - 1);
}

TEST_F(AudioComponentTest, OneShotsOverlapAndEndByThemselves) {
  LoadJson(kScene);
  Step(1);
  auto* q = scene().Find("Quiet")->GetComponent<AudioSource>();
  auto coin = AudioClip::Find("sounds/coin");
  ASSERT_TRUE(coin);
  q->PlayOneShot(coin);
  q->PlayOneShot(coin, 0.5f);
  q->PlayOneShot(nullptr);  // a missing clip: nothing, no crash
  EXPECT_EQ(q->oneShotCount(), 2);
  EXPECT_FALSE(q->isPlaying()) << "one-shots do not count as the source playing";
  // The clip length is turned into frames at 60 per second, plus three to cover the truncated
  // fraction with room to spare: 0.5 s would give 33.
  Step((int)(coin->length() * 60) + 3);
  EXPECT_EQ(q->oneShotCount(), 0);
}

// Swapping the theme for its interior variant keeps the place in the piece:
// read the time, stop, change the clip, restore the time, play.
TEST_F(AudioComponentTest, ClipSwapKeepsThePlaybackPosition) {
  LoadJson(kScene);
  Step(1);
  auto* src = scene().Find("Fountain")->GetComponent<AudioSource>();
  // Half a second at pitch 1.25 moves the clip by about 0.625 s, clear of the 0.4 s floor, so a
  // position lost in the stop or the swap would show.
  Step(30);
  float t = src->time();
  ASSERT_GT(t, 0.4f);
  src->Stop();
  src->clip = AudioClip::Find("sounds/wind");
  src->SetTime(t);
  src->Play();
  EXPECT_EQ(src->voice().clip(), src->clip);
  EXPECT_NEAR(src->time(), t, 0.02f);
  Step(6);
  // Six frames are 0.1 s, and the pitch of 1.25 must still apply to the new clip: 0.125 s further
  // on.
  EXPECT_NEAR(src->time(), t + 0.1f * 1.25f, 0.03f);
}

TEST_F(AudioComponentTest, ListenerVolumeIsGlobal) {
  AudioListener::SetVolume(0.4f);
  EXPECT_FLOAT_EQ(AudioListener::volume(), 0.4f);
  // Values above 1 are clamped; this also leaves the global volume at full for whatever runs next.
  AudioListener::SetVolume(7);
  EXPECT_FLOAT_EQ(AudioListener::volume(), 1.0f);
}

struct BadField {
  const char* field;
  const char* value;
};

// WithParamInterface adds the parameter without a second ::testing::Test base, since the fixture
// already has one.
class AudioSourceBadFieldTest : public AudioComponentTest, public ::testing::WithParamInterface<BadField> {};

TEST_P(AudioSourceBadFieldTest, IsReportedWithItsPlace) {
  // The value is pasted in as raw JSON, so each case brings its own quotes: the first gives
  // "rolloff": "Loud", while the clip case 3 is a bare number.
  std::string json = std::string(R"({"name": "bad", "objects": [{"name": "S", "components": [{"type": "AudioSource", ")") +
                     GetParam().field + "\": " + GetParam().value + "}]}]}";
  std::vector<std::string> errors;
  SceneLoader::LoadText(json, "bad", errors, false);
  // Must be an ASSERT: on an empty list, errors[0] below would be read out of bounds.
  ASSERT_FALSE(errors.empty()) << GetParam().field;
  EXPECT_NE(errors[0].find(GetParam().field), std::string::npos) << errors[0];
}

INSTANTIATE_TEST_SUITE_P(Fields, AudioSourceBadFieldTest,
                         ::testing::Values(BadField{"rolloff", "\"Loud\""}, BadField{"outputGroup", "\"SFX\""},
                                           BadField{"clip", "\"sounds/no_such_sound\""}, BadField{"clip", "3"},
                                           BadField{"volume", "\"high\""}));

}  // namespace
}  // namespace bt::audiotest
