// Animator: transitions on each kind of condition, triggers, exit times,
// cross-fades, blends, layers, events and the frame hook, headless.
#include <gtest/gtest.h>

#include "engine/anim/AnimationSystem.h"
#include "engine/anim/Animator.h"
#include "engine/core/Engine.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "tests/engine/AnimFixture.h"

namespace bt {

// Counts the operations animation events call on its object.
class AnimTestListener : public Behaviour {
  BT_COMPONENT(AnimTestListener)
 public:
  int steps = 0;
  std::vector<float> params;
  std::vector<float> times;
  Animator* watch = nullptr;
  // Runs when a clip event names it in "function". CurrentAnimationEvent() gives the event being
  // dispatched; the null check lets the step still count when there is none, in which case no
  // parameter is recorded.
  void FootStep() {
    ++steps;
    if (const AnimationEvent* e = CurrentAnimationEvent()) params.push_back(e->floatParameter);
    if (watch) times.push_back(watch->GetNormalizedTime(0));
  }
};
// The string is the name clip events use in their "function" field, so it must match the JSON in
// the event tests below.
BT_REGISTER(AnimTestListener, Behaviour) { t.Action("FootStep", &AnimTestListener::FootStep); }

namespace {

// Parses controller JSON written inline in a test. Parser messages are joined into the failure
// text, so a typo in the JSON shows up as a readable error and not only as a null controller.
std::shared_ptr<AnimatorController> Controller(const std::string& json) {
  std::vector<std::string> errors;
  auto c = AnimationFiles::ParseController(json, "test.controller.json", errors);
  std::string all;
  for (auto& e : errors) all += e + "\n";
  EXPECT_TRUE(c) << all;
  // EXPECT_TRUE does not end the function, so a failed parse still gets here with a null pointer.
  if (c) c->name = "test";
  return c;
}

class AnimatorTest : public testing::AnimTest {
 protected:
  // An object "Prop" with a child "Model" carrying the animator's poses.
  Animator* Make(const std::string& json) {
    // The child is created before the controller is set, so a curve with the path "Model" has its
    // target from the first update. The animator sits on the parent and curve paths are relative
    // to it.
    GameObject* go = scene().CreateGameObject("Prop");
    model_ = scene().CreateGameObject("Model", go->transform());
    Animator* a = go->AddComponent<Animator>();
    a->SetController(Controller(json));
    return a;
  }
  Transform* model() { return model_->transform(); }
  // Belongs to the latest Make call. A test that builds two animators reaches only the second
  // one's child through model().
  GameObject* model_ = nullptr;
};

// Two states whose clips hold the model at x = 0 and x = 10.
const char* kTwoPoses = R"(
  "clips": {
    "at0": {"wrap": "loop", "length": 1, "curves": [{"path": "Model", "property": "position", "keys": [[0, [0,0,0]]]}]},
    "at10": {"wrap": "loop", "length": 1, "curves": [{"path": "Model", "property": "position", "keys": [[0, [10,0,0]]]}]}
  },)";

// Each case gets its own animator with one idle to go transition. The near value must leave it in
// idle, then the set value must move it to go within one frame.
TEST_F(AnimatorTest, EachConditionKindFiresItsTransition) {
  struct Case {
    const char* what;
    const char* when;
    std::function<void(Animator*)> set;  // makes the condition true
    // For the numeric comparisons this is mostly the boundary itself: 0.5 for "> 0.5" and -1 for
    // "< -1", so a comparison that wrongly included equality would fail here.
    std::function<void(Animator*)> near;  // a value that must not fire it
  };
  const std::vector<Case> cases = {
      {"float greater", R"([["speed", ">", 0.5]])", [](Animator* a) { a->SetFloat("speed", 0.6f); },
       [](Animator* a) { a->SetFloat("speed", 0.5f); }},
      {"float less", R"([["speed", "<", -1]])", [](Animator* a) { a->SetFloat("speed", -1.5f); },
       [](Animator* a) { a->SetFloat("speed", -1.0f); }},
      {"int equals", R"([["jump", "==", 2]])", [](Animator* a) { a->SetInteger("jump", 2); },
       [](Animator* a) { a->SetInteger("jump", 1); }},
      {"int not equals", R"([["jump", "!=", 0]])", [](Animator* a) { a->SetInteger("jump", -1); },
       [](Animator* a) { a->SetInteger("jump", 0); }},
      {"int greater", R"([["jump", ">", 1]])", [](Animator* a) { a->SetInteger("jump", 2); },
       [](Animator* a) { a->SetInteger("jump", 1); }},
      {"int less", R"([["jump", "<", 0]])", [](Animator* a) { a->SetInteger("jump", -1); },
       [](Animator* a) { a->SetInteger("jump", 0); }},
      {"bool true", R"(["grounded"])", [](Animator* a) { a->SetBool("grounded", true); },
       [](Animator* a) { a->SetBool("grounded", false); }},
      {"bool false", R"(["!grounded"])", [](Animator* a) { a->SetBool("grounded", false); },
       [](Animator* a) { a->SetBool("grounded", true); }},
      {"bool == false", R"([["grounded", "==", false]])", [](Animator* a) { a->SetBool("grounded", false); },
       [](Animator* a) { a->SetBool("grounded", true); }},
      {"trigger", R"(["hit"])", [](Animator* a) { a->SetTrigger("hit"); }, [](Animator* a) { a->ResetTrigger("hit"); }},
      {"all of several", R"([["speed", ">", 0], "grounded"])",
       [](Animator* a) { a->SetFloat("speed", 1); a->SetBool("grounded", true); },
       [](Animator* a) { a->SetFloat("speed", 1); a->SetBool("grounded", false); }},
  };
  for (const Case& c : cases) {
    // The case's condition is spliced in as raw JSON after "when", so it has to be a complete
    // array. "grounded" defaults to true, which would already satisfy the "bool true" case.
    Animator* a = Make(std::string(R"({"parameters": {"speed": "float", "jump": "int",
        "grounded": {"type": "bool", "default": true}, "hit": "trigger"},)") +
                       kTwoPoses + R"("states": {"idle": {"clip": "at0"}, "go": {"clip": "at10"}},
        "transitions": [{"from": "idle", "to": "go", "duration": 0, "when": )" + c.when + "}]}");
    // Must run before the first step, or the default of "grounded" would fire the "bool true"
    // transition at once.
    c.near(a);
    Step(3);
    EXPECT_TRUE(a->IsInState(0, "idle")) << c.what << ": fired on a value that does not meet it";
    EXPECT_FLOAT_EQ(model()->localPosition().x, 0) << c.what;
    c.set(a);
    // With a duration of 0 there is no fade, so one frame has to both switch the state and write x
    // = 10.
    Step(1);
    EXPECT_EQ(a->GetCurrentStateName(0), "go") << c.what;
    EXPECT_FLOAT_EQ(model()->localPosition().x, 10) << c.what << ": pose of the new state is written the same frame";
    // Otherwise this animator would go on being stepped through the remaining cases.
    DestroyImmediate(a->gameObject());
  }
}

// Both directions wait on the same trigger, so the test fails if taking one transition leaves it
// set for the other.
TEST_F(AnimatorTest, TriggerIsConsumedByOneTransition) {
  Animator* a = Make(R"({"parameters": {"hit": "trigger"}, "states": {"a": {}, "b": {}},
      "transitions": [{"from": "a", "to": "b", "when": ["hit"], "duration": 0},
                      {"from": "b", "to": "a", "when": ["hit"], "duration": 0}]})");
  a->SetTrigger("hit");
  // GetBool also reads a trigger and is true while the trigger is still pending.
  EXPECT_TRUE(a->GetBool("hit"));
  Step(1);
  EXPECT_EQ(a->GetCurrentStateName(0), "b");
  EXPECT_FALSE(a->GetBool("hit"));
  // The odd count matters. If the trigger stayed set, the state would flip each frame and five
  // flips from b end in a; an even number would land back on b and hide the error.
  Step(5);
  EXPECT_EQ(a->GetCurrentStateName(0), "b") << "the trigger must not fire the way back too";
  a->SetTrigger("hit");
  Step(1);
  EXPECT_EQ(a->GetCurrentStateName(0), "a");
}

TEST_F(AnimatorTest, UnusedTriggerWaitsAndResetTriggerClearsIt) {
  Animator* a = Make(R"({"parameters": {"hit": "trigger", "armed": "bool"}, "states": {"a": {}, "b": {}},
      "transitions": [{"from": "a", "to": "b", "when": ["hit", "armed"], "duration": 0}]})");
  a->SetTrigger("hit");
  // "hit" is set but "armed" is not, so the transition does not fire and must not use up the
  // trigger. It is still pending when "armed" becomes true, and no second SetTrigger is needed.
  Step(3);
  EXPECT_EQ(a->GetCurrentStateName(0), "a");
  EXPECT_TRUE(a->GetBool("hit"));
  a->SetBool("armed", true);
  Step(1);
  EXPECT_EQ(a->GetCurrentStateName(0), "b");
  // ResetTrigger before it is used.
  Animator* b = Make(R"({"parameters": {"hit": "trigger"}, "states": {"a": {}, "b": {}},
      "transitions": [{"from": "a", "to": "b", "when": ["hit"], "duration": 0}]})");
  // No frame runs between the two calls, so the animator never gets to evaluate the transition
  // with the trigger set.
  b->SetTrigger("hit");
  b->ResetTrigger("hit");
  Step(2);
  EXPECT_EQ(b->GetCurrentStateName(0), "a");
}

// A transition with an exit time and no conditions fires by itself once the source state reaches
// that normalized time. The state listed first is the one the animator starts in.
TEST_F(AnimatorTest, ExitTimeWaitsForTheSourceState) {
  // "attack" is a 1 s clip that does not loop; it hands over at 0.5.
  Animator* a = Make(R"({"clips": {"swing": {"length": 1}},
      "states": {"attack": {"clip": "swing"}, "idle": {}},
      "transitions": [{"from": "attack", "to": "idle", "exitTime": 0.5, "duration": 0}]})");
  Step(29);  // 0.483 s
  EXPECT_EQ(a->GetCurrentStateName(0), "attack");
  EXPECT_NEAR(a->GetNormalizedTime(0), 29 / 60.0f, 1e-4f);
  // Ends at 31/60 = 0.517. A single frame would land on 30/60, exactly the exit point, and make
  // the result hang on float rounding.
  Step(2);
  EXPECT_EQ(a->GetCurrentStateName(0), "idle");
}

// The exit point of 0.9 recurs at 1.9, 2.9 and so on. A condition that becomes true after one pass
// has to wait for the next.
TEST_F(AnimatorTest, ExitTimeBelowOneComesRoundOnEveryLoop) {
  Animator* a = Make(R"({"parameters": {"stop": "bool"}, "clips": {"walk": {"wrap": "loop", "length": 1}},
      "states": {"walk": {"clip": "walk"}, "idle": {}},
      "transitions": [{"from": "walk", "to": "idle", "exitTime": 0.9, "when": ["stop"], "duration": 0}]})");
  Step(60);  // one loop done, at 1.0
  // Set just after the first exit point at 0.9 went by unused. A plain check for time >= 0.9 would
  // fire right here at 1.0.
  a->SetBool("stop", true);
  Step(50);  // 1.83: the condition holds but the exit point has not come round yet
  EXPECT_EQ(a->GetCurrentStateName(0), "walk");
  Step(5);  // 1.92
  EXPECT_EQ(a->GetCurrentStateName(0), "idle");
}

TEST_F(AnimatorTest, ExitTimeIsNotMissedWhenAFrameStepsOverIt) {
  Animator* a = Make(R"({"clips": {"walk": {"wrap": "loop", "length": 1}},
      "states": {"walk": {"clip": "walk"}, "idle": {}},
      "transitions": [{"from": "walk", "to": "idle", "exitTime": 0.95, "duration": 0}]})");
  // Update is called directly, not through Step, to choose frame lengths that straddle the exit
  // point.
  a->Update(0.9f);
  EXPECT_EQ(a->GetCurrentStateName(0), "walk");
  // The wrapped time goes from 0.9 to 0.1, and neither is past 0.95. Only a check of the whole
  // interval covered by the frame finds the crossing.
  a->Update(0.2f);  // 0.9 -> 1.1 passes 0.95
  EXPECT_EQ(a->GetCurrentStateName(0), "idle");
}

TEST_F(AnimatorTest, CrossFadeWeightsThePosesOverItsDuration) {
  Animator* a = Make(std::string(R"({"parameters": {"go": "bool"},)") + kTwoPoses + R"(
      "states": {"a": {"clip": "at0"}, "b": {"clip": "at10"}},
      "transitions": [{"from": "a", "to": "b", "when": ["go"], "duration": 0.5}]})");
  Step(1);
  a->SetBool("go", true);
  // A zero time step evaluates the conditions without advancing the fade, so the target's weight
  // is still 0 and x stays at 0.
  a->Update(0);  // starts the fade
  EXPECT_TRUE(a->IsInTransition(0));
  EXPECT_EQ(a->GetNextStateName(0), "b");
  EXPECT_FLOAT_EQ(model()->localPosition().x, 0);
  // Each 0.125 s is a quarter of the 0.5 s fade, so the target's weight goes 0.25, 0.5, 0.75 and x
  // is that weight times 10.
  const float expect[] = {2.5f, 5, 7.5f};
  for (float x : expect) {
    a->Update(0.125f);
    EXPECT_NEAR(model()->localPosition().x, x, 1e-4f);
    EXPECT_EQ(a->GetCurrentStateName(0), "a") << "the source stays current while the fade runs";
  }
  // The fourth quarter completes the fade: b becomes the current state and the source no longer
  // contributes. 0.125 is exact in binary, so the sum reaches 0.5 without rounding.
  a->Update(0.125f);
  EXPECT_FALSE(a->IsInTransition(0));
  EXPECT_EQ(a->GetCurrentStateName(0), "b");
  EXPECT_NEAR(model()->localPosition().x, 10, 1e-4f);
}

// The two yaws are 20 degrees apart across the 180 degree wrap and 340 degrees apart the other way
// round.
TEST_F(AnimatorTest, CrossFadedRotationsTakeTheShortWay) {
  Animator* a = Make(R"({"parameters": {"go": "bool"}, "clips": {
        "r0": {"curves": [{"path": "Model", "property": "rotation", "keys": [[0, [0,170,0]]]}]},
        "r1": {"curves": [{"path": "Model", "property": "rotation", "keys": [[0, [0,-170,0]]]}]}},
      "states": {"a": {"clip": "r0"}, "b": {"clip": "r1"}},
      "transitions": [{"from": "a", "to": "b", "when": ["go"], "duration": 1}]})");
  // Settles the animator in state a before the condition is set, so the next update starts the
  // fade from the r0 pose.
  a->Update(0);
  a->SetBool("go", true);
  a->Update(0);
  a->Update(0.5f);
  // Halfway between 170 and 190 (-170) is 180, not 0.
  EXPECT_NEAR(Quaternion::Angle(model()->localRotation(), Quaternion::Euler(0, 180, 0)), 0, 0.5f);
}

TEST_F(AnimatorTest, StatesWithoutACurveReturnThePropertyToItsRest) {
  Animator* a = Make(R"({"parameters": {"up": "bool"}, "clips": {
        "lift": {"curves": [{"path": "Model", "property": "position", "keys": [[0, [0,3,0]]]}]}},
      "states": {"rest": {}, "lifted": {"clip": "lift"}},
      "transitions": [{"from": "rest", "to": "lifted", "when": ["up"], "duration": 0},
                      {"from": "lifted", "to": "rest", "when": ["!up"], "duration": 0}]})");
  // Placed before the lift clip first writes the position, so this is the value the property has
  // to return to.
  model()->SetLocalPosition({1, 0, 2});
  Step(1);
  a->SetBool("up", true);
  Step(1);
  EXPECT_EQ(model()->localPosition(), Vector3(0, 3, 0));
  a->SetBool("up", false);
  // The same frame that switches to the state without a clip also writes the rest position back.
  Step(1);
  EXPECT_EQ(model()->localPosition(), Vector3(1, 0, 2));
  // Once back at rest the animator leaves the child alone.
  model()->SetLocalPosition({5, 5, 5});
  // If the rest value were written on every frame instead of once on return, it would overwrite
  // this position.
  Step(2);
  EXPECT_EQ(model()->localPosition(), Vector3(5, 5, 5));
}

TEST_F(AnimatorTest, AnyStateTransitionsComeFirstAndDoNotRestartTheirTarget) {
  Animator* a = Make(R"({"parameters": {"jump": "int"}, "clips": {"j": {"length": 1}},
      "states": {"idle": {}, "jump": {"clip": "j"}, "fall": {}},
      "transitions": [{"from": "idle", "to": "fall", "when": [["jump", "==", 1]], "duration": 0},
                      {"from": "any", "to": "jump", "when": [["jump", "==", 1]], "duration": 0}]})");
  // Satisfies both transitions at once. The one to "fall" is listed first, so reaching "jump"
  // shows that "any" transitions are checked ahead of the state's own.
  a->SetInteger("jump", 1);
  Step(1);
  EXPECT_EQ(a->GetCurrentStateName(0), "jump");
  // The condition still holds on all ten frames. Were "any" allowed to re-enter its own target,
  // the time would be reset again and again; instead it reads 10/60, counted from 0 on the frame
  // of the switch.
  Step(10);
  EXPECT_EQ(a->GetCurrentStateName(0), "jump");
  EXPECT_NEAR(a->GetNormalizedTime(0), 10 / 60.0f, 1e-4f) << "the held condition must not restart the state";
}

TEST_F(AnimatorTest, BlendByFloatMixesClipsAndSharesTheirTime) {
  Animator* a = Make(R"({"parameters": {"speed": "float"}, "clips": {
        "idle": {"wrap": "loop", "length": 2, "curves": [{"path": "Model", "property": "position", "keys": [[0, [0,0,0]], [2, [0,0,0]]]}]},
        "walk": {"wrap": "loop", "length": 1, "curves": [{"path": "Model", "property": "position", "keys": [[0, [4,0,0]], [1, [4,0,0]]]}]},
        "run": {"wrap": "loop", "length": 0.5, "curves": [{"path": "Model", "property": "position", "keys": [[0, [10,0,0]], [0.5, [10,0,0]]]}]}},
      "states": {"move": {"blend": {"parameter": "speed", "clips": [["idle", 0], ["walk", 2], ["run", 6]]}}}})");
  struct Case {
    float speed, x;
  };
  // Positions are mixed between the two neighbouring thresholds. Speed 1 is halfway from idle (0)
  // to walk (4), giving 2; speed 4 is halfway from walk (4) to run (10), giving 7. Speeds -1 and 9
  // lie outside the range and clamp to the end clips.
  const Case cases[] = {{-1, 0}, {0, 0}, {1, 2}, {2, 4}, {4, 7}, {6, 10}, {9, 10}};
  for (const Case& c : cases) {
    a->SetFloat("speed", c.speed);
    // Recomputes the pose without moving time, so the state is still at 0 when the timing check
    // below begins.
    a->Update(0);
    EXPECT_NEAR(model()->localPosition().x, c.x, 1e-4f) << "speed " << c.speed;
  }
  // Halfway between walk (1 s) and run (0.5 s) one pass takes 0.75 s.
  a->SetFloat("speed", 4);
  // Half of the blended 0.75 s length, hence a normalized time of 0.5.
  a->Update(0.375f);
  EXPECT_NEAR(a->GetNormalizedTime(0), 0.5f, 1e-4f);
  EXPECT_NEAR(a->GetCurrentAnimatorStateInfo(0).length, 0.75f, 1e-4f);
}

TEST_F(AnimatorTest, StateSpeedAndItsMultiplierParameterScaleTime) {
  Animator* a = Make(R"({"parameters": {"mul": {"type": "float", "default": 1}}, "clips": {"c": {"wrap": "loop", "length": 1}},
      "states": {"s": {"clip": "c", "speed": 2, "speedParameter": "mul"}}})");
  // 0.1 s times the state's speed of 2 times the parameter's default of 1 advances 0.2.
  a->Update(0.1f);
  EXPECT_NEAR(a->GetNormalizedTime(0), 0.2f, 1e-5f);
  a->SetFloat("mul", 0.5f);
  // The parameter now halves the rate: 0.1 * 2 * 0.5 adds 0.1 to the 0.2 already there. The change
  // affects later time only.
  a->Update(0.1f);
  EXPECT_NEAR(a->GetNormalizedTime(0), 0.3f, 1e-5f);
  // The animator's own speed multiplies on top of the state's, so 0 freezes the time where it is.
  a->speed = 0;
  a->Update(0.1f);
  EXPECT_NEAR(a->GetNormalizedTime(0), 0.3f, 1e-5f);
}

TEST_F(AnimatorTest, LayersOverrideByWeightOrAdd) {
  Animator* a = Make(R"({"clips": {
        "base": {"curves": [{"path": "Model", "property": "position", "keys": [[0, [0,1,0]]]},
                            {"path": "Model", "property": "scale", "keys": [[0, [2,2,2]]]}]},
        "wave": {"curves": [{"path": "Model", "property": "position", "keys": [[0, [4,1,0]]]}]},
        "bob": {"wrap": "loop", "curves": [{"path": "Model", "property": "position", "keys": [[0, [0,0,0]], [1, [0,2,0]]]}]}},
      "layers": [
        {"states": {"s": {"clip": "base"}}},
        {"name": "Arms", "weight": 0.5, "states": {"s": {"clip": "wave"}}},
        {"name": "Bob", "blending": "additive", "states": {"s": {"clip": "bob"}}}]})");
  a->Update(0.25f);
  // Override at half weight: x halfway to 4; scale is not on that layer and stays.
  // Additive: +0.5 in y (a quarter of the way from its first key to 2).
  EXPECT_NEAR(model()->localPosition().x, 2, 1e-4f);
  // The override layer blends y from 1 to 1 and so leaves it at 1; the additive layer then adds
  // its 0.5.
  EXPECT_NEAR(model()->localPosition().y, 1.5f, 1e-4f);
  EXPECT_EQ(model()->localScale(), Vector3(2, 2, 2));
  // Layer indices follow the order in the JSON, with the unnamed base layer at 0.
  EXPECT_EQ(a->GetLayerIndex("Arms"), 1);
  // With both upper layers at weight 0 only the base clip is left, so the position returns to (0,
  // 1, 0).
  a->SetLayerWeight(1, 0);
  a->SetLayerWeight(2, 0);
  a->Update(0);
  EXPECT_NEAR(model()->localPosition().x, 0, 1e-4f);
  EXPECT_NEAR(model()->localPosition().y, 1, 1e-4f);
}

// The cases vary how frames fall around an event at 0.5. Each crossing counts once: 3 s crosses
// 0.5, 1.5 and 2.5, and one frame of 2.2 s crosses 0.5 and 1.5. A frame that ends exactly on the
// event must not share it with the next frame.
TEST_F(AnimatorTest, EventCallsItsOperationOncePerPass) {
  struct Case {
    const char* what;
    std::vector<float> steps;
    int expect;
  };
  // Loop of 1 s with a footstep at 0.5.
  const std::vector<Case> cases = {
      {"frames of 1/60 over 3 s", std::vector<float>(180, 1 / 60.0f), 3},
      {"a frame that steps over the event", {0.4f, 0.2f}, 1},
      {"a frame landing exactly on it, then the next", {0.5f, 0.1f, 0.1f}, 1},
      {"one long frame over two loops", {2.2f}, 2},
      {"stopping short of it", {0.49f}, 0},
  };
  for (const Case& c : cases) {
    Animator* a = Make(R"({"clips": {"walk": {"wrap": "loop", "length": 1,
        "events": [{"time": 0.5, "function": "FootStep", "float": -0.1}]}}, "states": {"walk": {"clip": "walk"}}})");
    // Event operations are looked up on the animator's own object, so the listener goes there and
    // not on the model.
    auto* l = a->gameObject()->AddComponent<AnimTestListener>();
    for (float dt : c.steps) a->Update(dt);
    EXPECT_EQ(l->steps, c.expect) << c.what;
    // Without a call the list is empty and params[0] would be out of range.
    if (c.expect) {
      EXPECT_FLOAT_EQ(l->params[0], -0.1f) << c.what;
    }
    // The current event is set only during dispatch; once Update has returned there is none.
    EXPECT_EQ(CurrentAnimationEvent(), nullptr);
    DestroyImmediate(a->gameObject());
  }
}

TEST_F(AnimatorTest, EventsFireThroughTheFrameHookOncePerLoop) {
  Animator* a = Make(R"({"clips": {"walk": {"wrap": "loop", "length": 0.5,
      "events": [{"time": 0, "function": "FootStep"}, {"time": 0.25, "function": "FootStep"}]}},
      "states": {"walk": {"clip": "walk"}}})");
  auto* l = a->gameObject()->AddComponent<AnimTestListener>();
  // Events are due at 0, 0.25, 0.5 and 0.75 s. The one at time 0 fires on the first frame and
  // again at the wrap. Stopping at 0.95 s keeps clear of the next wrap at 1.0.
  Step(57);  // 0.95 s: two loops, four steps
  EXPECT_EQ(l->steps, 4);
}

TEST_F(AnimatorTest, OnceClipEventAtTheEndFiresOnce) {
  Animator* a = Make(R"({"clips": {"land": {"length": 0.2, "events": [{"time": 0.2, "function": "FootStep"}]}},
      "states": {"land": {"clip": "land"}}})");
  auto* l = a->gameObject()->AddComponent<AnimTestListener>();
  // One second is far past the 0.2 s clip. The state stays on its finished clip, and the event at
  // its very end must neither be skipped nor repeat.
  Step(60);
  EXPECT_EQ(l->steps, 1);
}

TEST_F(AnimatorTest, TimeScaleZeroPausesUnlessUnscaled) {
  Animator* a = Make(R"({"clips": {"c": {"wrap": "loop", "length": 10}}, "states": {"s": {"clip": "c"}}})");
  Animator* u = Make(R"({"clips": {"c": {"wrap": "loop", "length": 10}}, "states": {"s": {"clip": "c"}}})");
  u->unscaledTime = true;
  // The time scale is global, so it is put back to 1 below, which also lets the scaled animator
  // run.
  Time::timeScale = 0;
  Step(30);
  EXPECT_FLOAT_EQ(a->GetNormalizedTime(0), 0);
  // 30 frames are 0.5 s, which is 0.05 of the 10 s clip.
  EXPECT_NEAR(u->GetNormalizedTime(0), 0.05f, 1e-4f);
  Time::timeScale = 1;
  Step(30);
  EXPECT_NEAR(a->GetNormalizedTime(0), 0.05f, 1e-4f);
}

TEST_F(AnimatorTest, UnknownParametersAreLoggedOnceAndIgnored) {
  Animator* a = Make(R"({"parameters": {"jump": "int"}, "states": {"s": {}}})");
  Log::StartCapture();
  a->SetFloat("sped", 3);
  a->SetFloat("sped", 4);
  a->SetBool("jump", true);  // wrong type
  // Reading an unknown parameter gives 0. It also falls inside the capture, so the three uses of
  // "sped" together may log only one line.
  EXPECT_EQ(a->GetFloat("sped"), 0);
  a->SetInteger("jump", 2);
  auto lines = Log::StopCapture();
  int unknown = 0, mismatch = 0;
  for (auto& l : lines) {
    // These checks match parts of the log text, so rewording those messages means changing them
    // here too.
    if (l.find("no parameter 'sped'") != std::string::npos) ++unknown;
    if (l.find("'jump'") != std::string::npos && l.find("is a int") != std::string::npos) ++mismatch;
  }
  EXPECT_EQ(unknown, 1);
  EXPECT_EQ(mismatch, 1);
  // The mistyped SetBool has not damaged the parameter: the correctly typed call after it still
  // takes effect.
  EXPECT_EQ(a->GetInteger("jump"), 2);
}

TEST_F(AnimatorTest, PlayJumpsAndShowsTheStartThisFrame) {
  Animator* a = Make(R"({"clips": {"rise": {"length": 1, "curves": [{"path": "Model", "property": "position",
        "keys": [[0, [0,0,0]], [1, [0,1,0]]]}]}}, "states": {"idle": {}, "rise": {"clip": "rise"}}})");
  Step(5);
  // The last argument is the normalized time to start at. The following frame shows y = 0.5
  // exactly, with no frame time added, so the requested start is visible before playback moves on.
  a->Play("rise", 0, 0.5f);
  Step(1);
  EXPECT_TRUE(a->IsInState(0, "rise"));
  EXPECT_NEAR(model()->localPosition().y, 0.5f, 1e-5f);
  // Six frames add 0.1 s on the 1 s clip, taking y from 0.5 to 0.6.
  Step(6);
  EXPECT_NEAR(model()->localPosition().y, 0.6f, 1e-4f);
  Log::StartCapture();
  // An unknown state name logs one line and leaves the current state playing.
  a->Play("nope");
  EXPECT_EQ(Log::StopCapture().size(), 1u);
  EXPECT_TRUE(a->IsInState(0, "rise"));
}

TEST_F(AnimatorTest, ReEnablingRestartsTheDefaultStateButKeepsParameters) {
  Animator* a = Make(R"({"parameters": {"on": "bool"}, "states": {"off": {}, "on": {}},
      "transitions": [{"from": "off", "to": "on", "when": ["on"], "duration": 0}]})");
  a->SetBool("on", true);
  Step(1);
  EXPECT_EQ(a->GetCurrentStateName(0), "on");
  a->gameObject()->SetActive(false);
  Step(1);
  a->gameObject()->SetActive(true);
  // Checked before any step: the reset comes from the disabling and enabling itself, not from the
  // next update.
  EXPECT_EQ(a->GetCurrentStateName(0), "off");
  EXPECT_TRUE(a->GetBool("on"));
  // The kept parameter is still true, so the transition fires again on the first frame.
  Step(1);
  EXPECT_EQ(a->GetCurrentStateName(0), "on");
  // With this flag set the state survives. Here the component is toggled, where the part above
  // toggled the whole object.
  a->keepStateOnDisable = true;
  a->SetEnabled(false);
  a->SetEnabled(true);
  EXPECT_EQ(a->GetCurrentStateName(0), "on");
}

TEST_F(AnimatorTest, ActiveAndColourCurvesReachTheirTargets) {
  // Static so that the hook lambdas can reach it without a capture.
  static std::vector<std::pair<std::string, Color>> written;
  written.clear();
  // The first hook receives each colour the animator writes; the second supplies the current
  // colour of a target and reports that it has one.
  AnimationHooks::SetColorHooks(
      [](GameObject* go, const std::string& prop, const Color& c) { written.push_back({go->name() + prop, c}); },
      [](GameObject*, const std::string&, Color* out) {
        *out = Color::white();
        return true;
      });
  Animator* a = Make(R"({"clips": {"blink": {"length": 1, "curves": [
        {"path": "Model", "property": "active", "keys": [[0, true], [0.5, false]]},
        {"path": "Model", "property": "color", "material": "_EmissionColor", "keys": [[0, [0,0,0,1]], [1, [1,0,0,1]]]}]}},
      "states": {"s": {"clip": "blink"}}})");
  // At 0.25 s the red channel is a quarter of the way to 1, and the active curve still holds its
  // first key.
  a->Update(0.25f);
  EXPECT_TRUE(model_->activeSelf());
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written.back().first, "Model_EmissionColor");
  EXPECT_NEAR(written.back().second.r, 0.25f, 1e-5f);
  // At 0.75 s the active curve is past its key at 0.5. The animator is on the parent, so switching
  // the model off does not stop it.
  a->Update(0.5f);
  EXPECT_FALSE(model_->activeSelf());
  // The hooks are global and would otherwise stay in place for later tests.
  AnimationHooks::ResetColorHooks();
}

TEST_F(AnimatorTest, ChildrenAddedLaterOrReplacedAreFound) {
  // Built by hand and not with Make, because the curve's target must be absent at first.
  GameObject* go = scene().CreateGameObject("Prop");
  Animator* a = go->AddComponent<Animator>();
  a->SetController(Controller(R"({"clips": {"c": {"curves": [{"path": "Arm/Hand", "property": "scale", "keys": [[0, [3,3,3]]]}]}},
      "states": {"s": {"clip": "c"}}})"));
  Log::StartCapture();
  Step(1);  // not there yet: logged once, no crash
  GameObject* arm = scene().CreateGameObject("Arm", go->transform());
  GameObject* hand = scene().CreateGameObject("Hand", arm->transform());
  // Leaves the animator time to look again for a target it did not find.
  Step(40);
  Log::StopCapture();
  EXPECT_EQ(hand->transform()->localScale(), Vector3(3, 3, 3));
  // The animator has already found this object, so it must notice the destruction and not write to
  // the old target.
  DestroyImmediate(hand);
  GameObject* hand2 = scene().CreateGameObject("Hand", arm->transform());
  Step(1);
  EXPECT_EQ(hand2->transform()->localScale(), Vector3(3, 3, 3)) << "a destroyed target is looked up again at once";
}

TEST_F(AnimatorTest, SceneDataNamesTheControllerAsset) {
  LoadJson(R"({"objects": [{"name": "Prop", "components": [{"type": "Animator", "controller": "sample_prop"}],
      "children": [{"name": "Body"}]}]})");
  auto* a = scene().Find("Prop")->GetComponent<Animator>();
  ASSERT_TRUE(a && a->controller);
  Step(1);
  EXPECT_FALSE(a->GetCurrentStateName(0).empty());
  // Instantiate copies the controller, not the running state.
  GameObject* copy = Instantiate(a->gameObject());
  auto* b = copy->GetComponent<Animator>();
  ASSERT_TRUE(b);
  // Both animators share the same controller object; it is not loaded a second time for the copy.
  EXPECT_EQ(b->controller, a->controller);
}

TEST_F(AnimatorTest, RepositoryAnimationFilesValidate) {
  std::vector<std::string> errors;
  // Collects the errors of all animation files before checking, so one run reports every broken
  // file.
  AnimationFiles::ValidateAll(errors);
  std::string all;
  for (auto& e : errors) all += e + "\n";
  EXPECT_TRUE(errors.empty()) << all;
}

}  // namespace
}  // namespace bt
