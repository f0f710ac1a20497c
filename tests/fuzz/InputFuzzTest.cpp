// Damaged input files: the --input replay, the bindings file and the
// player's stored rebindings. A bad replay is refused with the file and the
// event named; a bad bindings file or stored change falls back; whatever is
// accepted drives a few frames of input without faults.
#include <fstream>

#include "engine/core/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/input/InputInternal.h"
#include "engine/input/InputSystem.h"
#include "engine/io/Settings.h"
#include "tests/fuzz/Mutate.h"
#include "tests/input/InputFixture.h"
#include "tests/io/TempDir.h"

namespace bt::fuzz {
namespace {

const char* kReplaySeed = R"({"events": [
  {"t": 0, "pad": "connect"},
  {"t": 0, "axis": "Horizontal", "value": 1},
  {"t": 0.05, "button": "Jump", "down": true},
  {"t": 0.1, "button": "Jump", "down": false},
  {"t": 0.1, "key": "escape", "down": true},
  {"t": 0.12, "key": "left ctrl", "down": false},
  {"t": 0.15, "pointer": 0, "phase": "down", "x": 640, "y": 360},
  {"t": 0.2, "pointer": 0, "phase": "move", "x": 700, "y": 300},
  {"t": 0.25, "pointer": 1, "phase": "down", "x": 10, "y": 700},
  {"t": 0.3, "pointer": 0, "phase": "up"},
  {"t": 0.3, "pointer": 1, "phase": "up", "x": 20, "y": 710},
  {"t": 0.35, "tilt_x": -0.5},
  {"t": 0.4, "axis": "Vertical", "value": -1},
  {"t": 0.45, "pad": "disconnect"}
]})";

std::vector<std::string> InputNames() {
  std::vector<std::string> n = {"t", "axis", "button", "key", "pointer", "tilt_x", "pad", "value", "down", "phase",
                                "x", "y", "events", "connect", "disconnect", "move", "up", "space", "escape",
                                "inputs", "positive", "negative", "axes", "dead", "sensitivity", "gravity", "snap",
                                "mouse_as_touch", "tilt_emulation_scale", "mappings", "key:space", "-pad:lefty",
                                "pad:south", "mouse:2", "mouse:3", "key:", "pad:", "-key:a", "--pad:leftx", "pad:z"};
  Json seed = Json::parse(kReplaySeed);
  CollectStrings(seed, n);
  CollectStrings(Json::parse(ReadFile(Assets::PathOf("input.json"))), n);
  Dedupe(n);
  return n;
}

class InputFuzz : public bt::testinput::InputFixture {
 protected:
  void SetUp() override {
    InputFixture::SetUp();
    Log::SetLevel(LogLevel::Off);
  }
  void TearDown() override {
    Log::SetLevel(LogLevel::Info);
    InputFixture::TearDown();
  }
  // Reads every kind of input once, as game code would.
  static void Poll() {
    for (auto& n : Input::Names()) {
      (void)Input::GetAxis(n);
      (void)Input::GetAxisRaw(n);
      (void)Input::GetButtonDown(n);
    }
    for (int i = 0; i < Input::touchCount(); ++i) (void)Input::GetTouch(i);
    (void)Input::pointerEvents().size();
    (void)Input::acceleration();
    (void)Input::anyKeyDown();
  }
};

TEST_F(InputFuzz, DamagedReplaysAreRefusedWithTheEventOrPlayed) {
  Make();
  const std::string seed = kReplaySeed;
  std::string seedErr;
  ASSERT_TRUE(sys->LoadReplayText(seed, "replay.json", &seedErr)) << seedErr;
  const Json doc = Json::parse(seed);
  const auto names = InputNames();
  int accepted = 0;
  ForEachCase("replay", 1200, 11, [&](int, Rng& r, Watchdog&) {
    std::string text = DamageJsonText(seed, doc, r, names);
    TraceInput(text);
    std::string err;
    if (!sys->LoadReplayText(text, "replay.json", &err)) {
      EXPECT_TRUE(NamesFileAndPlace(err, "replay.json"));
      return;
    }
    ++accepted;
    for (int f = 0; f < 40; ++f) {
      Frame(1.0f / 60.0f);
      Poll();
    }
  });
  // Some damage leaves a valid replay (a nudged time, a dropped event); if
  // none did, the replay path after parsing would go untested.
  EXPECT_GT(accepted, 0);
}

TEST_F(InputFuzz, DamagedBindingsFilesFallBackToTheBuiltInOnes) {
  testio::TempDir dir;
  const std::string path = dir / "input.json";
  const std::string seed = ReadFile(Assets::PathOf("input.json"));
  const Json doc = Json::parse(seed);
  const auto names = InputNames();
  ForEachCase("bindings", 400, 12, [&](int, Rng& r, Watchdog&) {
    std::string text = DamageJsonText(seed, doc, r, names);
    TraceInput(text);
    input::BindingsFile parsed;
    std::string err;
    bool ok = input::ParseBindingsFile(text, parsed, &err);
    if (!ok) {
      EXPECT_FALSE(err.empty());
    }
    // The same text as the system's bindings file: it must come up either way,
    // and name the file when it falls back.
    std::ofstream(path, std::ios::binary) << text;
    InputSystem::Config c;
    c.bindingsFile = path;
    Drop();
    Log::StartCapture();
    std::string createErr;
    sys = InputSystem::Create(c, &createErr);
    auto logged = Log::StopCapture();
    ASSERT_TRUE(sys) << createErr;
    Engine::AddSystem(sys.get(), 100);
    if (!ok) {
      bool named = false;
      for (auto& m : logged) named = named || m.find(path) != std::string::npos;
      EXPECT_TRUE(named) << "fallback without naming " << path;
      EXPECT_FALSE(Input::Names().empty());
    }
    // A replay names inputs; damaged bindings may lack some of them.
    std::string rerr;
    if (!sys->LoadReplayText(kReplaySeed, "replay.json", &rerr)) {
      EXPECT_TRUE(NamesFileAndPlace(rerr, "replay.json"));
    }
    for (int f = 0; f < 5; ++f) {
      Frame(1.0f / 60.0f);
      Poll();
    }
  });
}

TEST_F(InputFuzz, DamagedStoredRebindingsAreIgnored) {
  Make();
  // A real stored change, as SetBinding writes it, is the seed.
  InputBinding b = Input::GetBinding("Jump");
  b.positive = {"key:k", "pad:east"};
  ASSERT_TRUE(Input::SetBinding(b));
  InputBinding h = Input::GetBinding("Horizontal");
  h.axes = {"-pad:rightx"};
  h.dead = 0.3f;
  ASSERT_TRUE(Input::SetBinding(h));
  const std::string seed = Settings::GetString(input::kSettingsKey);
  ASSERT_FALSE(seed.empty());
  Json doc;
  ASSERT_NO_THROW(doc = Json::parse(seed));
  const auto names = InputNames();
  ForEachCase("rebindings", 600, 13, [&](int, Rng& r, Watchdog&) {
    std::string text = DamageJsonText(seed, doc, r, names);
    TraceInput(text);
    std::vector<InputBinding> list;
    std::string err;
    if (!input::ParseOverrideList(text, list, &err)) {
      EXPECT_FALSE(err.empty());
    }
    Settings::SetString(input::kSettingsKey, text);
    Make();  // reads the stored change; a damaged one must not stop it
    for (auto& n : Input::Names()) {
      std::string why;
      EXPECT_TRUE(input::CheckBinding(Input::GetBinding(n), &why)) << n << ": " << why;
    }
    for (int f = 0; f < 3; ++f) {
      Frame(1.0f / 60.0f);
      Poll();
    }
  });
  // A stored change nested 75 000 levels deep (the store is plain text
  // anyone can edit) is refused before anything walks it.
  const std::string deep = "[" + std::string(75000, '[') + std::string(75000, ']') + "]";
  std::vector<InputBinding> list;
  std::string err;
  EXPECT_FALSE(input::ParseOverrideList(deep, list, &err));
  EXPECT_NE(err.find("nested deeper than 512 levels"), std::string::npos) << err;
  input::BindingsFile file;
  EXPECT_FALSE(input::ParseBindingsFile("{\"inputs\": " + deep + "}", file, &err));
  Settings::SetString(input::kSettingsKey, deep);
  Make();
  EXPECT_TRUE(input::CheckBinding(Input::GetBinding("Jump"), &err)) << err;
}

}  // namespace
}  // namespace bt::fuzz
