// Inputs the damage tests once found faults with, kept as fixed cases: each
// must now be refused with a message naming the file and place (or load).
#include "engine/anim/AnimationAssets.h"
#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/core/SceneLoader.h"
#include "engine/io/Record.h"
#include "engine/render/ParticleSystem.h"
#include "tests/fuzz/Mutate.h"
#include "tests/input/InputFixture.h"
#include "tests/support/EngineFixture.h"

namespace bt::fuzz {
namespace {

class SceneRegression : public bt::testing::EngineTest {};

TEST_F(SceneRegression, FoundInputsAreRefusedWithThePlace) {
  struct Case {
    const char* what;
    std::string text;
    const char* message;  // part of the first error
  };
  const std::string deep = std::string(200000, '[') + "1" + std::string(200000, ']');
  const Case cases[] = {
      // Quoting a value this deep in a message ran out of stack.
      {"nesting far too deep", R"({"objects": [{"name": "A", "layer": )" + deep + "}]}", "<regression>:1:"},
      // A number beyond the double range threw past the loader's catch and
      // ended the program.
      {"number too large", R"({"objects": [{"name": "A", "position": [0, 1e999, 0]}]})", "<regression>:1:"},
      {"number too large, negative", "{\"objects\": [\n  {\"layer\": -4e400}]}", "<regression>:2:"},
      // Values outside the member's range were wrapped or became infinite
      // without a word: -2147483649 particles read as 2147483647 (and hung
      // the particle system), 1e39 read as an infinite position.
      {"int field below range", R"({"objects": [{"components": [{"type": "ParticleSystem", "maxParticles": -2147483649}]}]})",
       "/objects/0/components/0/maxParticles: whole number out of range"},
      {"int field above range", R"({"objects": [{"components": [{"type": "ParticleSystem", "maxParticles": 4294967296}]}]})",
       "/objects/0/components/0/maxParticles: whole number out of range"},
      {"int field, whole float too large", R"({"objects": [{"components": [{"type": "ParticleSystem", "maxParticles": 1e300}]}]})",
       "/objects/0/components/0/maxParticles: whole number out of range"},
      {"float field beyond float", R"({"objects": [{"components": [{"type": "ParticleSystem", "radius": 1e39}]}]})",
       "/objects/0/components/0/radius: expected finite number"},
      {"bool field as a wrapping number", R"({"objects": [{"components": [{"type": "ParticleSystem", "loop": 4294967296}]}]})",
       "/objects/0/components/0/loop: expected bool"},
      {"position beyond float", R"({"objects": [{"position": [0, 1e39, 0]}]})", "/objects/0/position: expected finite"},
      {"scale beyond float", R"({"objects": [{"scale": -1e39}]})", "/objects/0/scale: expected finite"},
      {"layer that wraps to 0", R"({"objects": [{"layer": 4294967296}]})", "/objects/0/layer: expected layer 0..31"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> errors;
    auto scene = SceneLoader::LoadText(c.text, "regression", errors);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.front().find(c.message), std::string::npos) << errors.front();
    for (auto& e : errors) EXPECT_TRUE(NamesFileAndPlace(e, "<regression>"));
  }
}

struct Scores {
  int coins = 0;
  std::vector<float> times;
};
BT_RECORD(Scores, coins, times)

TEST(RecordRegression, NumberBeyondDoubleRangeIsAnErrorWithThePlace) {
  // Threw past the reader's catch and ended the program.
  Scores s;
  s.coins = 5;
  std::string error;
  EXPECT_FALSE(FromJson("{\"coins\": 3,\n \"times\": [1, 10e995116]}", s, &error));
  EXPECT_EQ(error.rfind("at line 2, column 15: ", 0), 0u) << error;
  EXPECT_EQ(s.coins, 5);
}

TEST(AnimRegression, NumbersBeyondFloatRangeAreRefusedAtTheirPlace) {
  // A length of 1e39 became an infinite clip.
  struct Case {
    const char* text;
    const char* place;
  } cases[] = {
      {R"({"wrap": "loop", "length": 1e39, "curves": []})", "a.clip.json: /length: "},
      {R"({"curves": [{"path": "", "property": "position", "keys": [[3.0e38, [0, 0, 0]], [1e39, [0, 0, 0]]]}]})",
       "a.clip.json: /curves/0/keys/1/0: "},
  };
  for (auto& c : cases) {
    std::vector<std::string> errors;
    EXPECT_FALSE(AnimationFiles::ParseClip(c.text, "a.clip.json", errors)) << c.text;
    ASSERT_FALSE(errors.empty()) << c.text;
    EXPECT_EQ(errors.front().rfind(c.place, 0), 0u) << errors.front();
  }
}

class ReplayRegression : public bt::testinput::InputFixture {};

TEST_F(ReplayRegression, DeeplyNestedValueIsRefusedWithTheEvent) {
  Make();
  const std::string deep = std::string(200000, '[') + "1" + std::string(200000, ']');
  std::string err;
  EXPECT_FALSE(sys->LoadReplayText(R"({"events": [{"t": 1, "key": )" + deep + R"(, "down": true}]})", "replay.json", &err));
  EXPECT_EQ(err.rfind("replay.json: ", 0), 0u) << err.substr(0, 200);
}

TEST(ArgsRegression, FrameTimeThatRoundsToZeroIsRefused) {
  // 1e-50 passed the check as a double and became a zero frame time.
  for (const char* v : {"1e-50", "1e-46"}) {
    std::string a0 = "brambleton", a1 = "--frame-time", a2 = v;
    char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
    AppOptions o;
    std::string error;
    EXPECT_FALSE(App::ParseArgs(3, argv, o, &error)) << v;
    EXPECT_NE(error.find(v), std::string::npos) << error;
  }
}

// A file once asked for a burst of millions with no cap: minutes and
// gigabytes in one frame.
TEST_F(SceneRegression, HugeBurstStaysUnderTheParticleLimit) {
  bt::testing::CreateHeadlessSystems();
  LoadJson(R"({"objects": [{"name": "Dust", "components": [{"type": "ParticleSystem", "loop": false,
      "duration": 0.6, "rateOverTime": 100000000, "bursts": [[0, 14000000]], "maxParticles": 2147483647}]}]})");
  Step(3);
  auto* ps = scene().Find("Dust")->GetComponent<ParticleSystem>();
  ASSERT_TRUE(ps);
  EXPECT_EQ(ps->particleCount(), ParticleSystem::kParticleLimit);
}

}  // namespace
}  // namespace bt::fuzz
