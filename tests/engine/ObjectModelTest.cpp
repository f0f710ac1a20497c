// References held in fields, and which hooks a class gets.
#include <gtest/gtest.h>

#include "engine/core/Fields.h"
#include "tests/support/EngineFixture.h"

using namespace bt;

namespace {

struct Leg {
  Ref<Transform> foot;
  static void Describe(StructBuilder<Leg>& s) { s.Field("foot", &Leg::foot); }
};

class Holder : public Behaviour {
  BT_COMPONENT(Holder)
 public:
  Ref<GameObject> target;
  Ref<Transform> where;
  Ref<Holder> peer;
  std::vector<Ref<GameObject>> many;
  Leg leg;
};
BT_REGISTER(Holder, Behaviour) {
  t.Field("target", &Holder::target);
  t.Field("where", &Holder::where);
  t.Field("peer", &Holder::peer);
  t.Field("many", &Holder::many);
  t.Field("leg", &Holder::leg);
}

// Its Behaviour part does not start the object: a reference must still give
// back the address of the whole thing.
class Marker {
 public:
  virtual ~Marker() = default;
  int mark = 7;
};
class SecondBase : public Marker, public Behaviour {
  BT_COMPONENT(SecondBase)
};
BT_REGISTER(SecondBase, Behaviour) {}

class ObjectModel : public bt::testing::EngineTest {};

const char* kHolders = R"({"objects": [
  {"name": "Owner", "components": [{"type": "Holder", "target": "Gone", "where": "Gone/Child", "peer": "Other",
    "many": ["Gone", "Kept", "Gone/Child"], "leg": {"foot": "Gone/Child"}}]},
  {"name": "Gone", "children": [{"name": "Child"}]},
  {"name": "Other", "components": [{"type": "Holder"}]},
  {"name": "Kept"}
]})";

}  // namespace

TEST_F(ObjectModel, FieldsReadNullOnceTheirTargetsAreDestroyed) {
  LoadJson(kHolders);
  auto* h = scene().Find("Owner")->GetComponent<Holder>();
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(h->target && h->where && h->peer && h->leg.foot);
  ASSERT_EQ(h->many.size(), 3u);

  Destroy(scene().Find("Gone"));
  Destroy(scene().Find("Other")->GetComponent<Holder>());
  Step(1);  // destroys are applied at the end of the frame and free the targets

  // Read through the owner: under the sanitizer build any of these reaching
  // freed memory fails the run.
  EXPECT_EQ(h->target, nullptr);
  EXPECT_EQ(h->where, nullptr);
  EXPECT_EQ(h->peer, nullptr);
  EXPECT_EQ(h->leg.foot, nullptr);
  EXPECT_FALSE(Alive(h->target));
  EXPECT_EQ(h->many[0], nullptr);
  EXPECT_EQ(h->many[1], scene().Find("Kept"));
  EXPECT_EQ(h->many[2], nullptr);

  // The field table writes them as empty references, and a copy carries them so.
  Json j;
  h->Type().FindField("target")->write(h, j);
  EXPECT_TRUE(j.is_null());
  GameObject* copy = Instantiate(h->gameObject());
  auto* hc = copy->GetComponent<Holder>();
  EXPECT_EQ(hc->target, nullptr);
  EXPECT_EQ(hc->many[1], scene().Find("Kept"));
}

TEST_F(ObjectModel, ReferenceToAClassWhoseObjectPartIsNotFirst) {
  Scene& s = NewScene();
  auto* c = s.CreateGameObject("m")->AddComponent<SecondBase>();
  Ref<SecondBase> r = c;
  EXPECT_EQ(r.get(), c);
  EXPECT_EQ(r->mark, 7);
  Destroy(c);
  Step(1);
  EXPECT_EQ(r.get(), nullptr);
}

namespace {
std::vector<std::string> gCalls;

class BaseWalker : public Behaviour {
  BT_COMPONENT(BaseWalker)
 public:
  void Update() override { gCalls.push_back("base"); }
};
BT_REGISTER(BaseWalker, Behaviour) {}

// Overrides hooks and calls the base versions, including Behaviour's own.
class Runner : public BaseWalker {
  BT_COMPONENT(Runner)
 public:
  void Update() override {
    BaseWalker::Update();
    gCalls.push_back("runner");
  }
  void LateUpdate() override {
    Behaviour::LateUpdate();
    gCalls.push_back("late");
  }
  void FixedUpdate() override {
    Behaviour::FixedUpdate();
    gCalls.push_back("fixed");
  }
};
BT_REGISTER(Runner, BaseWalker) {}

// Inherits its Update from a base that overrides it.
class Heir : public BaseWalker {
  BT_COMPONENT(Heir)
};
BT_REGISTER(Heir, BaseWalker) {}
}  // namespace

TEST_F(ObjectModel, OverridesThatCallTheirBaseHookKeepBeingCalled) {
  Scene& s = NewScene();
  s.CreateGameObject("r")->AddComponent<Runner>();
  gCalls.clear();
  Step(3, 0.02f);
  std::vector<std::string> frame = {"fixed", "base", "runner", "late"};
  std::vector<std::string> want;
  for (int i = 0; i < 3; ++i) want.insert(want.end(), frame.begin(), frame.end());
  EXPECT_EQ(gCalls, want);
}

TEST_F(ObjectModel, HooksAreReadFromTheClass) {
  struct Case {
    const TypeInfo& type;
    uint32_t on, off;
  } cases[] = {
      {BaseWalker::StaticType(), kHookUpdate, kHookLateUpdate | kHookFixedUpdate | kHookStart | kHookTriggerEnter},
      {Runner::StaticType(), kHookUpdate | kHookLateUpdate | kHookFixedUpdate, kHookBeforeRender | kHookCollisionStay},
      {Heir::StaticType(), kHookUpdate, kHookLateUpdate},
      {Holder::StaticType(), 0, kHookAll},
      {Transform::StaticType(), 0, kHookAll},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.type.hooks & c.on, c.on) << c.type.name;
    EXPECT_EQ(c.type.hooks & c.off, 0u) << c.type.name;
  }
  Scene& s = NewScene();
  auto* heir = s.CreateGameObject("h")->AddComponent<Heir>();
  gCalls.clear();
  Step(2);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"base", "base"}));
  EXPECT_TRUE(heir->WantsHook(kHookUpdate));
}
