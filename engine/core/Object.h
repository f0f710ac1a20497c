#pragma once
// Scene objects: GameObject, Transform, Component, Behaviour.
//
// Lifecycle of a behaviour, in the order the engine calls it: Awake (when its
// object first becomes active in a live scene), OnEnable, Start (once, before
// its first FixedUpdate or Update), FixedUpdate, trigger/collision callbacks,
// Update, LateUpdate, OnBeforeRender, OnDisable, OnDestroy; OnApplicationQuit
// and OnApplicationFocus. Only the hooks a class overrides are visited: the
// base versions switch themselves off the first time they run, so never call
// a base hook from an override.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Routine.h"

namespace bt {

class Scene;
class GameObject;
class Transform;
class Component;
class Behaviour;
class Collider;
class Rigidbody;
struct TypeInfo;
struct Collision;

// A weak pointer to a scene object or component: reads as null once the target
// has been destroyed. Use it for references that may outlive their target.
struct ObjectAnchor {
  void* ptr = nullptr;
};

class Object {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  uint64_t GetInstanceID() const { return id_; }
  bool IsDestroyed() const { return destroyed_; }
  const std::shared_ptr<ObjectAnchor>& Anchor() const { return anchor_; }

 protected:
  friend class Scene;
  friend class GameObject;
  void MarkDestroyed();
  uint64_t id_;
  bool destroyed_ = false;
  std::shared_ptr<ObjectAnchor> anchor_;
};

// A reference held in a field: reads as null once its target has been
// destroyed, so a field never reaches freed memory. Object and component
// references in fields are always Ref<T> (the field table refuses raw pointers).
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) { Set(p); }
  Ref& operator=(T* p) { Set(p); return *this; }
  Ref& operator=(std::nullptr_t) { a_.reset(); p_ = nullptr; return *this; }
  // The pointer kept with the anchor keeps its own type, so classes with more
  // than one base read back the right address.
  T* get() const { return a_ && a_->ptr ? p_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  operator T*() const { return get(); }
  friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
  friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }
  // An exact match for a plain pointer, so clang does not find the pointer
  // conversion and the rewritten comparisons of C++20 equally good.
  template <class U, class = std::enable_if_t<std::is_same_v<U, T> && !std::is_const_v<U>>>
  friend bool operator==(const Ref& a, U* b) { return a.get() == b; }
  friend bool operator==(const Ref& a, std::nullptr_t) { return !a.get(); }

 private:
  void Set(T* p) {
    p_ = p;
    // Through Object: a component may have a member of its own named Anchor.
    a_ = p ? static_cast<const Object*>(p)->Anchor() : nullptr;
  }
  std::shared_ptr<ObjectAnchor> a_;
  T* p_ = nullptr;
};

// Whether a reference's target still exists and is not marked for teardown.
template <class T> inline bool Alive(const Ref<T>& r) {
  T* p = r.get();
  return p && !p->IsDestroyed();
}

enum class Space { Self, World };

class Component : public Object {
 public:
  ~Component() override;
  virtual const TypeInfo& Type() const = 0;
  static const TypeInfo& StaticType();

  GameObject* gameObject() const { return gameObject_; }
  Transform* transform() const;
  const std::string& name() const;
  const std::string& tag() const;
  bool CompareTag(std::string_view t) const;

  // Components that can be switched off (behaviours, colliders, renderers).
  bool enabled() const { return enabled_; }
  void SetEnabled(bool on);
  bool isActiveAndEnabled() const;

  template <class T> T* GetComponent() const;
  template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T> T* GetComponentInParent() const;
  template <class T> std::vector<T*> GetComponents() const;

  // Engine-side lifecycle; behaviours have their own public hooks.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  // Called after a copy made by Instantiate has had its fields set.
  virtual void OnCloned(const Component& source) {}
  // Path of the object for messages: "Root/Child/Leaf (Type)".
  std::string DebugName() const;

 protected:
  friend class GameObject;
  friend class Scene;
  GameObject* gameObject_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool enableCalled_ = false;  // OnEnable ran and OnDisable has not yet
  virtual bool CanDisable() const { return true; }
};

class Transform final : public Component {
 public:
  const TypeInfo& Type() const override;
  static const TypeInfo& StaticType();

  // Local space
  Vector3 localPosition() const { return localPosition_; }
  Quaternion localRotation() const { return localRotation_; }
  Vector3 localScale() const { return localScale_; }
  Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
  void SetLocalPosition(const Vector3& p);
  void SetLocalRotation(const Quaternion& q);
  void SetLocalScale(const Vector3& s);
  void SetLocalEulerAngles(const Vector3& e) { SetLocalRotation(Quaternion::Euler(e)); }

  // World space
  Vector3 position() const;
  Quaternion rotation() const;
  Vector3 eulerAngles() const { return rotation().eulerAngles(); }
  Vector3 lossyScale() const;
  void SetPosition(const Vector3& p);
  void SetRotation(const Quaternion& q);
  void SetEulerAngles(const Vector3& e) { SetRotation(Quaternion::Euler(e)); }
  void SetPositionAndRotation(const Vector3& p, const Quaternion& q);
  const Matrix4x4& localToWorldMatrix() const;
  Matrix4x4 worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }

  Vector3 forward() const { return rotation() * Vector3::forward(); }
  Vector3 right() const { return rotation() * Vector3::right(); }
  Vector3 up() const { return rotation() * Vector3::up(); }
  void SetForward(const Vector3& f) { SetRotation(Quaternion::LookRotation(f)); }

  Vector3 TransformPoint(const Vector3& p) const;
  Vector3 InverseTransformPoint(const Vector3& p) const;
  Vector3 TransformDirection(const Vector3& d) const { return rotation() * d; }
  Vector3 InverseTransformDirection(const Vector3& d) const { return rotation().inverse() * d; }
  Vector3 TransformVector(const Vector3& v) const;
  Vector3 InverseTransformVector(const Vector3& v) const;

  void Translate(const Vector3& d, Space relativeTo = Space::Self);
  void Rotate(const Vector3& eulers, Space relativeTo = Space::Self);
  void Rotate(const Vector3& axis, float angle, Space relativeTo = Space::Self);
  void RotateAround(const Vector3& point, const Vector3& axis, float angle);
  void LookAt(const Vector3& worldPoint, const Vector3& worldUp = Vector3::up());
  void LookAt(const Transform* target, const Vector3& worldUp = Vector3::up()) { if (target) LookAt(target->position(), worldUp); }

  // Hierarchy
  Transform* parent() const { return parent_; }
  // Keeps the world pose by default, as the usual engines do.
  void SetParent(Transform* newParent, bool worldPositionStays = true);
  int childCount() const { return (int)children_.size(); }
  Transform* GetChild(int index) const;
  const std::vector<Transform*>& children() const { return children_; }
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();
  Transform* root() const;
  // Slash path below this transform ("Canvas/Player UI/Health").
  Transform* Find(std::string_view path) const;
  bool IsChildOf(const Transform* t) const;
  std::string Path() const;

  // Bumped whenever the world pose changes; lets systems skip unchanged objects.
  uint32_t version() const { return version_; }

 private:
  friend class GameObject;
  friend class Scene;
  bool CanDisable() const override { return false; }
  void MarkDirty();
  void UpdateWorld() const;
  Vector3 localPosition_{};
  Quaternion localRotation_{};
  Vector3 localScale_{1, 1, 1};
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  mutable bool dirty_ = true;
  mutable Matrix4x4 world_;
  mutable Quaternion worldRotation_;
  mutable Vector3 worldScale_{1, 1, 1};
  uint32_t version_ = 0;
};

// The component whose engine callback is running (an update, a trigger, a
// routine step), so that a message nobody takes can name its sender.
class SenderScope {
 public:
  explicit SenderScope(const Component* c) noexcept : prev_(current_) { current_ = c; }
  ~SenderScope() { current_ = prev_; }
  SenderScope(const SenderScope&) = delete;
  SenderScope& operator=(const SenderScope&) = delete;
  static const Component* Current() { return current_; }
  // For a loop over many behaviours at the top of the frame (nothing to put
  // back between them): names the one about to run; null after the loop.
  static void Set(const Component* c) noexcept { current_ = c; }

 private:
  static inline const Component* current_ = nullptr;
  const Component* prev_;
};

class GameObject final : public Object {
 public:
  explicit GameObject(std::string name = "GameObject");
  ~GameObject() override;

  const std::string& name() const { return name_; }
  void SetName(std::string n) { name_ = std::move(n); }
  const std::string& tag() const { return tag_; }
  void SetTag(std::string t) { tag_ = std::move(t); }
  bool CompareTag(std::string_view t) const { return tag_ == t; }
  int layer() const { return layer_; }
  void SetLayer(int l);
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool on);
  Scene* scene() const { return scene_; }
  Transform* transform() const { return transform_; }

  template <class T, class... A> T* AddComponent(A&&... args) {
    auto c = std::make_unique<T>(std::forward<A>(args)...);
    T* raw = c.get();
    Attach(std::move(c));
    return raw;
  }
  Component* AddComponent(const TypeInfo& type);
  template <class T> T* GetComponent() const {
    for (auto& c : components_)
      if (auto* p = dynamic_cast<T*>(c.get()); p && !c->IsDestroyed()) return p;
    return nullptr;
  }
  template <class T> std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* p = dynamic_cast<T*>(c.get()); p && !c->IsDestroyed()) out.push_back(p);
    return out;
  }
  template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  template <class T> T* GetComponentInParent() const;
  Component* GetComponent(std::string_view typeName) const;
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Runs the named operation (from each component's action table) on every
  // component of this object that has it; actions that take an argument get
  // `argument`. Returns whether any had it; when none had, says so once (this
  // object, the action, and the behaviour that sent it).
  bool SendMessage(std::string_view action, const std::string& argument = {});
  // The same without the line, for senders that report a missing receiver
  // themselves.
  bool TrySendMessage(std::string_view action, const std::string& argument = {});

  std::string Path() const { return transform_->Path(); }

  // Marked static in scene data: never moves, may be batched by the renderer.
  bool isStatic = false;

 private:
  friend class Scene;
  friend class Component;
  friend class Transform;
  void Attach(std::unique_ptr<Component> c);
  void RecomputeActive(bool parentActive);
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  Scene* scene_ = nullptr;
  Transform* transform_ = nullptr;
  std::vector<std::unique_ptr<Component>> components_;
  int sceneIndex_ = -1;
  bool pendingDestroy_ = false;
};

struct ContactPoint {
  Vector3 point;
  Vector3 normal;
  float separation = 0;
};

// What a solid contact callback receives: the other collider and its body.
struct Collision {
  Collider* collider = nullptr;
  Rigidbody* rigidbody = nullptr;
  GameObject* gameObject = nullptr;
  Transform* transform = nullptr;
  Vector3 relativeVelocity;
  Vector3 impulse;
  std::vector<ContactPoint> contacts;
  int contactCount() const { return (int)contacts.size(); }
};

enum HookBits : uint32_t {
  kHookFixedUpdate = 1u << 0,
  kHookUpdate = 1u << 1,
  kHookLateUpdate = 1u << 2,
  kHookBeforeRender = 1u << 3,
  kHookTriggerEnter = 1u << 4,
  kHookTriggerStay = 1u << 5,
  kHookTriggerExit = 1u << 6,
  kHookCollisionEnter = 1u << 7,
  kHookCollisionStay = 1u << 8,
  kHookCollisionExit = 1u << 9,
  kHookStart = 1u << 10,
  kHookAll = 0xffffffffu,
};

class Behaviour : public Component {
 public:
  ~Behaviour() override;
  static const TypeInfo& StaticType();

  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnBeforeRender() {}
  virtual void OnTriggerEnter(Collider* other) {}
  virtual void OnTriggerStay(Collider* other) {}
  virtual void OnTriggerExit(Collider* other) {}
  virtual void OnCollisionEnter(const Collision& c) {}
  virtual void OnCollisionStay(const Collision& c) {}
  virtual void OnCollisionExit(const Collision& c) {}
  virtual void OnApplicationQuit() {}
  virtual void OnApplicationFocus(bool focused) {}

  // Whether this class (or a base below Behaviour) overrides the hook.
  bool WantsHook(HookBits b) const;
  bool started() const { return started_; }

  // Timed routines
  RoutineHandle StartRoutine(Routine r);
  void StopRoutine(RoutineHandle h);
  void StopAllRoutines();
  bool IsRoutineRunning(RoutineHandle h) const;

  // Delayed named calls through this type's action table.
  void Invoke(std::string_view action, float delay);
  void InvokeRepeating(std::string_view action, float delay, float rate);
  void CancelInvoke();
  void CancelInvoke(std::string_view action);
  bool IsInvoking() const;
  bool IsInvoking(std::string_view action) const;
  // Runs the named operation now; false if this type has none of that name.
  bool CallAction(std::string_view action);

  // Destroy helpers, as game code reads them.
  static void Destroy(GameObject* go, float delay = 0);
  static void Destroy(Component* c, float delay = 0);

 private:
  friend class Scene;
  bool started_ = false;
  bool startQueued_ = false;
  int listIndex_[4] = {-1, -1, -1, -1};  // fixed, update, late, render
};

// Instantiate copies a template object (a scene object or a prefab) with all
// components, fields and children; references inside the copy point into the
// copy. The copy goes into the active scene.
GameObject* Instantiate(const GameObject* original, Transform* parent = nullptr);
GameObject* Instantiate(const GameObject* original, const Vector3& position, const Quaternion& rotation,
                        Transform* parent = nullptr);
template <class T> T* Instantiate(const T* componentOfOriginal) {
  if (!componentOfOriginal) return nullptr;
  GameObject* go = Instantiate(componentOfOriginal->gameObject());
  return go ? go->GetComponent<T>() : nullptr;
}
void Destroy(GameObject* go, float delay = 0);
void Destroy(Component* c, float delay = 0);
void DestroyImmediate(GameObject* go);
// Takes the children of `parent` from index `from` on out of it at once (a
// count or a layout read straight after no longer sees them) and destroys
// them at the end of the frame, like Destroy.
void DestroyChildren(Transform* parent, int from = 0);

// ---- template bodies ----
inline Transform* Component::transform() const { return gameObject_ ? gameObject_->transform() : nullptr; }
template <class T> T* Component::GetComponent() const { return gameObject_ ? gameObject_->GetComponent<T>() : nullptr; }
template <class T> std::vector<T*> Component::GetComponents() const { return gameObject_ ? gameObject_->GetComponents<T>() : std::vector<T*>{}; }
template <class T> T* Component::GetComponentInChildren(bool inc) const { return gameObject_ ? gameObject_->GetComponentInChildren<T>(inc) : nullptr; }
template <class T> T* Component::GetComponentInParent() const { return gameObject_ ? gameObject_->GetComponentInParent<T>() : nullptr; }

template <class T> T* GameObject::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy_ && scene_) return nullptr;
  if (auto* c = GetComponent<T>()) return c;
  for (Transform* ch : transform_->children())
    if (auto* c = ch->gameObject()->GetComponentInChildren<T>(includeInactive)) return c;
  return nullptr;
}
template <class T> std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  if (!includeInactive && !activeInHierarchy_ && scene_) return out;
  for (auto* c : GetComponents<T>()) out.push_back(c);
  for (Transform* ch : transform_->children()) {
    auto sub = ch->gameObject()->GetComponentsInChildren<T>(includeInactive);
    out.insert(out.end(), sub.begin(), sub.end());
  }
  return out;
}
template <class T> T* GameObject::GetComponentInParent() const {
  for (const Transform* t = transform_; t; t = t->parent())
    if (auto* c = t->gameObject()->GetComponent<T>()) return c;
  return nullptr;
}

}  // namespace bt
