/*
 * Keeps the scenes of a run: an active scene that each load replaces, and a persistent one, made
 * on first use, whose objects outlive it. LoadScene only stores a name; ApplyPendingLoad takes it
 * up later through LoadSceneNow, which builds the new scene, unloads the old one, tells the engine
 * and activates the new one, in that order. The build order list turns scene indices into names
 * and back. All of this shares the single State object, and the free functions at the end search
 * the persistent scene before the active one.
 */
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>

#include "engine/core/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Report.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneLoader.h"

namespace bt {

namespace SceneManager {
namespace {
struct State {
  std::unique_ptr<Scene> active;
  std::unique_ptr<Scene> persistent;
  std::string pending;
  bool hasPending = false;
  std::vector<std::string> buildOrder;
  bool buildOrderLoaded = false;
  std::string buildOrderRoot;
};
State& S() {
  static State s;
  return s;
}

// Listeners are told while the scene is still whole and still reachable through State; only then
// is it destroyed. An empty pointer does nothing, so callers need not test first.
void Unload(std::unique_ptr<Scene>& s) {
  if (!s) return;
  Engine::NotifySceneUnloading(*s);
  s.reset();
}
}  // namespace

const std::vector<std::string>& BuildOrder() {
  auto& s = S();
  // The list is read again only when the asset root changes. Both markers are set before reading,
  // so a missing or broken file leaves an empty list and is not tried again on each call.
  if (!s.buildOrderLoaded || s.buildOrderRoot != Assets::Root()) {
    s.buildOrderLoaded = true;
    s.buildOrderRoot = Assets::Root();
    s.buildOrder.clear();
    Json j;
    std::string err;
    std::string path = Assets::PathOf("scenes/build_order.json");
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
      if (!ReadJsonFile(path, "assets/scenes/build_order.json", j, &err)) Log::Error(err);
      else if (!j.is_array()) Log::Error("assets/scenes/build_order.json: /: expected a list of scene names");
      else
        for (auto& n : j)
          if (n.is_string()) s.buildOrder.push_back(n.get<std::string>());
    }
  }
  return s.buildOrder;
}

int BuildIndexOf(std::string_view name) {
  auto& order = BuildOrder();
  for (size_t i = 0; i < order.size(); ++i)
    if (order[i] == name) return (int)i;
  return -1;
}
int sceneCountInBuildSettings() { return (int)BuildOrder().size(); }

void LoadScene(std::string_view name) {
  // The name is not checked until the load itself. A second request before that replaces the
  // first.
  S().pending = std::string(name);
  S().hasPending = true;
}
void LoadScene(int buildIndex) {
  auto& order = BuildOrder();
  // With three scenes listed, 0 to 2 pass, while -1 and 3 are logged and leave an earlier request
  // standing.
  if (buildIndex < 0 || buildIndex >= (int)order.size()) {
    Log::Error("LoadScene: no scene at build index ", buildIndex);
    return;
  }
  LoadScene(order[buildIndex]);
}
bool HasPendingLoad() { return S().hasPending; }

bool LoadSceneNow(std::string_view nameView, std::string* error) {
  std::string name(nameView);
  auto& s = S();
  // Cleared before anything runs, so a request made by the new scene while it activates survives
  // for the next ApplyPendingLoad. A direct load also drops a queued one, even if it then fails.
  s.hasPending = false;
  bool validName = !name.empty() && name.find('/') == std::string::npos && name.find("..") == std::string::npos;
  std::string path = Assets::PathOf("scenes/" + name + ".json");
  std::error_code ec;
  if (!validName || !std::filesystem::exists(path, ec)) {
    std::string m = "no scene named '" + name + "' (looked for assets/scenes/" + name + ".json); the scenes are:";
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(Assets::PathOf("scenes"), ec))
      if (e.path().extension() == ".json" && e.path().stem() != "build_order") names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    for (auto& n : names) m += " " + n;
    if (error) *error = m;
    Log::Error(m);
    return false;
  }
  // The new scene is built (not yet live) before the old one goes, so a
  // damaged file leaves the game running where it was.
  std::vector<std::string> errors;
  auto scene = SceneLoader::LoadFile(path, "assets/scenes/" + name + ".json", name, BuildIndexOf(name), errors, true);
  // One reported error is enough to refuse the scene, even if an object came back; the half-good
  // scene is then freed on return.
  if (!scene || !errors.empty()) {
    std::string m;
    for (auto& e : errors) m += (m.empty() ? "" : "\n") + e;
    if (error) *error = m;
    for (auto& e : errors) Log::Error(e);
    if (s.active) Log::Error("scene '", name, "' not loaded; staying in '", s.active->name(), "'");
    return false;
  }
  Unload(s.active);
  // The report describes the scene that runs: what the old one published
  // (a pause, the hub's arrival) must not read as the new one's.
  Report::Clear();
  // Stored before the notice and Activate, so code run by either already gets the new scene from
  // GetActiveScene.
  s.active = std::move(scene);
  Engine::NotifySceneLoaded(*s.active);
  s.active->Activate();
  return true;
}

void SetActiveScene(std::unique_ptr<Scene> scene) {
  auto& s = S();
  Unload(s.active);
  Report::Clear();
  s.active = std::move(scene);
  if (s.active) {
    Engine::NotifySceneLoaded(*s.active);
    s.active->Activate();
  }
}

Scene* GetActiveScene() { return S().active.get(); }

Scene* PersistentScene() {
  auto& s = S();
  if (!s.persistent) {
    s.persistent = std::make_unique<Scene>("DontDestroyOnLoad", -1);
    s.persistent->Activate();
  }
  return s.persistent.get();
}

std::vector<Scene*> LoadedScenes() {
  std::vector<Scene*> v;
  auto& s = S();
  if (s.persistent) v.push_back(s.persistent.get());
  if (s.active) v.push_back(s.active.get());
  return v;
}

void ApplyPendingLoad() {
  auto& s = S();
  if (!s.hasPending) return;
  std::string name = s.pending;
  s.hasPending = false;
  LoadSceneNow(name);  // a failure is logged with the file and place
}

void UnloadAll() {
  auto& s = S();
  Unload(s.active);
  Unload(s.persistent);
  // Cleared last, so a request made while the scenes were unloading is dropped too.
  s.hasPending = false;
}
}  // namespace SceneManager

void DontDestroyOnLoad(GameObject* go) {
  if (!go || go->IsDestroyed()) return;
  // The whole tree moves: passing a child keeps its root and all its siblings as well.
  Transform* root = go->transform()->root();
  SceneManager::PersistentScene()->Adopt(root->gameObject());
}

GameObject* FindObject(std::string_view path) {
  for (Scene* s : SceneManager::LoadedScenes())
    if (GameObject* g = s->Find(path)) return g;
  return nullptr;
}
GameObject* FindWithTag(std::string_view tag) {
  for (Scene* s : SceneManager::LoadedScenes())
    if (GameObject* g = s->FindWithTag(tag)) return g;
  return nullptr;
}
std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) {
  std::vector<GameObject*> out;
  for (Scene* s : SceneManager::LoadedScenes()) {
    auto v = s->FindGameObjectsWithTag(tag);
    out.insert(out.end(), v.begin(), v.end());
  }
  return out;
}

}  // namespace bt
