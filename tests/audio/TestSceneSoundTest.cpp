// The "test" scene heard end to end in a headless run: its music and the
// walking cube's footsteps reach the mixed output, and U muffles the steps.
#include <SDL.h>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/App.h"
#include "engine/core/Report.h"
#include "tests/audio/AudioTestUtil.h"
#include "tests/support/EngineFixture.h"

namespace bt::audiotest {
namespace {

class TestSceneSoundTest : public bt::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    bt::testing::CreateHeadlessSystems();
    std::string err;
    ASSERT_TRUE(SceneManager::LoadSceneNow("test", &err)) << err;
    Step(2);
  }
  static void Key(SDL_Scancode sc, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = sc;
    PlatformEvents::Dispatch(&e);
  }
  // Level in dB of what the game mixed over `seconds`.
  float Listen(float seconds) {
    Audio::ResetMixMeter();
    Step((int)(seconds * 60));
    auto m = Audio::ReadMixMeter();
    EXPECT_NEAR(m.seconds, seconds, 0.05);
    return Db((float)m.rms);
  }
};

TEST_F(TestSceneSoundTest, MusicAndFootstepsAreHeardAndUMuffles) {
  EXPECT_GT(Listen(1.0f), -35.0f) << "the music is not heard";

  // Without the music, a cube standing still is silent (a change of volume
  // glides over one frame of mixing, so that frame is left out)...
  Audio::SetGroupVolume(MixerGroup::Music, 0);
  Step(1);
  EXPECT_LT(Listen(1.0f), -90.0f);


  // ... and walking it makes footsteps.
  Key(SDL_SCANCODE_D, true);
  const long long before = (long long)Report::GetNumber("walker_footsteps");
  const float steps = Listen(2.0f);
  EXPECT_GE((long long)Report::GetNumber("walker_footsteps") - before, 4);
  // Over these two seconds the steps sound for about a fifth of the time;
  // -45 dB on average puts each step roughly 12 dB under the music's level.
  EXPECT_GT(steps, -45.0f) << "footsteps are too quiet to hear over the music";
  Key(SDL_SCANCODE_D, false);
  Step(2);

  // Walk back under water: the same steps come out muffled.
  Key(SDL_SCANCODE_U, true);
  Step(1);
  Key(SDL_SCANCODE_U, false);
  Step(30);
  EXPECT_LT(Audio::GroupMix(MixerGroup::Effects).gainHF, 0.1f);
  Key(SDL_SCANCODE_A, true);
  const float muffled = Listen(2.0f);
  Key(SDL_SCANCODE_A, false);
  EXPECT_LT(muffled, steps - 6.0f) << "the underwater snapshot did not muffle the footsteps";
  EXPECT_GT(muffled, -90.0f) << "muffled is not silent";
}

}  // namespace
}  // namespace bt::audiotest
