/*
 * Ticks the enabled animation components after the game update and holds the machinery they share:
 * the registry, the colour hooks, event delivery and the pose binder. Components join the registry
 * when enabled and leave when disabled or destroyed, even in the middle of a walk. A player calls
 * Reset when its bindings change and Resolve before posing; a frame is then BeginFrame, Accumulate
 * for the clips of a layer, ApplyLayer to fold that layer in, and Write. The registry, the hooks
 * and the current event are plain globals without locks, so all of this belongs on one thread.
 */
#include "engine/anim/AnimationSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/AnimInternal.h"
#include "engine/core/App.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/StaticReset.h"
#include "engine/core/Time.h"

namespace bt {

// ---------------- registry ----------------

struct AnimationRegistryAccess {
  static int& Index(AnimatedComponent* c) { return c->registryIndex_; }
};

namespace {
// A component's stored index is its slot in list. While walking is above zero, slots are set to
// null instead of erased, so the running loop neither skips nor repeats anyone; holes records that
// compaction is due.
struct Registry {
  std::vector<AnimatedComponent*> list;
  int walking = 0;
  bool holes = false;
};
// A function-local static exists from its first use, so static initialisers elsewhere can reach it
// in whatever order they run.
Registry& R() {
  static Registry r;
  return r;
}

void Add(AnimatedComponent* c) {
  int& idx = AnimationRegistryAccess::Index(c);
  auto& r = R();
  // The slot must really hold this component; a stale index alone does not count as registered.
  if (idx >= 0 && idx < (int)r.list.size() && r.list[idx] == c) return;
  idx = (int)r.list.size();
  r.list.push_back(c);
}

// Disable, destroy and the destructor all end up here. The index becomes -1, so a repeated call
// finds no slot to clear.
void Remove(AnimatedComponent* c) {
  int& idx = AnimationRegistryAccess::Index(c);
  auto& r = R();
  if (idx >= 0 && idx < (int)r.list.size() && r.list[idx] == c) {
    r.list[idx] = nullptr;
    r.holes = true;
  }
  idx = -1;
  if (r.walking == 0) {
    // Compact at once so order stays the order of enabling.
    size_t w = 0;
    for (size_t i = 0; i < r.list.size(); ++i)
      if (r.list[i]) {
        AnimationRegistryAccess::Index(r.list[i]) = (int)w;
        r.list[w++] = r.list[i];
      }
    r.list.resize(w);
    r.holes = false;
  }
}

// Initialising this constant registers the reset. Components that outlive it get index -1, since
// the list their index pointed into is emptied.
[[maybe_unused]] const bool kResetRegistered = [] {
  StaticReset::Add([] {
    for (auto* c : R().list)
      if (c) AnimationRegistryAccess::Index(c) = -1;
    R().list.clear();
    R().holes = false;
    AnimationHooks::ResetColorHooks();
  });
  return true;
}();

class AnimationEngineSystem : public EngineSystem {
 public:
  const char* Name() const override { return "anim"; }
  void AfterUpdate() override { AnimationSystem::UpdateAll(Time::deltaTime, Time::unscaledDeltaTime); }
};

[[maybe_unused]] const bool kSystemRegistered = [] {
  SystemRegistry::Register("anim", 400, [](const AppOptions&, std::string*) { return AnimationSystem::Create(); });
  return true;
}();
}  // namespace

AnimatedComponent::~AnimatedComponent() { Remove(this); }
void AnimatedComponent::OnEnable() { Add(this); }
void AnimatedComponent::OnDisable() { Remove(this); }
void AnimatedComponent::OnDestroy() { Remove(this); }

namespace AnimationSystem {
std::unique_ptr<EngineSystem> Create() { return std::make_unique<AnimationEngineSystem>(); }

// walking is a counter because a handler may start another update inside this one; compaction
// waits for the outermost walk. An exception derived from std::exception is logged and the
// remaining components still get their tick.
void UpdateAll(float scaledDt, float unscaledDt) {
  auto& r = R();
  ++r.walking;
  // Components enabled during the walk (by events) wait for the next frame.
  size_t n = r.list.size();
  for (size_t i = 0; i < n && i < r.list.size(); ++i) {
    AnimatedComponent* c = r.list[i];
    if (!c || !c->isActiveAndEnabled()) continue;
    try {
      c->Tick(scaledDt, unscaledDt);
    } catch (const std::exception& e) {
      Log::Once(LogLevel::Error, "anim-tick:" + c->DebugName(), Cat(c->DebugName(), ": animation failed: ", e.what()));
    }
  }
  --r.walking;
  if (r.walking == 0 && r.holes) {
    size_t w = 0;
    for (size_t i = 0; i < r.list.size(); ++i)
      if (r.list[i]) {
        AnimationRegistryAccess::Index(r.list[i]) = (int)w;
        r.list[w++] = r.list[i];
      }
    r.list.resize(w);
    r.holes = false;
  }
}

int registeredCount() {
  int n = 0;
  for (auto* c : R().list)
    if (c) ++n;
  return n;
}
}  // namespace AnimationSystem

// ---------------- colour hooks ----------------

void DefaultAnimatedColorWrite(GameObject* go, const std::string& property, const Color& c);  // AnimColor.cpp
bool DefaultAnimatedColorRead(GameObject* go, const std::string& property, Color* out);

namespace AnimationHooks {
namespace {
ColorWriter gWriter = &DefaultAnimatedColorWrite;
ColorReader gReader = &DefaultAnimatedColorRead;
}  // namespace
// Null selects the default, so both pointers stay callable and the two functions below need no
// check.
void SetColorHooks(ColorWriter w, ColorReader r) {
  gWriter = w ? w : &DefaultAnimatedColorWrite;
  gReader = r ? r : &DefaultAnimatedColorRead;
}
void ResetColorHooks() { SetColorHooks(nullptr, nullptr); }
void WriteColor(GameObject* go, const std::string& property, const Color& c) { gWriter(go, property, c); }
bool ReadColor(GameObject* go, const std::string& property, Color* out) { return gReader(go, property, out); }
}  // namespace AnimationHooks

// ---------------- events ----------------

namespace {
const AnimationEvent* gCurrentEvent = nullptr;
}
const AnimationEvent* CurrentAnimationEvent() { return gCurrentEvent; }

namespace anim {

void DispatchEvents(Component* owner, std::vector<PendingEvent>& events) {
  if (events.empty()) return;
  // Take the batch out first: a handler may pose the same player again (or
  // disable it), which adds to or clears `events` while we walk it.
  std::vector<PendingEvent> batch;
  batch.swap(events);
  auto anchor = owner->Anchor();
  for (auto& pe : batch) {
    // The anchor is tested first because owner may be dereferenced only while it is alive. Once
    // the owner is gone or disabled, the rest of the batch is dropped.
    if (!anchor->ptr || owner->IsDestroyed() || !owner->isActiveAndEnabled()) break;
    // Deliveries can nest when a handler poses another player, so the outer event is put back
    // afterwards.
    const AnimationEvent* prev = gCurrentEvent;
    gCurrentEvent = pe.event;
    bool any = owner->gameObject()->TrySendMessage(pe.event->function);
    gCurrentEvent = prev;
    if (!any && anchor->ptr) {
      std::string where = owner->DebugName();
      Log::Once(LogLevel::Warning, "anim-event:" + where + ":" + pe.event->function,
                Cat(where, ": animation event '", pe.event->function, "' of clip '", pe.clip ? pe.clip->clipName : "",
                    "' has no receiver on the object"));
    }
  }
  // Hand the buffer back for reuse unless the owner is gone or queued more.
  if (anchor->ptr && events.empty()) {
    // Swapping the emptied batch back keeps its capacity for the next frame.
    batch.clear();
    events.swap(batch);
  }
}

// ---------------- pose binder ----------------

namespace {
Vector4 Q4(const Quaternion& q) { return {q.x, q.y, q.z, q.w}; }
Quaternion QOf(const Vector4& v) { return {v.x, v.y, v.z, v.w}; }
float Dot4(const Vector4& a, const Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
Vector4 Add4(const Vector4& a, const Vector4& b, float s) { return {a.x + b.x * s, a.y + b.y * s, a.z + b.z * s, a.w + b.w * s}; }
// A length near zero has no direction, for example when opposite quaternions cancel out; identity
// is returned instead of dividing by it.
Vector4 Normalize4(const Vector4& v) {
  float m = std::sqrt(Dot4(v, v));
  return m > 1e-8f ? Vector4{v.x / m, v.y / m, v.z / m, v.w / m} : Vector4{0, 0, 0, 1};
}
// Normalized lerp along the short way.
Vector4 NlerpQ(const Vector4& a, Vector4 b, float t) {
  // q and -q are the same rotation; flipping one when the dot product is negative keeps the blend
  // on the shorter arc.
  if (Dot4(a, b) < 0) b = {-b.x, -b.y, -b.z, -b.w};
  return Normalize4({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t});
}
constexpr int kRetryFrames = 30;
}  // namespace

// Forgets all targets and rest values. The zero retry counter and anyMissing_ make the next
// Resolve search at once. Curve bindings passed to Accumulate must index into these same keys.
void PoseBinder::Reset(const std::vector<AnimBindingKey>& keys, const std::vector<Vector4>* fallbackRest) {
  props_.clear();
  props_.resize(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    props_[i].key = keys[i];
    switch (keys[i].property) {
      case CurveProperty::Rotation: props_[i].rest = {0, 0, 0, 1}; break;
      case CurveProperty::Scale: props_[i].rest = {1, 1, 1, 0}; break;
      case CurveProperty::Active: props_[i].rest = {1, 0, 0, 0}; break;
      case CurveProperty::Color:
        props_[i].rest = fallbackRest && i < fallbackRest->size() ? (*fallbackRest)[i] : Vector4{1, 1, 1, 1};
        break;
      default: props_[i].rest = {}; break;
    }
  }
  size_t n = keys.size();
  final_.assign(n, {});
  finalSet_.assign(n, 0);
  touchedFrame_.assign(n, 0);
  acc_.assign(n, {});
  accW_.assign(n, 0);
  inLayer_.assign(n, 0);
  frameList_.clear();
  layerList_.clear();
  retryIn_ = 0;
  anyMissing_ = true;
}

void PoseBinder::Resolve(Transform* root) {
  if (!root || !anyMissing_) {
    // Quick path: only dead targets need a look.
    bool dead = false;
    // resolvedFrom set with an empty target means the object was found once and has since died; a
    // path that was never found has both empty.
    for (auto& p : props_)
      if (!p.target.get() && p.resolvedFrom) dead = true;
    if (!dead || !root) return;
  }
  // A search sets the counter to 30; the next 30 calls that get this far count it down to 0, and
  // the one after searches again. Dead targets do not wait for that.
  bool retryNow = retryIn_ <= 0;
  bool missing = false;
  for (auto& p : props_) {
    if (p.target.get()) continue;
    bool died = p.resolvedFrom != nullptr;
    if (!died && !retryNow) {
      missing = true;
      continue;
    }
    p.resolvedFrom = nullptr;
    Transform* t = p.key.path.empty() ? root : root->Find(p.key.path);
    if (!t) {
      missing = true;
      std::string where = root->gameObject()->Path();
      Log::Once(LogLevel::Warning, "anim-path:" + where + ":" + p.key.path,
                Cat(where, ": animated child '", p.key.path, "' not found"));
      continue;
    }
    p.target = t;
    p.resolvedFrom = t;
    // The pose the object had when bound is what states without a curve return to.
    int b = (int)(&p - props_.data());
    // target has to be set before this: Current reads the live object through it. For a colour
    // that cannot be read, it hands back the rest value already stored.
    p.hasRest = false;
    p.rest = Current(b);
    p.hasRest = true;
  }
  if (retryNow) retryIn_ = kRetryFrames;
  else --retryIn_;
  anyMissing_ = missing;
}

Vector4 PoseBinder::Current(int b) const {
  const BoundProperty& p = props_[b];
  Transform* t = p.target.get();
  if (!t) return p.rest;
  switch (p.key.property) {
    case CurveProperty::Position: return Vector4(t->localPosition(), 0);
    case CurveProperty::Scale: return Vector4(t->localScale(), 0);
    case CurveProperty::Rotation: return Q4(t->localRotation());
    case CurveProperty::Active: return {t->gameObject()->activeSelf() ? 1.0f : 0.0f, 0, 0, 0};
    case CurveProperty::Color: {
      Color c;
      if (AnimationHooks::ReadColor(t->gameObject(), p.key.material, &c)) return {c.r, c.g, c.b, c.a};
      return p.rest;
    }
  }
  return p.rest;
}

// Clears just the flags listed in frameList_. final_ may keep old values, because Touch seeds an
// entry before its first use.
void PoseBinder::BeginFrame(bool fromRest) {
  fromRest_ = fromRest;
  for (int b : frameList_) touchedFrame_[b] = 0;
  frameList_.clear();
}

// Seeds the pose value once per frame, so a second layer blends onto the result of the first and
// not onto the starting value again.
void PoseBinder::Touch(int b) {
  if (touchedFrame_[b]) return;
  touchedFrame_[b] = 1;
  frameList_.push_back(b);
  final_[b] = fromRest_ ? props_[b].rest : Current(b);
}

void PoseBinder::Accumulate(const AnimationClip& clip, const std::vector<int>& curveBinding, float clipTime, float w,
                            bool additive) {
  if (!(w > 0)) return;
  const size_t n = std::min(clip.curves.size(), curveBinding.size());
  for (size_t i = 0; i < n; ++i) {
    int b = curveBinding[i];
    // Unbound properties are skipped here, so they gather no weight and do not reach the layer
    // list.
    if (b < 0 || !props_[b].target.get()) continue;
    const AnimationCurve& curve = clip.curves[i];
    Vector4 v = curve.Evaluate(clipTime);
    switch (curve.property) {
      case CurveProperty::Rotation: {
        Quaternion q = Quaternion::Euler(v.x, v.y, v.z);
        // Same hemisphere as what this layer holds already, so a blend of
        // 170 and -170 degrees passes 180, not 0.
        Vector4 ref = accW_[b] > 0 ? acc_[b] : props_[b].rest;
        // An additive clip contributes its change since the first key: a key at 30 degrees and a
        // sample at 50 about the same axis give 20. The curve must have at least one key. The
        // first sample is aligned to identity, the value that stands for no change.
        if (additive) {
          const Vector4& k0 = curve.keys.front().value;
          q = Quaternion::Euler(k0.x, k0.y, k0.z).inverse() * q;
          if (!(accW_[b] > 0)) ref = {0, 0, 0, 1};
        }
        v = Q4(q);
        if (Dot4(v, ref) < 0) v = {-v.x, -v.y, -v.z, -v.w};
        break;
      }
      case CurveProperty::Active:
        // On and off have no meaningful difference to add, so additive layers leave the active
        // state alone.
        if (additive) continue;
        break;
      default:
        if (additive) v = Add4(v, curve.keys.front().value, -1);
        break;
    }
    acc_[b] = Add4(acc_[b], v, w);
    accW_[b] += w;
    if (!inLayer_[b]) {
      inLayer_[b] = 1;
      layerList_.push_back(b);
    }
  }
}

// The buffers are cleared before the weight test, so a layer with weight 0 leaves nothing behind
// for the next one.
void PoseBinder::ApplyLayer(float layerWeight, bool additive) {
  for (int b : layerList_) {
    float aw = accW_[b];
    Vector4 a = acc_[b];
    acc_[b] = {};
    accW_[b] = 0;
    inLayer_[b] = 0;
    if (!(aw > 0) || !(layerWeight > 0)) continue;
    Touch(b);
    Vector4& f = final_[b];
    CurveProperty prop = props_[b].key.property;
    if (!additive) {
      // Dividing by the total weight gives the average, and the total, capped at 1, sets how far
      // the pose moves to it. Samples 4 and 1 at weights 0.5 and 0.25 sum to 2.25 and average 3; a
      // pose value of 0 then moves by 0.75 to 2.25 at full layer weight.
      Vector4 lv = {a.x / aw, a.y / aw, a.z / aw, a.w / aw};
      float infl = layerWeight * std::min(aw, 1.0f);
      if (prop == CurveProperty::Rotation) f = NlerpQ(f, Normalize4(lv), infl);
      else f = Add4(f, Add4(lv, f, -1), infl);
    } else if (prop == CurveProperty::Rotation) {
      // Missing weight is filled up with identity, so a lone clip at weight 0.25 turns by roughly
      // a quarter of its change. Without this, normalizing would bring back the full turn.
      Vector4 d = Normalize4(Add4(a, {0, 0, 0, 1}, 1 - std::min(aw, 1.0f)));
      d = NlerpQ({0, 0, 0, 1}, d, std::min(layerWeight, 1.0f));
      f = Q4((QOf(f) * QOf(d)).normalized());
    } else if (prop != CurveProperty::Active) {
      // The sum already carries the clip weights, so it is not divided by the total.
      f = Add4(f, a, layerWeight);
    }
  }
  layerList_.clear();
}

namespace {
void WriteValue(BoundProperty& p, const Vector4& v) {
  Transform* t = p.target.get();
  if (!t) return;
  switch (p.key.property) {
    case CurveProperty::Position: {
      Vector3 x{v.x, v.y, v.z};
      if (t->localPosition() != x) t->SetLocalPosition(x);
      break;
    }
    case CurveProperty::Scale: {
      Vector3 x{v.x, v.y, v.z};
      if (t->localScale() != x) t->SetLocalScale(x);
      break;
    }
    case CurveProperty::Rotation: {
      Vector4 q = Normalize4(v);
      // The absolute value treats q and -q as equal, so a mere change of sign does not write the
      // rotation.
      if (std::fabs(Dot4(q, Q4(t->localRotation()))) < 1 - 1e-7f) t->SetLocalRotation(QOf(q));
      break;
    }
    case CurveProperty::Active: {
      // Blended states become a majority vote: on at weight 0.7 against off at 0.3 gives 0.7,
      // which is on. An exact half also counts as on.
      bool on = v.x >= 0.5f;
      if (t->gameObject()->activeSelf() != on) t->gameObject()->SetActive(on);
      break;
    }
    case CurveProperty::Color:
      // Unlike the other properties, a colour is handed to the hook without comparing it to the
      // current one.
      AnimationHooks::WriteColor(t->gameObject(), p.key.material, Color{v.x, v.y, v.z, v.w});
      break;
  }
}
}  // namespace

void PoseBinder::Write(bool restoreRest) {
  for (int b : frameList_) WriteValue(props_[b], final_[b]);
  for (size_t b = 0; b < props_.size(); ++b) {
    // written is refreshed for every property below, so a rest value is restored in one frame
    // only; after that other code can change the property without being overruled.
    if (restoreRest && props_[b].written && !touchedFrame_[b]) WriteValue(props_[b], props_[b].rest);
    props_[b].written = touchedFrame_[b] != 0;
  }
}

}  // namespace anim
}  // namespace bt
