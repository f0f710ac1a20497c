// References held in fields, and which hooks a class gets.
#include <gtest/gtest.h>

#include "engine/core/Fields.h"
#include "tests/support/EngineFixture.h"

using namespace bt;

namespace {

// Puts a reference one level below the component, inside a struct, so the loader, the copier and
// the clearing of dead references have to reach it through this Describe table.
struct Leg {
  Ref<Transform> foot;
  static void Describe(StructBuilder<Leg>& s) { s.Field("foot", &Leg::foot); }
};

// Holds references in several shapes: to an object, to a transform, to a component of its own
// type, in a list and inside a nested struct. The destroy test checks that each shape reads null
// on its own.
class Holder : public Behaviour {
  BT_COMPONENT(Holder)
 public:
  Ref<GameObject> target;
  Ref<Transform> where;
  Ref<Holder> peer;
  std::vector<Ref<GameObject>> many;
  Leg leg;
};
// The names given here are the keys that kHolders uses and that FindField looks up, so renaming
// one means changing the scene text too.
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
  // Sits in the Marker part of SecondBase, outside its Behaviour part. Reading 7 through a
  // reference shows that the pointer was moved back to the whole object.
  int mark = 7;
};
class SecondBase : public Marker, public Behaviour {
  BT_COMPONENT(SecondBase)
};
BT_REGISTER(SecondBase, Behaviour) {}

class ObjectModel : public bt::testing::EngineTest {};

// Owner refers to objects that come later in the text, and a transform or component reference is
// written as the path of its object. Kept stands between two doomed entries in the list, so a
// shift of the entries would show.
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
  // Without this check the null comparisons below would also pass for references that had not
  // resolved in the first place.
  ASSERT_TRUE(h->target && h->where && h->peer && h->leg.foot);
  ASSERT_EQ(h->many.size(), 3u);

  // Destroying the parent takes Child with it, which is why where, leg.foot and many[2] go null
  // too. For Other it is just the component that goes, so peer has to follow the component and not
  // its object.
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
  // Dead entries stay in the list as null instead of being removed, so Kept is still at index 1.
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
  // Converting to Ref and back with get() must give the same SecondBase address, although the
  // Behaviour inside it lies at another offset.
  Ref<SecondBase> r = c;
  EXPECT_EQ(r.get(), c);
  EXPECT_EQ(r->mark, 7);
  Destroy(c);
  Step(1);
  EXPECT_EQ(r.get(), nullptr);
}

namespace {
// Log shared by the walker classes, in the order their hooks run. It outlives a single test, so a
// test clears it just before the steps it wants to record.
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
    // Calling the base first fixes the order in the log: one Update adds "base" and then "runner".
    BaseWalker::Update();
    gCalls.push_back("runner");
  }
  void LateUpdate() override {
    // Reaching Behaviour's own version must not make the engine stop calling this hook, which is
    // why the test runs several frames and not one.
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
  // The expected list has one "fixed" per frame, so this frame length must give exactly one fixed
  // step. Three frames of four calls make 12 entries.
  Step(3, 0.02f);
  std::vector<std::string> frame = {"fixed", "base", "runner", "late"};
  std::vector<std::string> want;
  for (int i = 0; i < 3; ++i) want.insert(want.end(), frame.begin(), frame.end());
  EXPECT_EQ(gCalls, want);
}

TEST_F(ObjectModel, HooksAreReadFromTheClass) {
  struct Case {
    const TypeInfo& type;
    // Hooks in on must all be set and hooks in off must all be clear. A hook in neither mask is
    // not checked, such as kHookStart for Runner.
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
  // The mask alone does not prove the call, so Heir is also run: two frames must log the inherited
  // Update twice.
  Scene& s = NewScene();
  auto* heir = s.CreateGameObject("h")->AddComponent<Heir>();
  gCalls.clear();
  Step(2);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"base", "base"}));
  EXPECT_TRUE(heir->WantsHook(kHookUpdate));
}

// ---- events wired in scene data, enums by name ----

namespace bt {
// The values jump from 1 to 5, so a value cannot double as an index into the names: Sleepy is
// third in the list but has the value 5.
enum class Mood { Calm = 0, Cross = 1, Sleepy = 5 };
BT_ENUM_NAMES(Mood, Calm, Cross, Sleepy);
}  // namespace bt

namespace {
class Bell : public Behaviour {
  BT_COMPONENT(Bell)
 public:
  Event<int> onRing;
  Mood mood = Mood::Calm;
  std::vector<Mood> moods;
};
BT_REGISTER(Bell, Behaviour) {
  t.Field("onRing", &Bell::onRing);
  t.Field("mood", &Bell::mood);
  t.Field("moods", &Bell::moods);
}

// Offers one action that takes the event's int and one that takes nothing, so both forms can be
// wired from scene data.
class Ear : public Behaviour {
  BT_COMPONENT(Ear)
 public:
  std::vector<int> heard;
  int pokes = 0;
  void Hear(int n) { heard.push_back(n); }
  void Poke() { ++pokes; }
};
BT_REGISTER(Ear, Behaviour) {
  t.Action("Hear", &Ear::Hear);
  t.Action("Poke", &Ear::Poke);
}

// The three calls differ in what they pass on: the dynamic one hands over the invoked value, the
// second a fixed argument written as text, and the third nothing. The moods list mixes a name with
// plain numbers.
const char* kBells = R"({"objects": [
  {"name": "Bell", "components": [{"type": "Bell", "mood": "Sleepy", "moods": ["Cross", 0, 5],
    "onRing": [{"target": "Ear", "action": "Hear", "dynamic": true},
               {"target": "Ear", "action": "Hear", "argument": "7"},
               {"target": "Ear", "action": "Poke"}]}]},
  {"name": "Ear", "components": [{"type": "Ear"}]},
  {"name": "Other", "components": [{"type": "Ear"}]}
]})";
}  // namespace

TEST_F(ObjectModel, AnEventWiredInSceneDataReachesItsListenersUntilTheyAreGone) {
  LoadJson(kBells);
  auto* bell = scene().Find("Bell")->GetComponent<Bell>();
  auto* ear = scene().Find("Ear")->GetComponent<Ear>();
  auto* other = scene().Find("Other")->GetComponent<Ear>();
  ASSERT_TRUE(bell && ear && other);
  // This listener is tied to the component other and goes away with it, while the lambda below has
  // no owner and stays. The count of 2 covers these two and leaves out the three calls from the
  // scene data.
  bell->onRing.AddListener(other, &Ear::Hear);
  int unowned = 0;
  bell->onRing.AddListener([&](int) { ++unowned; });
  EXPECT_EQ(bell->onRing.listenerCount(), 2);

  bell->onRing.Invoke(3);
  // Invoke(3) reaches Ear twice through Hear, with 3 from the dynamic call and then 7 from the
  // fixed argument. The listener added in code gets the invoked 3.
  EXPECT_EQ(ear->heard, (std::vector<int>{3, 7}));
  EXPECT_EQ(ear->pokes, 1);
  EXPECT_EQ(other->heard, (std::vector<int>{3}));

  // The listeners' objects go: the scene calls find no target and the code
  // listener is dropped (under the sanitizer build a call would fault).
  Destroy(scene().Find("Ear"));
  Destroy(other);
  Step(1);
  bell->onRing.Invoke(4);
  EXPECT_EQ(bell->onRing.listenerCount(), 1);
  EXPECT_EQ(unowned, 2);

  // A copy carries the scene calls, pointing at the same targets.
  GameObject* copy = Instantiate(scene().Find("Bell"));
  // Calls whose target is already gone are still copied, so the size is 3 although Ear was
  // destroyed above.
  EXPECT_EQ(copy->GetComponent<Bell>()->onRing.calls.size(), 3u);
}

TEST_F(ObjectModel, EnumsReadByNameOrNumberAndWriteByNameAndFaultsNameTheDefault) {
  LoadJson(kBells);
  auto* bell = scene().Find("Bell")->GetComponent<Bell>();
  EXPECT_EQ(bell->mood, Mood::Sleepy);
  // The 5 is read as a value and gives Sleepy, and the 0 gives Calm.
  EXPECT_EQ(bell->moods, (std::vector<Mood>{Mood::Cross, Mood::Calm, Mood::Sleepy}));
  Json j;
  bell->Type().FindField("mood")->write(bell, j);
  EXPECT_EQ(j, "Sleepy");

  struct Case {
    // Raw JSON, quotes included, that is pasted into the scene text as the mood. Both readable
    // cases, the name and the number 1, mean Cross, so one comparison serves them.
    const char* value;
    const char* error;  // empty: reads
  } cases[] = {
      {R"("Cross")", ""},
      {"1", ""},
      {R"("cross")", "expected one of Calm, Cross, Sleepy, got \"cross\" (default \"Calm\")"},
      {"2.5", "expected whole number"},
      {"true", "expected whole number"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> errors;
    std::string text = std::string(R"({"objects": [{"name": "B", "components": [{"type": "Bell", "mood": )") + c.value + "}]}]}";
    auto s = SceneLoader::LoadText(text, "moods", errors, false);
    if (!*c.error) {
      EXPECT_TRUE(errors.empty()) << c.value;
      EXPECT_EQ(s->Find("B")->GetComponent<Bell>()->mood, Mood::Cross) << c.value;
    } else {
      // Exactly one message is allowed, so a bad value must not cause follow-up errors.
      ASSERT_EQ(errors.size(), 1u) << c.value;
      EXPECT_NE(errors[0].find("/objects/0/components/0/mood"), std::string::npos) << errors[0];
      EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
    }
  }
}

TEST_F(ObjectModel, SceneServiceLookupFollowsItsServiceAway) {
  LoadJson(kBells);
  Ear* first = scene().Find("Ear")->GetComponent<Ear>();
  Ear* second = scene().Find("Other")->GetComponent<Ear>();
  EXPECT_EQ(scene().Find<Ear>(), first);
  EXPECT_EQ(scene().Find<Ear>(), first) << "remembered";
  Destroy(first->gameObject());
  Step(1);
  EXPECT_EQ(scene().Find<Ear>(), second) << "a destroyed service is looked up again";
  second->gameObject()->SetActive(false);
  EXPECT_EQ(scene().Find<Ear>(), second) << "an inactive service is still the scene's";
  Destroy(second);
  Step(1);
  EXPECT_EQ(scene().Find<Ear>(), nullptr);
  EXPECT_EQ(scene().Find<Holder>(), nullptr);
  // A miss is remembered only until a component comes into the scene: one
  // added later, or an object brought in with one, is found.
  Ear* added = scene().CreateGameObject("Late")->AddComponent<Ear>();
  EXPECT_EQ(scene().Find<Ear>(), added) << "added after a miss";
  Destroy(added->gameObject());
  Step(1);
  EXPECT_EQ(scene().Find<Ear>(), nullptr);
  Scene elsewhere("elsewhere");
  GameObject* visitor = elsewhere.CreateGameObject("Visitor");
  Ear* brought = visitor->AddComponent<Ear>();
  // Setting a parent in another scene moves the object there. The lookup just above found nothing,
  // so this move has to clear the remembered miss just as AddComponent does.
  visitor->transform()->SetParent(scene().Find("Bell")->transform());
  EXPECT_EQ(scene().Find<Ear>(), brought) << "brought in from another scene";
}
