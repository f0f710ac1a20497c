/*
 * Runs an AnimatorController as a layered state machine and writes the blended pose through a
 * PoseBinder. Ensure builds the run state (parameters, layers, binder) from the controller, and
 * the public calls go through it first, directly or by a helper, so a changed controller field is
 * picked up on the next call. Update then advances the playing states, picks transitions, samples
 * the layers bottom to top, writes the pose and sends the events last. Times are normalized: 1 is
 * one pass of a state, and 2.5 is the middle of the third. scratch_ holds blend weights and is
 * refilled by each user.
 */
#include "engine/anim/Animator.h"

#include <cmath>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"

namespace bt {

BT_REGISTER(Animator, Component) {
  t.Field("controller", &Animator::controller);
  t.Field("speed", &Animator::speed);
  t.Field("unscaledTime", &Animator::unscaledTime);
  t.Field("keepStateOnDisable", &Animator::keepStateOnDisable);
}

namespace {
const std::string kEmpty;
const char* TypeName(AnimatorParameter::Type t) {
  switch (t) {
    case AnimatorParameter::Float: return "float";
    case AnimatorParameter::Int: return "int";
    case AnimatorParameter::Bool: return "bool";
    case AnimatorParameter::Trigger: return "trigger";
  }
  return "?";
}
}  // namespace

// Returns false without a controller, after dropping what the old one left. A new controller
// starts from default parameters, layer weights and states; the same one changes nothing.
bool Animator::Ensure() {
  if (!controller) {
    if (built_) {
      built_ = nullptr;
      keep_.reset();
      params_.clear();
      layers_.clear();
    }
    return false;
  }
  if (built_ == controller.get()) return true;
  // Shared ownership keeps the built controller alive after the field changes, so built_ can't
  // match a new controller that got the same address.
  keep_ = controller;
  built_ = controller.get();
  params_.assign(controller->parameters.size(), {});
  for (size_t i = 0; i < params_.size(); ++i) {
    const auto& d = controller->parameters[i];
    params_[i].f = d.defaultFloat;
    params_[i].i = d.defaultInt;
    params_[i].b = d.defaultBool;
  }
  layers_.assign(controller->layers.size(), {});
  for (size_t i = 0; i < layers_.size(); ++i) layers_[i].weight = controller->layers[i].weight;
  ResetStates();
  binder_.Reset(controller->bindings, &controller->fallbackRest);
  bound_ = false;
  events_.clear();
  return true;
}

// Puts the layers back to their default state but keeps parameters and layer weights. A layer
// without states gets -1, which Update and SampleState skip. layers_ must already match the
// controller's layers in size.
void Animator::ResetStates() {
  for (size_t i = 0; i < layers_.size(); ++i) {
    LayerRun& run = layers_[i];
    const AnimatorLayer& def = controller->layers[i];
    run.cur = {};
    run.cur.state = def.states.empty() ? -1 : def.defaultState;
    run.next = {};
    run.inTransition = false;
    run.transTime = run.transDuration = 0;
  }
}

int Animator::FindParam(std::string_view name, AnimatorParameter::Type type, const char* what) {
  if (!Ensure()) {
    Log::Once(LogLevel::Warning, "animator-nocontroller:" + DebugName(), DebugName() + ": no controller");
    return -1;
  }
  std::string n(name);
  int p = controller->FindParameter(n);
  if (p < 0) {
    Log::Once(LogLevel::Warning, "animator-param:" + controller->name + ":" + n,
              Cat(DebugName(), ": controller '", controller->name, "' has no parameter '", n, "'"));
    return -1;
  }
  auto actual = controller->parameters[p].type;
  // Bool calls accept a trigger as well, so GetBool can tell whether one is pending; trigger calls
  // do not accept a bool.
  bool ok = actual == type || (type == AnimatorParameter::Bool && actual == AnimatorParameter::Trigger);
  if (!ok) {
    Log::Once(LogLevel::Warning, "animator-paramtype:" + controller->name + ":" + n + ":" + what,
              Cat(DebugName(), ": parameter '", n, "' of controller '", controller->name, "' is a ", TypeName(actual),
                  ", not a ", what));
    return -1;
  }
  return p;
}

void Animator::SetFloat(std::string_view name, float value) {
  // A NaN would fail the comparisons in BlendWeights and leave the weights at 0, and an infinite
  // speed parameter would stop the state, so non-finite values are dropped.
  if (int p = FindParam(name, AnimatorParameter::Float, "float"); p >= 0 && std::isfinite(value)) params_[p].f = value;
}
void Animator::SetInteger(std::string_view name, int value) {
  if (int p = FindParam(name, AnimatorParameter::Int, "int"); p >= 0) params_[p].i = value;
}
void Animator::SetBool(std::string_view name, bool value) {
  if (int p = FindParam(name, AnimatorParameter::Bool, "bool"); p >= 0) params_[p].b = value;
}
// The trigger stays set until Take uses it or ResetTrigger clears it, so it can wait for a later
// transition.
void Animator::SetTrigger(std::string_view name) {
  if (int p = FindParam(name, AnimatorParameter::Trigger, "trigger"); p >= 0) params_[p].b = true;
}
void Animator::ResetTrigger(std::string_view name) {
  if (int p = FindParam(name, AnimatorParameter::Trigger, "trigger"); p >= 0) params_[p].b = false;
}
float Animator::GetFloat(std::string_view name) {
  int p = FindParam(name, AnimatorParameter::Float, "float");
  return p >= 0 ? params_[p].f : 0.0f;
}
int Animator::GetInteger(std::string_view name) {
  int p = FindParam(name, AnimatorParameter::Int, "int");
  return p >= 0 ? params_[p].i : 0;
}
bool Animator::GetBool(std::string_view name) {
  int p = FindParam(name, AnimatorParameter::Bool, "bool");
  return p >= 0 ? params_[p].b : false;
}
bool Animator::HasParameter(std::string_view name) {
  return Ensure() && controller->FindParameter(std::string(name)) >= 0;
}

// A negative layer searches them all and the first match wins; stateIndex is written only on
// success.
int Animator::LayerOf(std::string_view state, int layer, int* stateIndex) {
  if (!Ensure()) return -1;
  std::string n(state);
  for (int i = 0; i < (int)layers_.size(); ++i) {
    if (layer >= 0 && i != layer) continue;
    int s = controller->layers[i].FindState(n);
    if (s >= 0) {
      *stateIndex = s;
      return i;
    }
  }
  Log::Once(LogLevel::Warning, "animator-state:" + controller->name + ":" + n + ":" + std::to_string(layer),
            Cat(DebugName(), ": controller '", controller->name, "' has no state '", n, "'",
                layer >= 0 ? Cat(" on layer ", layer) : std::string()));
  return -1;
}

void Animator::Play(std::string_view state, int layer, float normalizedTime) {
  int si = -1;
  int li = LayerOf(state, layer, &si);
  if (li < 0) return;
  LayerRun& run = layers_[li];
  run.cur = {};
  run.cur.state = si;
  run.cur.nt = run.cur.prevNt = normalizedTime;
  // The next Advance uses up hold without moving the time, so the requested position isn't skipped
  // by a frame's step. Clearing inTransition below abandons a running cross-fade.
  run.cur.hold = true;
  run.inTransition = false;
}

void Animator::CrossFade(std::string_view state, float duration, int layer, float normalizedTime) {
  // Written as a negation so that NaN, like 0 and negatives, falls back to an immediate switch.
  if (!(duration > 0)) {
    Play(state, layer, normalizedTime);
    return;
  }
  int si = -1;
  int li = LayerOf(state, layer, &si);
  if (li < 0) return;
  LayerRun& run = layers_[li];
  // If a cross-fade is already running, its target is replaced and the fade starts over from the
  // current state.
  run.next = {};
  run.next.state = si;
  run.next.nt = run.next.prevNt = normalizedTime;
  run.inTransition = true;
  run.transTime = 0;
  run.transDuration = duration;
}

// During a cross-fade this is the state being left. The reference points into the controller or to
// kEmpty, not to a copy.
const std::string& Animator::GetCurrentStateName(int layer) {
  if (!Ensure() || layer < 0 || layer >= (int)layers_.size()) return kEmpty;
  int s = layers_[layer].cur.state;
  return s >= 0 ? controller->layers[layer].states[s].name : kEmpty;
}

bool Animator::IsInTransition(int layer) {
  return Ensure() && layer >= 0 && layer < (int)layers_.size() && layers_[layer].inTransition;
}

const std::string& Animator::GetNextStateName(int layer) {
  if (!IsInTransition(layer)) return kEmpty;
  return controller->layers[layer].states[layers_[layer].next.state].name;
}

float Animator::GetNormalizedTime(int layer) {
  if (!Ensure() || layer < 0 || layer >= (int)layers_.size()) return 0;
  return layers_[layer].cur.nt;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) {
  AnimatorStateInfo info;
  if (!Ensure() || layer < 0 || layer >= (int)layers_.size() || layers_[layer].cur.state < 0) return info;
  const AnimatorState& st = controller->layers[layer].states[layers_[layer].cur.state];
  info.name = st.name;
  info.normalizedTime = layers_[layer].cur.nt;
  BlendWeights(st, scratch_);
  info.length = StateLength(st, scratch_);
  info.speed = st.speed * (st.speedParameter >= 0 ? params_[st.speedParameter].f : 1.0f);
  info.loop = st.looping();
  return info;
}

int Animator::layerCount() { return Ensure() ? (int)layers_.size() : 0; }

int Animator::GetLayerIndex(std::string_view name) {
  if (!Ensure()) return -1;
  for (size_t i = 0; i < controller->layers.size(); ++i)
    if (controller->layers[i].name == name) return (int)i;
  return -1;
}

float Animator::GetLayerWeight(int layer) {
  if (!Ensure() || layer < 0 || layer >= (int)layers_.size()) return 0;
  return layer == 0 ? 1.0f : layers_[layer].weight;
}

void Animator::SetLayerWeight(int layer, float weight) {
  // Layer 0 is the base and has a fixed weight of 1, so setting it is ignored.
  if (!Ensure() || layer <= 0 || layer >= (int)layers_.size() || !std::isfinite(weight)) return;
  layers_[layer].weight = Mathf::Clamp01(weight);
}

void Animator::SetController(std::shared_ptr<AnimatorController> c) {
  controller = std::move(c);
  Ensure();
}

// Makes the next Update search for the targets again and take the pose they hold then as rest;
// states, times and parameters carry on.
void Animator::Rebind() {
  if (!Ensure()) return;
  binder_.Reset(controller->bindings, &controller->fallbackRest);
  bound_ = false;
}

// Fills one weight per motion, using the two neighbours of the parameter; thresholds must ascend.
// With thresholds 0, 2 and 6 and value 3, u is (3 - 2) / (6 - 2) = 0.25 and the weights are 0,
// 0.75, 0.25.
void Animator::BlendWeights(const AnimatorState& st, std::vector<float>& out) const {
  size_t n = st.motions.size();
  out.assign(n, 0.0f);
  if (n == 0) return;
  if (n == 1 || st.blendParameter < 0) {
    out[0] = 1;
    return;
  }
  float v = params_[st.blendParameter].f;
  if (v <= st.motions.front().threshold) { out.front() = 1; return; }
  if (v >= st.motions.back().threshold) { out.back() = 1; return; }
  for (size_t i = 0; i + 1 < n; ++i) {
    float a = st.motions[i].threshold, b = st.motions[i + 1].threshold;
    // The half-open range can't match two equal thresholds, so b - a is not 0 below.
    if (v >= a && v < b) {
      float u = (v - a) / (b - a);
      out[i] = 1 - u;
      out[i + 1] = u;
      return;
    }
  }
}

// Averages the clip lengths by weight: 1 s at 0.75 and 2 s at 0.25 give 1.25 s.
float Animator::StateLength(const AnimatorState& st, const std::vector<float>& w) const {
  float len = 0;
  for (size_t i = 0; i < st.motions.size() && i < w.size(); ++i) len += w[i] * st.motions[i].clip->length;
  return len > 0 ? len : 1.0f;  // empty states still keep time, for exit times
}

// Moves the normalized time and queues the events passed. A step of 0.1 s at speed 2 in a 4 s
// state adds 0.1 * 2 / 4 = 0.05. Setting prevNt before the early returns leaves an empty interval
// when time stands still, so ExitReached sees no crossing.
void Animator::Advance(const AnimatorLayer& def, Playing& p, float dt) {
  if (p.state < 0) return;
  p.prevNt = p.nt;
  if (p.hold) {
    p.hold = false;
    return;
  }
  const AnimatorState& st = def.states[p.state];
  float mul = st.speed * (st.speedParameter >= 0 ? params_[st.speedParameter].f : 1.0f);
  BlendWeights(st, scratch_);
  float d = dt * mul / StateLength(st, scratch_);
  if (d == 0 || !std::isfinite(d)) return;
  p.nt += d;
  if (st.motions.empty()) return;
  // In a blend, the clip that weighs most speaks for the state.
  size_t best = 0;
  for (size_t i = 1; i < scratch_.size(); ++i)
    if (scratch_[i] > scratch_[best]) best = i;
  const AnimationClip& clip = *st.motions[best].clip;
  if (clip.events.empty()) return;
  eventScratch_.clear();
  // Uses the clip's own length, not the blended one, because SampleState turns nt into clip time
  // the same way.
  clip.CollectEvents(p.prevNt * clip.length, p.nt * clip.length, clip.wrap, eventScratch_);
  for (auto* e : eventScratch_) events_.push_back({e, &clip});
}

// All conditions must hold, so an empty list passes. For integers the threshold is truncated:
// Greater with 2.7 compares against 2, and 3 passes.
bool Animator::ConditionsHold(const AnimatorTransition& t) const {
  for (const AnimatorCondition& c : t.conditions) {
    const Param& v = params_[c.parameter];
    bool isInt = controller->parameters[c.parameter].type == AnimatorParameter::Int;
    bool ok = false;
    switch (c.op) {
      case AnimatorCondition::If: ok = v.b; break;
      case AnimatorCondition::IfNot: ok = !v.b; break;
      case AnimatorCondition::Greater: ok = isInt ? v.i > (int)c.threshold : v.f > c.threshold; break;
      case AnimatorCondition::Less: ok = isInt ? v.i < (int)c.threshold : v.f < c.threshold; break;
      case AnimatorCondition::Equals: ok = v.i == (int)c.threshold; break;
      case AnimatorCondition::NotEquals: ok = v.i != (int)c.threshold; break;
    }
    if (!ok) return false;
  }
  return true;
}

bool Animator::ExitReached(const AnimatorTransition& t, const AnimatorLayer& def, const Playing& p) const {
  if (!t.hasExitTime) return true;
  if (p.state < 0) return false;
  const float e = t.exitTime, now = p.nt, prev = p.prevNt;
  // A one-shot state, or an exit time of a full pass or more, counts from the state's start: 2.5
  // waits for two and a half passes.
  if (!def.states[p.state].looping() || e >= 1) return now >= e;
  // Below 1 on a looping state: the point comes round on every loop.
  if (now - std::floor(now) >= e) return true;
  // Finds an exit point jumped over when the loop wrapped. With e 0.9, prev 0.85 and now 1.05, the
  // fraction 0.05 fails above, but k is floor(0.15) = 0 and 0.9 lies between prev and now.
  float k = std::floor(now - e);
  return k >= 0 && k + e > prev && k + e <= now;
}

// Clears the triggers this transition used, so they don't fire another one later. Parameters are
// shared by the layers, so a trigger taken by a lower layer is already gone when a higher one is
// checked in the same Update.
void Animator::Take(const AnimatorLayer& def, LayerRun& run, const AnimatorTransition& t) {
  for (const AnimatorCondition& c : t.conditions)
    if (controller->parameters[c.parameter].type == AnimatorParameter::Trigger) params_[c.parameter].b = false;
  Playing fresh;
  fresh.state = t.to;
  fresh.nt = fresh.prevNt = t.offset;
  // Without a duration the new state replaces the current one at once and is sampled in this same
  // Update.
  if (!(t.duration > 0)) {
    run.cur = fresh;
    run.inTransition = false;
    return;
  }
  run.next = fresh;
  run.inTransition = true;
  run.transTime = 0;
  run.transDuration = t.duration;
}

// The clips of a blend are sampled at the same normalized time, each scaled by its own length, so
// clips of different lengths stay in step.
void Animator::SampleState(const AnimatorLayer& def, const Playing& p, float weight) {
  if (p.state < 0 || !(weight > 0)) return;
  const AnimatorState& st = def.states[p.state];
  if (st.motions.empty()) return;
  BlendWeights(st, scratch_);
  for (size_t i = 0; i < st.motions.size(); ++i) {
    float w = scratch_[i] * weight;
    if (!(w > 0)) continue;
    const AnimatorMotion& m = st.motions[i];
    float clipTime = m.clip->WrapTime(p.nt * m.clip->length, m.clip->wrap);
    binder_.Accumulate(*m.clip, m.curveBinding, clipTime, w, def.additive);
  }
}

void Animator::Update(float dt) {
  if (!Ensure() || !gameObject()) return;
  if (!std::isfinite(dt)) dt = 0;
  dt *= speed;
  binder_.Resolve(transform());
  bound_ = true;
  for (size_t i = 0; i < layers_.size(); ++i) {
    const AnimatorLayer& def = controller->layers[i];
    LayerRun& run = layers_[i];
    if (run.cur.state < 0) continue;
    if (run.inTransition) {
      Advance(def, run.cur, dt);
      Advance(def, run.next, dt);
      // The absolute value lets a cross-fade finish during backward play too.
      run.transTime += std::fabs(dt);
      if (run.transTime >= run.transDuration) {
        // next brings its time along, so the motion goes on without a jump. With the fade over,
        // transitions are checked in this same Update.
        run.cur = run.next;
        run.inTransition = false;
      }
    } else {
      Advance(def, run.cur, dt);
    }
    if (run.inTransition) continue;  // a running cross-fade is not interrupted
    const AnimatorTransition* take = nullptr;
    // Transitions from any state come before the state's own, and in either list the first that
    // qualifies wins.
    for (int ti : def.anyTransitions) {
      const AnimatorTransition& t = def.transitions[ti];
      if (t.to == run.cur.state && !t.canTransitionToSelf) continue;
      if (ConditionsHold(t) && ExitReached(t, def, run.cur)) {
        take = &t;
        break;
      }
    }
    if (!take)
      for (int ti : def.states[run.cur.state].transitions) {
        const AnimatorTransition& t = def.transitions[ti];
        if (ConditionsHold(t) && ExitReached(t, def, run.cur)) {
          take = &t;
          break;
        }
      }
    if (take) Take(def, run, *take);
  }

  // Starting from rest keeps last frame's output out of the blend, so additive layers don't pile
  // up over time.
  binder_.BeginFrame(true);
  for (size_t i = 0; i < layers_.size(); ++i) {
    const AnimatorLayer& def = controller->layers[i];
    const LayerRun& run = layers_[i];
    if (run.inTransition) {
      // The weights add up to 1: 0.1 s into a 0.4 s fade gives 0.75 to the old state and 0.25 to
      // the new.
      float wn = Mathf::Clamp01(run.transDuration > 0 ? run.transTime / run.transDuration : 1.0f);
      SampleState(def, run.cur, 1 - wn);
      SampleState(def, run.next, wn);
    } else {
      SampleState(def, run.cur, 1);
    }
    binder_.ApplyLayer(i == 0 ? 1.0f : run.weight, def.additive);
  }
  binder_.Write(true);
  // Comes last because a handler may disable or destroy this component or change its controller;
  // no member is used afterwards.
  anim::DispatchEvents(this, events_);
}

void Animator::Tick(float scaledDt, float unscaledDt) { Update(unscaledTime ? unscaledDt : scaledDt); }

void Animator::OnEnable() {
  AnimatedComponent::OnEnable();
  // The reset waits until enabling, so the state can still be queried while disabled; it also
  // overrides a Play made in that time.
  if (resetOnEnable_ && Ensure()) ResetStates();
  resetOnEnable_ = false;
}

void Animator::OnDisable() {
  AnimatedComponent::OnDisable();
  resetOnEnable_ = !keepStateOnDisable && built_ != nullptr;
  // Queued events are dropped, so they don't fire after a later enable.
  events_.clear();
}

}  // namespace bt
