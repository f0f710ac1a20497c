/*
 * Checks when routines and delayed calls resume, and what ends them. The Timed component writes a
 * label, often with the frame number, to its log at points of interest, and the tests step the
 * engine and read that log. A routine runs at once up to its first wait, so some entries and ticks
 * exist before any frame. Steps use the default frame of 1/60 second, so frame counts stand for
 * durations.
 */
#include <gtest/gtest.h>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/RoutineScheduler.h"
#include "engine/core/Time.h"
#include "tests/support/EngineFixture.h"

using namespace bt;

namespace {
class Timed : public Behaviour {
  BT_COMPONENT(Timed)
 public:
  std::vector<std::string> log;
  int ticks = 0;
  bool flag = false;

  Routine WaitGame(float s) {
    co_await Wait(s);
    log.push_back("game:" + std::to_string(Time::frameCount));
  }
  Routine WaitReal(float s) {
    co_await WaitRealtime(s);
    log.push_back("real:" + std::to_string(Time::frameCount));
  }
  Routine Frames() {
    log.push_back("start");
    co_await NextFrame();
    log.push_back("next:" + std::to_string(Time::frameCount));
    co_await EndOfFrame();
    log.push_back("end:" + std::to_string(Time::frameCount));
  }
  Routine Child() {
    // Logged while the parent is still starting, as the child runs at once when awaited.
    log.push_back("child-begin");
    co_await NextFrame();
    co_await NextFrame();
    log.push_back("child-end");
  }
  Routine Parent() {
    log.push_back("parent-begin");
    co_await Child();
    log.push_back("parent-after:" + std::to_string(Time::frameCount));
  }
  // Ends without ever suspending, so its parent must go on without losing a frame.
  Routine Instant() { co_return; }
  Routine ParentOfInstant() {
    co_await Instant();
    log.push_back("instant-done");
  }
  Routine Forever() {
    for (;;) {
      // Counts before it waits, so starting the routine already adds one tick.
      ++ticks;
      co_await NextFrame();
    }
  }
  Routine WaitFlag() {
    // The lambda reads the component through this, so the wait must not outlive its owner.
    co_await Until([this] { return flag; });
    log.push_back("flag:" + std::to_string(Time::frameCount));
  }
  Routine StopsItself() {
    ++ticks;
    // Called from inside a running routine: the body carries on to its next co_await and is not
    // resumed after it.
    StopAllRoutines();
    co_await NextFrame();
    ++ticks;  // never reached
  }
  void Ping() { log.push_back("ping:" + std::to_string(Time::frameCount)); }
};
// Registering the action lets Invoke find Ping by name.
BT_REGISTER(Timed, Behaviour) { t.Action("Ping", &Timed::Ping); }

class Routines : public bt::testing::EngineTest {
 protected:
  Timed* Make() {
    Scene& s = NewScene();
    return s.CreateGameObject("timed")->AddComponent<Timed>();
  }
};
}  // namespace

TEST_F(Routines, GameTimeWaitsStallWhilePausedRealtimeDoesNot) {
  Timed* t = Make();
  t->StartRoutine(t->WaitGame(0.5f));
  t->StartRoutine(t->WaitReal(0.5f));
  Time::timeScale = 0;
  Step(60);  // one real second, no game time
  // Half a second is 30 frames of 1/60, hence frame 30 for the realtime wait, while the game wait
  // has not moved.
  EXPECT_EQ(t->log, (std::vector<std::string>{"real:30"}));
  Time::timeScale = 1;
  // 29 frames stay just short of 0.5 seconds; the two after them pass it with a frame to spare for
  // rounding.
  Step(29);
  EXPECT_EQ(t->log.size(), 1u);
  Step(2);
  ASSERT_EQ(t->log.size(), 2u);
  // rfind with position 0 tests for a prefix, leaving the frame number open.
  EXPECT_EQ(t->log[1].rfind("game:", 0), 0u);
}

TEST_F(Routines, NextFrameAndEndOfFrame) {
  Timed* t = Make();
  int f0 = Time::frameCount;  // frames so far; the next one is f0 + 1
  t->StartRoutine(t->Frames());
  EXPECT_EQ(t->log, (std::vector<std::string>{"start"})) << "runs to its first wait at once";
  Step(1);
  EXPECT_EQ(t->log, (std::vector<std::string>{"start", "next:" + std::to_string(f0 + 1), "end:" + std::to_string(f0 + 1)}));
}

TEST_F(Routines, AwaitingANestedRoutineWaitsForItsEnd) {
  Timed* t = Make();
  t->StartRoutine(t->Parent());
  EXPECT_EQ(t->log, (std::vector<std::string>{"parent-begin", "child-begin"}));
  Step(1);
  // The child waits for two frames, so the first step adds nothing to the log.
  EXPECT_EQ(t->log.size(), 2u);
  Step(1);
  ASSERT_EQ(t->log.size(), 4u);
  EXPECT_EQ(t->log[2], "child-end");
  EXPECT_EQ(t->log[3], "parent-after:" + std::to_string(Time::frameCount)) << "parent goes on in the same frame";
  t->log.clear();
  t->StartRoutine(t->ParentOfInstant());
  EXPECT_EQ(t->log, (std::vector<std::string>{"instant-done"}));
}

TEST_F(Routines, StopEndsOneRoutineOrAll) {
  Timed* t = Make();
  RoutineHandle h = t->StartRoutine(t->Forever());
  EXPECT_TRUE(t->IsRoutineRunning(h));
  Step(3);
  // One tick from the start plus one for each of three frames.
  EXPECT_EQ(t->ticks, 4);
  t->StopRoutine(h);
  EXPECT_FALSE(t->IsRoutineRunning(h));
  Step(3);
  EXPECT_EQ(t->ticks, 4);
  t->StartRoutine(t->Forever());
  t->StartRoutine(t->Forever());
  t->StopAllRoutines();
  Step(2);
  // The two new routines tick once each as they start, taking 4 to 6, and are stopped before a
  // frame passes.
  EXPECT_EQ(t->ticks, 6);
  t->ticks = 0;
  t->StartRoutine(t->StopsItself());
  Step(2);
  EXPECT_EQ(t->ticks, 1) << "a routine that stops itself ends at its next wait";
}

TEST_F(Routines, EndWhenTheObjectIsDisabledOrDestroyed) {
  Timed* t = Make();
  RoutineHandle h = t->StartRoutine(t->Forever());
  t->gameObject()->SetActive(false);
  EXPECT_FALSE(t->IsRoutineRunning(h));
  t->gameObject()->SetActive(true);
  EXPECT_EQ(t->StartRoutine(t->Forever()).id != 0, true);
  Scene& s = scene();
  size_t before = s.routines().size();
  // Just the routine started after reactivation is there; switching the object back on does not
  // revive the old one.
  EXPECT_EQ(before, 1u);
  Destroy(t->gameObject());
  Step(1);
  EXPECT_EQ(s.routines().size(), 0u);
}

TEST_F(Routines, UntilChecksEachFrame) {
  Timed* t = Make();
  t->StartRoutine(t->WaitFlag());
  Step(5);
  EXPECT_TRUE(t->log.empty());
  t->flag = true;
  Step(1);
  EXPECT_EQ(t->log.size(), 1u);
}

TEST_F(Routines, InvokeRepeatingAndCancel) {
  Timed* t = Make();
  t->Invoke("Ping", 0.5f);
  EXPECT_TRUE(t->IsInvoking("Ping"));
  Step(29);
  EXPECT_TRUE(t->log.empty());
  Step(2);
  ASSERT_EQ(t->log.size(), 1u);
  // Without a name it asks whether any delayed call is pending.
  EXPECT_FALSE(t->IsInvoking());
  t->log.clear();
  t->InvokeRepeating("Ping", 0.1f, 0.25f);
  Step(60);
  // The fifth call would be due at 1.1 seconds, past the 60 frames stepped.
  EXPECT_EQ(t->log.size(), 4u);  // at 0.1, 0.35, 0.6, 0.85
  t->CancelInvoke("Ping");
  Step(60);
  EXPECT_EQ(t->log.size(), 4u);
  Time::timeScale = 0;
  t->Invoke("Ping", 0.1f);
  Step(60);
  EXPECT_EQ(t->log.size(), 4u) << "delayed calls wait on game time";
  Time::timeScale = 1;
  // 0.1 seconds is 6 frames, so ten are enough once time runs again.
  Step(10);
  EXPECT_EQ(t->log.size(), 5u);
  Log::ClearErrors();
  t->Invoke("NoSuchThing", 0);
  EXPECT_FALSE(t->IsInvoking("NoSuchThing"));
  // An unknown name is reported at once and nothing is queued for it.
  EXPECT_EQ(Log::Errors().size(), 1u);
}
