// The cinematic queue, its triggers, signs and companion tips, stepped
// headless on the game manager prefab: step order and timing, camera modes
// and the camera given back, typing and taps, what a running cinematic holds
// still, end actions by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/Animation.h"
#include "engine/core/Engine.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/io/Settings.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/Widgets.h"
#include "game/camera/CameraController.h"
#include "game/core/GameManager.h"
#include "game/controls/Joystick.h"
#include "game/text/LanguageManager.h"
#include "game/text/LanguageService.h"
#include "game/controls/TouchButton.h"
#include "game/meta/CinematicManager.h"
#include "game/meta/CinematicTrigger.h"
#include "game/meta/HubManager.h"
#include "game/meta/Sign.h"
#include "game/meta/VorireTipTrigger.h"
#include "game/save/SaveManager.h"
#include "game/player/PlayerController.h"
#include "tests/support/EngineFixture.h"
#include "game/services/SettingsService.h"

namespace bt {

// Stands in for the hub: counts the end action that reaches it.
class FakeHub : public Behaviour {
  BT_COMPONENT(FakeHub)
 public:
  int introCalls = 0;
  void HubIntroCinematic() { ++introCalls; }
};
// Binds the method to its text name, so an end action can reach this component in a scene without
// the real hub. Scenes that want it put a FakeHub on an object named "Hub UI".
BT_REGISTER(FakeHub, Behaviour) { t.Action("HubIntroCinematic", &FakeHub::HubIntroCinematic); }

// A kinematic body tagged "Player" that walks at a set speed.
class CinWalker : public Behaviour {
  BT_COMPONENT(CinWalker)
 public:
  Vector3 velocity;
  void FixedUpdate() override {
    // Steps from the body's own position, so a test that relocates the walker with SetPosition
    // sees it carry on from there. Without a Rigidbody the walker stands still.
    if (auto* rb = GetComponent<Rigidbody>()) rb->MovePosition(rb->position() + velocity * Time::deltaTime);
  }
};
// Registered as a field so that scene JSON can give the velocity, as Walker() does below.
BT_REGISTER(CinWalker, Behaviour) { t.Field("velocity", &CinWalker::velocity); }

namespace {

using Mode = CameraController::CameraMode;
constexpr float kDt = 1.0f / 60.0f;

// Builds a scene from the camera, the game manager prefab and `extra`. `extra` is pasted into the
// objects array after a comma, so it must be one or more JSON objects separated by commas, with no
// comma at either end.
std::string SceneJson(const std::string& extra, const std::string& name = "level_1") {
  return R"({"name": ")" + name + R"(", "objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 3, -6],
     "components": [{"type": "Camera"}, {"type": "CameraController", "mode": 0}]},
    {"prefab": "game_manager", "name": "GameManager"})" +
         (extra.empty() ? "" : ",\n" + extra) + "]}";
}

// A walker that starts at `from` and walks along +z at `speed`.
std::string Walker(Vector3 from, float speed) {
  // Kinematic and without gravity, so the walker keeps its height and needs no floor. Its radius
  // of 0.4 makes it touch a volume 0.4 before its centre gets there, which the timings in the
  // tests below depend on.
  return Cat(R"({"name": "Walker", "tag": "Player", "position": [)", from.x, ", ", from.y, ", ", from.z,
             R"(], "components": [{"type": "SphereCollider", "radius": 0.4},
                {"type": "Rigidbody", "isKinematic": true, "useGravity": false},
                {"type": "CinWalker", "velocity": [0, 0, )",
             speed, "]}]}");
}

// Replay events for a press of "Jump" at time t.
std::string Tap(float t) {
  // The button is held for 0.05 s, three frames at 60 per second. The time is absolute, so tests
  // that begin later on the clock add their start time to it.
  return Cat(R"({"t": )", t, R"(, "button": "Jump", "down": true}, {"t": )", t + 0.05f,
             R"(, "button": "Jump", "down": false})");
}

class Cinematics : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    testing::CreateHeadlessSystems();
    Physics::SetGravity(Vector3(0, -10, 0));
  }
  // Loads the scene and steps one frame so that its objects have started before the test touches
  // them. The reference belongs to this scene's manager; after another load, fetch the manager
  // again.
  CinematicManager& Load(const std::string& extra = "", const std::string& name = "level_1") {
    LoadJson(SceneJson(extra, name), name);
    Step(1);
    EXPECT_NE(CinematicManager::instance, nullptr);
    return *CinematicManager::instance;
  }
  // Adding 0.5 rounds to the nearest frame. 0.35 s is about 21 frames, and a quotient of 20.9999
  // would be cut to 20 without it.
  void Seconds(float s) { Step((int)(s / kDt + 0.5f)); }
  // Steps until the clock (unscaled, from the start of the run) reaches t.
  void Until(float t) {
    while (Time::unscaledTime < t - 1e-4f) Step(1);
  }
  Transform* Cam() { return Camera::main()->transform(); }
  CameraController& Controller() { return *CameraController::main(); }
  GameObject* Find(const std::string& path) { return scene().Find(path); }
  // The placeholder keeps a missing text widget apart from a line that is still empty, so a failed
  // comparison shows which of the two it was.
  std::string Line(CinematicManager& cm) { return cm.cinematicText() ? cm.cinematicText()->text : "<no text>"; }
};

// ---- the queue ----

TEST_F(Cinematics, AQueuePlaysItsStepsInOrderForTheirGameTimeThenGivesTheCameraBack) {
  CinematicManager& cm = Load();
  // This pose and the mode on the next line are what the queue has to give back, so both are set
  // before it starts.
  Cam()->SetPosition(Vector3(1, 2, 3));
  Controller().mode = Mode::Free;
  GameObject* playerUI = Find("GameManager/Canvas/Player UI");
  // Each step lists text, camera position, camera rotation, mode, duration and speaker. The
  // durations 0.5, 1.0 and 0.25 put the changes at 0.5 s and 1.5 s and the end at 1.75 s.
  const std::vector<Cinematic> queue = {
      {"", Vector3(10, 5, 0), Vector3(20, 90, 0), Mode::Fixed, 0.5f, ""},
      {"", Vector3(0, 8, 10), Vector3(30, 180, 0), Mode::Wait, 1.0f, ""},
      {"", Vector3(-4, 2, 2), Vector3(0, 45, 0), Mode::FixedFocus, 0.25f, ""},
  };
  cm.StartCinematicQueue(queue);
  // Checked with no frame stepped in between: the call itself must mark the queue as running and
  // hide the player UI.
  EXPECT_TRUE(cm.isRunning);
  EXPECT_FALSE(playerUI->activeSelf()) << "the player UI is hidden while a cinematic runs";

  struct Expect {
    float at;  // seconds after the start
    int step;
    Mode mode;
    Vector3 position;
  };
  // The samples lie 0.1 s on either side of the changes at 0.5 s and 1.5 s, so an advance that
  // comes a frame early or late does not upset them.
  const Expect table[] = {
      {0.4f, 0, Mode::Fixed, Vector3(10, 5, 0)},
      {0.6f, 1, Mode::Wait, Vector3(0, 8, 10)},
      {1.4f, 1, Mode::Wait, Vector3(0, 8, 10)},
      {1.6f, 2, Mode::FixedFocus, Vector3(-4, 2, 2)},
  };
  float t = 0;
  for (const Expect& e : table) {
    // The table holds times since the start, so just the difference is stepped: 0.4, 0.2, 0.8 and
    // 0.2 s.
    Seconds(e.at - t);
    t = e.at;
    SCOPED_TRACE(Cat("at ", e.at, " s"));
    ASSERT_TRUE(cm.isRunning);
    EXPECT_EQ(cm.currentCinematic(), e.step);
    EXPECT_EQ(Controller().mode, e.mode);
    // In this table that leaves the Wait rows, where the camera has to stand exactly at the step's
    // position.
    if (e.mode != Mode::Fixed && e.mode != Mode::FixedFocus) {
      EXPECT_NEAR((Cam()->position() - e.position).magnitude(), 0, 1e-3f);
    }
  }
  // This brings the clock to 1.85 s, 0.1 s past the end. The controller has been back in its own
  // mode for a few frames by then, and the 0.05 tolerance on the position below allows for that.
  Seconds(0.25f);
  EXPECT_FALSE(cm.isRunning);
  EXPECT_TRUE(cm.queue().empty());
  EXPECT_EQ(Controller().mode, Mode::Free);
  EXPECT_NEAR((Cam()->position() - Vector3(1, 2, 3)).magnitude(), 0, 0.05f) << "the camera is back where it was";
  EXPECT_TRUE(playerUI->activeSelf());
  EXPECT_FALSE(Find("GameManager/Canvas/Cinematic/Dialogue")->activeSelf());
}

// With a time scale of 0 the 60 frames still run but game time does not, so the 0.5 s step makes
// no progress. Once the scale is 1 again, 0.6 s is enough to finish it. Timing the step by the
// unscaled clock would end it during the first second.
TEST_F(Cinematics, TimedStepsStallWhileTheGameTimeStands) {
  CinematicManager& cm = Load();
  cm.StartCinematic({"", Vector3(0, 5, 0), Vector3(), Mode::Wait, 0.5f, ""});
  Time::timeScale = 0;
  Seconds(1);
  EXPECT_TRUE(cm.isRunning) << "the step's time is game time";
  Time::timeScale = 1;
  Seconds(0.6f);
  EXPECT_FALSE(cm.isRunning);
}

// The first step would end at 0.3 s; the second queue starts at 0.1 s and is due to end at 0.6 s.
// The check at 0.45 s falls between the two, so an advance left over from the first step would
// show up as a queue that ended too early.
TEST_F(Cinematics, ANewStartWhileRunningReplacesTheQueueButKeepsTheFirstCameraPose) {
  CinematicManager& cm = Load();
  Cam()->SetPosition(Vector3(1, 2, 3));
  cm.StartCinematic({"", Vector3(9, 9, 9), Vector3(), Mode::Wait, 0.3f, ""});
  Seconds(0.1f);
  cm.StartCinematicQueue({{"", Vector3(5, 5, 5), Vector3(), Mode::Wait, 0.5f, ""}});
  EXPECT_EQ(cm.currentCinematic(), 0);
  Seconds(0.35f);
  EXPECT_TRUE(cm.isRunning) << "the first step's pending advance was cancelled";
  Seconds(0.3f);
  EXPECT_FALSE(cm.isRunning);
  // When the second queue started, the camera stood at the first step's (9, 9, 9). Saving the pose
  // again at that moment would have lost the place the player came from.
  EXPECT_EQ(cm.lastCameraPos(), Vector3(1, 2, 3));
  EXPECT_NEAR((Cam()->position() - Vector3(1, 2, 3)).magnitude(), 0, 0.05f);
}

// The step is ended by hand at 0.5 s while its own advance was due at 2 s. Running on to 2.5 s
// passes that moment, and a leftover advance would end the cinematic a second time and pull the
// camera away from (7, 7, 7).
TEST_F(Cinematics, AnEndedLongStepLeavesNoLateAdvanceBehind) {
  CinematicManager& cm = Load();
  cm.StartCinematic({"", Vector3(0, 9, 0), Vector3(), Mode::Wait, 2, ""});
  Seconds(0.5f);
  cm.EndCinematic();
  Cam()->SetPosition(Vector3(7, 7, 7));
  Seconds(2);
  EXPECT_EQ(Cam()->position(), Vector3(7, 7, 7)) << "no second end moved the camera back";
}

// ---- typing and taps ----

TEST_F(Cinematics, TheLineIsTypedLetterByLetterWithTheSpeakersName) {
  Engine::Get<LanguageService>().Use({{"test_line", "Hello bear"}, {"test_name", "Vorire"}});
  CinematicManager& cm = Load();
  // A duration of 0 makes the step wait for a tap, so the typing can be watched to its end without
  // the step advancing.
  cm.StartCinematic({"test_line", Vector3(), Vector3(), Mode::Wait, 0, "test_name"});
  EXPECT_TRUE(Find("GameManager/Canvas/Cinematic/Dialogue/Text Background")->activeSelf());
  EXPECT_EQ(cm.characterText()->text, "Vorire");
  // Three frames are long enough for at least one letter and too short for the ten of the whole
  // line.
  Step(3);
  std::string part = Line(cm);
  EXPECT_FALSE(part.empty());
  EXPECT_LT(part.size(), std::string("Hello bear").size());
  // Searching backwards from index 0 can match there and nowhere else, so this tests that `part`
  // is a prefix of the line.
  EXPECT_EQ(std::string("Hello bear").rfind(part, 0), 0u) << "the line grows from its start: " << part;
  Seconds(0.5f);
  EXPECT_EQ(Line(cm), "Hello bear");
  EXPECT_FALSE(cm.animationRunning());
  EXPECT_TRUE(cm.isRunning) << "a step with no duration waits for a tap";

  // A speaker without a language entry is shown as it is; Chinese is typed whole letters at a time.
  Engine::Get<LanguageService>().texts["test_zh"] = "小熊出发了";
  // The first step is still waiting for its tap, so this start replaces it and the typing begins
  // afresh with the new line.
  cm.StartCinematic({"test_zh", Vector3(), Vector3(), Mode::Wait, 0, "Capitaine Ours"});
  EXPECT_EQ(cm.characterText()->text, "Capitaine Ours");
  Step(2);
  std::string zh = Line(cm);
  EXPECT_FALSE(zh.empty());
  // Each of these five characters takes three bytes in UTF-8, 15 in all. Typing byte by byte would
  // pass through lengths such as 4 or 5, which end inside a character.
  EXPECT_EQ(zh.size() % 3, 0u) << "never half a character";
  Seconds(0.5f);
  EXPECT_EQ(Line(cm), "小熊出发了");
}

// With a duration of 0 no timer can end the step. The press at 0.5 s falls between the checks at
// 0.45 s and 0.6 s, so the tap is what ended it.
TEST_F(Cinematics, AStepWithoutTextShowsNoBoxAndStillWaitsForATap) {
  CinematicManager& cm = Load();
  Replay(Tap(0.5f));
  cm.StartCinematic({"", Vector3(), Vector3(), Mode::Wait, 0, ""});
  EXPECT_FALSE(Find("GameManager/Canvas/Cinematic/Dialogue/Text Background")->activeSelf());
  EXPECT_FALSE(cm.animationRunning());
  Until(0.45f);
  EXPECT_TRUE(cm.isRunning);
  Until(0.6f);
  EXPECT_FALSE(cm.isRunning);
}

TEST_F(Cinematics, TheFirstTapCompletesTheLineTheSecondAdvancesAndEarlyTapsAreIgnored) {
  // The line must take longer than 0.5 s to type. If it were complete by then, the second tap
  // would find nothing to finish and would advance the queue instead.
  Engine::Get<LanguageService>().Use({{"long", std::string(200, 'a')}, {"next", "b"}});
  CinematicManager& cm = Load();
  // Taps at 0.05 s (inside the first 0.1 s: ignored), 0.5 s (completes), 0.8 s (advances).
  float start = Time::unscaledTime;
  Replay(Tap(start + 0.05f) + ", " + Tap(start + 0.5f) + ", " + Tap(start + 0.8f));
  cm.StartCinematicQueue({{"long", Vector3(), Vector3(), Mode::Wait, 0, ""}, {"next", Vector3(), Vector3(), Mode::Wait, 0, ""}});
  Until(start + 0.2f);
  EXPECT_TRUE(cm.animationRunning()) << "the early tap did not complete the line";
  EXPECT_EQ(cm.currentCinematic(), 0);
  Until(start + 0.6f);
  EXPECT_FALSE(cm.animationRunning());
  // One tap may do one thing: here it fills in the whole line and leaves the queue on step 0 until
  // the next press.
  EXPECT_EQ(Line(cm), std::string(200, 'a'));
  EXPECT_EQ(cm.currentCinematic(), 0) << "completing the line does not advance";
  Until(start + 0.9f);
  EXPECT_EQ(cm.currentCinematic(), 1);
}

// In a step that waits for taps, the press at 0.3 s would complete the line and the one at 0.5 s
// would advance. Here the duration of 1 s rules, so at 0.9 s the queue is still on step 0 and
// still typing. The 300 letters have to outlast that second.
TEST_F(Cinematics, StepsWithADurationIgnoreTapsAndAdvanceEvenWhileTyping) {
  Engine::Get<LanguageService>().Use({{"long", std::string(300, 'a')}});
  CinematicManager& cm = Load();
  float start = Time::unscaledTime;
  Replay(Tap(start + 0.3f) + ", " + Tap(start + 0.5f));
  cm.StartCinematicQueue({{"long", Vector3(), Vector3(), Mode::Wait, 1, ""}, {"", Vector3(), Vector3(), Mode::Wait, 1, ""}});
  Until(start + 0.9f);
  EXPECT_EQ(cm.currentCinematic(), 0);
  EXPECT_TRUE(cm.animationRunning()) << "taps neither skip the typing nor the step";
  Until(start + 1.1f);
  EXPECT_EQ(cm.currentCinematic(), 1) << "the step ends on time though the line was still being typed";
  // The second step has no text, so typing that still runs here could only be left over from the
  // first line.
  EXPECT_FALSE(cm.animationRunning());
}

// The same button closes a step and makes the bear jump. The cinematic ends on the press, which
// gives the controls back in the middle of it, so the press has to be used up or the bear would
// jump. The check comes about three frames after it.
TEST_F(Cinematics, TheTapThatClosesTheLastStepDoesNotMakeTheBearJump) {
  CinematicManager& cm = Load();
  float start = Time::unscaledTime;
  Replay(Tap(start + 0.5f));
  cm.StartCinematic({"", Vector3(), Vector3(), Mode::Wait, 0, ""});
  Until(start + 0.55f);
  EXPECT_FALSE(cm.isRunning);
  EXPECT_FALSE(TouchButton::jump);
}

// ---- what a running cinematic holds ----

TEST_F(Cinematics, ARunningCinematicHoldsThePauseTheControlsAndTheTimer) {
  CinematicManager& cm = Load();
  float start = Time::unscaledTime;
  // The axis gets no event that sets it back to 0, so the walking key stays held from 0.1 s on.
  // That is why the input reaches the bear again after the end at 1.5 s without a new press.
  Replay(Cat(R"({"t": )", start + 0.2f, R"(, "key": "escape", "down": true}, {"t": )", start + 0.25f,
             R"(, "key": "escape", "down": false}, {"t": )", start + 0.1f, R"(, "axis": "Horizontal", "value": 1})"));
  cm.StartCinematic({"", Vector3(), Vector3(), Mode::Wait, 1.5f, ""});
  // The scene has no bear, so the flag is set by hand. The timer must stay off despite it while
  // the cinematic runs, and start once it is over.
  PlayerController::isMoving = true;
  Until(start + 1.0f);
  EXPECT_FALSE(GameManager::pause);
  EXPECT_EQ(Joystick::input, Vector2(0, 0)) << "the walking keys do not reach the bear";
  EXPECT_FALSE(GameManager::instance->timerStarted());
  Until(start + 2.0f);
  EXPECT_FALSE(cm.isRunning);
  EXPECT_GT(Joystick::input.x, 0.5f) << "the keys drive the bear again once it ends";
  EXPECT_TRUE(GameManager::instance->timerStarted());
  // The flag is static and outlives the scene, so it is cleared for the tests that follow.
  PlayerController::isMoving = false;
}

// ---- end actions ----

TEST_F(Cinematics, TheEndActionRunsOnceByNameAndUnknownNamesDoNothing) {
  CinematicManager& cm = Load(R"({"name": "Hub UI", "components": [{"type": "FakeHub"}],
       "children": [{"name": "Shop", "active": false, "children": [{"name": "Cancel"}]},
                    {"name": "Donation", "active": false}]})");
  auto* hub = Find("Hub UI")->GetComponent<FakeHub>();
  cm.StartCinematic({"", Vector3(), Vector3(), Mode::Wait, 0.2f, ""});
  // Set after the start, while the queue is already running. The end of the queue runs the action,
  // which reaches the hub through the name FakeHub registered, and then empties the string.
  cm.endInvoke = "EndTutorial";
  Seconds(1);
  EXPECT_EQ(hub->introCalls, 1);
  EXPECT_TRUE(cm.endInvoke.empty());
  // This second run sets no action. Had the first name been kept, the count would now be 2.
  cm.StartCinematic({"", Vector3(), Vector3(), Mode::Wait, 0.2f, ""});
  Seconds(1);
  EXPECT_EQ(hub->introCalls, 1) << "the action was cleared after it ran";

  // The shopkeeper's line opens the shop; the donation box's, the donation dialog.
  struct Case {
    const char* speaker;
    const char* panel;
  };
  // No end action is set here: the speaker's name alone decides which panel opens. The two names
  // differ by one letter, so a loose comparison would open the wrong one.
  for (const Case& c : {Case{"Capitalus", "Hub UI/Shop"}, Case{"Capitalos", "Hub UI/Donation"}}) {
    SCOPED_TRACE(c.speaker);
    cm.StartCinematic({"", Vector3(), Vector3(), Mode::Wait, 0.2f, c.speaker});
    // The panel must stay shut while the line is shown and open at the end of the step, 0.2 s
    // later.
    EXPECT_FALSE(Find(c.panel)->activeSelf());
    Seconds(0.5f);
    EXPECT_TRUE(Find(c.panel)->activeSelf());
    EXPECT_FALSE(Find("GameManager/Canvas/Player UI")->activeSelf()) << "the panel keeps the player UI hidden";
    // Closed by hand so that the open panel does not carry over into the next round.
    Find(c.panel)->SetActive(false);
  }

  cm.StartCinematic({"", Vector3(), Vector3(), Mode::Wait, 0.2f, ""});
  // An unknown name must not hold up the end of the queue, and it is cleared just like a known
  // one.
  cm.endInvoke = "NoSuchAction";
  Seconds(0.5f);
  EXPECT_FALSE(cm.isRunning);
  EXPECT_TRUE(cm.endInvoke.empty());
}

// The three names are known, but this scene has no "Hub UI" for them to act on. An opened panel
// keeps the player UI hidden; when none can open, the player UI has to come back or the player
// would be left without it.
TEST_F(Cinematics, EndActionsWithoutTheirTargetsLogAndDoNothing) {
  CinematicManager& cm = Load();
  for (const char* action : {"EndTutorial", "OpenShop", "OpenDonator"}) {
    SCOPED_TRACE(action);
    cm.StartCinematic({"", Vector3(), Vector3(), Mode::Wait, 0.1f, ""});
    cm.endInvoke = action;
    Seconds(0.3f);
    EXPECT_FALSE(cm.isRunning);
    EXPECT_TRUE(Find("GameManager/Canvas/Player UI")->activeSelf());
  }
}

// No frame is stepped after GameOver(), so the call itself must start the cinematic, switch the
// mode and place the camera.
TEST_F(Cinematics, GameOverHoldsTheCameraOnTheGameOverSet) {
  CinematicManager& cm = Load();
  GameManager::instance->GameOver();
  EXPECT_TRUE(cm.isRunning);
  EXPECT_EQ(Controller().mode, Mode::Wait);
  Vector3 target = Find("GameManager/Game Over Box/Camera Target")->transform()->position();
  EXPECT_NEAR((Cam()->position() - target).magnitude(), 0, 1e-3f);
}

// ---- triggers ----

TEST_F(Cinematics, ATriggerPlaysItsQueueOnceAndGoesUnlessToldToStay) {
  // A printf pattern: the first %s takes the object's name, the second the word true or false for
  // dontDestroy. A literal percent sign added to the JSON would have to be doubled.
  const char* trigger = R"({"name": "%s", "position": [0, 0.5, 3], "components": [
      {"type": "BoxCollider", "isTrigger": true, "size": [4, 2, 1]},
      {"type": "CinematicTrigger", "dontDestroy": %s, "endInvoke": "EndTutorial",
       "cinematics": [{"text": "", "cameraMode": 3, "duration": 0.2, "characterName": "Capitalus"},
                      {"text": "", "cameraMode": 1, "duration": 0.2}]}]})";
  auto make = [&](const char* name, const char* stay) {
    char buf[1024];
    // snprintf cuts off whatever does not fit, which would leave broken JSON. If the pattern grows
    // a lot, the buffer has to grow with it.
    std::snprintf(buf, sizeof buf, trigger, name, stay);
    return std::string(buf);
  };
  CinematicManager& cm = Load(Walker(Vector3(0, 0.5f, 0), 4) + ",\n" + make("Once", "false") +
                              R"(, {"name": "Hub UI", "components": [{"type": "FakeHub"}],
                                    "children": [{"name": "Shop", "active": false}]})");
  auto* hub = Find("Hub UI")->GetComponent<FakeHub>();
  // The volume begins at z = 2.5 and the walker's radius is 0.4, so they touch when its centre is
  // at 2.1, after about 0.53 s at speed 4. The two steps of 0.2 s are still running at 0.65 s and
  // are over well before the next check.
  Seconds(0.65f);  // the walker reaches the volume after about half a second
  EXPECT_TRUE(cm.isRunning);
  EXPECT_EQ(hub->introCalls, 0);
  Seconds(1);
  EXPECT_FALSE(cm.isRunning);
  EXPECT_EQ(hub->introCalls, 1) << "the trigger's end action replaced the shopkeeper's";
  // The first step's speaker would open the shop at the end if the trigger gave no action of its
  // own.
  EXPECT_FALSE(Find("Hub UI/Shop")->activeSelf());
  EXPECT_EQ(Find("Once"), nullptr) << "a plain trigger goes after playing";

  // One that stays plays each time it is entered.
  LoadJson(SceneJson(Walker(Vector3(0, 0.5f, 0), 0) + ",\n" + make("Stay", "true")), "level_1");
  Step(1);
  GameObject* walker = Find("Walker");
  int plays = 0;
  for (int round = 0; round < 2; ++round) {
    // A trigger fires on entry, so the walker has to be taken out to z = 0 before it is put back
    // into the volume at z = 3. It has no speed of its own in this scene.
    walker->GetComponent<Rigidbody>()->SetPosition(Vector3(0, 0.5f, 0));
    Seconds(0.2f);
    walker->GetComponent<Rigidbody>()->SetPosition(Vector3(0, 0.5f, 3));
    Seconds(0.1f);
    if (CinematicManager::instance->isRunning) ++plays;
    // Together with the 0.1 s before the check this outlasts the 0.4 s queue, so the next entry
    // finds no cinematic running.
    Seconds(0.6f);
  }
  EXPECT_EQ(plays, 2);
  EXPECT_NE(Find("Stay"), nullptr);
}

// The volume starts at z = 1.5, so the walker touches it after about 0.28 s and the 0.3 s step is
// over by 0.8 s. The record of played triggers is a static list of object names, which is how it
// survives the second Load. There the walker takes the same path and nothing starts.
TEST_F(Cinematics, ADontPlayAgainTriggerPlaysOncePerRunAlsoAfterAReload) {
  const std::string extra = Walker(Vector3(0, 0.5f, 0), 4) + R"(, {"name": "Intro Trigger", "position": [0, 0.5, 2],
      "components": [{"type": "BoxCollider", "isTrigger": true, "size": [4, 2, 1]},
                     {"type": "CinematicTrigger", "dontPlayAgain": true,
                      "cinematics": [{"text": "", "cameraMode": 3, "duration": 0.3}]}]})";
  Load(extra);
  Seconds(0.8f);
  EXPECT_EQ(CinematicTrigger::alreadyPlayed, std::vector<std::string>{"Intro Trigger"});
  Load(extra);
  EXPECT_EQ(Find("Intro Trigger"), nullptr) << "gone at start on the second visit";
  Seconds(0.8f);
  EXPECT_FALSE(CinematicManager::instance->isRunning);
}

TEST_F(Cinematics, ATriggerPutsTheBearAtItsPoseAndAFastRestartSkipsTheIntroAhead) {
  // The bear starts inside the intro's volume, so the cinematic begins within two frames without
  // any walking. A first visit keeps the 4 s step and the given height of 70; a fast restart
  // shortens the step to 1 s and puts the bear at height 10, with x and the angle unchanged.
  const std::string extra = R"({"prefab": "bear", "name": "Bear", "position": [0, 0.93, 0]},
      {"name": "Floor", "static": true, "position": [0, -0.5, 0], "scale": [80, 1, 80], "components": [{"type": "BoxCollider"}]},
      {"name": "Intro", "position": [0, 0.5, 0], "components": [{"type": "BoxCollider", "isTrigger": true, "size": [3, 3, 3]},
        {"type": "CinematicTrigger", "isIntro": true, "newPlayerPosition": [5, 70, 8], "newPlayerAngle": 90,
         "cinematics": [{"text": "", "cameraMode": 3, "duration": 4}]}]})";
  struct Case {
    bool fastRestart;
    float firstStep;
    float y;
  };
  for (const Case& c : {Case{false, 4, 70}, Case{true, 1, 10}}) {
    SCOPED_TRACE(c.fastRestart ? "fast restart" : "first visit");
    Settings::SetInt("speedrunMode", c.fastRestart ? 1 : 0);  // the options apply it at the scene's start
    // Static, and set before Load because the trigger fires in the first frames of the new scene.
    GameManager::levelRestarted = c.fastRestart;
    CinematicManager& cm = Load(extra, "level_2");
    Step(2);
    ASSERT_TRUE(cm.isRunning);
    EXPECT_FLOAT_EQ(cm.queue()[0].duration, c.firstStep);
    Vector3 p = PlayerController::instance->transform()->position();
    EXPECT_NEAR(p.x, 5, 0.1f);
    EXPECT_NEAR(p.y, c.y, 0.5f);
    EXPECT_NEAR(PlayerController::instance->transform()->eulerAngles().y, 90, 0.5f);
  }
}

// A level's intro can be skipped whole, by its button or by Cancel; other
// cinematics (a cage's ending, a sign) cannot.
TEST_F(Cinematics, ALevelIntroCanBeSkippedByItsButtonOrCancel) {
  // Two steps of 4 s would take 8 s to play. Both rounds check within a fraction of a second, so a
  // skip that merely went on to the second step would still be running and fail.
  const std::string extra = R"({"prefab": "bear", "name": "Bear", "position": [0, 0.93, 0]},
      {"name": "Floor", "static": true, "position": [0, -0.5, 0], "scale": [80, 1, 80], "components": [{"type": "BoxCollider"}]},
      {"name": "Intro", "position": [0, 0.5, 0], "components": [{"type": "BoxCollider", "isTrigger": true, "size": [3, 3, 3]},
        {"type": "CinematicTrigger", "isIntro": true, "cinematics": [{"text": "l1_intro_1", "position": [0, 40, 0], "cameraMode": 3,
         "duration": 4}, {"text": "l1_intro_2", "cameraMode": 3, "duration": 4}]}]})";
  for (bool byButton : {true, false}) {
    SCOPED_TRACE(byButton ? "the button" : "Cancel");
    CinematicManager& cm = Load(extra, "level_1");
    Step(2);
    ASSERT_TRUE(cm.isRunning);
    GameObject* skip = Find("GameManager/Canvas/Cinematic/Dialogue/Skip");
    ASSERT_NE(skip, nullptr);
    // The button has to be visible on screen, so its parents must be active too, not just the
    // button itself.
    EXPECT_TRUE(skip->activeInHierarchy());
    if (byButton) {
      skip->GetComponent<Button>()->Press();
    } else {
      // Escape is also the pause key, so the press that skips has to be used up. The checks below
      // look for both effects: the queue gone and the game not paused.
      Replay(Cat(R"({"t": )", Time::time + 0.05, R"(, "key": "escape", "down": true}, {"t": )", Time::time + 0.1,
                 R"(, "key": "escape", "down": false})"));
      Seconds(0.3f);
    }
    EXPECT_FALSE(cm.isRunning) << "the whole queue ends at once";
    EXPECT_FALSE(skip->activeSelf());
    EXPECT_FALSE(GameManager::pause) << "the press that skipped does not pause as well";
    // Unloads the finished scene so that the next round looks up its button and its manager in a
    // fresh one.
    SceneManager::UnloadAll();
  }
  // A plain queue offers no skip.
  CinematicManager& cm = Load();
  // The huge duration keeps the step alive for the whole check, so the missing button cannot be
  // explained by a cinematic that has already ended.
  cm.StartCinematic({"sign_text", Vector3(), Vector3(), Mode::Wait, 99999, ""});
  Step(2);
  EXPECT_FALSE(Find("GameManager/Canvas/Cinematic/Dialogue/Skip")->activeSelf());
  EXPECT_FALSE(cm.skippable());
}

// ---- signs ----

TEST_F(Cinematics, ASignShowsItsHintOnlyWhileTheBearIsNearAndReadsOnAttack) {
  // The volume spans z = -1 to 1. From z = -4 at speed 4, the walker with its 0.4 radius touches
  // it at z = -1.4 after 0.65 s and leaves at z = 1.4 after 1.35 s. The checks at about 0.3, 0.9
  // and 1.9 s fall before, inside and after.
  Engine::Get<LanguageService>().Use({{"sign_help", "Attack to read"}, {"sign_text", "Welcome!"}});
  CinematicManager& cm = Load(Walker(Vector3(0, 0.5f, -4), 4) + R"(,
      {"name": "Sign", "position": [0, 0.5, 0], "components": [
         {"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]}, {"type": "Sign", "text": "sign_text"}],
       "children": [{"name": "View", "position": [0, 2, -4], "rotation": [15, 0, 0]},
                    {"name": "Prompt", "active": false, "components": [{"type": "TextMesh", "text": ""}]}]})");
  GameObject* prompt = Find("Sign/Prompt");
  auto* sign = Find("Sign")->GetComponent<Sign>();
  Seconds(0.3f);
  EXPECT_FALSE(prompt->activeSelf());
  Seconds(0.6f);  // inside
  EXPECT_TRUE(sign->playerIn());
  EXPECT_TRUE(prompt->activeSelf());
  // The prompt starts out as an empty text in the scene. The sign fills in the key and the
  // translated hint when it shows it.
  EXPECT_EQ(prompt->GetComponent<TextMesh>()->text, "[J] Attack to read") << "with the keyboard's attack key";
  Seconds(1.0f);  // out the other side
  EXPECT_FALSE(sign->playerIn());
  EXPECT_FALSE(prompt->activeSelf());
  TouchButton::attack = true;
  Step(1);
  EXPECT_FALSE(cm.isRunning) << "an attack away from the sign reads nothing";
  TouchButton::attack = false;

  // Back inside and attacking: the sign's text from the view pose.
  Find("Walker")->GetComponent<CinWalker>()->velocity = Vector3();
  Find("Walker")->GetComponent<Rigidbody>()->SetPosition(Vector3(0, 0.5f, 0));
  // A few frames let the physics notice that the walker is inside again; the sign's own state is
  // asserted before the attack is sent.
  Seconds(0.1f);
  ASSERT_TRUE(sign->playerIn());
  TouchButton::attack = true;
  Step(1);
  ASSERT_TRUE(cm.isRunning);
  // Reading clears the flag, so the same press is not left for an attack.
  EXPECT_FALSE(TouchButton::attack) << "the press was used to read";
  const Cinematic& step = cm.queue()[0];
  EXPECT_EQ(step.text, "sign_text");
  EXPECT_EQ(step.characterName, "sign");
  EXPECT_EQ(step.cameraMode, Mode::Wait);
  // A duration of 0 leaves the text up until the reader taps.
  EXPECT_EQ(step.duration, 0);
  // The View child's offset (0, 2, -4) is relative to the sign at (0, 0.5, 0), which gives (0,
  // 2.5, -4) in the world.
  EXPECT_NEAR((step.position - Vector3(0, 2.5f, -4)).magnitude(), 0, 1e-3f);
  EXPECT_NEAR(step.rotation.x, 15, 0.01f);
  EXPECT_FALSE(prompt->activeSelf());
}

TEST_F(Cinematics, ABearPlaqueSpeaksWithTheNameOfTheBearOfItsParentsPlace) {
  // The plaque hangs under P3, the fourth child of "Plaques", so its parent's index is 3 and the
  // name comes from entry 3 of the hub's list.
  Load(R"({"name": "Plaques", "children": [{"name": "P0"}, {"name": "P1"}, {"name": "P2"},
         {"name": "P3", "children": [{"name": "bear sign", "components": [{"type": "Sign"}]}]}]})");
  Sign* plaque = Find("Plaques/P3/bear sign")->GetComponent<Sign>();
  EXPECT_EQ(plaque->characterName, HubManager::bearNames[3]);
  // Read, it names the bear in the game's language.
  CinematicManager* cm = CinematicManager::instance;
  ASSERT_NE(cm, nullptr);
  // The stored name works as a key that is translated when a step starts. The same key therefore
  // gives a different text after the language switch below.
  cm->StartCinematic({"", Vector3(), Vector3(), Mode::Wait, 0, plaque->characterName});
  EXPECT_EQ(cm->characterText()->text, "Fanou");
  LanguageManager::SetLanguage("chinese");
  cm->StartCinematic({"", Vector3(), Vector3(), Mode::Wait, 0, plaque->characterName});
  EXPECT_EQ(cm->characterText()->text, "法努");
}

// ---- companion tips ----

TEST_F(Cinematics, ATipShowsOnceWhenTipsAreOnAndNeverWhenOff) {
  Engine::Get<LanguageService>().Use({{"tip_jump", "Jump twice!"}});
  struct Case {
    const char* name;
    bool flag;   // false: the flag is cleared once the scene runs
    int stored;  // -1: nothing stored
    bool shown;
    bool doorTip = false;     // a tip about the empty cages
    bool doorOpened = false;  // the level's coin door was opened in an earlier visit
  };
  // Rows that leave out the last two values describe an ordinary tip with the coin door shut.
  const Case cases[] = {
      {"on by default", true, -1, true},
      {"switched off", false, -1, false},
      {"stored off", true, 0, false},
      {"empty cages, door shut", true, -1, true, true, false},
      {"empty cages, door opened before", true, -1, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share static state, so each one begins by wiping the stored settings and the save.
    // The door is written after the reset and before Load; the other way round it would be lost or
    // come too late for the scene's start.
    Settings::DeleteAll();
    SaveManager::ResetStatics();
    Engine::Get<SettingsService>().companionTips = true;
    if (c.stored >= 0) Settings::SetInt("vorireTips", c.stored);
    SaveManager::GetCurrentSave().coinDoors[0] = c.doorOpened;
    Load(Walker(Vector3(0, 0.5f, -2), 4) + R"(, {"name": "Tip", "position": [0, 0.5, 0], "components": [
        {"type": "BoxCollider", "isTrigger": true, "size": [3, 2, 1]}, {"type": "VorireTipTrigger", "text": "tip_jump",
         "whileCoinDoorShut": )" + (c.doorTip ? "true" : "false") + "}]}");
    if (!c.flag) Engine::Get<SettingsService>().companionTips = false;  // switched off after the scene started
    // The walker starts at z = -2 and touches the volume, which begins at z = -0.5, after about
    // 0.28 s. The tip's animation must still be playing some 0.7 s later.
    Seconds(1);
    auto* label = Find("GameManager/Canvas/Player UI/Vorire Tips/Box/Text")->GetComponent<Text>();
    auto* anim = Find("GameManager/Canvas/Player UI/Vorire Tips/Box")->GetComponent<Animation>();
    EXPECT_EQ(label->text == "Jump twice!", c.shown);
    EXPECT_EQ(anim->isPlaying(), c.shown);
    // "Switched off" gives false or false, so the trigger stays in the scene. "Door opened before"
    // gives false or true: it goes although it was never shown, because its advice no longer
    // applies.
    EXPECT_EQ(Find("Tip") == nullptr, c.shown || c.doorOpened) << "a shown tip goes; one not shown waits";
  }
}

// Merely stopping the animation would leave the box at the pose it had reached, above 0.9 in
// scale, and so still on screen. The cinematic ends at 0.2 s, and by 0.4 s the scale has to be
// exactly the 0 of the first frame.
TEST_F(Cinematics, TheEndOfACinematicRewindsTheTipBoxToItsHiddenFirstFrame) {
  CinematicManager& cm = Load();
  Transform* box = Find("GameManager/Canvas/Player UI/Vorire Tips/Box")->transform();
  cm.ShowVorireTip("tip");
  Seconds(1);
  EXPECT_GT(box->localScale().x, 0.9f);
  cm.StartCinematic({"", Vector3(), Vector3(), Mode::Wait, 0.2f, ""});
  Seconds(0.4f);
  EXPECT_EQ(box->localScale().x, 0) << "the box is back on its first, hidden frame";
  EXPECT_FALSE(box->GetComponent<Animation>()->isPlaying());
}

}  // namespace
}  // namespace bt
