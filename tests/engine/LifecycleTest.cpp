/*
 * Pins down when the engine calls each behaviour hook, and in what order. LifeRecorder appends
 * "label:Hook" to one shared log while a test steps frames and changes the scene, and Take hands
 * that log over and empties it. Each comparison therefore covers just the calls since the last
 * Take, and adding or dropping one shifts what the next sees. The log is global and outlives a
 * test, so tests empty it before the calls they compare. Many steps use a frame time of 0, which
 * keeps FixedUpdate out of the expected lists.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "tests/support/EngineFixture.h"

using namespace bt;

namespace {
std::vector<std::string> gLog;

class LifeRecorder : public Behaviour {
  BT_COMPONENT(LifeRecorder)
 public:
  std::string label = "?";
  bool throwInUpdate = false;
  bool spawnInUpdate = false;
  void Awake() override { gLog.push_back(label + ":Awake"); }
  void OnEnable() override { gLog.push_back(label + ":OnEnable"); }
  void Start() override { gLog.push_back(label + ":Start"); }
  void FixedUpdate() override { gLog.push_back(label + ":FixedUpdate"); }
  void Update() override {
    gLog.push_back(label + ":Update");
    // Thrown after the log entry, so a failing Update is still recorded.
    if (throwInUpdate) throw std::runtime_error("boom");
    if (spawnInUpdate) {
      spawnInUpdate = false;
      GameObject* go = gameObject()->scene()->CreateGameObject("spawned");
      // The object is inactive while the component is added, so Awake waits until the label is
      // set. On an active object Awake would run inside AddComponent and be logged under "?".
      go->SetActive(false);
      go->AddComponent<LifeRecorder>()->label = "spawned";
      go->SetActive(true);
    }
  }
  void LateUpdate() override { gLog.push_back(label + ":LateUpdate"); }
  void OnDisable() override { gLog.push_back(label + ":OnDisable"); }
  void OnDestroy() override { gLog.push_back(label + ":OnDestroy"); }
};
// Registering the label lets the JSON scenes below set it before Awake logs it.
BT_REGISTER(LifeRecorder, Behaviour) { t.Field("label", &LifeRecorder::label); }

// Overrides nothing but Update: must not be visited for the other hooks.
class OnlyUpdate : public Behaviour {
  BT_COMPONENT(OnlyUpdate)
 public:
  int updates = 0;
  void Update() override { ++updates; }
};
BT_REGISTER(OnlyUpdate, Behaviour) {}

std::vector<std::string> Take() { return std::exchange(gLog, {}); }

class Lifecycle : public bt::testing::EngineTest {};

const char* kTree = R"({"objects": [
  {"name": "Parent", "components": [{"type": "LifeRecorder", "label": "parent"}],
   "children": [{"name": "Child", "components": [{"type": "LifeRecorder", "label": "child"}]}]}
]})";
}  // namespace

TEST_F(Lifecycle, OrderOfOneFrameAndTeardown) {
  gLog.clear();
  LoadJson(kTree);
  // Creation runs parent first.
  EXPECT_EQ(Take(), (std::vector<std::string>{"parent:Awake", "parent:OnEnable", "child:Awake", "child:OnEnable"}));
  Step(1, 0.02f);  // exactly one fixed step
  // One hook runs for all behaviours before the next hook begins, parent before child within each.
  EXPECT_EQ(Take(), (std::vector<std::string>{"parent:Start", "child:Start", "parent:FixedUpdate", "child:FixedUpdate",
                                              "parent:Update", "child:Update", "parent:LateUpdate", "child:LateUpdate"}));
  Destroy(scene().Find("Parent"));
  EXPECT_TRUE(Take().empty()) << "destroy is deferred to the end of the frame";
  Step(1, 0.0f);
  auto log = Take();
  // Children tear down before parents; updates of this frame still ran.
  std::vector<std::string> tail(log.end() - 4, log.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"child:OnDisable", "parent:OnDisable", "child:OnDestroy", "parent:OnDestroy"}));
  EXPECT_EQ(scene().Find("Parent"), nullptr);
}

TEST_F(Lifecycle, DisableCascadesAndStartRunsOnce) {
  gLog.clear();
  LoadJson(kTree);
  // This frame uses up the one Start of each behaviour, so a second Start would show up after the
  // reactivation below.
  Step();
  Take();
  GameObject* parent = scene().Find("Parent");
  parent->SetActive(false);
  EXPECT_EQ(Take(), (std::vector<std::string>{"child:OnDisable", "parent:OnDisable"}));
  // Switching the parent off leaves the child's own flag set, which is why the child comes back
  // with the parent without a call of its own.
  EXPECT_FALSE(scene().Find("Parent/Child")->activeInHierarchy());
  EXPECT_TRUE(scene().Find("Parent/Child")->activeSelf());
  Step();
  EXPECT_TRUE(Take().empty()) << "inactive objects get no updates";
  parent->SetActive(true);
  EXPECT_EQ(Take(), (std::vector<std::string>{"parent:OnEnable", "child:OnEnable"}));
  Step(1, 0.0f);
  EXPECT_EQ(Take(), (std::vector<std::string>{"parent:Update", "child:Update", "parent:LateUpdate", "child:LateUpdate"}))
      << "no second Awake or Start";
  // Disabling one component leaves the object active.
  auto* child = scene().Find("Parent/Child")->GetComponent<LifeRecorder>();
  child->SetEnabled(false);
  EXPECT_EQ(Take(), (std::vector<std::string>{"child:OnDisable"}));
  Step(1, 0.0f);
  EXPECT_EQ(Take(), (std::vector<std::string>{"parent:Update", "parent:LateUpdate"}));
}

TEST_F(Lifecycle, AwakeOfInactiveObjectWaitsForActivation) {
  gLog.clear();
  LoadJson(R"({"objects": [{"name": "Sleeper", "active": false, "components": [{"type": "LifeRecorder", "label": "s"}]}]})");
  // A whole frame passes while the object is inactive, to show that stepping alone does not wake
  // it.
  Step();
  EXPECT_TRUE(Take().empty());
  scene().Find("Sleeper")->SetActive(true);
  Step(1, 0.0f);
  EXPECT_EQ(Take(), (std::vector<std::string>{"s:Awake", "s:OnEnable", "s:Start", "s:Update", "s:LateUpdate"}));
}

TEST_F(Lifecycle, ObjectsAddedDuringUpdateStartBeforeTheirFirstUpdate) {
  gLog.clear();
  Scene& s = NewScene();
  auto* r = s.CreateGameObject("a")->AddComponent<LifeRecorder>();
  r->label = "a";
  r->spawnInUpdate = true;
  // Drops the Awake and OnEnable entries, which were logged as "?" because the label was set after
  // AddComponent on an active object.
  Take();
  Step(1, 0.0f);
  auto log = Take();
  // The new object wakes at once but is not updated in the frame that made it.
  EXPECT_EQ(log, (std::vector<std::string>{"a:Start", "a:Update", "spawned:Awake", "spawned:OnEnable", "a:LateUpdate"}));
  // Waiting Start calls run at the head of the frame, so the new object's Start comes even before
  // the Update of the older one.
  Step(1, 0.0f);
  EXPECT_EQ(Take(), (std::vector<std::string>{"spawned:Start", "a:Update", "spawned:Update", "a:LateUpdate", "spawned:LateUpdate"}));
}

TEST_F(Lifecycle, FailingUpdateIsReportedOnceAndTheFrameGoesOn) {
  gLog.clear();
  Scene& s = NewScene();
  auto* bad = s.CreateGameObject("Bad")->AddComponent<LifeRecorder>();
  bad->label = "bad";
  bad->throwInUpdate = true;
  // Created after the failing object, so its Update is due later in the same frame and would be
  // lost if the exception ended the loop.
  auto* good = s.CreateGameObject("Good")->AddComponent<LifeRecorder>();
  good->label = "good";
  // Errors left by earlier tests would upset the count of one below.
  Log::ClearErrors();
  Step(3, 0.0f);
  int goodUpdates = 0;
  for (auto& l : Take()) goodUpdates += l == "good:Update";
  EXPECT_EQ(goodUpdates, 3);
  ASSERT_EQ(Log::Errors().size(), 1u);
  EXPECT_NE(Log::Errors()[0].find("Bad"), std::string::npos) << "names the object";
  EXPECT_NE(Log::Errors()[0].find("boom"), std::string::npos);
}

TEST_F(Lifecycle, FixedStepsFollowScaledTime) {
  Scene& s = NewScene();
  s.CreateGameObject("r")->AddComponent<LifeRecorder>()->label = "r";
  // Counting also empties the log, so each call covers just the frames stepped since the one
  // before.
  auto count = [] {
    int n = 0;
    for (auto& l : Take()) n += l == "r:FixedUpdate";
    return n;
  };
  Take();
  // 60 frames of 1/60 s make 1 s, and 1 / 0.02 gives 50 steps.
  Step(60, 1.0f / 60.0f);
  EXPECT_EQ(count(), 50);  // one second of 0.02 s steps
  Time::timeScale = 0;
  Step(30, 1.0f / 60.0f);
  EXPECT_EQ(count(), 0) << "time scale 0 stops fixed steps";
  // The scale is a global, so it has to return to 1 for the check below and for tests that run
  // later.
  Time::timeScale = 1;
  // At 0.02 s a step, 5 s would ask for 250 steps in a single frame.
  Step(1, 5.0f);  // a long hitch is capped
  EXPECT_EQ(count(), Time::maxFixedStepsPerFrame);
}

TEST_F(Lifecycle, OnlyOverriddenHooksAreCalled) {
  Scene& s = NewScene();
  auto* b = s.CreateGameObject("u")->AddComponent<OnlyUpdate>();
  Step(5);
  EXPECT_EQ(b->updates, 5);
  // WantsHook tells which hooks the class overrides; only Update is, so the other two are expected
  // to be false.
  EXPECT_FALSE(b->WantsHook(kHookFixedUpdate));
  EXPECT_FALSE(b->WantsHook(kHookLateUpdate));
  EXPECT_TRUE(b->WantsHook(kHookUpdate));
}
