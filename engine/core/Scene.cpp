/*
 * Drives objects and components from creation through activation and per-frame callbacks to
 * destruction. When an object becomes active its components are awoken and then enabled; enabling
 * puts a behaviour on the lists of the hooks its type has and queues its Start, and the walks skip
 * it until that Start is due and done. Removal from the object list and the hook lists leaves a
 * null slot that is closed up later, so indices hold while callbacks run. Queued work carries an
 * anchor, which tells whether its target still exists when its turn comes.
 */
#include "engine/core/Scene.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/RoutineScheduler.h"
#include "engine/core/Time.h"
#include "engine/core/Type.h"

namespace bt {

namespace {
enum ListId { kFixed = 0, kUpdate = 1, kLate = 2, kRender = 3 };
const uint32_t kListHook[4] = {kHookFixedUpdate, kHookUpdate, kHookLateUpdate, kHookBeforeRender};

// Exceptions end here, so one failing callback doesn't stop the others of the frame. The log key
// joins object name and hook without the message, so different errors from one hook share a key.
template <class F> void Unscoped(Component* c, const char* hook, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    Log::Once(LogLevel::Error, c->DebugName() + hook, Cat(c->DebugName(), ": ", hook, " failed: ", e.what()));
  } catch (...) {
    Log::Once(LogLevel::Error, c->DebugName() + hook, Cat(c->DebugName(), ": ", hook, " failed"));
  }
}
// The callback names its behaviour as the sender of what it sends.
template <class F> void Guarded(Component* c, const char* hook, F&& f) {
  SenderScope running(c);
  Unscoped(c, hook, std::forward<F>(f));
}
}  // namespace

Scene::Scene(std::string name, int buildIndex)
    : name_(std::move(name)), buildIndex_(buildIndex), routines_(std::make_unique<RoutineScheduler>()) {}

Scene::~Scene() {
  tearingDown_ = true;
  // Coroutine frames are destroyed while the objects that own them still exist.
  routines_->Clear();
  invokes_.clear();
  // Children before parents; callbacks run only for live scenes. Root by
  // root from a snapshot, so the whole teardown is linear in the objects; an
  // OnDestroy may add objects, so go round until none are left.
  for (;;) {
    std::vector<std::pair<GameObject*, std::shared_ptr<ObjectAnchor>>> rootList;
    for (GameObject* go : Live())
      if (!go->transform()->parent()) rootList.emplace_back(go, go->Anchor());
    if (rootList.empty()) {
      if (Live().empty()) break;
      // A child whose root lives elsewhere: tear down from its top in this scene.
      GameObject* top = all_.front();
      while (top->transform()->parent() && top->transform()->parent()->gameObject()->scene_ == this)
        top = top->transform()->parent()->gameObject();
      DestroyNow(top);
      continue;
    }
    for (auto& [go, anchor] : rootList)
      if (anchor->ptr) DestroyNow(go);
  }
  // An OnDestroy above may have started routines again.
  routines_->Clear();
}

GameObject* Scene::CreateGameObject(std::string name, Transform* parent) {
  auto* go = new GameObject(std::move(name));
  go->scene_ = this;
  Register(go);
  if (parent) {
    go->transform_->parent_ = parent;
    parent->children_.push_back(go->transform_);
  }
  go->RecomputeActive(parent ? parent->gameObject()->activeInHierarchy() : true);
  return go;
}

void Scene::Register(GameObject* go) {
  // Find<T> trusts a remembered miss while this count stands still, so an object arriving with its
  // components has to change it.
  ++componentsAdded_;
  go->sceneIndex_ = (int)all_.size();
  all_.push_back(go);
}
// O(1): leaves a hole that the next read of the list closes up.
void Scene::Unregister(GameObject* go) {
  int i = go->sceneIndex_;
  // The slot must still hold this object, so a second call changes nothing and counts no extra
  // hole.
  if (i < 0 || i >= (int)all_.size() || all_[i] != go) return;
  all_[i] = nullptr;
  go->sceneIndex_ = -1;
  ++holes_;
}
// The reference points into a vector and holds until a slot for another type is added. A new slot
// starts with kNever, which differs from the count, so its first lookup does search.
Scene::Service& Scene::serviceSlot(const TypeInfo& type) const {
  for (Service& s : services_)
    if (s.type == &type) return s;
  services_.push_back({&type, nullptr, kNever});
  return services_.back();
}

void Scene::Compact() const {
  if (holes_ == 0) return;
  // Slides the survivors left in order and renumbers them: A, null, B becomes A, B, with B's
  // sceneIndex_ going from 2 to 1.
  size_t w = 0;
  for (GameObject* go : all_)
    if (go) {
      go->sceneIndex_ = (int)w;
      all_[w++] = go;
    }
  all_.resize(w);
  holes_ = 0;
}

std::vector<Transform*> Scene::roots() const {
  std::vector<Transform*> r;
  for (GameObject* go : Live())
    if (!go->transform()->parent()) r.push_back(go->transform());
  return r;
}

void Scene::Adopt(GameObject* root) {
  if (!root || root->scene_ == this) return;
  if (root->transform()->parent()) root->transform()->SetParent(nullptr, true);
  Scene* old = root->scene_;
  std::vector<GameObject*> stack{root};
  while (!stack.empty()) {
    GameObject* g = stack.back();
    stack.pop_back();
    // Must come before Register, which overwrites the sceneIndex_ that the old scene needs to find
    // its slot.
    if (old) old->Unregister(g);
    g->scene_ = this;
    Register(g);
    for (Transform* c : g->transform()->children()) stack.push_back(c->gameObject());
  }
  // Moving routines is not supported: the old scene's scheduler stops them.
  if (old) {
    for (auto* b : root->GetComponentsInChildren<Behaviour>(true)) {
      old->routines().StopAll(b);
      old->RemoveFromLists(b);
      // RemoveFromLists has set the list indices back to -1; without that AddToLists would take
      // the behaviour as already listed. If both scenes end up holding a queued Start, the
      // started_ check in RunStarts lets one through.
      if (b->enableCalled_) AddToLists(b);
      // A Start still due must not go down with the old scene's queue.
      if (b->startQueued_ && !b->started_) startQueue_.emplace_back(b, b->Anchor());
    }
  }
}

void Scene::AttachDetached(GameObject* root, Transform* parent) {
  if (!root || root->scene_) return;
  if (parent && parent->gameObject()->scene_ == this) {
    root->transform()->SetParent(parent, false);
    return;
  }
  std::vector<GameObject*> all{root};
  for (size_t i = 0; i < all.size(); ++i) {
    // Starts from inactive so that RecomputeActive finds a change to act on. The loop goes by
    // index because the vector grows as children are appended.
    all[i]->activeInHierarchy_ = false;
    all[i]->scene_ = this;
    Register(all[i]);
    for (Transform* c : all[i]->transform()->children()) all.push_back(c->gameObject());
  }
  root->RecomputeActive(true);
}

GameObject* Scene::Find(std::string_view path) const {
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  // "/Canvas/Player UI" loses its leading slash, "Canvas" is matched against the roots and "Player
  // UI" is looked up below it. Without a slash the whole path is the root's name. A root that
  // lacks the rest doesn't end the search, as another may share its name.
  size_t slash = path.find('/');
  std::string_view first = path.substr(0, slash);
  for (GameObject* go : Live()) {
    if (go->transform()->parent() || go->name() != first || go->IsDestroyed()) continue;
    if (slash == std::string_view::npos) return go;
    if (Transform* t = go->transform()->Find(path.substr(slash + 1))) return t->gameObject();
  }
  return nullptr;
}

// An object destroyed without delay is skipped from that moment on, though it exists until the
// flush; one with a delay is still found until its time comes.
GameObject* Scene::FindWithTag(std::string_view tag) const {
  for (GameObject* go : Live())
    if (go->activeInHierarchy() && go->tag() == tag && !go->pendingDestroy_) return go;
  return nullptr;
}
std::vector<GameObject*> Scene::FindGameObjectsWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  for (GameObject* go : Live())
    if (go->activeInHierarchy() && go->tag() == tag && !go->pendingDestroy_) out.push_back(go);
  return out;
}

void Scene::Activate() {
  if (live_) return;
  live_ = true;
  auto snapshot = roots();
  for (Transform* r : snapshot) {
    GameObject* go = r->gameObject();
    if (go->IsDestroyed()) continue;
    // Recompute from scratch so lifecycle runs parent first.
    go->activeInHierarchy_ = false;
    // CreateGameObject has already set these flags without the scene being live, so the whole
    // subtree is cleared before the recompute.
    std::vector<GameObject*> stack;
    for (Transform* c : go->transform()->children()) stack.push_back(c->gameObject());
    while (!stack.empty()) {
      GameObject* g = stack.back();
      stack.pop_back();
      g->activeInHierarchy_ = false;
      for (Transform* c : g->transform()->children()) stack.push_back(c->gameObject());
    }
    go->RecomputeActive(true);
  }
}

// ---------- lifecycle ----------

void Scene::OnActivated(GameObject* go) {
  // Awake for every component first, then OnEnable, as the usual engines do.
  for (size_t i = 0; i < go->components_.size(); ++i) {
    Component* c = go->components_[i].get();
    // Awake runs once per component. The flag is set before the call, so a nested activation
    // doesn't repeat it, and components not reached because of an early return get theirs at the
    // next activation.
    if (c->awoken_ || c->IsDestroyed()) continue;
    c->awoken_ = true;
    Guarded(c, "Awake", [&] { c->Awake(); });
    if (!go->activeInHierarchy_) return;  // Awake switched the object off
    if (go->scene_ != this) {
      // Awake moved it to another scene (DontDestroyOnLoad): that one carries on.
      if (go->scene_ && go->scene_->isLive()) go->scene_->OnActivated(go);
      return;
    }
  }
  for (size_t i = 0; i < go->components_.size(); ++i) {
    Component* c = go->components_[i].get();
    if (c->enabled_ && !c->IsDestroyed()) EnableComponent(c);
    if (!go->activeInHierarchy_) return;
  }
}

void Scene::OnDeactivated(GameObject* go) {
  for (size_t i = 0; i < go->components_.size(); ++i) {
    Component* c = go->components_[i].get();
    DisableComponent(c);
    // Done here and not in DisableComponent, which by itself leaves routines running.
    if (auto* b = dynamic_cast<Behaviour*>(c)) routines_->StopAll(b);
  }
}

void Scene::EnableComponent(Component* c) {
  if (c->enableCalled_) return;
  c->enableCalled_ = true;
  Guarded(c, "OnEnable", [&] { c->OnEnable(); });
  // OnEnable may have disabled the component again, so the flag is read a second time before it is
  // listed.
  if (auto* b = dynamic_cast<Behaviour*>(c); b && b->enableCalled_) {
    AddToLists(b);
    if (!b->started_ && !b->startQueued_) {
      b->startQueued_ = true;
      startQueue_.emplace_back(b, b->Anchor());
    }
  }
}

void Scene::DisableComponent(Component* c) {
  if (!c->enableCalled_) return;
  c->enableCalled_ = false;
  if (auto* b = dynamic_cast<Behaviour*>(c)) RemoveFromLists(b);
  Guarded(c, "OnDisable", [&] { c->OnDisable(); });
}

void Scene::AddToLists(Behaviour* b) {
  const uint32_t hooks = b->Type().hooks;
  for (int l = 0; l < 4; ++l) {
    if (b->listIndex_[l] >= 0 || !(hooks & kListHook[l])) continue;
    b->listIndex_[l] = (int)lists_[l].size();
    lists_[l].push_back(b);
  }
}

void Scene::RemoveFromLists(Behaviour* b) {
  for (int l = 0; l < 4; ++l) {
    int i = b->listIndex_[l];
    if (i < 0) continue;
    // Nulled, not erased: a walk in progress keeps its index, and the listIndex_ of the other
    // behaviours stays right. One that is enabled again joins at the end.
    lists_[l][i] = nullptr;
    b->listIndex_[l] = -1;
    listDirty_[l] = true;
  }
}

void Scene::Walk(int l, void (*call)(Behaviour*)) {
  ++walking_;
  auto& list = lists_[l];
  size_t n = list.size();  // objects added during the walk wait for the next one
  for (size_t i = 0; i < n; ++i) {
    Behaviour* b = list[i];
    if (!b || !b->started_) continue;  // nothing is updated before its Start
    // One store per behaviour, put back once after the walk (walks do not nest
    // inside callbacks), which keeps the per-frame loop as cheap as it was.
    SenderScope::Set(b);
    Unscoped(b, l == kFixed ? "FixedUpdate" : l == kUpdate ? "Update" : l == kLate ? "LateUpdate" : "OnBeforeRender",
             [&] { call(b); });
  }
  SenderScope::Set(nullptr);
  --walking_;
  // Closing up moves behaviours to lower slots, so it waits until no walk is under way; until then
  // the null check above skips the holes.
  if (walking_ == 0 && listDirty_[l]) {
    size_t w = 0;
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i]) {
        list[i]->listIndex_[l] = (int)w;
        list[w++] = list[i];
      }
    list.resize(w);
    listDirty_[l] = false;
  }
}

void Scene::RunStarts() {
  while (!startQueue_.empty()) {
    // Taken out whole, since a Start may enable more behaviours and append to the queue. The outer
    // loop then starts those in the same call.
    auto queue = std::move(startQueue_);
    startQueue_.clear();
    for (auto& entry : queue) {
      // Named, not a structured binding: the lambda below captures it.
      Behaviour* b = entry.first;
      // Tested before the behaviour is touched, as it may have been freed.
      if (!entry.second->ptr) continue;
      b->startQueued_ = false;
      if (b->IsDestroyed() || b->started_ || !b->enableCalled_) continue;
      // Set even for types without a Start, because Walk passes over behaviours that haven't
      // started. A Start that throws leaves it set, so updates follow. One disabled before its
      // turn got startQueued_ cleared above and is queued afresh when enabled.
      b->started_ = true;
      if (b->Type().hooks & kHookStart) Guarded(b, "Start", [&] { b->Start(); });
    }
  }
}

void Scene::RunFixedUpdate() { Walk(kFixed, [](Behaviour* b) { b->FixedUpdate(); }); }
void Scene::RunUpdate() { Walk(kUpdate, [](Behaviour* b) { b->Update(); }); }
void Scene::RunLateUpdate() { Walk(kLate, [](Behaviour* b) { b->LateUpdate(); }); }
void Scene::RunBeforeRender() { Walk(kRender, [](Behaviour* b) { b->OnBeforeRender(); }); }

void Scene::RunInvokes() {
  size_t n = invokes_.size();
  for (size_t i = 0; i < n; ++i) {
    // Copy: a call may add entries and move the vector.
    if (invokes_[i].cancelled || !invokes_[i].anchor->ptr) {
      invokes_[i].cancelled = true;
      continue;
    }
    if (Time::time < invokes_[i].due) continue;
    Behaviour* owner = invokes_[i].owner;
    std::string action = invokes_[i].action;
    // Counts on from the old due time, not from now, so late frames don't shift the rhythm: due
    // 2.0 with rate 0.5 run at 2.3 gives 2.5. After a long frame the missed calls follow one per
    // pass. A rate of 0 means one call, like a negative one.
    if (invokes_[i].rate > 0) invokes_[i].due += invokes_[i].rate;
    else invokes_[i].cancelled = true;
    if (auto* fn = owner->Type().FindAction(action)) Guarded(owner, "Invoke", [&] { fn->call(owner, {}); });
  }
  std::erase_if(invokes_, [](const InvokeEntry& e) { return e.cancelled || !e.anchor->ptr; });
}

void Scene::SendApplicationQuit() {
  // A copy, as the callbacks may create or remove objects.
  auto objs = Live();
  for (GameObject* go : objs)
    for (auto* b : go->GetComponents<Behaviour>())
      if (b->awoken_) Guarded(b, "OnApplicationQuit", [&] { b->OnApplicationQuit(); });
}
void Scene::SendApplicationFocus(bool focused) {
  auto objs = Live();
  for (GameObject* go : objs)
    for (auto* b : go->GetComponents<Behaviour>())
      if (b->isActiveAndEnabled()) Guarded(b, "OnApplicationFocus", [&] { b->OnApplicationFocus(focused); });
}

// ---------- destruction ----------

void Scene::Destroy(GameObject* go, float delay) {
  if (!go || go->IsDestroyed()) return;
  // The flag hides the object from tag searches at once. With a delay it stays unset: at time 5 a
  // delay of 2 just queues it for 7.
  if (delay <= 0) go->pendingDestroy_ = true;
  destroyQueue_.push_back({go, go->Anchor(), true, Time::time + std::max(0.0f, delay)});
}
void Scene::Destroy(Component* c, float delay) {
  if (!c || c->IsDestroyed()) return;
  if (dynamic_cast<Transform*>(c)) {
    Log::Error("cannot destroy the Transform of ", c->gameObject()->Path(), "; destroy the object instead");
    return;
  }
  destroyQueue_.push_back({c, c->Anchor(), false, Time::time + std::max(0.0f, delay)});
}

void Scene::DestroyImmediate(GameObject* go) { DestroyNow(go); }

void Scene::FlushDestroys() {
  if (destroyQueue_.empty()) return;
  // Destroys requested by callbacks during this flush land in the fresh queue and wait for the
  // next one. A target queued twice, or freed along with its parent, is caught by its anchor.
  auto queue = std::move(destroyQueue_);
  destroyQueue_.clear();
  for (auto& d : queue) {
    if (!d.anchor->ptr) continue;
    if (Time::time < d.when) {
      destroyQueue_.push_back(d);
      continue;
    }
    if (d.isObject) DestroyNow(static_cast<GameObject*>(d.target));
    else DestroyComponentNow(static_cast<Component*>(d.target));
  }
}

void Scene::DestroyComponentNow(Component* c) {
  GameObject* go = c->gameObject();
  if (live_ && go->activeInHierarchy()) DisableComponent(c);
  if (auto* b = dynamic_cast<Behaviour*>(c)) {
    routines_->StopAll(b);
    RemoveFromLists(b);
  }
  if (live_ && c->awoken_) Guarded(c, "OnDestroy", [&] { c->OnDestroy(); });
  // Its object is still active, so OnDestroy may have started a routine on it.
  if (auto* b = dynamic_cast<Behaviour*>(c)) routines_->StopAll(b);
  c->MarkDestroyed();
  auto& v = go->components_;
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i].get() == c) {
      // Held until the erase is done, so the component's destructor runs when the list no longer
      // contains it.
      auto keep = std::move(v[i]);
      v.erase(v.begin() + (long)i);
      break;
    }
}

void Scene::DestroyNow(GameObject* go) {
  if (go->IsDestroyed()) return;
  // Collect the subtree, parents before children.
  std::vector<GameObject*> order{go};
  for (size_t i = 0; i < order.size(); ++i)
    for (Transform* c : order[i]->transform()->children()) order.push_back(c->gameObject());
  for (GameObject* g : order) g->pendingDestroy_ = true;
  if (live_ && go->activeInHierarchy()) {
    go->activeSelf_ = false;
    go->RecomputeActive(false);  // OnDisable, children first
  }
  // The list was built level by level, so going backwards reaches children before parents: P, A,
  // B, A's child is torn down as A's child, B, A, P. Routines are stopped here too, since inactive
  // objects didn't pass through OnDeactivated.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    GameObject* g = *it;
    for (auto& c : g->components_) {
      if (auto* b = dynamic_cast<Behaviour*>(c.get())) {
        routines_->StopAll(b);
        RemoveFromLists(b);
      }
      if (live_ && c->awoken_ && !c->IsDestroyed()) Guarded(c.get(), "OnDestroy", [&] { c->OnDestroy(); });
    }
  }
  if (Transform* p = go->transform()->parent()) {
    auto& v = p->children_;
    v.erase(std::find(v.begin(), v.end(), go->transform()));
    go->transform()->parent_ = nullptr;
  }
  // Marking is a pass of its own, so the whole subtree reads as destroyed before the first delete.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    GameObject* g = *it;
    Unregister(g);
    g->MarkDestroyed();
    for (auto& c : g->components_) c->MarkDestroyed();
  }
  // Links are cut before each delete, so no destructor can follow one to a relative that is
  // already freed.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    (*it)->transform_->children_.clear();
    (*it)->transform_->parent_ = nullptr;
    delete *it;
  }
}

}  // namespace bt
