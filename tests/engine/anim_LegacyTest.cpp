// Legacy Animation: named clips, Play/Stop/isPlaying, wrap modes, cross-fade
// and events, headless through the frame hook.
#include <gtest/gtest.h>

#include "engine/anim/Animation.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/core/Engine.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "tests/engine/AnimFixture.h"

namespace bt {

// These tests play clips on one object and check its pose, the clip's clock and the number of
// events fired. Most clips slide x from 0 to 10 in one second, so x is ten times the clip time.
// Time moves either by a direct Update with a chosen step or by whole frames of 1/60 s through
// Step. The first frame after Play shows the clip's current time without advancing it, so n frames
// move the clock by n - 1. The listener is called by the function name that a clip's event
// carries.
class AnimLegacyListener : public Behaviour {
  BT_COMPONENT(AnimLegacyListener)
 public:
  int hops = 0;
  void Hop() { ++hops; }
};
// The name given here is the text that an event's "function" must hold to reach the method.
BT_REGISTER(AnimLegacyListener, Behaviour) { t.Action("Hop", &AnimLegacyListener::Hop); }

namespace {

// A fatal assertion can't be used in a function that returns a value, so a failed parse is
// recorded and null is returned.
std::shared_ptr<AnimationClip> Clip(const std::string& name, const std::string& json) {
  std::vector<std::string> errors;
  auto c = AnimationFiles::ParseClip(json, name + ".clip.json", errors, name);
  EXPECT_TRUE(c) << (errors.empty() ? "" : errors[0]);
  // Play, IsPlaying and GetState in these tests look a clip up by this name.
  if (c) c->name = name;
  return c;
}

// x goes 0 -> 10 over 1 s.
std::shared_ptr<AnimationClip> Slide(const std::string& name, const char* wrap) {
  // The mode is pasted into the JSON as it is, so it must be once, loop, pingpong or clamp.
  return Clip(name, std::string(R"({"wrap": ")") + wrap +
                        R"(", "curves": [{"property": "position", "keys": [[0, [0,0,0]], [1, [10,0,0]]]}]})");
}

class LegacyTest : public testing::AnimTest {
 protected:
  // Adds the component on an inactive object so nothing plays before the test says so.
  Animation* Make(std::vector<std::shared_ptr<AnimationClip>> clips, bool autoPlay = false) {
    // Each call replaces go_, and x() then reads the new object only.
    go_ = scene().CreateGameObject("Mover");
    go_->SetActive(false);
    Animation* a = go_->AddComponent<Animation>();
    a->clips = std::move(clips);
    a->playAutomatically = autoPlay;
    // Automatic play starts on activation, so the clips and the flag must be set before this line.
    go_->SetActive(true);
    return a;
  }
  float x() { return go_->transform()->localPosition().x; }
  GameObject* go_ = nullptr;
};

// Loop after 3.5 s stands at 0.5, x 5. Ping-pong after 1.25 s is on its way back at 0.75, x 7.5.
// Once and clamp both end at x 10, but only the once clip counts as stopped.
TEST_F(LegacyTest, WrapModesOverTime) {
  struct Case {
    const char* wrap;
    float t;       // seconds played
    float x;       // expected pose
    bool playing;  // still playing afterwards
  };
  const Case cases[] = {
      {"once", 0.5f, 5, true},    {"once", 1.5f, 10, false}, {"loop", 1.25f, 2.5f, true},  {"loop", 3.5f, 5, true},
      {"pingpong", 1.25f, 7.5f, true}, {"pingpong", 2.5f, 5, true}, {"clamp", 4.0f, 10, true},
  };
  for (const Case& c : cases) {
    Animation* a = Make({Slide("slide", c.wrap)});
    ASSERT_TRUE(a->Play("slide"));
    a->Update(0);  // the frame Play was called shows the first pose
    EXPECT_FLOAT_EQ(x(), 0) << c.wrap;
    a->Update(c.t);
    EXPECT_NEAR(x(), c.x, 1e-4f) << c.wrap << " after " << c.t;
    EXPECT_EQ(a->isPlaying(), c.playing) << c.wrap << " after " << c.t;
    // The next row makes a new object, so no clock or pose carries over.
    DestroyImmediate(go_);
  }
}

TEST_F(LegacyTest, PlayStopsTheOthersAndKeepsARunningClipsTime) {
  Animation* a = Make({Slide("a", "loop"), Slide("b", "loop")});
  a->Play("a");
  Step(30);
  EXPECT_TRUE(a->IsPlaying("a"));
  a->Play("b");
  EXPECT_FALSE(a->IsPlaying("a"));
  EXPECT_TRUE(a->IsPlaying("b"));
  Step(12);
  float t = a->GetState("b")->time();
  // Of the 12 frames the first only shows time 0, which leaves 11.
  EXPECT_NEAR(t, 11 / 60.0f, 1e-4f);
  a->Play("b");  // already playing: no rewind
  Step(1);
  EXPECT_NEAR(a->GetState("b")->time(), t + 1 / 60.0f, 1e-4f);
  // An unknown name is refused by the return value.
  EXPECT_FALSE(a->Play("missing"));
}

TEST_F(LegacyTest, StopRewindsButLeavesThePose) {
  Animation* a = Make({Slide("slide", "once")});
  a->Play("slide");
  // 30 of the 31 frames advance the clock, so the clip stands at 0.5 s.
  Step(31);  // 0.5 s after the first frame
  EXPECT_NEAR(x(), 5, 1e-3f);
  a->Stop();
  EXPECT_FALSE(a->isPlaying());
  Step(3);
  EXPECT_NEAR(x(), 5, 1e-3f);
  // The clock is back at 0 while the object stays at x 5; the pose changes only once the clip
  // plays again.
  EXPECT_EQ(a->GetState("slide")->time(), 0);
  a->Play("slide");
  Step(1);
  EXPECT_FLOAT_EQ(x(), 0);
}

// Play without a name uses the default clip set on the component. 80 frames are 79/60 s, about
// 1.32, well past the end. A finished clip must start again from 0 instead of staying at its end.
TEST_F(LegacyTest, OnceClipEndsOnItsLastPoseAndCanPlayAgain) {
  Animation* a = Make({Slide("slide", "once")});
  a->clip = a->clips[0];
  a->Play();
  Step(80);
  EXPECT_FALSE(a->isPlaying());
  EXPECT_FLOAT_EQ(x(), 10);
  EXPECT_TRUE(a->Play());
  Step(1);
  EXPECT_FLOAT_EQ(x(), 0);
  EXPECT_TRUE(a->isPlaying());
}

TEST_F(LegacyTest, PlayAutomaticallyStartsTheDefaultClip) {
  auto idle = Slide("idle", "loop");
  Animation* a = Make({Slide("jump", "once"), idle}, true);
  EXPECT_FALSE(a->isPlaying()) << "with no default clip nothing plays by itself";
  DestroyImmediate(go_);
  // The object is built by hand because Make activates it before a test could set the default
  // clip.
  go_ = scene().CreateGameObject("Bird");
  go_->SetActive(false);
  a = go_->AddComponent<Animation>();
  a->clips = {Slide("jump", "once"), idle};
  a->clip = idle;
  go_->SetActive(true);
  EXPECT_TRUE(a->IsPlaying("idle"));
  EXPECT_FALSE(a->IsPlaying("jump"));
}

// A time set before the first frame is shown as it is: 0.25 gives x 2.5. Six frames at double
// speed then add 6 / 60 * 2 = 0.2, which gives 0.45 and x 4.5.
TEST_F(LegacyTest, StateTimeAndSpeedAreWritable) {
  Animation* a = Make({Slide("slide", "loop")});
  a->Play("slide");
  AnimationState* st = (*a)["slide"];
  ASSERT_TRUE(st);
  st->SetTime(0.25f);
  st->speed = 2;
  Step(1);
  EXPECT_NEAR(x(), 2.5f, 1e-4f);
  Step(6);  // 0.1 s at double speed
  EXPECT_NEAR(x(), 4.5f, 1e-3f);
  EXPECT_NEAR(st->normalizedTime(), 0.45f, 1e-4f);
}

TEST_F(LegacyTest, CrossFadeBlendsFromOneClipToTheNext) {
  // Both clips hold one constant pose, so x shows the blend weight directly. Their only key is at
  // 0, so the length has to be given.
  auto at0 = Clip("at0", R"({"wrap": "loop", "length": 1, "curves": [{"property": "position", "keys": [[0, [0,0,0]]]}]})");
  auto at8 = Clip("at8", R"({"wrap": "loop", "length": 1, "curves": [{"property": "position", "keys": [[0, [8,0,0]]]}]})");
  Animation* a = Make({at0, at8});
  a->Play("at0");
  a->Update(0);
  a->CrossFade("at8", 0.5f);
  // As with Play, the frame in which the fade was asked for doesn't advance it.
  a->Update(0);
  a->Update(0.25f);
  // Half of the 0.5 s fade has passed: 0 * 0.5 + 8 * 0.5 = 4.
  EXPECT_NEAR(x(), 4, 1e-4f);
  a->Update(0.25f);
  EXPECT_NEAR(x(), 8, 1e-4f);
  // The old clip stops by itself once the fade is complete.
  EXPECT_FALSE(a->IsPlaying("at0"));
  EXPECT_TRUE(a->IsPlaying("at8"));
}

// The loop clip's event comes at 0.1, 0.6, 1.1, 1.6 and so on. "land" has no wrap mode and plays
// once; its event sits exactly on the end, where it must still fire, and just once.
TEST_F(LegacyTest, EventsFireOncePerLoopAndAtTheEndOfAOnceClip) {
  auto hop = Clip("hop", R"({"wrap": "loop", "length": 0.5, "events": [{"time": 0.1, "function": "Hop"}]})");
  auto land = Clip("land", R"({"length": 0.5, "events": [{"time": 0.5, "function": "Hop"}]})");
  Animation* a = Make({hop, land});
  auto* l = go_->AddComponent<AnimLegacyListener>();
  a->Play("hop");
  Step(60);  // 0.98 s of play: passes at 0.1 and 0.6
  EXPECT_EQ(l->hops, 2);
  a->Update(1.0f);  // one long frame: 1.1 and 1.6
  EXPECT_EQ(l->hops, 4);
  a->Play("land");
  Step(60);
  EXPECT_EQ(l->hops, 5);
  EXPECT_FALSE(a->isPlaying());
}

// Paths start below the object that carries the component, so "Lid/Gem" is a grandchild. Halfway
// through, the lid is at -45 degrees and the gem at half size, while the lock has already switched
// at 0.2.
TEST_F(LegacyTest, AnimatesNamedChildren) {
  auto open = Clip("open", R"({"curves": [
      {"path": "Lid", "property": "rotation", "keys": [[0, [0,0,0]], [1, [-90,0,0]]]},
      {"path": "Lid/Gem", "property": "scale", "keys": [[0, [1,1,1]], [1, [0,0,0]]]},
      {"path": "Lock", "property": "active", "keys": [[0, true], [0.2, false]]}]})");
  Animation* a = Make({open});
  GameObject* lid = scene().CreateGameObject("Lid", go_->transform());
  GameObject* gem = scene().CreateGameObject("Gem", lid->transform());
  GameObject* lock = scene().CreateGameObject("Lock", go_->transform());
  a->Play("open");
  a->Update(0);
  a->Update(0.5f);
  // Comparing the angle between rotations avoids the different Euler angles that can describe the
  // same one.
  EXPECT_NEAR(Quaternion::Angle(lid->transform()->localRotation(), Quaternion::Euler(-45, 0, 0)), 0, 0.01f);
  EXPECT_NEAR(gem->transform()->localScale().x, 0.5f, 1e-5f);
  EXPECT_FALSE(lock->activeSelf());
}

// Scene data names clips by asset, and the clip plays right after loading because automatic play
// is on unless the data says otherwise.
TEST_F(LegacyTest, SceneDataListsClipAssets) {
  LoadJson(R"({"objects": [{"name": "Spinner", "components": [{"type": "Animation", "clips": ["sample_spin"], "clip": "sample_spin"}]}]})");
  auto* a = scene().Find("Spinner")->GetComponent<Animation>();
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->isPlaying());
  EXPECT_EQ(a->GetClipCount(), 1);
  Step(30);
  EXPECT_GT(Quaternion::Angle(scene().Find("Spinner")->transform()->localRotation(), Quaternion::identity()), 1.0f);
}

}  // namespace
}  // namespace bt
