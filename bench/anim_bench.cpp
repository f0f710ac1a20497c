// Cost of animation per frame: many characters built like the bear (a model
// of a dozen parts) running a controller with a 1D blend and an upper layer,
// cross-fading now and then; and many small props on legacy loops.
#include "engine/core/Log.h"

#include <benchmark/benchmark.h>

#include "engine/anim/Animation.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/anim/Animator.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"

using namespace bt;

namespace {

// Times AnimationSystem::UpdateAll by itself, without the rest of an engine frame, for layered
// characters and for simple looping props. The part list ties the character setup together:
// LoopClip writes curves for these paths and BuildModel creates objects at the same paths, so the
// curves have targets. A parent has to stand before its children in the list, because BuildModel
// looks the parent up when it adds a child. Clips, controller and objects are made before the
// timed loops, and each benchmark starts from a reset engine with a scene of its own.
const char* kParts[] = {"Body", "Body/Head", "Body/Head/EarL", "Body/Head/EarR", "Body/ArmL", "Body/ArmL/HandL",
                        "Body/ArmR", "Body/ArmR/HandR", "Body/LegL", "Body/LegL/FootL", "Body/LegR", "Body/LegR/FootR"};

// Writes a clip as JSON with two curves for each part, 24 in all. The rotation swings out to
// amount at half the length and returns to zero at the end, so it loops without a jump:
// LoopClip(1, 25) reaches 25 at 0.5 s and is back at 0 at 1 s. The position curve moves to 0.1 on
// the y axis over the whole length.
std::string LoopClip(float length, float amount) {
  std::string curves;
  for (const char* p : kParts) {
    // Separates one part's pair of curves from the next; the second curve of a pair brings its own
    // leading comma.
    if (!curves.empty()) curves += ",";
    curves += std::string(R"({"path": ")") + p + R"(", "property": "rotation", "interp": "smooth", "keys": [[0, [0,0,0]], [)" +
              std::to_string(length / 2) + ", [" + std::to_string(amount) + ",0,0]], [" + std::to_string(length) +
              R"(, [0,0,0]]]})";
    curves += std::string(R"(,{"path": ")") + p + R"(", "property": "position", "keys": [[0, [0,0,0]], [)" +
              std::to_string(length) + R"(, [0,0.1,0]]]})";
  }
  return R"({"wrap": "loop", "curves": [)" + curves + R"(], "events": [{"time": 0.1, "function": "FootStep"}]})";
}

// The base layer blends idle, walk and run at speeds 0, 4 and 9, so a speed of 2 lies between idle
// and walk. Jump is entered and left through an integer parameter. The upper layer waits in an
// empty state until the attack trigger and leaves by exit time, so nothing has to reset it.
std::shared_ptr<AnimatorController> BearLike() {
  std::string json = R"({"parameters": {"speed": "float", "jump": "int", "attack": "trigger"},
    "clips": {"idle": )" + LoopClip(2, 5) + ", \"walk\": " + LoopClip(1, 25) + ", \"run\": " + LoopClip(0.6f, 45) +
                     ", \"jump\": " + LoopClip(0.8f, 60) + R"(},
    "layers": [
      {"states": {"move": {"blend": {"parameter": "speed", "clips": [["idle", 0], ["walk", 4], ["run", 9]]}},
                  "jump": {"clip": "jump"}},
       "transitions": [{"from": "move", "to": "jump", "when": [["jump", "==", 1]], "duration": 0.1},
                       {"from": "jump", "to": "move", "when": [["jump", "==", 0]], "duration": 0.2}]},
      {"name": "Upper", "weight": 0.6, "states": {"none": {}, "attack": {"clip": "walk"}},
       "transitions": [{"from": "none", "to": "attack", "when": ["attack"], "duration": 0.05},
                       {"from": "attack", "to": "none", "exitTime": 1, "duration": 0.1}]}]})";
  std::vector<std::string> errors;
  auto c = AnimationFiles::ParseController(json, "bench.controller.json", errors);
  // Stops at once with the parser's first message, since a missing controller would otherwise be
  // dereferenced on the next line.
  if (!c) throw std::runtime_error(errors.empty() ? "bad controller" : errors[0]);
  c->name = "bench";
  return c;
}

// Splits each path at its last slash: "Body/ArmL/HandL" becomes an object named HandL under the
// one found at "Body/ArmL". A path without a slash hangs directly from the root.
void BuildModel(Scene& s, GameObject* root) {
  for (const char* p : kParts) {
    std::string path = p;
    size_t slash = path.rfind('/');
    Transform* parent = slash == std::string::npos ? root->transform() : root->transform()->Find(path.substr(0, slash));
    s.CreateGameObject(slash == std::string::npos ? path : path.substr(slash + 1), parent);
  }
}

// BM_AnimatorCharacters/N: N bear-like characters, one frame each iteration.
void BM_AnimatorCharacters(benchmark::State& state) {
  Engine::ResetForTests();
  SceneManager::SetActiveScene(std::make_unique<Scene>("bench"));
  Scene& s = *SceneManager::GetActiveScene();
  // Parsed once and given to every animator, so parsing costs nothing per character; the
  // parameters are set on each animator.
  auto ctl = BearLike();
  // The bear's clips carry footstep events that these bare characters do
  // not receive; the warning about that is not what is measured here.
  const LogLevel level = Log::GetLevel();
  Log::SetLevel(LogLevel::Error);
  std::vector<Animator*> animators;
  for (int i = 0; i < state.range(0); ++i) {
    GameObject* go = s.CreateGameObject("Bear " + std::to_string(i));
    BuildModel(s, go);
    auto* a = go->AddComponent<Animator>();
    a->SetController(ctl);
    // Speeds run from 0 to 9 and then repeat, which spreads the characters over the whole blend
    // range.
    a->SetFloat("speed", (float)(i % 10));
    animators.push_back(a);
  }
  int frame = 0;
  for (auto _ : state) {
    // Every character changes something each second.
    for (size_t i = 0; i < animators.size(); ++i) {
      // The offset of 7 frames staggers the characters, so their cross-fades do not all fall on
      // one frame. Since 7 and 60 share no factor, 60 consecutive characters have 60 different
      // phases. Character 5 reaches phase 0 at frame 25, as 25 + 35 = 60.
      int phase = (frame + (int)i * 7) % 60;
      if (phase == 0) animators[i]->SetInteger("jump", 1);
      if (phase == 30) animators[i]->SetInteger("jump", 0);
      if (phase == 15) animators[i]->SetTrigger("attack");
    }
    // A fixed step, whatever the real time, makes the 60-frame phase cycle exactly one second of
    // animation.
    AnimationSystem::UpdateAll(1 / 60.0f, 1 / 60.0f);
    ++frame;
  }
  // The log level is global, so it is put back for the benchmarks that run after this one.
  Log::SetLevel(level);
  state.counters["characters"] = (double)state.range(0);
  // Characters per iteration as an inverted rate give the time for one character in one frame: 200
  // characters in 400 us come to 2 us each.
  state.counters["us_per_character"] =
      benchmark::Counter((double)state.range(0), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  SceneManager::UnloadAll();
}
BENCHMARK(BM_AnimatorCharacters)->Arg(1)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

// BM_AnimationProps/N: N legacy spinners (one rotation curve each).
void BM_AnimationProps(benchmark::State& state) {
  Engine::ResetForTests();
  SceneManager::SetActiveScene(std::make_unique<Scene>("bench"));
  Scene& s = *SceneManager::GetActiveScene();
  std::vector<std::string> errors;
  // One full turn about the y axis every 4 seconds, or 240 updates. The curve names no path, as
  // these props have no child parts.
  auto spin = AnimationFiles::ParseClip(
      R"({"wrap": "loop", "curves": [{"property": "rotation", "keys": [[0, [0,0,0]], [4, [0,360,0]]]}]})", "spin", errors, "spin");
  for (int i = 0; i < state.range(0); ++i) {
    GameObject* go = s.CreateGameObject("Coin " + std::to_string(i));
    auto* a = go->AddComponent<Animation>();
    a->clips = {spin};
    // The name has to match a clip in the list assigned just above.
    a->Play("spin");
  }
  for (auto _ : state) AnimationSystem::UpdateAll(1 / 60.0f, 1 / 60.0f);
  SceneManager::UnloadAll();
}
BENCHMARK(BM_AnimationProps)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
