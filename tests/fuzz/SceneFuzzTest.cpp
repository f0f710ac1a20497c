// Damaged scene and prefab files: the loader reports every fault with the
// file and the JSON place, and whatever it does build runs a few headless
// frames with every engine system without crashing or hanging.
#include <algorithm>
#include <filesystem>
#include <map>

#include "engine/core/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/Type.h"
#include "tests/fuzz/Mutate.h"
#include "tests/support/EngineFixture.h"

namespace bt::fuzz {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> JsonFilesIn(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(Assets::PathOf(dir), ec))
    if (e.path().extension() == ".json" && e.path().stem() != "build_order") names.push_back(e.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Names a damaged file might use: component types and their fields, asset
// names, object paths, and every string already in the shipped files.
const std::vector<std::string>& LikelyNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const TypeInfo* t : TypeRegistry::All()) {
      n.push_back(t->name);
      t->ForEachField([&](const FieldInfo& f) { n.push_back(f.name); });
    }
    for (const char* k : {"name", "tag", "layer", "active", "static", "position", "rotation", "scale", "components",
                          "children", "prefab", "overrides", "path", "type", "fields", "enabled", "objects"})
      n.push_back(k);
    for (auto dir : {"scenes", "prefabs"})
      for (auto& f : JsonFilesIn(dir)) {
        n.push_back(f);
        Json j;
        if (ReadJsonFile(Assets::PathOf(std::string(dir) + "/" + f + ".json"), f, j, nullptr)) CollectStrings(j, n);
      }
    Dedupe(n);
    // Strings longer than a name only slow the cases down.
    n.erase(std::remove_if(n.begin(), n.end(), [](const std::string& s) { return s.size() > 80; }), n.end());
    return n;
  }();
  return names;
}

class SceneFuzz : public bt::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Log::SetLevel(LogLevel::Off);  // thousands of expected complaints
  }
  void TearDown() override {
    Log::SetLevel(LogLevel::Info);
    EngineTest::TearDown();
  }
  // A fresh engine for each case, so one case's settings never leak into the next.
  void FreshEngine() {
    SceneManager::UnloadAll();
    Engine::ResetForTests();
    Log::ResetOnce();
    Log::ClearErrors();
    bt::testing::CreateHeadlessSystems();
  }
  void RunFrames(int n) {
    for (int i = 0; i < n; ++i) Engine::Frame(1.0f / 60.0f, false);
  }
  static void ExpectPlaced(const std::vector<std::string>& errors, const std::string& file) {
    for (auto& e : errors) EXPECT_TRUE(NamesFileAndPlace(e, file));
  }
  // Loads scene text; what loads becomes the active scene and runs `frames` frames.
  bool LoadAndRun(const std::string& text, const std::string& name, int frames) {
    TraceInput(text);
    FreshEngine();
    std::vector<std::string> errors;
    auto scene = SceneLoader::LoadText(text, name, errors);
    ExpectPlaced(errors, "<" + name + ">");
    if (Tracing())
      for (auto& e : errors) std::fprintf(stderr, "  | %s\n", e.substr(0, 200).c_str());
    if (!scene) {
      EXPECT_FALSE(errors.empty()) << "no scene and no reason";
      return false;
    }
    SceneManager::SetActiveScene(std::move(scene));
    RunFrames(frames);
    SceneManager::UnloadAll();
    return true;
  }
};

class ShippedSceneFuzz : public SceneFuzz, public ::testing::WithParamInterface<std::string> {};

TEST_P(ShippedSceneFuzz, DamagedCopiesLoadWithPlacedErrorsAndRun) {
  const std::string name = GetParam();
  const std::string text = ReadFile(Assets::PathOf("scenes/" + name + ".json"));
  ASSERT_FALSE(text.empty());
  const Json doc = Json::parse(text);
  const auto& names = LikelyNames();
  // The undamaged scene first: it must load cleanly, or every case below
  // would only test the fallback.
  size_t objects = 1;
  {
    std::vector<std::string> errors;
    FreshEngine();
    auto clean = SceneLoader::LoadText(text, "fuzz_" + name, errors);
    EXPECT_TRUE(clean != nullptr);
    EXPECT_TRUE(errors.empty()) << errors.front();
    if (clean) objects = std::max<size_t>(clean->objectCount(), 1);
  }
  int ran = 0;
  // Each case loads and runs the whole scene, so a level of thousands of
  // objects costs many times a test scene: the big ones get fewer cases here
  // (the libFuzzer target, scripts/fuzz.sh scene, fuzzes them at length).
  const int cases = (int)std::clamp<size_t>(450 * 400 / objects, 60, 450);
  ForEachCase("scene " + name, cases, std::hash<std::string>()(name), [&](int, Rng& r, Watchdog&) {
    ran += LoadAndRun(DamageJsonText(text, doc, r, names), "fuzz_" + name, 4);
  });
  // Most damage still leaves a scene to run; the frames are half the point.
  EXPECT_GT(ran, 0);
  std::printf("  %d damaged copies loaded and ran\n", ran);
}

INSTANTIATE_TEST_SUITE_P(Scenes, ShippedSceneFuzz, ::testing::ValuesIn(JsonFilesIn("scenes")),
                         [](const auto& info) { return info.param; });

// Prefabs are built as templates (no scene, paths from the prefab root), then
// copied into a live scene, as the game places them.
class PrefabFuzz : public SceneFuzz, public ::testing::WithParamInterface<std::string> {};

TEST_P(PrefabFuzz, DamagedCopiesBuildWithPlacedErrorsAndRun) {
  const std::string name = GetParam();
  const std::string display = "assets/prefabs/" + name + ".json";
  const std::string text = ReadFile(Assets::PathOf("prefabs/" + name + ".json"));
  ASSERT_FALSE(text.empty());
  const Json doc = Json::parse(text);
  const auto& names = LikelyNames();
  const std::string ground =
      R"({"objects": [{"name": "Ground", "position": [0, -0.5, 0], "scale": [40, 1, 40],
           "components": [{"type": "BoxCollider"}]}]})";
  int ran = 0;
  ForEachCase("prefab " + name, 300, std::hash<std::string>()(name) + 1, [&](int, Rng& r, Watchdog&) {
    std::string damaged = DamageJsonText(text, doc, r, names);
    TraceInput(damaged);
    FreshEngine();
    std::vector<std::string> errors;
    Json j;
    std::string err;
    if (!ParseJsonText(damaged, display, j, &err)) {
      EXPECT_TRUE(NamesFileAndPlace(err, display));
      return;
    }
    LoadContext ctx;
    ctx.file = display;
    ctx.errors = &errors;
    std::unique_ptr<GameObject> root(SceneLoader::BuildObject(j, ctx, nullptr, nullptr));
    if (root) {
      ctx.root = root->transform();
      ctx.ResolveFixups();
    }
    ExpectPlaced(errors, display);
    if (!root) {
      EXPECT_FALSE(errors.empty()) << "no object and no reason";
      return;
    }
    std::vector<std::string> sceneErrors;
    auto scene = SceneLoader::LoadText(ground, "ground", sceneErrors);
    ASSERT_TRUE(scene && sceneErrors.empty());
    SceneManager::SetActiveScene(std::move(scene));
    Instantiate(root.get(), Vector3(0, 1, 0), Quaternion::identity(), nullptr);
    Instantiate(root.get(), Vector3(3, 1, 0), Quaternion::identity(), nullptr);
    RunFrames(4);
    SceneManager::UnloadAll();
    ++ran;
  });
  EXPECT_GT(ran, 0);
  std::printf("  %d damaged copies built and ran\n", ran);
}

INSTANTIATE_TEST_SUITE_P(Prefabs, PrefabFuzz, ::testing::ValuesIn(JsonFilesIn("prefabs")),
                         [](const auto& info) { return info.param; });

// ---------------- every component type with odd values of the right kind ----------------

// Values that pass the loader's kind checks but sit at the edges of what the
// component can take: zeros, negatives, the largest floats, empty and
// missing names.
Json OddValueOfKind(const std::string& kind, Rng& r, const std::vector<std::string>& names, int depth = 0) {
  static const std::vector<double> kNumbers = {0, -1, 1, -0.0001, 1e-30, 1e9, -1e9, 3.0e38, -3.0e38, 2147483647,
                                               -2147483648.0, 1000, 0.5, 7, 65536, 31, 32, -32};
  auto number = [&] { return Json(r.Pick(kNumbers)); };
  if (kind == "bool") return r.Chance(50);
  if (kind == "number") return number();
  if (kind == "string") {
    switch (r.Below(5)) {
      case 0: return "";
      case 1: return std::string(3000, 'w');
      case 2: return "Model/Missing/../Head";
      default: return r.Pick(names);
    }
  }
  if (kind == "vector") {
    Json a = Json::array();
    size_t n = 2 + r.Below(3);
    for (size_t i = 0; i < n; ++i) a.push_back(number());
    return a;
  }
  if (kind == "colour") {
    if (r.Chance(30)) return "#000000";
    return Json::array({number(), number(), number(), number()});
  }
  if (kind == "object path") {
    switch (r.Below(5)) {
      case 0: return nullptr;
      case 1: return ".";
      case 2: return "";
      case 3: return Json{{"prefab", r.Pick(names)}};
      default: return r.Pick(names);
    }
  }
  if (kind == "asset") return r.Chance(20) ? Json(nullptr) : Json(r.Pick(names));
  if (kind.rfind("list of ", 0) == 0 && depth < 2) {
    Json a = Json::array();
    size_t n = r.Chance(10) ? 2000 : r.Below(6);
    std::string inner = kind.substr(8);
    for (size_t i = 0; i < n; ++i) a.push_back(OddValueOfKind(inner, r, names, depth + 1));
    return a;
  }
  if (kind == "record") return Json::object();
  return WeirdValue(r, names);
}

// Field values of the shipped files, by component type and field: near-valid
// values (real asset names, real shapes of lists) to mix with odd ones.
using FieldValues = std::map<std::string, std::map<std::string, std::vector<Json>>>;
void CollectFieldValues(const Json& obj, FieldValues& out) {
  if (!obj.is_object()) return;
  if (obj.contains("components") && obj["components"].is_array())
    for (auto& c : obj["components"])
      if (c.is_object() && c.contains("type") && c["type"].is_string())
        for (auto& [k, v] : c.items())
          if (k != "type") out[c["type"].get<std::string>()][k].push_back(v);
  if (obj.contains("children") && obj["children"].is_array())
    for (auto& ch : obj["children"]) CollectFieldValues(ch, out);
}
const FieldValues& ShippedFieldValues() {
  static const FieldValues values = [] {
    FieldValues v;
    for (auto& f : JsonFilesIn("prefabs")) {
      Json j;
      if (ReadJsonFile(Assets::PathOf("prefabs/" + f + ".json"), f, j, nullptr)) CollectFieldValues(j, v);
    }
    for (auto& f : JsonFilesIn("scenes")) {
      Json j;
      if (ReadJsonFile(Assets::PathOf("scenes/" + f + ".json"), f, j, nullptr) && j.contains("objects") &&
          j["objects"].is_array())
        for (auto& o : j["objects"]) CollectFieldValues(o, v);
    }
    return v;
  }();
  return values;
}

class ComponentFuzz : public SceneFuzz, public ::testing::WithParamInterface<int> {};

// A small level (ground, camera, light, the player) plus one object carrying
// a component of each type in turn, with several of its fields set to odd
// values of the right kind, sometimes as a child of the player.
TEST_P(ComponentFuzz, OddFieldValuesRunWithoutFaults) {
  std::vector<const TypeInfo*> types;
  for (const TypeInfo* t : TypeRegistry::All())
    if (t->create && t->name != "Transform") types.push_back(t);
  std::sort(types.begin(), types.end(), [](auto* a, auto* b) { return a->name < b->name; });
  ASSERT_FALSE(types.empty());
  const auto& names = LikelyNames();
  const int shard = GetParam(), shards = 4;
  int ran = 0;
  ForEachCase("components shard " + std::to_string(shard), 8 * (int)types.size(), 977 + shard,
              [&](int i, Rng& r, Watchdog&) {
    const TypeInfo* type = types[(size_t)(i * shards + shard) % types.size()];
    Json comp = {{"type", type->name}};
    const std::vector<std::string> paths = {"Ground", "Main Camera", "Sun", "Bear", "Bear/bear", "Bear/bear/head",
                                            "Odd", "."};
    type->ForEachField([&](const FieldInfo& f) {
      if (!r.Chance(60)) return;
      const std::vector<Json>* seen = nullptr;
      for (const TypeInfo* t = type; t && !seen; t = t->base) {
        auto it = ShippedFieldValues().find(t->name);
        if (it != ShippedFieldValues().end() && it->second.count(f.name)) seen = &it->second.at(f.name);
      }
      if (f.kind == "object path" && r.Chance(60)) comp[f.name] = r.Pick(paths);
      else if (seen && r.Chance(40)) comp[f.name] = r.Pick(*seen);
      else comp[f.name] = OddValueOfKind(f.kind, r, names);
    });
    Json comps = Json::array({comp});
    // A second component of another type on the same object, as real objects have.
    if (r.Chance(50)) comps.push_back({{"type", types[r.Below(types.size())]->name}});
    Json obj = {{"name", "Odd"}, {"position", {0, 1, 2}}, {"components", comps}};
    if (r.Chance(30)) obj["scale"] = r.Chance(50) ? Json(0) : Json(-2);
    Json player = {{"prefab", "bear"}, {"position", {0, 0.5, 0}}};
    if (r.Chance(30)) player["children"] = Json::array({obj});
    Json scene = {
        {"name", "odd"},
        {"objects",
         Json::array({Json{{"name", "Ground"},
                           {"position", {0, -0.5, 0}},
                           {"scale", {40, 1, 40}},
                           {"components", Json::array({Json{{"type", "BoxCollider"}}})}},
                      Json{{"name", "Main Camera"}, {"tag", "MainCamera"}, {"position", {0, 3, -8}},
                           {"components", Json::array({Json{{"type", "Camera"}}})}},
                      Json{{"name", "Sun"}, {"rotation", {50, 30, 0}},
                           {"components", Json::array({Json{{"type", "Light"}}})}},
                      player})}};
    if (!player.contains("children")) scene["objects"].push_back(obj);
    std::string text = scene.dump();
    if (Tracing()) std::fprintf(stderr, "  %s\n", type->name.c_str());
    ran += LoadAndRun(text, "odd_" + type->name, 8);
  }, 10);
  EXPECT_GT(ran, 0);
}

INSTANTIATE_TEST_SUITE_P(Shards, ComponentFuzz, ::testing::Range(0, 4));

}  // namespace
}  // namespace bt::fuzz
