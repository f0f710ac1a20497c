// Animation events whose handlers drive the same animator or clip player
// again (pose it now, sample it): every event still fires once.
#include <gtest/gtest.h>

#include "engine/anim/Animation.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/anim/Animator.h"
#include "engine/core/Engine.h"
#include "engine/core/Fields.h"
#include "tests/engine/AnimFixture.h"

namespace bt {

// On each event, asks its animator (or clip player) for a pose right away.
class AnimReentryListener : public Behaviour {
  BT_COMPONENT(AnimReentryListener)
 public:
  int calls = 0;
  Animator* animator = nullptr;
  Animation* animation = nullptr;
  void Step() {
    // The cap keeps a runaway re-dispatch from overflowing the stack.
    if (++calls > 20) return;
    if (animator) animator->Update(0);
    if (animation) animation->Sample();
  }
};
BT_REGISTER(AnimReentryListener, Behaviour) { t.Action("Step", &AnimReentryListener::Step); }

namespace {

using AnimEventReentryTest = testing::AnimTest;

TEST_F(AnimEventReentryTest, HandlerThatPosesTheAnimatorAgainSeesEachEventOnce) {
  std::vector<std::string> errors;
  auto c = AnimationFiles::ParseController(R"({"clips": {"walk": {"wrap": "loop", "length": 1,
      "events": [{"time": 0.25, "function": "Step"}, {"time": 0.3, "function": "Step"}]}},
      "states": {"walk": {"clip": "walk"}}})",
                                           "test.controller.json", errors);
  ASSERT_TRUE(c) << (errors.empty() ? "" : errors[0]);
  GameObject* go = scene().CreateGameObject("Prop");
  auto* a = go->AddComponent<Animator>();
  a->SetController(c);
  auto* l = go->AddComponent<AnimReentryListener>();
  l->animator = a;
  a->Update(0.5f);  // steps over both events
  EXPECT_EQ(l->calls, 2);
}

TEST_F(AnimEventReentryTest, HandlerThatSamplesTheClipPlayerSeesEachEventOnce) {
  std::vector<std::string> errors;
  auto clip = AnimationFiles::ParseClip(R"({"wrap": "loop", "length": 1,
      "events": [{"time": 0.25, "function": "Step"}, {"time": 0.3, "function": "Step"}]})",
                                        "hop.clip.json", errors, "hop");
  ASSERT_TRUE(clip) << (errors.empty() ? "" : errors[0]);
  clip->name = "hop";
  GameObject* go = scene().CreateGameObject("Hopper");
  go->SetActive(false);
  auto* anim = go->AddComponent<Animation>();
  anim->clips = {clip};
  anim->playAutomatically = false;
  go->SetActive(true);
  auto* l = go->AddComponent<AnimReentryListener>();
  l->animation = anim;
  anim->Play("hop");
  anim->Update(0);  // shows the first pose
  anim->Update(0.5f);
  EXPECT_EQ(l->calls, 2);
}

}  // namespace
}  // namespace bt
