// AutoDestroy and ButtonFX: the two small behaviours that go with the game
// manager's sound maker.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/audio/AudioSource.h"
#include "engine/core/Scene.h"
#include "engine/ui/EventSystem.h"
#include "game/core/AutoDestroy.h"
#include "game/controls/ButtonFX.h"
#include "game/core/GameManager.h"
#include "tests/support/EngineFixture.h"
#include "game/services/SettingsService.h"

namespace bt {
namespace {

// Checks sound volume, pitch and lifetime on small scenes built from JSON, one per test. The
// AutoDestroy tests use a lone object with an AudioSource, while the button test loads the game
// manager prefab and calls the handlers directly, then inspects the sound objects they spawn.
class CompanionsTest : public testing::EngineTest {};

TEST_F(CompanionsTest, AutoDestroyScalesItsSoundAndRemovesItsObjectInTime) {
  Engine::Get<SettingsService>().sfxVolume = 0.5f;
  LoadJson(R"({"name": "t", "objects": [
    {"name": "Puff", "components": [{"type": "AudioSource", "volume": 0.8, "playOnAwake": false},
                                    {"type": "AutoDestroy", "time": 1}]}]})");
  Ref<GameObject> puff = scene().Find("Puff");
  Step(1);
  // The source's own 0.8 times the setting's 0.5 gives 0.4.
  EXPECT_FLOAT_EQ(puff->GetComponent<AudioSource>()->volume, 0.4f);
  // 51 steps in all, 0.85 s, is inside the one-second life; the 12 after it make 63, or 1.05 s,
  // and the object must be gone.
  Step(50);
  EXPECT_TRUE(puff);
  Step(12);
  EXPECT_FALSE(puff);
}

TEST_F(CompanionsTest, SoundFXDrawsWholePercentsFromMinToBelowMax) {
  LoadJson(R"({"name": "t", "objects": [
    {"name": "Voice", "components": [{"type": "AudioSource", "playOnAwake": false},
                                     {"type": "AutoDestroy", "time": 5}]}]})");
  auto* fx = scene().Find("Voice")->GetComponent<AutoDestroy>();
  auto* src = scene().Find("Voice")->GetComponent<AudioSource>();
  bool sawMin = false;
  // Forty values are possible, 120 to 159. If they are drawn evenly, 300 draws miss the lowest
  // about once in 2000 runs.
  for (int i = 0; i < 300; ++i) {
    fx->SoundFX(120, 160);
    float percent = src->pitch * 100;
    EXPECT_NEAR(percent, std::round(percent), 1e-3f);
    EXPECT_GE(percent, 119.999f);
    // The bound leaves room for float error yet still rules out 160, the excluded maximum.
    EXPECT_LE(percent, 159.001f);
    sawMin |= std::round(percent) == 120;
  }
  EXPECT_TRUE(sawMin);
}

TEST_F(CompanionsTest, ButtonFXPlaysHighOnFocusAndLowOnClick) {
  LoadJson(R"({"name": "t", "objects": [
    {"name": "Main Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]},
    {"prefab": "game_manager", "name": "GameManager"}]})");
  Step(1);
  GameObject* resume = scene().Find("GameManager/Canvas/Player UI/Pause Menu/Main/Container/Resume");
  auto* fx = resume->GetComponent<ButtonFX>();
  ASSERT_NE(fx, nullptr);
  ASSERT_NE(fx->sound, nullptr);
  auto newestSound = [&]() -> AudioSource* {
    // Searches from the back of the object list, so it relies on new objects being appended there.
    for (auto it = scene().allObjects().rbegin(); it != scene().allObjects().rend(); ++it)
      if ((*it)->name() == "Sound") return (*it)->GetComponent<AudioSource>();
    return nullptr;
  };
  fx->Highlighted();
  AudioSource* high = newestSound();
  ASSERT_NE(high, nullptr);
  EXPECT_GE(high->pitch, 1.0f);
  EXPECT_LE(high->pitch, 1.1f);
  EXPECT_FLOAT_EQ(high->volume, 0.5f);
  fx->Clicked();
  AudioSource* low = newestSound();
  // No step runs between the two calls, so a different source shows that the click spawned its own
  // sound and did not retune the first.
  ASSERT_NE(low, high);
  EXPECT_GE(low->pitch, 0.7f);
  EXPECT_LE(low->pitch, 0.8f);
}

}  // namespace
}  // namespace bt
