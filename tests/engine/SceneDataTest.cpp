/*
 * Checks how scene and prefab JSON becomes live objects, and how those objects are found, copied,
 * moved and destroyed. Linker carries a field of many kinds, and kScene fills them with references
 * that point forwards, backwards and inside the same tree. The error tests pass bad text straight
 * to SceneLoader and compare the start of the first message, which names the source and the JSON
 * path. The prefab tests write real files to a temporary folder and switch the assets root to it.
 * The prefab cache is cleared after the switch and again after the root is restored, so that no
 * test sees another folder's prefabs.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/Assets.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/Time.h"
#include "tests/support/EngineFixture.h"

using namespace bt;

namespace {
struct Stage {
  std::string text;
  Vector3 position;
  int mode = 0;
  // Makes the struct readable as a JSON object inside a list. A key that is not listed here is
  // reported as an unknown field, as the "txt" case in the error table expects.
  static void Describe(StructBuilder<Stage>& s) {
    s.Field("text", &Stage::text);
    s.Field("position", &Stage::position);
    s.Field("mode", &Stage::mode);
  }
};

class Linker : public Behaviour {
  BT_COMPONENT(Linker)
 public:
  // Has no name table, so the scene text gives it as a number: 2 is C.
  enum class Kind { A = 0, B = 1, C = 2 };
  Ref<GameObject> target;
  Ref<Transform> where;
  Ref<Linker> peer;
  // Same type as target, but the scene uses it for an object outside Root's own tree, so a copy
  // must leave it alone while target moves into the copy.
  Ref<GameObject> weak;
  std::vector<Ref<GameObject>> list;
  float speed = 1;
  int count = 0;
  bool on = false;
  std::string label;
  Vector3 offset;
  Color tint;
  Kind kind = Kind::A;
  std::vector<Stage> steps;
  // std::vector<bool> packs its elements into bits and gives no plain bool reference to them, so
  // it tests a case that the other lists do not.
  std::vector<bool> flags;
};
// The names are the JSON keys, and error messages repeat them as part of the path.
BT_REGISTER(Linker, Behaviour) {
  t.Field("target", &Linker::target);
  t.Field("where", &Linker::where);
  t.Field("peer", &Linker::peer);
  t.Field("weak", &Linker::weak);
  t.Field("list", &Linker::list);
  t.Field("speed", &Linker::speed);
  t.Field("count", &Linker::count);
  t.Field("on", &Linker::on);
  t.Field("label", &Linker::label);
  t.Field("offset", &Linker::offset);
  t.Field("tint", &Linker::tint);
  t.Field("kind", &Linker::kind);
  t.Field("steps", &Linker::steps);
  t.Field("flags", &Linker::flags);
}

// A behaviour that looks up a scene object by path and declares it.
class ScoreKeeper : public Behaviour {
  BT_COMPONENT(ScoreKeeper)
};
// The need is declared on the type, not on an instance. It is checked under a validating load, and
// an ordinary load lets it pass.
BT_REGISTER(ScoreKeeper, Behaviour) { t.Needs("Hud/Score"); }

class SceneData : public bt::testing::EngineTest {};

// Root points down to Hand and Hand points back to Root, while Other is outside that tree and
// comes last. The copy test depends on this mix of inner and outer references.
const char* kScene = R"({"objects": [
  {"name": "Root", "tag": "Hub", "layer": 9, "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": 2,
   "components": [{"type": "Linker", "target": "Root/Arm/Hand", "where": "Root/Arm", "peer": "Root/Arm/Hand",
                   "weak": "Other", "list": ["Other", "Root"], "speed": 2.5, "count": 3, "on": true, "label": "hi",
                   "offset": [0, 1, 0], "tint": "#FF8000", "kind": 2, "flags": [true, false, true],
                   "steps": [{"text": "a", "position": [1, 0, 0], "mode": 4}, {"text": "b"}]}],
   "children": [{"name": "Arm", "position": [0, 0, 1], "children": [
       {"name": "Hand", "tag": "Coin", "components": [{"type": "Linker", "target": "Other", "peer": "Root"}]}]}]},
  {"name": "Other", "tag": "Coin", "active": true}
]})";
}  // namespace

TEST_F(SceneData, FieldsOfEveryKindAndReferencesInAnyOrder) {
  LoadJson(kScene);
  GameObject* root = scene().Find("Root");
  ASSERT_NE(root, nullptr);
  auto* l = root->GetComponent<Linker>();
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->target, scene().Find("Root/Arm/Hand"));
  EXPECT_EQ(l->where, scene().Find("Root/Arm")->transform());
  EXPECT_EQ(l->peer, scene().Find("Root/Arm/Hand")->GetComponent<Linker>());
  EXPECT_EQ(l->weak.get(), scene().Find("Other")) << "references to objects later in the file resolve";
  EXPECT_EQ(l->list, (std::vector<Ref<GameObject>>{scene().Find("Other"), root}));
  EXPECT_FLOAT_EQ(l->speed, 2.5f);
  EXPECT_EQ(l->count, 3);
  EXPECT_TRUE(l->on);
  EXPECT_EQ(l->label, "hi");
  EXPECT_EQ(l->offset, Vector3(0, 1, 0));
  // The green byte of #FF8000 is hex 80, or 128, and is scaled by 255 and not 256.
  EXPECT_NEAR(l->tint.g, 128 / 255.0f, 1e-6f);
  EXPECT_EQ(l->kind, Linker::Kind::C);
  EXPECT_EQ(l->flags, (std::vector<bool>{true, false, true}));
  ASSERT_EQ(l->steps.size(), 2u);
  EXPECT_EQ(l->steps[0].mode, 4);
  EXPECT_EQ(l->steps[1].text, "b");
  EXPECT_EQ(root->layer(), 9);
  // The scene gives the scale as the single number 2, which applies to the three axes alike.
  EXPECT_EQ(root->transform()->lossyScale(), Vector3(2, 2, 2));
  // The hand is at root + rotation * scale * (0, 0, 1).
  Vector3 hand = scene().Find("Root/Arm/Hand")->transform()->position();
  // Arm's local (0, 0, 1) doubles to (0, 0, 2), the 90 degree turn about y makes it (2, 0, 0), and
  // Root's (1, 2, 3) brings it to (3, 2, 3). Hand has no offset of its own.
  EXPECT_NEAR(hand.x, 3, 1e-4f);
  EXPECT_NEAR(hand.y, 2, 1e-4f);
  EXPECT_NEAR(hand.z, 3, 1e-4f);
}

TEST_F(SceneData, FindByPathTagAndType) {
  LoadJson(kScene);
  EXPECT_EQ(scene().Find("Root/Arm/Hand")->name(), "Hand");
  EXPECT_EQ(scene().Find("Root/Nope"), nullptr);
  EXPECT_EQ(scene().Find("Arm"), nullptr) << "paths start at the root";
  Transform* arm = scene().Find("Root")->transform()->Find("Arm");
  ASSERT_NE(arm, nullptr);
  EXPECT_EQ(arm->Find("Hand")->gameObject()->name(), "Hand");
  // Transform::Find starts at the transform itself, unlike the scene's Find. Here ".." climbs from
  // Arm to Root and the path comes down again to the same Hand.
  EXPECT_EQ(arm->Find("../Arm/Hand"), arm->Find("Hand"));
  EXPECT_EQ(scene().FindWithTag("Hub"), scene().Find("Root"));
  EXPECT_EQ(scene().FindGameObjectsWithTag("Coin").size(), 2u);
  scene().Find("Other")->SetActive(false);
  EXPECT_EQ(scene().FindGameObjectsWithTag("Coin").size(), 1u) << "inactive objects are not found by tag";
  EXPECT_NE(scene().Find("Other"), nullptr) << "but are found by path";
  EXPECT_EQ(scene().FindObjectsOfType<Linker>().size(), 2u);
  // Two objects have a Linker, and the one found is Root's, not that of its descendant Hand.
  EXPECT_EQ(FindObjectOfType<Linker>(), scene().Find("Root")->GetComponent<Linker>());
}

TEST_F(SceneData, InstantiateCopiesFieldsAndRemapsInnerReferences) {
  LoadJson(kScene);
  GameObject* root = scene().Find("Root");
  GameObject* copy = Instantiate(root);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy, root);
  auto* l = copy->GetComponent<Linker>();
  GameObject* copyHand = copy->transform()->Find("Arm/Hand")->gameObject();
  EXPECT_EQ(l->target, copyHand) << "inner references point into the copy";
  EXPECT_EQ(l->peer, copyHand->GetComponent<Linker>());
  EXPECT_EQ(l->where, copy->transform()->Find("Arm"));
  EXPECT_EQ(l->weak.get(), scene().Find("Other")) << "outer references stay";
  // The original list is Other, Root. Entry 1 named the object being copied, so it must become the
  // copy.
  EXPECT_EQ(l->list[1], copy) << "a reference to the original root points at the copy";
  // This is the reference back up from child to root, so remapping has to work whichever of the
  // two is copied first.
  EXPECT_EQ(copyHand->GetComponent<Linker>()->peer, l);
  EXPECT_EQ(l->steps.size(), 2u);
  EXPECT_EQ(l->label, "hi");
  EXPECT_EQ(copy->tag(), "Hub");
  EXPECT_EQ(copy->layer(), 9);
  EXPECT_EQ(copy->transform()->position(), root->transform()->position());
  // Instantiating a child keeps its world pose.
  GameObject* handCopy = Instantiate(scene().Find("Root/Arm/Hand"), Vector3(5, 0, 0), Quaternion::identity());
  EXPECT_EQ(handCopy->transform()->position(), Vector3(5, 0, 0));
  // The copy of a child becomes a root object and is not placed under the original's parent Arm.
  EXPECT_EQ(handCopy->transform()->parent(), nullptr);
  EXPECT_TRUE(handCopy->activeInHierarchy());
}

TEST_F(SceneData, DestroyIsDeferredAndDelayedAndWeakRefsClear) {
  LoadJson(kScene);
  auto* l = scene().Find("Root")->GetComponent<Linker>();
  Ref<GameObject> other = scene().Find("Other");
  Destroy(other, 0.5f);
  // The 0.5 second delay must end between step 20 and step 35, so the fixture's default frame has
  // to stay between about 0.0143 and 0.025 seconds. Otherwise one of the two checks fails.
  Step(20);
  EXPECT_TRUE(Alive(other));
  Step(15);
  EXPECT_EQ(scene().Find("Other"), nullptr);
  // This reads through l, so it has to come before l itself is destroyed below.
  EXPECT_EQ(l->weak.get(), nullptr);
  // A destroyed component leaves its object.
  Destroy(l);
  // Until the frame ends the component is still attached, so lookups in the same frame go on
  // finding it.
  EXPECT_NE(scene().Find("Root")->GetComponent<Linker>(), nullptr);
  Step(1);
  EXPECT_EQ(scene().Find("Root")->GetComponent<Linker>(), nullptr);
}

TEST_F(SceneData, TransformHierarchyOperations) {
  Scene& s = NewScene();
  GameObject* a = s.CreateGameObject("A");
  GameObject* b = s.CreateGameObject("B");
  a->transform()->SetPosition({10, 0, 0});
  a->transform()->SetEulerAngles({0, 90, 0});
  b->transform()->SetPosition({10, 0, 5});
  // SetParent keeps the world pose and works out a new local one, which is what the next checks
  // compare.
  b->transform()->SetParent(a->transform());
  Vector3 lp = b->transform()->localPosition();
  EXPECT_NEAR(lp.x, -5, 1e-4f);  // (0,0,5) seen from a frame turned 90 degrees
  EXPECT_NEAR(lp.z, 0, 1e-4f);
  EXPECT_NEAR(b->transform()->position().z, 5, 1e-4f) << "world pose stays";
  Vector3 p = a->transform()->TransformPoint({0, 0, 1});
  // A's turn takes its local (0, 0, 1) to (1, 0, 0), and its position of x = 10 makes that 11.
  EXPECT_NEAR(p.x, 11, 1e-4f);
  Vector3 back = a->transform()->InverseTransformPoint(p);
  EXPECT_NEAR(back.z, 1, 1e-4f);
  EXPECT_EQ(a->transform()->childCount(), 1);
  EXPECT_EQ(a->transform()->GetChild(0), b->transform());
  GameObject* c = s.CreateGameObject("C", a->transform());
  // C was added after B, so moving it to the front pushes B from index 0 to 1.
  c->transform()->SetAsFirstSibling();
  EXPECT_EQ(c->transform()->GetSiblingIndex(), 0);
  EXPECT_EQ(b->transform()->GetSiblingIndex(), 1);
  b->transform()->SetParent(nullptr);
  EXPECT_NEAR(b->transform()->position().z, 5, 1e-4f);
  // C is a child of A at this point, so the call would make A its own ancestor. It leaves A's
  // parent as it was, which is null.
  a->transform()->SetParent(c->transform());  // a cycle is refused
  EXPECT_EQ(a->transform()->parent(), nullptr);
  a->transform()->RotateAround({0, 0, 0}, Vector3::up(), 90);
  // A quarter turn about the y axis through the origin takes (10, 0, 0) to (0, 0, -10).
  EXPECT_NEAR(a->transform()->position().z, -10, 1e-3f);
  GameObject* d = s.CreateGameObject("D");
  d->transform()->LookAt(Vector3(0, 0, -5));
  EXPECT_NEAR(d->transform()->forward().z, -1, 1e-4f);
  d->transform()->Rotate({0, 90, 0});
  // D already faces -z after LookAt, and a further 90 degrees about y turns it to face -x.
  EXPECT_NEAR(d->transform()->forward().x, -1, 1e-4f);
}

TEST_F(SceneData, LoaderErrorsNameTheFileAndPlace) {
  struct Case {
    const char* json;
    const char* expect;
  } cases[] = {
      {R"({"objects": [{"name": "A", "components": [{"type": "Linker", "speed": "fast"}]}]})",
       "<bad>: /objects/0/components/0/speed: expected number, got string"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Linker", "sped": 1}]}]})",
       "<bad>: /objects/0/components/0/sped: unknown field 'sped' for Linker"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Linkr"}]}]})",
       "<bad>: /objects/0/components/0/type: unknown component type 'Linkr'"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Linker", "target": "Nowhere/Else"}]}]})",
       "<bad>: /objects/0/components/0/target: no object at path 'Nowhere/Else'"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Linker", "peer": "A"}]}, {"name": "B", "components": [{"type": "Linker", "peer": "B"}]}]})",
       ""},
      {R"({"objects": [{"name": "A", "components": [{"type": "Linker", "peer": "B"}]}, {"name": "B"}]})",
       "<bad>: /objects/0/components/0/peer: 'B': object has no Linker"},
      {R"({"objects": [{"name": "A", "layer": 40}]})", "<bad>: /objects/0/layer: expected layer 0..31 or a layer name, got 40"},
      {R"({"objects": [{"name": "A", "layer": "Enemmy"}]})", "<bad>: /objects/0/layer: unknown layer \"Enemmy\""},
      {R"({"objects": [{"name": "A", "layer": "Enemy"}, {"name": "B", "layer": 14}]})", ""},
      {R"({"objects": [{"name": "A", "position": [1, 2]}]})", "<bad>: /objects/0/position: expected position"},
      {R"({"objects": [{"name": "A", "children": [{"nme": "B"}]}]})", "<bad>: /objects/0/children/0/nme: unknown field 'nme'"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Linker", "steps": [{"txt": "x"}]}]}]})",
       "<bad>: /objects/0/components/0/steps/0/txt: unknown field 'txt'"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Linker", "tint": "orange"}]}]})",
       "<bad>: /objects/0/components/0/tint: expected colour"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Linker", "count": 1.5}]}]})",
       "<bad>: /objects/0/components/0/count: expected whole number"},
      {R"({"objects": [{"prefab": "no_such_prefab_here"}]})", "<bad>: /objects/0/prefab: prefab 'no_such_prefab_here'"},
      {R"({"objects": [{"name": "A",}]})", "<bad>:1:27: syntax error"},
      {R"({"objex": []})", "<bad>: /objex: unknown field 'objex'"},
  };
  for (auto& c : cases) {
    std::vector<std::string> errors;
    // The name "bad" appears as <bad> at the front of each message, in the place of a file path.
    auto s = SceneLoader::LoadText(c.json, "bad", errors, false);
    if (!*c.expect) {
      EXPECT_TRUE(errors.empty()) << c.json << "\n" << (errors.empty() ? "" : errors[0]);
      continue;
    }
    ASSERT_FALSE(errors.empty()) << c.json;
    // rfind with position 0 matches at the start of the string alone, so this is a starts-with
    // test and the message may go on after the expected text.
    EXPECT_EQ(errors[0].rfind(c.expect, 0), 0u) << "got: " << errors[0] << "\nwanted: " << c.expect;
  }
  // A layer by name is its number in the physics table.
  std::vector<std::string> errors;
  auto s = SceneLoader::LoadText(R"({"objects": [{"name": "A", "layer": "Enemy"}, {"name": "B", "layer": "Water"}]})",
                                 "named", errors, false);
  ASSERT_TRUE(s && errors.empty());
  // These numbers come from the layer names in the project's physics data, so renumbering a layer
  // there means changing them here.
  EXPECT_EQ(s->Find("A")->layer(), 14);
  EXPECT_EQ(s->Find("B")->layer(), 4);
}

// Prefabs of ten copies of prefabs of ten copies ...: a few kilobytes that
// would build over a million objects are refused with the file and the place.
TEST_F(SceneData, NestedPrefabCopiesAreRefusedPastTheObjectBudget) {
  namespace fs = std::filesystem;
  std::string oldRoot = Assets::Root();
  // The process id keeps test runs that go on at the same time out of each other's folders.
  fs::path dir = fs::temp_directory_path() / ("bt_prefab_budget_" + std::to_string(::getpid()));
  fs::create_directories(dir / "prefabs");
  // The files are p0 to p6. Fully built, p0 would be 1 + 10 + ... + 1,000,000 = 1,111,111 objects,
  // while p2 comes to 1 + 10 + 100 + 1,000 + 10,000 = 11,111 and fits the budget.
  constexpr int kLevels = 7;
  for (int level = 0; level < kLevels; ++level) {
    std::string children;
    // The test on level leaves the last file, p6, without children, which ends the nesting.
    for (int i = 0; level + 1 < kLevels && i < 10; ++i)
      children += std::string(i ? ", " : "") + "{\"prefab\": \"p" + std::to_string(level + 1) + "\"}";
    std::ofstream(dir / "prefabs" / ("p" + std::to_string(level) + ".json"))
        << "{\"name\": \"P" << level << "\", \"children\": [" << children << "]}";
  }
  Assets::SetRoot(dir.string());
  Prefabs::ClearCache();
  std::vector<std::string> errors;
  auto s = SceneLoader::LoadText(R"({"objects": [{"name": "Ground"}, {"prefab": "p0"}, {"prefab": "p2"}]})", "big", errors, false);
  ASSERT_NE(s, nullptr);
  ASSERT_FALSE(errors.empty());
  // The message chains the places: the scene entry that asked for p0, then the prefab file, then
  // the path inside it.
  EXPECT_EQ(errors[0].rfind("<big>: /objects/1/prefab: prefab 'p0': assets/prefabs/p0.json: /children/", 0), 0u) << errors[0];
  EXPECT_NE(errors[0].find("more than 100000 objects"), std::string::npos) << errors[0];
  EXPECT_EQ(errors.size(), 1u) << "the rest of the scene builds";
  EXPECT_NE(s->Find("P2"), nullptr) << "a prefab within the budget builds";
  // Ground and p2 make 11,112 objects, so the limit leaves room for them but not for a large part
  // of a refused p0.
  EXPECT_LT(s->objectCount(), 20000u);
  Assets::SetRoot(oldRoot);
  Prefabs::ClearCache();
  fs::remove_all(dir);
}

// What a type declares it needs, and references inside prefab files, are
// reported with the file and the place that brought them in.
TEST_F(SceneData, StrictLoadReportsDeclaredNeedsAndBrokenPrefabReferences) {
  namespace fs = std::filesystem;
  std::string oldRoot = Assets::Root();
  fs::path dir = fs::temp_directory_path() / ("bt_needs_test_" + std::to_string(::getpid()));
  fs::create_directories(dir / "prefabs");
  std::ofstream(dir / "prefabs" / "scoreboard.json") << R"({"name": "Board", "children": [{"name": "Keeper", "components": [{"type": "ScoreKeeper"}]}]})";
  // The target is missing from the prefab itself. The last case adds a scene object called Nope
  // and still expects the error, as a prefab's own references are looked up inside the prefab.
  std::ofstream(dir / "prefabs" / "loose.json") << R"({"name": "Loose", "components": [{"type": "Linker", "target": "Nope"}]})";
  Assets::SetRoot(dir.string());
  Prefabs::ClearCache();
  struct Case {
    const char* json;
    const char* expect;
  } cases[] = {
      {R"({"objects": [{"name": "A", "components": [{"type": "ScoreKeeper"}]}]})",
       "<needs>: /objects/0/components/0: ScoreKeeper needs an object at 'Hud/Score'"},
      {R"({"objects": [{"name": "Hud", "children": [{"name": "Score"}]}, {"name": "A", "components": [{"type": "ScoreKeeper"}]}]})", ""},
      {R"({"objects": [{"name": "Hud"}, {"prefab": "scoreboard"}]})",
       "<needs>: /objects/1/prefab: ScoreKeeper needs an object at 'Hud/Score'"},
      {R"({"objects": [{"name": "Hud", "children": [{"name": "Score"}]}, {"prefab": "scoreboard"}]})", ""},
      {R"({"objects": [{"name": "Nope"}, {"prefab": "loose"}]})",
       "<needs>: /objects/1/prefab: prefab 'loose': assets/prefabs/loose.json: /components/0/target: no object at path 'Nope'"},
  };
  {
    // Strict checking lasts as long as this object lives. The inner braces end it before the
    // ordinary load further down, which repeats the first case and expects no error.
    SceneLoader::ValidatingScope strict;
    for (auto& c : cases) {
      std::vector<std::string> errors;
      auto s = SceneLoader::LoadText(c.json, "needs", errors, false);
      if (!*c.expect) {
        EXPECT_TRUE(errors.empty()) << c.json << "\n" << (errors.empty() ? "" : errors[0]);
        continue;
      }
      ASSERT_FALSE(errors.empty()) << c.json;
      // For a need that comes from inside a prefab, the place named is the scene's prefab entry,
      // /objects/1/prefab, and not the child that holds the component.
      EXPECT_EQ(errors[0].rfind(c.expect, 0), 0u) << "got: " << errors[0] << "\nwanted: " << c.expect;
    }
  }
  // Outside a strict load a scene fixture may leave out what a type needs.
  std::vector<std::string> errors;
  auto s = SceneLoader::LoadText(cases[0].json, "needs", errors, false);
  EXPECT_TRUE(s && errors.empty());
  Assets::SetRoot(oldRoot);
  Prefabs::ClearCache();
  fs::remove_all(dir);
}

// Prefab instances with overrides, through real files in a temporary assets folder.
TEST_F(SceneData, PrefabInstancesTakeOverridesAndKeepInnerReferences) {
  namespace fs = std::filesystem;
  std::string oldRoot = Assets::Root();
  fs::path dir = fs::temp_directory_path() / ("bt_prefab_test_" + std::to_string(::getpid()));
  fs::create_directories(dir / "prefabs");
  fs::create_directories(dir / "scenes");
  // Knob is written relative to the prefab's root, so in the scene the reference must lead to
  // G1/Knob for the first instance.
  std::ofstream(dir / "prefabs" / "gizmo.json") << R"({"name": "Gizmo", "components": [{"type": "Linker", "target": "Knob", "speed": 1}],
    "children": [{"name": "Knob", "active": true}, {"name": "Lamp"}]})";
  std::ofstream(dir / "prefabs" / "loop.json") << R"({"name": "Loop", "children": [{"prefab": "loop"}]})";
  Assets::SetRoot(dir.string());
  Prefabs::ClearCache();
  // An override path starts at the instance, and "." is its root. The weak value "G2" is a scene
  // path, and it names an object that comes later in the list.
  LoadJson(R"({"objects": [
    {"prefab": "gizmo", "name": "G1", "position": [3, 0, 0],
     "overrides": [{"path": "Lamp", "active": false}, {"path": ".", "type": "Linker", "fields": {"speed": 7, "weak": "G2"}}]},
    {"prefab": "gizmo", "name": "G2"}
  ]})");
  GameObject* g1 = scene().Find("G1");
  ASSERT_NE(g1, nullptr);
  auto* l1 = g1->GetComponent<Linker>();
  EXPECT_FLOAT_EQ(l1->speed, 7);
  EXPECT_EQ(l1->target, scene().Find("G1/Knob"));
  EXPECT_EQ(l1->weak.get(), scene().Find("G2"));
  EXPECT_FALSE(scene().Find("G1/Lamp")->activeSelf());
  // The second instance is untouched by the overrides on the first: its Lamp stays active and its
  // speed stays 1, so overrides must not change the shared prefab.
  EXPECT_TRUE(scene().Find("G2/Lamp")->activeSelf());
  EXPECT_FLOAT_EQ(scene().Find("G2")->GetComponent<Linker>()->speed, 1);
  EXPECT_EQ(g1->transform()->position(), Vector3(3, 0, 0));
  // A prefab that contains itself is an error, not a crash.
  std::string err;
  // Loading has to notice that loop is already being read; following the reference again would not
  // end.
  EXPECT_EQ(Prefabs::Get("loop", &err), nullptr);
  EXPECT_NE(err.find("contains itself"), std::string::npos) << err;
  Assets::SetRoot(oldRoot);
  // Cleared again after the root is back, or later tests could be given gizmo and loop from the
  // folder removed below.
  Prefabs::ClearCache();
  fs::remove_all(dir);
}
