#pragma once
// A scene owns its objects and runs their lifecycle. Scene loads requested
// during a frame take effect at its end; static state survives them.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"

namespace bt {

class RoutineScheduler;
struct InvokeEntry;

class Scene {
 public:
  explicit Scene(std::string name, int buildIndex = -1);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& name() const { return name_; }
  int buildIndex() const { return buildIndex_; }
  // A live scene runs lifecycle hooks; scenes being built or validated don't.
  bool isLive() const { return live_; }
  // Runs Awake/OnEnable over everything built so far and makes the scene live.
  void Activate();

  // Creates an object (active) under `parent` or at the root.
  GameObject* CreateGameObject(std::string name, Transform* parent = nullptr);
  std::vector<Transform*> roots() const;
  const std::vector<GameObject*>& allObjects() const { return Live(); }
  size_t objectCount() const { return all_.size() - holes_; }

  // Slash path from the root ("GameManager/Canvas/Player UI"). Inactive objects are found too.
  GameObject* Find(std::string_view path) const;
  // First active object with the tag, and all of them.
  GameObject* FindWithTag(std::string_view tag) const;
  std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
  template <class T> T* FindObjectOfType(bool includeInactive = false) const {
    for (GameObject* go : Live()) {
      if (!includeInactive && !go->activeInHierarchy()) continue;
      if (auto* c = go->GetComponent<T>()) {
        if (includeInactive || c->enabled()) return c;
      }
    }
    return nullptr;
  }
  // The scene's service of type T (its game manager, its camera rig): the
  // first such component, active or not, remembered until it is destroyed.
  template <class T> T* Find() const {
    Service& slot = serviceSlot(T::StaticType());
    if (Component* c = slot.found.get(); c && !c->IsDestroyed() && c->gameObject()->scene() == this)
      if (T* t = dynamic_cast<T*>(c)) return t;
    // None when last looked, and no component has come into the scene since:
    // none now (a scene without one is not searched on every call).
    if (slot.missedAt == componentsAdded_) return nullptr;
    T* found = FindObjectOfType<T>(true);
    slot.found = found;
    slot.missedAt = found ? kNever : componentsAdded_;
    return found;
  }
  template <class T> std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
    std::vector<T*> out;
    for (GameObject* go : Live()) {
      if (!includeInactive && !go->activeInHierarchy()) continue;
      for (T* c : go->GetComponents<T>())
        if (includeInactive || c->enabled()) out.push_back(c);
    }
    return out;
  }

  // Marks for destruction at the end of the frame (or after `delay` game seconds).
  void Destroy(GameObject* go, float delay = 0);
  void Destroy(Component* c, float delay = 0);
  // Destroys now, with callbacks (not during a walk of the object lists).
  void DestroyImmediate(GameObject* go);

  // ---- engine side ----
  void RunStarts();
  void RunFixedUpdate();
  void RunUpdate();
  void RunLateUpdate();
  void RunBeforeRender();
  void RunInvokes();
  void FlushDestroys();
  void SendApplicationQuit();
  void SendApplicationFocus(bool focused);
  RoutineScheduler& routines() { return *routines_; }
  std::vector<InvokeEntry>& invokes() { return invokes_; }
  // Moves a whole root hierarchy into this scene (DontDestroyOnLoad).
  void Adopt(GameObject* root);
  // Puts a tree that belongs to no scene (a fresh copy) below `parent` or at
  // the root, and runs its lifecycle when the scene is live.
  void AttachDetached(GameObject* root, Transform* parent);

 private:
  friend class GameObject;
  friend class Component;
  friend class Behaviour;
  friend class Transform;
  void Register(GameObject* go);
  void Unregister(GameObject* go);
  void OnActivated(GameObject* go);   // became active in hierarchy
  void OnDeactivated(GameObject* go); // became inactive in hierarchy
  void EnableComponent(Component* c);
  void DisableComponent(Component* c);
  void AddToLists(Behaviour* b);
  void RemoveFromLists(Behaviour* b);
  void Walk(int list, void (*call)(Behaviour*));
  void DestroyNow(GameObject* go);
  void DestroyComponentNow(Component* c);

  std::string name_;
  int buildIndex_;
  bool live_ = false;
  // Creation order; removal leaves a hole (O(1)) closed up on the next read.
  const std::vector<GameObject*>& Live() const {
    Compact();
    return all_;
  }
  void Compact() const;
  struct Service {
    const TypeInfo* type = nullptr;
    Ref<Component> found;
    uint64_t missedAt = ~0ull;  // componentsAdded_ when none was found
  };
  static constexpr uint64_t kNever = ~0ull;
  Service& serviceSlot(const TypeInfo& type) const;
  // Counts components added to objects of this scene and objects coming in.
  uint64_t componentsAdded_ = 0;
  mutable std::vector<GameObject*> all_;
  mutable size_t holes_ = 0;
  // Find<T>: one weak slot per type, checked on each read.
  mutable std::vector<Service> services_;
  std::vector<Behaviour*> lists_[4];
  bool listDirty_[4] = {};
  int walking_ = 0;
  // With anchors: a queued behaviour may be freed (destroyed the frame it was
  // enabled, or by an earlier Start) before its turn comes.
  std::vector<std::pair<Behaviour*, std::shared_ptr<ObjectAnchor>>> startQueue_;
  struct PendingDestroy {
    Object* target;  // GameObject or Component
    std::shared_ptr<ObjectAnchor> anchor;
    bool isObject;
    float when;
  };
  std::vector<PendingDestroy> destroyQueue_;
  std::unique_ptr<RoutineScheduler> routines_;
  std::vector<InvokeEntry> invokes_;
  bool tearingDown_ = false;
};

struct InvokeEntry {
  Behaviour* owner;
  std::shared_ptr<ObjectAnchor> anchor;
  std::string action;
  float due;
  float rate;  // < 0 for one call
  bool cancelled = false;
};

namespace SceneManager {
// Deferred: takes effect at the end of the current frame.
void LoadScene(std::string_view name);
void LoadScene(int buildIndex);
// Immediate (start-up and tests). False with a message naming the file and place on failure.
bool LoadSceneNow(std::string_view name, std::string* error = nullptr);
// Makes `scene` the active one (tests that build scenes in code).
void SetActiveScene(std::unique_ptr<Scene> scene);
Scene* GetActiveScene();
// The scene of objects kept across loads (DontDestroyOnLoad).
Scene* PersistentScene();
std::vector<Scene*> LoadedScenes();
bool HasPendingLoad();
void ApplyPendingLoad();
const std::vector<std::string>& BuildOrder();
int BuildIndexOf(std::string_view name);
int sceneCountInBuildSettings();
void UnloadAll();
}  // namespace SceneManager

void DontDestroyOnLoad(GameObject* go);

// Find helpers on the active scene.
GameObject* FindObject(std::string_view path);
GameObject* FindWithTag(std::string_view tag);
std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);
template <class T> T* FindObjectOfType(bool includeInactive = false) {
  for (Scene* s : SceneManager::LoadedScenes())
    if (T* t = s->FindObjectOfType<T>(includeInactive)) return t;
  return nullptr;
}
template <class T> std::vector<T*> FindObjectsOfType(bool includeInactive = false) {
  std::vector<T*> out;
  for (Scene* s : SceneManager::LoadedScenes()) {
    auto v = s->FindObjectsOfType<T>(includeInactive);
    out.insert(out.end(), v.begin(), v.end());
  }
  return out;
}

}  // namespace bt
