#include "engine/core/Generator.h"

#include <functional>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneLoader.h"

namespace bt {

BT_REGISTER(ContentGenerator, Component) {}

namespace {
// Where reports go while a scene file is being generated.
std::vector<std::string>* g_errors = nullptr;
std::string g_file;
}  // namespace

void ContentGenerator::EnsureGenerated() {
  if (generated_ || generating_) return;  // a cycle of generators waits for nobody
  generating_ = true;
  Generate();
  generating_ = false;
  generated_ = true;
}

void ContentGenerator::OnCloned(const Component& source) {
  // A copy of generated content carries the result already.
  generated_ = static_cast<const ContentGenerator&>(source).generated_;
}

void ContentGenerator::Report(const std::string& message) const {
  std::string m = (g_file.empty() ? std::string() : g_file + ": ") + DebugName() + ": " + message;
  if (g_errors) g_errors->push_back(m);
  else Log::Error(m);
}

GameObject* ContentGenerator::SpawnPrefab(const std::string& prefab, Transform* parent, const Vector3& localPos,
                                          const Quaternion& localRot, const Vector3& localScale) {
  std::string err;
  GameObject* tmpl = Prefabs::Get(prefab, &err);
  if (!tmpl) {
    Report("prefab '" + prefab + "': " + err);
    return nullptr;
  }
  // A budget of objects per generator: a typo in a count or a spacing must
  // not stall the load with millions of copies.
  std::function<int(const Transform*)> size = [&](const Transform* t) {
    int n = 1;
    for (const Transform* c : t->children()) n += size(c);
    return n;
  };
  int cost = size(tmpl->transform());
  if (spawned_ + cost > kMaxObjects) {
    Report(Cat("more than ", kMaxObjects, " objects; the rest are left out"));
    return nullptr;
  }
  spawned_ += cost;
  CloneMap map;
  GameObject* go = CloneTree(tmpl, map);
  go->transform()->SetLocalPosition(localPos);
  go->transform()->SetLocalRotation(localRot);
  go->transform()->SetLocalScale(Vector3::Scale(tmpl->transform()->localScale(), localScale));
  Scene* scene = gameObject()->scene();
  if (scene) scene->AttachDetached(go, parent);
  else go->transform()->SetParent(parent, false);
  return go;
}

void ContentGenerator::GenerateScene(Scene& scene, const std::string& file, std::vector<std::string>* errors) {
  auto* prevErrors = g_errors;
  std::string prevFile = g_file;
  g_errors = errors;
  g_file = file;
  // By index: what a generator makes may hold generators of its own.
  for (size_t i = 0; i < scene.allObjects().size(); ++i)
    for (ContentGenerator* g : scene.allObjects()[i]->GetComponents<ContentGenerator>()) g->EnsureGenerated();
  g_errors = prevErrors;
  g_file = prevFile;
}

}  // namespace bt
