/*
 * Implements the object tree: game objects own their components, transforms link them into a
 * hierarchy, and the scene is told when something in it becomes active, enabled or destroyed.
 * World placement is computed lazily, with setters marking a subtree dirty and getters refreshing
 * the chain of parents. Activity is pushed down the tree instead, and it only runs lifecycle hooks
 * while the scene is live. Routines, timed calls and ordinary destruction are handed to the scene,
 * so they do nothing for an object that has none. Objects share an anchor with their handles, and
 * its pointer becomes null as soon as the object is marked destroyed.
 */
#include "engine/core/Object.h"

#include <algorithm>
#include <atomic>

#include "engine/core/Log.h"
#include "engine/core/RoutineScheduler.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/Type.h"

namespace bt {

namespace {
// Counts from 1, so no object gets the id 0, and atomically, so objects made on different threads
// never share one.
std::atomic<uint64_t> gNextId{1};
}

// The anchor is a separate shared allocation, so it can outlive the object and still answer that
// the object is gone.
Object::Object() : id_(gNextId++), anchor_(std::make_shared<ObjectAnchor>()) { anchor_->ptr = this; }
Object::~Object() { anchor_->ptr = nullptr; }
// Clears the anchor while the memory is still there, so handles read null from this moment and not
// only after the delete.
void Object::MarkDestroyed() {
  destroyed_ = true;
  anchor_->ptr = nullptr;
}

// ---------------- Component ----------------

bool Behaviour::WantsHook(HookBits b) const { return (Type().hooks & b) != 0; }

Component::~Component() = default;

const TypeInfo& Component::StaticType() {
  // Created and registered once, on the first call, and never freed, so references to it hold
  // until the program ends.
  static const TypeInfo* info = [] {
    auto* t = new TypeInfo();
    t->name = "Component";
    TypeRegistry::Register(t);
    return t;
  }();
  return *info;
}

const std::string& Component::name() const {
  // The result is a reference, so a detached component needs an empty string that outlives the
  // call.
  static const std::string empty;
  return gameObject_ ? gameObject_->name() : empty;
}
const std::string& Component::tag() const {
  static const std::string empty;
  return gameObject_ ? gameObject_->tag() : empty;
}
bool Component::CompareTag(std::string_view t) const { return gameObject_ && gameObject_->CompareTag(t); }

// The flag is stored even when the scene is not live or the object is inactive; only the call to
// the scene is left out then. It is written before that call, so code run by the scene already
// reads the new state.
void Component::SetEnabled(bool on) {
  if (!CanDisable() || enabled_ == on) return;
  enabled_ = on;
  if (!gameObject_ || IsDestroyed()) return;
  Scene* s = gameObject_->scene();
  if (s && s->isLive() && gameObject_->activeInHierarchy()) {
    if (on) s->EnableComponent(this);
    else s->DisableComponent(this);
  }
}

bool Component::isActiveAndEnabled() const {
  return enabled_ && gameObject_ && gameObject_->activeInHierarchy() && !IsDestroyed();
}

std::string Component::DebugName() const {
  return (gameObject_ ? gameObject_->Path() : std::string("(detached)")) + " (" + Type().name + ")";
}

// ---------------- Transform ----------------

const TypeInfo& Transform::Type() const { return StaticType(); }

// Every change reaches the whole subtree, even one that is already dirty, because version_ has to
// move for each descendant whose world placement may differ.
void Transform::MarkDirty() {
  ++version_;
  if (dirty_) {
    // Already dirty: the children are too (a clean child always has a clean parent),
    // but they must still see a new version.
    for (Transform* c : children_) c->MarkDirty();
    return;
  }
  dirty_ = true;
  for (Transform* c : children_) c->MarkDirty();
}

// Refreshes the parent first, since the child's matrix is built on the parent's cached one. The
// recursion stops at the first clean ancestor, above which everything is clean too. Scale is
// multiplied per axis, so a parent at 2 and a child at 3 give 6; the skew of a turned child under
// an unevenly scaled parent shows up in world_ but not in worldScale_.
void Transform::UpdateWorld() const {
  if (!dirty_) return;
  Matrix4x4 local = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
  if (parent_) {
    parent_->UpdateWorld();
    world_ = parent_->world_ * local;
    worldRotation_ = (parent_->worldRotation_ * localRotation_).normalized();
    worldScale_ = Vector3::Scale(parent_->worldScale_, localScale_);
  } else {
    world_ = local;
    worldRotation_ = localRotation_;
    worldScale_ = localScale_;
  }
  dirty_ = false;
}

void Transform::SetLocalPosition(const Vector3& p) {
  localPosition_ = p;
  MarkDirty();
}
void Transform::SetLocalRotation(const Quaternion& q) {
  // Normalised on the way in so that rounding does not build up over many small turns.
  localRotation_ = q.normalized();
  MarkDirty();
}
void Transform::SetLocalScale(const Vector3& s) {
  localScale_ = s;
  MarkDirty();
}

Vector3 Transform::position() const {
  UpdateWorld();
  // Row 3 of the array holds the translation.
  return {world_.m[3][0], world_.m[3][1], world_.m[3][2]};
}
Quaternion Transform::rotation() const {
  UpdateWorld();
  return worldRotation_;
}
Vector3 Transform::lossyScale() const {
  UpdateWorld();
  return worldScale_;
}
const Matrix4x4& Transform::localToWorldMatrix() const {
  UpdateWorld();
  return world_;
}

void Transform::SetPosition(const Vector3& p) {
  localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
  MarkDirty();
}
void Transform::SetRotation(const Quaternion& q) {
  // World rotation is the parent's times the local one, so the local one is the parent's inverse
  // times the wanted rotation. The inverse has to stand on the left.
  localRotation_ = (parent_ ? parent_->rotation().inverse() * q : q).normalized();
  MarkDirty();
}
// Both parts are converted before the single MarkDirty, so the subtree is walked once and sees one
// new version instead of two.
void Transform::SetPositionAndRotation(const Vector3& p, const Quaternion& q) {
  localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
  localRotation_ = (parent_ ? parent_->rotation().inverse() * q : q).normalized();
  MarkDirty();
}

Vector3 Transform::TransformPoint(const Vector3& p) const { return localToWorldMatrix().MultiplyPoint3x4(p); }
Vector3 Transform::InverseTransformPoint(const Vector3& p) const {
  // Undo translation, rotation, then scale (robust for zero scale components).
  Vector3 d = rotation().inverse() * (p - position());
  Vector3 s = lossyScale();
  // An axis with scale 0 has lost its coordinate and gives 0 in place of a division by zero. With
  // scale (2, 0, 1), an offset of (4, 5, 6) becomes (2, 0, 6).
  return {s.x != 0 ? d.x / s.x : 0, s.y != 0 ? d.y / s.y : 0, s.z != 0 ? d.z / s.z : 0};
}
Vector3 Transform::TransformVector(const Vector3& v) const { return rotation() * Vector3::Scale(v, lossyScale()); }
Vector3 Transform::InverseTransformVector(const Vector3& v) const {
  Vector3 d = rotation().inverse() * v;
  Vector3 s = lossyScale();
  return {s.x != 0 ? d.x / s.x : 0, s.y != 0 ? d.y / s.y : 0, s.z != 0 ? d.z / s.z : 0};
}

void Transform::Translate(const Vector3& d, Space relativeTo) {
  if (relativeTo == Space::World) SetPosition(position() + d);
  else SetPosition(position() + TransformDirection(d));
}
// The side of the product decides the axes: a turn on the right happens about the object's own
// axes, one on the left about the world's.
void Transform::Rotate(const Vector3& eulers, Space relativeTo) {
  Quaternion q = Quaternion::Euler(eulers);
  if (relativeTo == Space::Self) SetLocalRotation(localRotation_ * q);
  else SetRotation(q * rotation());
}
void Transform::Rotate(const Vector3& axis, float angle, Space relativeTo) {
  if (relativeTo == Space::Self) SetLocalRotation(localRotation_ * Quaternion::AngleAxis(angle, axis));
  else SetRotation(Quaternion::AngleAxis(angle, axis) * rotation());
}
// Turns the offset from the point and the object itself by the same rotation, so it keeps facing
// the point in the same way. Half a turn about the up axis through (1, 0, 0) takes (3, 0, 0) to
// (-1, 0, 0).
void Transform::RotateAround(const Vector3& point, const Vector3& axis, float angle) {
  Quaternion q = Quaternion::AngleAxis(angle, axis);
  Vector3 p = point + q * (position() - point);
  SetPositionAndRotation(p, q * rotation());
}
void Transform::LookAt(const Vector3& worldPoint, const Vector3& worldUp) {
  Vector3 d = worldPoint - position();
  // A target closer than one millionth of a unit gives no usable direction, so the rotation stays
  // as it is.
  if (d.sqrMagnitude() < 1e-12f) return;
  SetRotation(Quaternion::LookRotation(d, worldUp));
}

Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= (int)children_.size()) return nullptr;
  return children_[index];
}

Transform* Transform::root() const {
  const Transform* t = this;
  while (t->parent_) t = t->parent_;
  return const_cast<Transform*>(t);
}

// A transform counts as a child of itself. SetParent depends on this to refuse an object as its
// own parent.
bool Transform::IsChildOf(const Transform* t) const {
  for (const Transform* p = this; p; p = p->parent_)
    if (p == t) return true;
  return false;
}

std::string Transform::Path() const {
  std::string p = gameObject_ ? gameObject_->name() : "";
  for (const Transform* t = parent_; t; t = t->parent_) p = t->gameObject_->name() + "/" + p;
  return p;
}

// Walks the path one name at a time, with .. going to the parent and empty parts or single dots
// skipped, so a//b, a/./b and a/b/ all lead to the same place. Among children of equal name the
// first one wins. Inactive objects are found too, and a step that leads nowhere, including ..
// above a root, gives null.
Transform* Transform::Find(std::string_view path) const {
  if (path.empty() || path == ".") return const_cast<Transform*>(this);
  const Transform* cur = this;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string_view part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (!part.empty() && part != ".") {
      const Transform* next = nullptr;
      if (part == "..") next = cur->parent_;
      else
        for (Transform* c : cur->children_)
          if (c->gameObject_->name() == part) { next = c; break; }
      if (!next) return nullptr;
      cur = next;
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return const_cast<Transform*>(cur);
}

int Transform::GetSiblingIndex() const {
  if (parent_) {
    auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
    return (int)(it - parent_->children_.begin());
  }
  Scene* s = gameObject_->scene();
  if (!s) return 0;
  auto r = s->roots();
  auto it = std::find(r.begin(), r.end(), this);
  return it == r.end() ? 0 : (int)(it - r.begin());
}

// The index counts positions after this child has been taken out. In A B C, moving A to 2 leaves B
// C and then gives B C A. Larger values are clamped to the end, which is why SetAsLastSibling may
// pass the full child count.
void Transform::SetSiblingIndex(int index) {
  if (!parent_) return;  // root order follows creation
  auto& v = parent_->children_;
  v.erase(std::find(v.begin(), v.end(), this));
  index = std::clamp(index, 0, (int)v.size());
  v.insert(v.begin() + index, this);
}
void Transform::SetAsLastSibling() {
  if (parent_) SetSiblingIndex((int)parent_->children_.size());
}

// Moves the subtree to another parent and, if needed, another scene. The order matters: world
// values are read while the old parent still applies, then the links change, then every object is
// registered with its new scene, then the local values are worked out, and activity comes last so
// that hooks see a finished tree.
void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
  if (newParent == parent_) return;
  if (newParent && newParent->IsChildOf(this)) {
    Log::Error("SetParent: ", Path(), " cannot become a child of its own descendant ", newParent->Path());
    return;
  }
  Vector3 wp = position();
  Quaternion wr = rotation();
  Vector3 ws = lossyScale();
  GameObject* go = gameObject_;
  Scene* oldScene = go->scene_;
  if (parent_) {
    auto& v = parent_->children_;
    v.erase(std::find(v.begin(), v.end(), this));
  }
  parent_ = newParent;
  if (newParent) newParent->children_.push_back(this);
  // Becoming a root does not leave the scene, so only a new parent can bring a different one.
  Scene* newScene = newParent ? newParent->gameObject_->scene_ : oldScene;
  if (newScene != oldScene) {
    // Moving between scenes (or out of a template): re-home the whole subtree.
    // A tree from no scene has never run its lifecycle: start from inactive.
    std::vector<GameObject*> stack{go};
    if (!oldScene) {
      std::vector<GameObject*> all{go};
      for (size_t i = 0; i < all.size(); ++i) {
        // Clearing the flag makes RecomputeActive at the end see a change, without which it would
        // return early and the objects would never be activated in their new scene.
        all[i]->activeInHierarchy_ = false;
        for (Transform* c : all[i]->transform_->children_) all.push_back(c->gameObject_);
      }
    }
    while (!stack.empty()) {
      GameObject* g = stack.back();
      stack.pop_back();
      // Each object leaves the old scene's records before scene_ is overwritten.
      if (oldScene) oldScene->Unregister(g);
      g->scene_ = newScene;
      if (newScene) newScene->Register(g);
      for (Transform* c : g->transform_->children_) stack.push_back(c->gameObject_);
    }
  }
  if (worldPositionStays) {
    if (newParent) {
      localPosition_ = newParent->InverseTransformPoint(wp);
      localRotation_ = (newParent->rotation().inverse() * wr).normalized();
      Vector3 ps = newParent->lossyScale();
      // A world scale of 6 under a parent at 2 becomes a local 3. On an axis where the parent's
      // scale is 0 no local value could restore the old size, so the world scale is kept as the
      // local one.
      localScale_ = {ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y, ps.z != 0 ? ws.z / ps.z : ws.z};
    } else {
      localPosition_ = wp;
      localRotation_ = wr;
      localScale_ = ws;
    }
  }
  MarkDirty();
  // A root has no parent to switch it off, so it counts as having an active one.
  go->RecomputeActive(newParent ? newParent->gameObject_->activeInHierarchy() : true);
}

// ---------------- GameObject ----------------

GameObject::GameObject(std::string name) : name_(std::move(name)) {
  // The transform is put in directly, not through Attach, so it is the first component and exists
  // before any other can ask for it.
  auto t = std::make_unique<Transform>();
  transform_ = t.get();
  t->gameObject_ = this;
  components_.push_back(std::move(t));
}

GameObject::~GameObject() {
  // Trees outside any scene (templates, unattached copies) own their children;
  // a scene empties the child list before it deletes.
  auto children = std::move(transform_->children_);
  transform_->children_.clear();
  for (Transform* c : children) {
    c->parent_ = nullptr;
    delete c->gameObject_;
  }
  // All components are marked before the first is freed, so a component's destructor finds handles
  // to its siblings already null.
  for (auto& c : components_) c->MarkDestroyed();
}

void GameObject::SetLayer(int l) {
  // A value out of range leaves the old layer in place. The path is in the key, so each object
  // reports once.
  if (l < 0 || l > 31) {
    Log::Once(LogLevel::Error, "layer:" + Path(), Cat("layer ", l, " out of range 0..31 on ", Path()));
    return;
  }
  layer_ = l;
}

void GameObject::SetActive(bool on) {
  if (activeSelf_ == on) return;
  activeSelf_ = on;
  Transform* p = transform_->parent();
  RecomputeActive(p ? p->gameObject()->activeInHierarchy() : true);
}

// Returns at the first object whose state does not change, which leaves its subtree alone. If a
// parent is switched on while a child is off by itself, nothing below that child is touched. Hooks
// may add or remove children, so the loops go by index and read the size again on each pass.
void GameObject::RecomputeActive(bool parentActive) {
  bool now = activeSelf_ && parentActive;
  if (now == activeInHierarchy_) return;
  activeInHierarchy_ = now;
  bool live = scene_ && scene_->isLive();
  if (now) {
    if (live) scene_->OnActivated(this);  // parent first
    // The children are given the member, not the local now, because a hook run just above may have
    // switched this object off again.
    for (size_t i = 0; i < transform_->children_.size(); ++i)
      transform_->children_[i]->gameObject_->RecomputeActive(activeInHierarchy_);
  } else {
    for (size_t i = 0; i < transform_->children_.size(); ++i)
      transform_->children_[i]->gameObject_->RecomputeActive(false);  // children first
    if (live) scene_->OnDeactivated(this);
  }
}

// Takes ownership, and runs Awake and then the enabling only in a live scene on an active object;
// otherwise the component is just stored. The raw pointer stays good because moving a unique_ptr
// does not move the component.
void GameObject::Attach(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->gameObject_ = this;
  components_.push_back(std::move(c));
  if (scene_) ++scene_->componentsAdded_;
  if (scene_ && scene_->isLive() && activeInHierarchy_) {
    // Set before the call, so anything that Awake triggers already finds the component marked as
    // awoken.
    raw->awoken_ = true;
    try {
      raw->Awake();
    } catch (const std::exception& e) {
      Log::Error(raw->DebugName(), ": Awake failed: ", e.what());
    }
    // Tested after Awake, which may have disabled or destroyed its own component. A component
    // whose Awake threw stays attached and is still enabled here.
    if (raw->enabled_ && !raw->IsDestroyed()) scene_->EnableComponent(raw);
  }
}

Component* GameObject::AddComponent(const TypeInfo& type) {
  if (!type.create) {
    Log::Error("cannot add ", type.name, " to ", Path(), ": the type cannot be created");
    return nullptr;
  }
  auto c = type.create();
  Component* raw = c.get();
  Attach(std::move(c));
  return raw;
}

// Walks up the chain of base types, so asking for a base name finds a derived component. With
// several matches the one attached first is returned.
Component* GameObject::GetComponent(std::string_view typeName) const {
  for (auto& c : components_)
    if (!c->IsDestroyed()) {
      for (const TypeInfo* t = &c->Type(); t; t = t->base)
        if (t->name == typeName) return c.get();
    }
  return nullptr;
}

bool GameObject::SendMessage(std::string_view action, const std::string& argument) {
  if (TrySendMessage(action, argument)) return true;
  // Once per receiver and name: a typo in a name, or an object that lacks
  // the part its sender expects, would otherwise do nothing without a word.
  bool known = false;
  // Looks through all types only after delivery failed, to tell a misspelt action from an object
  // that merely lacks the right component.
  for (const TypeInfo* t : TypeRegistry::All())
    if (t->FindAction(action)) {
      known = true;
      break;
    }
  const Component* sender = SenderScope::Current();
  const std::string from = sender ? Cat(" (sent by ", sender->DebugName(), ")") : std::string();
  Log::Once(LogLevel::Warning, Cat("message:", Path(), ":", action),
            known ? Cat(Path(), ": no component here takes the action '", action, "'", from)
                  : Cat(Path(), ": no type has an action named '", action, "'", from));
  return false;
}

// Delivers to every component that has the action, not just the first. The result says whether one
// was found, so an action that threw still counts. The loop goes by index because an action may
// add components and make the list reallocate; those added are reached in the same pass.
bool GameObject::TrySendMessage(std::string_view action, const std::string& argument) {
  bool any = false;
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (c->IsDestroyed()) continue;
    if (auto* fn = c->Type().FindAction(action)) {
      any = true;
      // Names this component as the sender for messages that its action sends in turn, so a
      // warning about them can tell where they came from.
      SenderScope running(c);
      try {
        fn->call(c, argument);
      } catch (const std::exception& e) {
        Log::Error(c->DebugName(), ": ", std::string(action), " failed: ", e.what());
      }
    }
  }
  return any;
}

// ---------------- Behaviour ----------------

Behaviour::~Behaviour() = default;

// An empty handle means that nothing was started. Only an inactive object is reported; having no
// live scene or being destroyed is passed over silently.
RoutineHandle Behaviour::StartRoutine(Routine r) {
  Scene* s = gameObject_ ? gameObject_->scene() : nullptr;
  if (!s || !s->isLive() || IsDestroyed()) return {};
  if (!gameObject_->activeInHierarchy()) {
    Log::Once(LogLevel::Warning, "inactive-routine:" + DebugName(),
              "cannot start a routine on " + DebugName() + ": its object is inactive");
    return {};
  }
  return s->routines().Start(this, std::move(r));
}

void Behaviour::StopRoutine(RoutineHandle h) {
  Scene* s = gameObject_ ? gameObject_->scene() : nullptr;
  if (s && h) s->routines().Stop(h.id);
}
void Behaviour::StopAllRoutines() {
  Scene* s = gameObject_ ? gameObject_->scene() : nullptr;
  if (s) s->routines().StopAll(this);
}
bool Behaviour::IsRoutineRunning(RoutineHandle h) const {
  Scene* s = gameObject_ ? gameObject_->scene() : nullptr;
  return s && h && s->routines().IsRunning(h.id);
}

// A negative rate stands for a single call.
void Behaviour::Invoke(std::string_view action, float delay) { InvokeRepeating(action, delay, -1); }

void Behaviour::InvokeRepeating(std::string_view action, float delay, float rate) {
  Scene* s = gameObject_ ? gameObject_->scene() : nullptr;
  if (!s) return;
  // The name is checked now, so a misspelt one is reported while the caller's mistake is at hand
  // and not after the delay.
  if (!Type().FindAction(action)) {
    Log::Once(LogLevel::Error, "invoke:" + Type().name + ":" + std::string(action),
              Cat("Invoke: ", Type().name, " has no operation named '", action, "' (", DebugName(), ")"));
    return;
  }
  if (rate == 0) rate = -1;  // a zero period would fire forever within one frame
  // The anchor travels with the raw pointer, because the owner may be gone by the time the call is
  // due. At time 10 a delay of 2 gives 12, and a negative delay counts as 0.
  s->invokes().push_back({this, anchor_, std::string(action), Time::time + std::max(0.0f, delay), rate});
}

// Entries are marked and not erased, so an action may cancel calls without upsetting a loop over
// the same list. IsInvoking leaves marked entries out for that reason.
void Behaviour::CancelInvoke() {
  Scene* s = gameObject_ ? gameObject_->scene() : nullptr;
  if (!s) return;
  for (auto& e : s->invokes())
    if (e.owner == this) e.cancelled = true;
}
void Behaviour::CancelInvoke(std::string_view action) {
  Scene* s = gameObject_ ? gameObject_->scene() : nullptr;
  if (!s) return;
  for (auto& e : s->invokes())
    if (e.owner == this && e.action == action) e.cancelled = true;
}
bool Behaviour::IsInvoking() const {
  Scene* s = gameObject_ ? gameObject_->scene() : nullptr;
  if (!s) return false;
  for (auto& e : s->invokes())
    if (e.owner == this && !e.cancelled) return true;
  return false;
}
bool Behaviour::IsInvoking(std::string_view action) const {
  Scene* s = gameObject_ ? gameObject_->scene() : nullptr;
  if (!s) return false;
  for (auto& e : s->invokes())
    if (e.owner == this && !e.cancelled && e.action == action) return true;
  return false;
}
// Runs the action on this component alone, with an empty argument. Unlike TrySendMessage it
// catches nothing, so an exception reaches the caller.
bool Behaviour::CallAction(std::string_view action) {
  auto* fn = Type().FindAction(action);
  if (!fn) return false;
  fn->call(this, {});
  return true;
}

void Behaviour::Destroy(GameObject* go, float delay) { bt::Destroy(go, delay); }
void Behaviour::Destroy(Component* c, float delay) { bt::Destroy(c, delay); }

// The scene carries this out, so an object in no scene is left as it is; DestroyImmediate deals
// with those. Null and an object already destroyed are ignored, which makes a repeated call
// harmless.
void Destroy(GameObject* go, float delay) {
  if (!go || go->IsDestroyed()) return;
  if (go->scene()) go->scene()->Destroy(go, delay);
}
void Destroy(Component* c, float delay) {
  if (!c || c->IsDestroyed() || !c->gameObject()) return;
  if (c->gameObject()->scene()) c->gameObject()->scene()->Destroy(c, delay);
}
// Removes the children from index from onwards: with five children and from = 2, those at 4, 3 and
// 2 go. Going backwards keeps the remaining indices right as the list shrinks.
void DestroyChildren(Transform* parent, int from) {
  if (!parent) return;
  for (int i = parent->childCount() - 1; i >= std::max(from, 0); --i) {
    Transform* child = parent->GetChild(i);
    // Detached first, so the parent's child count is right at once, whenever the scene gets round
    // to destroying the child.
    child->SetParent(nullptr);
    Destroy(child->gameObject());
  }
}

// An object in no scene is deleted on the spot, and its destructor takes the subtree with it.
void DestroyImmediate(GameObject* go) {
  if (!go || go->IsDestroyed()) return;
  if (go->scene()) go->scene()->DestroyImmediate(go);
  else delete go;
}

}  // namespace bt
