// Clip data: key interpolation, wrap modes, event passes, and the errors bad
// clip and controller files give.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "engine/anim/AnimationAssets.h"
#include "engine/core/Assets.h"

namespace bt {
namespace {

// These tests turn short JSON texts, or clips built in code, into animation data and compare
// sampled values, wrapped times, fired events and error texts with values worked out by hand. The
// helper parses a clip that must give no errors; it only records a failure and may return null, so
// its callers assert the pointer before using it. The later tests feed damaged clip and controller
// texts straight to the parsers and look for the file name and JSON pointer in the message. The
// last ones write real files below a temporary asset root, because the validator and the loader
// read from disk.
std::shared_ptr<AnimationClip> Clip(const std::string& json) {
  std::vector<std::string> errors;
  auto c = AnimationFiles::ParseClip(json, "test.clip.json", errors, "test");
  std::string all;
  for (auto& e : errors) all += e + "\n";
  EXPECT_TRUE(errors.empty()) << all;
  return c;
}

// Each row samples x of a rise to 10 and a fall back to 0. Ease at 0.25 gives 10 * (3 * 0.0625 - 2
// * 0.015625) = 1.5625, and at 0.5 it meets the linear value 5. A step key holds until the next
// key's own time: 0.99 still gives 0, and 1.0 gives 10.
TEST(AnimClip, KeyInterpolationModes) {
  struct Case {
    const char* interp;
    float t;
    float expect;
  };
  // Keys 0 -> 10 -> 0 at t = 0, 1, 2.
  const Case cases[] = {
      {"linear", 0.5f, 5.0f},  {"linear", 1.5f, 5.0f},  {"step", 0.99f, 0.0f}, {"step", 1.0f, 10.0f},
      {"ease", 0.25f, 1.5625f}, {"ease", 0.5f, 5.0f},   {"linear", -1.0f, 0.0f}, {"linear", 9.0f, 0.0f},
      // Smooth: flat at the ends and at the peak (neighbours are equal), so
      // each half is a smoothstep.
      {"smooth", 0.5f, 5.0f},  {"smooth", 0.25f, 1.5625f}, {"smooth", 1.0f, 10.0f},
  };
  for (const Case& c : cases) {
    // The mode is part of the JSON, so each row parses its own clip. It is set on the curve and
    // applies to its keys, as none of them names a mode.
    auto clip = Clip(std::string(R"({"curves": [{"path": "", "property": "position", "interp": ")") + c.interp +
                     R"(", "keys": [[0, [0,0,0]], [1, [10,0,0]], [2, [0,0,0]]]}]})");
    ASSERT_TRUE(clip);
    // Times outside the keys hold the nearest one: -1 gives the first key and 9 the last, both 0
    // here.
    EXPECT_NEAR(clip->curves[0].Evaluate(c.t).x, c.expect, 1e-4f) << c.interp << " at " << c.t;
  }
}

// The slope at an inner key comes from the keys on either side of it. For key 1 that is (2 - 0) /
// 2 = 1 and for key 2 it is (3 - 1) / 2 = 1, the slope of the line itself.
TEST(AnimClip, SmoothKeysFollowTheSlopeOfTheirNeighbours) {
  // A straight line through three keys stays straight when smooth.
  auto clip = Clip(R"({"curves": [{"property": "position", "interp": "smooth",
                       "keys": [[0, [0,0,0]], [1, [1,0,0]], [2, [2,0,0]], [3, [3,0,0]]]}]})");
  ASSERT_TRUE(clip);
  // 1.5 lies between keys 1 and 2, which both have a neighbour on each side.
  EXPECT_NEAR(clip->curves[0].Evaluate(1.5f).x, 1.5f, 1e-4f);
}

// The third element of a key sets the mode of the stretch that starts at that key. The first
// stretch holds 1 up to the second key; the next one has no mode of its own and falls back to
// linear, so 1.5 lies halfway from 2 to 4, at 3.
TEST(AnimClip, PerKeyInterpOverridesTheCurve) {
  auto clip = Clip(R"({"curves": [{"property": "scale", "keys": [[0, [1,1,1], "step"], [1, [2,2,2]], [2, [4,4,4]]]}]})");
  ASSERT_TRUE(clip);
  EXPECT_FLOAT_EQ(clip->curves[0].Evaluate(0.9f).y, 1.0f);
  EXPECT_FLOAT_EQ(clip->curves[0].Evaluate(1.5f).y, 3.0f);
}

TEST(AnimClip, ActiveCurvesStepAndColoursParse) {
  auto clip = Clip(R"({"curves": [
      {"path": "Lid", "property": "active", "keys": [[0, true], [0.5, false]]},
      {"path": "Body", "property": "color", "keys": [[0, "#ff0000"], [1, [0, 0, 1, 0.5]]]}]})");
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->curves[0].Evaluate(0.49f).x, 1.0f);
  EXPECT_EQ(clip->curves[0].Evaluate(0.5f).x, 0.0f);
  // A colour curve that names no material property gets this one.
  EXPECT_EQ(clip->curves[1].material, "_Color");
  // The hex form has no alpha and counts as 1, so halfway to 0.5 is 0.75. Both colour notations
  // can be mixed in one curve.
  Vector4 mid = clip->curves[1].Evaluate(0.5f);
  EXPECT_NEAR(mid.x, 0.5f, 1e-5f);
  EXPECT_NEAR(mid.z, 0.5f, 1e-5f);
  EXPECT_NEAR(mid.w, 0.75f, 1e-5f);
}

// Without a length the later of the last key and the last event decides: keys end at 1.5, the
// event sits at 2, so the clip lasts 2. A stated length may run past the last key, as 3 does here
// with a single key at 0; one that ends before the last key is an error, which the table of bad
// files covers.
TEST(AnimClip, LengthDefaultsToTheLastKeyOrEvent) {
  auto a = Clip(R"({"curves": [{"property": "position", "keys": [[0, [0,0,0]], [1.5, [1,0,0]]]}],
                    "events": [{"time": 2, "function": "X"}]})");
  ASSERT_TRUE(a);
  EXPECT_FLOAT_EQ(a->length, 2.0f);
  auto b = Clip(R"({"length": 3, "curves": [{"property": "position", "keys": [[0, [0,0,0]]]}]})");
  ASSERT_TRUE(b);
  EXPECT_FLOAT_EQ(b->length, 3.0f);
}

TEST(AnimClip, WrapModesMapRunningTime) {
  AnimationClip clip;
  clip.length = 2;
  struct Case {
    WrapMode mode;
    float t, expect;
  };
  const Case cases[] = {
      {WrapMode::Once, 3.0f, 2.0f},     {WrapMode::Once, 1.0f, 1.0f},       {WrapMode::ClampForever, 7.0f, 2.0f},
      {WrapMode::Loop, 2.5f, 0.5f},     {WrapMode::Loop, 6.25f, 0.25f},     {WrapMode::PingPong, 2.5f, 1.5f},
      {WrapMode::PingPong, 4.5f, 0.5f}, {WrapMode::PingPong, 1.0f, 1.0f},
  };
  // The mode is cast because a scoped enum has no stream output of its own.
  for (const Case& c : cases) EXPECT_NEAR(clip.WrapTime(c.t, c.mode), c.expect, 1e-5f) << (int)c.mode << " at " << c.t;
}

// A forward window takes in its start and leaves out its end, so an event on a frame boundary goes
// to the later frame and not to both. The end of a once clip is the exception, as no later frame
// would pick it up: 0.9 to 1.0 fires it, and 1.0 to 1.5 does not fire it again. Where a loop
// wraps, the end event comes before the start event. A ping-pong turn fires the event at the
// turning point once.
TEST(AnimClip, EventsFireOncePerPass) {
  AnimationClip clip;
  clip.length = 1;
  // The events at 0 and at the full length fall on the same moment when the clip loops, which is
  // what the wrap rows test.
  clip.events = {{0.0f, "Start"}, {0.5f, "Mid"}, {1.0f, "End"}};
  struct Case {
    const char* what;
    WrapMode mode;
    float from, to;
    std::vector<std::string> expect;
  };
  const std::vector<Case> cases = {
      {"first frame includes time 0", WrapMode::Loop, 0.0f, 0.1f, {"Start"}},
      {"window is half open", WrapMode::Loop, 0.1f, 0.5f, {}},
      {"event on the frame boundary", WrapMode::Loop, 0.5f, 0.6f, {"Mid"}},
      {"loop wraps in one step", WrapMode::Loop, 0.9f, 1.2f, {"End", "Start"}},
      {"a big step passes several loops", WrapMode::Loop, 0.2f, 2.7f, {"Mid", "End", "Start", "Mid", "End", "Start", "Mid"}},
      {"once: end fires on reaching it", WrapMode::Once, 0.9f, 1.0f, {"End"}},
      {"once: end fires when stepped over", WrapMode::Once, 0.4f, 1.7f, {"Mid", "End"}},
      {"once: nothing after the end", WrapMode::Once, 1.0f, 1.5f, {}},
      {"clamp: nothing after the end", WrapMode::ClampForever, 1.7f, 3.0f, {}},
      {"ping-pong: turn at the end", WrapMode::PingPong, 0.4f, 1.7f, {"Mid", "End", "Mid"}},
      {"ping-pong: turn at the start", WrapMode::PingPong, 1.9f, 2.1f, {"Start"}},
      {"backwards", WrapMode::Once, 0.7f, 0.2f, {"Mid"}},
  };
  for (const Case& c : cases) {
    std::vector<const AnimationEvent*> out;
    // The times are unwrapped running times, so one call can span several loops. From 0.2 to 2.7
    // the events fall at 0.5, 1, 1, 1.5, 2, 2, and 2.5, seven in all.
    clip.CollectEvents(c.from, c.to, c.mode, out);
    std::vector<std::string> names;
    for (auto* e : out) names.push_back(e->function);
    // Comparing whole lists checks the order of the events as well as their number.
    EXPECT_EQ(names, c.expect) << c.what;
  }
}

// The running time goes 0.1, 0.25, 0.55, 1.25, 1.3, 2.25, 2.75, 4.0, and the event is due at 0.25,
// 1.25, 2.25 and 3.25. Three of these fall on, or within rounding of, a frame boundary, where an
// event could be lost or fired twice.
TEST(AnimClip, SteppingInPiecesFiresEachEventOncePerLoop) {
  AnimationClip clip;
  clip.length = 1;
  clip.events = {{0.25f, "Step"}};
  int fired = 0;
  float t = 0;
  const float steps[] = {0.1f, 0.15f, 0.3f, 0.7f, 0.05f, 0.95f, 0.5f, 1.25f};  // sum 4.0
  for (float dt : steps) {
    std::vector<const AnimationEvent*> out;
    // The end passed here and the next start are the same float sum, so no gap or overlap opens
    // between windows, however the sum is rounded.
    clip.CollectEvents(t, t + dt, WrapMode::Loop, out);
    fired += (int)out.size();
    t += dt;
  }
  EXPECT_EQ(fired, 4);
}

// One row of the table below. The text goes to one of the two parsers, and the message only has to
// be part of one reported error, so a row can leave out wording that doesn't matter.
struct BadFile {
  const char* what;
  bool controller;
  const char* json;
  const char* message;  // must appear in the error, after "file: /pointer: "
};

// The pointer leads to the exact value at fault: /curves/0/keys/1/0 is the time of the second key
// of the first curve. A syntax error has no pointer, as there is no document yet, and gives the
// line instead: "test.json:2:".
TEST(AnimFiles, BadFilesGiveFileAndPointer) {
  const BadFile cases[] = {
      {"unknown property", false, R"({"curves": [{"path": "A", "property": "rotaton", "keys": [[0, [0,0,0]]]}]})",
       "test.json: /curves/0/property: unknown property 'rotaton'"},
      {"key time going down", false, R"({"curves": [{"property": "position", "keys": [[1, [0,0,0]], [0.5, [1,1,1]]]}]})",
       "test.json: /curves/0/keys/1/0: key times must not go down"},
      {"vector of two", false, R"({"curves": [{"property": "scale", "keys": [[0, [1,1]]]}]})",
       "test.json: /curves/0/keys/0/1:"},
      {"bad wrap", false, R"({"wrap": "forever"})", "test.json: /wrap: expected once, loop, pingpong or clamp"},
      {"typo in key", false, R"({"curvse": []})", "test.json: /curvse: unknown key 'curvse'"},
      {"event without function", false, R"({"events": [{"time": 0.5}]})", "test.json: /events/0: event needs \"function\""},
      {"length shorter than keys", false, R"({"length": 0.5, "curves": [{"property": "position", "keys": [[0, [0,0,0]], [1, [1,0,0]]]}]})",
       "test.json: /length: length 0.5 is shorter"},
      {"JSON syntax", false, "{\"curves\": [\n  {]\n}", "test.json:2:"},
      {"unknown parameter", true,
       R"({"parameters": {"speed": "float"}, "states": {"a": {}, "b": {}},
           "transitions": [{"from": "a", "to": "b", "when": [["sped", ">", 1]]}]})",
       "test.json: /transitions/0/when/0/0: unknown parameter 'sped'"},
      {"float compared with ==", true,
       R"({"parameters": {"speed": "float"}, "states": {"a": {}, "b": {}},
           "transitions": [{"from": "a", "to": "b", "when": [["speed", "==", 1]]}]})",
       "test.json: /transitions/0/when/0/1: float 'speed' takes > or <"},
      {"int compared with a fraction", true,
       R"({"parameters": {"jump": "int"}, "states": {"a": {}, "b": {}},
           "transitions": [{"from": "a", "to": "b", "when": [["jump", "==", 1.5]]}]})",
       "test.json: /transitions/0/when/0/2: expected whole number"},
      {"unknown target state", true,
       R"({"layers": [{"states": {"a": {}}, "transitions": [{"from": "a", "to": "c", "exitTime": 1}]}]})",
       "test.json: /layers/0/transitions/0/to: unknown state 'c'"},
      {"transition that can never fire", true,
       R"({"states": {"a": {}, "b": {}}, "transitions": [{"from": "a", "to": "b"}]})",
       "test.json: /transitions/0: transition needs \"when\" conditions, an \"exitTime\" or both"},
      {"missing clip asset", true, R"({"states": {"a": {"clip": "no_such_clip_here"}}})",
       "test.json: /states/a/clip: missing clip 'no_such_clip_here'"},
      {"bad inline clip", true, R"({"states": {"a": {"clip": {"wrap": 3}}}})", "test.json: /states/a/clip/wrap:"},
      {"blend thresholds going down", true,
       R"({"parameters": {"speed": "float"}, "clips": {"i": {}, "w": {}},
           "states": {"m": {"blend": {"parameter": "speed", "clips": [["i", 1], ["w", 0]]}}}})",
       "test.json: /states/m/blend/clips/1/1: thresholds must go up"},
      {"blend by a bool", true,
       R"({"parameters": {"on": "bool"}, "clips": {"i": {}},
           "states": {"m": {"blend": {"parameter": "on", "clips": [["i", 0]]}}}})",
       "test.json: /states/m/blend/parameter: parameter 'on' is not a float"},
      {"bad parameter type", true, R"({"parameters": {"x": "double"}, "states": {"a": {}}})",
       "test.json: /parameters/x: unknown parameter type 'double'"},
      {"trigger tested for not set", true,
       R"({"parameters": {"hit": "trigger"}, "states": {"a": {}, "b": {}},
           "transitions": [{"from": "a", "to": "b", "when": ["!hit"]}]})",
       "test.json: /transitions/0/when/0: a trigger cannot be tested for not set"},
  };
  for (const BadFile& c : cases) {
    std::vector<std::string> errors;
    // Both results are reduced to a bool here, since the two parsers return different types.
    bool parsed = c.controller ? AnimationFiles::ParseController(c.json, "test.json", errors) != nullptr
                               : AnimationFiles::ParseClip(c.json, "test.json", errors) != nullptr;
    EXPECT_FALSE(parsed) << c.what;
    // This has to stop the test, because the last message below reads errors[0].
    ASSERT_FALSE(errors.empty()) << c.what;
    bool found = false;
    // A bad file may give more than one error, and the expected one may stand anywhere in the
    // list.
    for (auto& e : errors)
      if (e.find(c.message) != std::string::npos) found = true;
    EXPECT_TRUE(found) << c.what << ": got " << errors[0];
  }
}

// Names in the file become indices in the controller, and the checks read by index, so they also
// depend on parameters, layers and states keeping the order of the file.
TEST(AnimFiles, ControllerReadsParametersStatesAndTransitions) {
  std::vector<std::string> errors;
  auto ctl = AnimationFiles::ParseController(R"({
      "parameters": {"speed": "float", "jump": {"type": "int", "default": 2}, "grounded": {"type": "bool", "default": true},
                     "hit": "trigger"},
      "clips": {"idle": {"curves": [{"path": "Model", "property": "position", "keys": [[0, [0,0,0]]]}]}},
      "layers": [
        {"name": "Base", "default": "b",
         "states": {"a": {"clip": "idle"}, "b": {}},
         "transitions": [{"from": ["a", "b"], "to": "a", "when": ["hit", "!grounded", ["jump", "!=", 0]], "duration": 0},
                         {"from": "any", "to": "b", "exitTime": 0.5}]},
        {"name": "Upper", "weight": 0.5, "blending": "additive", "states": {"none": {}}}]})",
                                             "ctl.json", errors);
  ASSERT_TRUE(ctl) << (errors.empty() ? "" : errors[0]);
  ASSERT_EQ(ctl->parameters.size(), 4u);
  // Parameter 1 is "jump" and 2 is "grounded", both written in the long form with a default.
  EXPECT_EQ(ctl->parameters[1].defaultInt, 2);
  EXPECT_TRUE(ctl->parameters[2].defaultBool);
  ASSERT_EQ(ctl->layers.size(), 2u);
  const AnimatorLayer& base = ctl->layers[0];
  // The default state "b" is the second one of its layer, index 1.
  EXPECT_EQ(base.defaultState, 1);
  // a to a, b to a, and any to b.
  EXPECT_EQ(base.transitions.size(), 3u);  // the list of sources makes one each
  EXPECT_EQ(base.anyTransitions.size(), 1u);
  // State a lists only the transition that names it as a source; the one from "any" is kept apart,
  // in the layer's own list.
  EXPECT_EQ(base.states[0].transitions.size(), 1u);
  // The three ways to write a condition count alike: a bare name, a name with "!", and a triple of
  // name, operator and value.
  EXPECT_EQ(base.transitions[0].conditions.size(), 3u);
  EXPECT_TRUE(ctl->layers[1].additive);
  EXPECT_FLOAT_EQ(ctl->layers[1].weight, 0.5f);
  // The only clip has one curve, so one path and property is bound.
  ASSERT_EQ(ctl->bindings.size(), 1u);
  EXPECT_EQ(ctl->bindings[0].path, "Model");
}

// The validator walks assets/animations/ of whatever root is set.
class AnimAssetRoot : public ::testing::Test {
 protected:
  // The process id in the folder name keeps test processes that run side by side out of each
  // other's files.
  void SetUp() override {
    saved_ = Assets::Root();
    dir_ = std::filesystem::temp_directory_path() / ("bt_anim_assets_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_ / "animations" / "props");
    Assets::SetRoot(dir_.string());
    // Assets cached under the former root could otherwise answer for names in this one. TearDown
    // clears again for the same reason, in the other direction.
    Assets::ClearCache();
  }
  void TearDown() override {
    Assets::SetRoot(saved_);
    Assets::ClearCache();
    std::filesystem::remove_all(dir_);
  }
  // The stream is a temporary and closes at the end of the statement, so the text is on disk
  // before the next call reads it. Folders aren't created here: only "props" exists below
  // animations.
  void Write(const std::string& rel, const std::string& text) {
    std::ofstream(dir_ / "animations" / rel) << text;
  }
  std::string saved_;
  std::filesystem::path dir_;
};

// One good clip, one bad clip, one controller with a missing clip and one stray file. The good
// clip lies in a subfolder, so the controller has to name it by its path below animations, without
// the ending.
TEST_F(AnimAssetRoot, ValidatorReportsEveryBadFileByName) {
  Write("props/spin.clip.json", R"({"wrap": "loop", "curves": [{"property": "rotation", "keys": [[0, [0,0,0]], [1, [0,360,0]]]}]})");
  Write("bad.clip.json", R"({"curves": [{"property": "position", "keys": [[0, [0,0]]]}]})");
  Write("door.controller.json", R"({"states": {"shut": {"clip": "props/spin"}, "open": {"clip": "gone"}}})");
  Write("notes.txt", "hello");
  std::vector<std::string> errors;
  AnimationFiles::ValidateAll(errors);
  auto has = [&](const std::string& s) {
    for (auto& e : errors)
      if (e.find(s) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has("assets/animations/bad.clip.json: /curves/0/keys/0/1:"));
  EXPECT_TRUE(has("assets/animations/door.controller.json: /states/open/clip: missing clip 'gone'"));
  EXPECT_TRUE(has("assets/animations/notes.txt: not an animation file"));
  // A good file must not turn up in any message, not even through the controller that uses it.
  EXPECT_FALSE(has("spin.clip.json"));
  // Each bad file gives one error. A second one following from the same mistake would fail here.
  EXPECT_EQ(errors.size(), 3u);
}

// The type asked for decides the ending that is added to the name, so "broken" is read from
// broken.controller.json.
TEST_F(AnimAssetRoot, LoaderNamesTheFileAndPointer) {
  Write("broken.controller.json", R"({"parameters": {"a": "bool"}, "states": {"x": {}, "y": {}},
      "transitions": [{"from": "x", "to": "y", "when": [["b", "==", true]]}]})");
  std::string err;
  auto ctl = Assets::Load<AnimatorController>("broken", &err);
  EXPECT_FALSE(ctl);
  EXPECT_NE(err.find("assets/animations/broken.controller.json: /transitions/0/when/0/0: unknown parameter 'b'"),
            std::string::npos)
      << err;
  Write("props/ok.clip.json", R"({"name": "wiggle", "curves": [{"property": "position", "keys": [[0, [0,0,0]]]}]})");
  auto clip = Assets::Load<AnimationClip>("props/ok", &err);
  ASSERT_TRUE(clip) << err;
  // The name inside the file goes to clipName; it isn't replaced by the asset name "props/ok".
  EXPECT_EQ(clip->clipName, "wiggle");
}

}  // namespace
}  // namespace bt
