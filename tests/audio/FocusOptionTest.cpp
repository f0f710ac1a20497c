// Muting in the background as the player has it: a value in the settings
// store that the running audio system obeys when the window loses focus.
#include <SDL.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "engine/audio/AudioSource.h"
#include "engine/core/App.h"
#include "engine/io/Settings.h"
#include "tests/audio/AudioTestUtil.h"
#include "tests/support/EngineFixture.h"

namespace bt::audiotest {
namespace {

const char* kScene = R"({"name": "inline", "objects": [
  {"name": "Camera", "components": [{"type": "AudioListener"},
    {"type": "AudioSource", "clip": "music/hub", "loop": true, "playOnAwake": true, "outputGroup": "Music"}]}
]})";

void SendFocus(bool focused) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = focused ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
  PlatformEvents::Dispatch(&e);
}

struct StoredCase {
  const char* name;
  int stored;  // -1: the key is not in the store
  bool muted;
};

class FocusOptionTest : public bt::testing::EngineTest, public ::testing::WithParamInterface<StoredCase> {
 protected:
  AudioSource* Music() { return scene().Find("Camera")->GetComponent<AudioSource>(); }
};

TEST_P(FocusOptionTest, BackgroundMutingFollowsTheStore) {
  const StoredCase& c = GetParam();
  if (c.stored >= 0) Settings::SetInt(Audio::kMuteOnFocusLossKey, c.stored);
  // Code asking for the opposite loses to the player's stored choice.
  Audio::SetMuteOnFocusLoss(!c.muted);
  bt::testing::CreateHeadlessSystems();
  LoadJson(kScene);
  Step(30);
  ASSERT_TRUE(Music()->isPlaying());
  const float t0 = Music()->time();
  ASSERT_GT(t0, 0.3f);

  SendFocus(false);
  Step(30);
  EXPECT_EQ(Audio::IsSuspended(), c.muted);
  const float away = Music()->time();
  if (c.muted) EXPECT_NEAR(away, t0, 0.02f) << "the music went on while the game was in the background";
  else EXPECT_NEAR(away, t0 + 0.5f, 0.05f);

  SendFocus(true);
  Step(30);
  EXPECT_FALSE(Audio::IsSuspended());
  EXPECT_NEAR(Music()->time(), away + 0.5f, 0.05f) << "the music did not resume where it was";
}

INSTANTIATE_TEST_SUITE_P(Stored, FocusOptionTest,
                         ::testing::Values(StoredCase{"NotStoredMutes", -1, true}, StoredCase{"OnMutes", 1, true},
                                           StoredCase{"OffKeepsPlaying", 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

class FocusOptionStoreTest : public bt::testing::EngineTest {};

TEST_F(FocusOptionStoreTest, ChangedOptionIsSavedAndObeyedAfterARestart) {
  // Per process: test runs of several checkouts may share the temp folder.
  const std::string file = ::testing::TempDir() + "focus_option_settings_" + std::to_string(::getpid()) + ".json";
  std::remove(file.c_str());
  Settings::SetFile(file);
  bt::testing::CreateHeadlessSystems();
  Audio::StoreMuteOnFocusLoss(false);
  EXPECT_FALSE(Audio::MuteOnFocusLoss());

  // A new run: the store is read back from the file and the engine starts
  // with the default in code.
  Settings::Load();
  Audio::SetMuteOnFocusLoss(true);
  bt::testing::CreateHeadlessSystems();
  EXPECT_FALSE(Audio::MuteOnFocusLoss());
  SendFocus(false);
  Step(1);
  EXPECT_FALSE(Audio::IsSuspended());
  SendFocus(true);

  // Written straight into the store (as an options screen would), it holds
  // from the next frame on.
  Settings::SetInt(Audio::kMuteOnFocusLossKey, 1);
  Step(1);
  SendFocus(false);
  Step(1);
  EXPECT_TRUE(Audio::IsSuspended());
  SendFocus(true);
  Settings::ResetForTests();
  std::remove(file.c_str());
  std::remove((file + ".bak").c_str());
}

}  // namespace
}  // namespace bt::audiotest
