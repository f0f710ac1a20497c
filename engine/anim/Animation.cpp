/*
 * Keeps one playback state per distinct clip name and turns the enabled states into a single
 * blended pose. Public calls go through Ensure, which rebuilds the states and curve bindings when
 * the clip lists have changed, and then set flags, weights and times. Pose does the work: it
 * advances times and fades, gathers events, feeds the weighted clips to the binder as one override
 * layer, writes the result and then delivers the events. Handlers may call back into the component
 * or destroy it, so delivery has to stay the last step.
 */
#include "engine/anim/Animation.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"

namespace bt {

BT_REGISTER(Animation, Component) {
  t.Field("clip", &Animation::clip);
  t.Field("clips", &Animation::clips);
  t.Field("playAutomatically", &Animation::playAutomatically);
  t.Field("unscaledTime", &Animation::unscaledTime);
}

Animation::Animation() = default;
Animation::~Animation() = default;

namespace {
std::string NameOf(const AnimationClip& c) { return c.clipName.empty() ? c.name : c.clipName; }
}  // namespace

// Compares clip pointers in the order the list is built in, so adding, removing, replacing or
// reordering clips causes a rebuild, while editing the curves of a clip in place does not.
void Animation::Ensure() {
  if (built_) {
    // Cheap check that the clip lists did not change since the last build.
    size_t k = 0;
    bool same = true;
    auto check = [&](const std::shared_ptr<AnimationClip>& c) {
      if (k >= builtFrom_.size() || builtFrom_[k] != c) same = false;
      ++k;
    };
    for (auto& c : clips)
      if (c) check(c);
    // Must follow the same rule as the build below; if the two passes disagreed, the states would
    // be rebuilt on every call.
    if (clip && std::find(clips.begin(), clips.end(), clip) == clips.end()) check(clip);
    for (auto& a : added_) check(a.first);
    if (same && k == builtFrom_.size()) return;
  }
  std::vector<std::shared_ptr<AnimationClip>> want;
  for (auto& c : clips)
    if (c) want.push_back(c);
  if (clip && std::find(want.begin(), want.end(), clip) == want.end()) want.push_back(clip);
  for (auto& a : added_) want.push_back(a.first);
  builtFrom_ = std::move(want);
  Rebuild();
}

void Animation::Rebuild() {
  built_ = true;
  std::vector<std::unique_ptr<AnimationState>> old = std::move(states_);
  states_.clear();
  // Added clips sit at the end of builtFrom_: with two listed clips and one added, fromList is 2
  // and index 2 takes its name from added_[0].
  size_t fromList = builtFrom_.size() - added_.size();
  for (size_t i = 0; i < builtFrom_.size(); ++i) {
    const auto& c = builtFrom_[i];
    std::string name = i >= fromList && !added_[i - fromList].second.empty() ? added_[i - fromList].second : NameOf(*c);
    bool dup = false;
    for (auto& s : states_)
      if (s->name_ == name) dup = true;
    if (dup) {
      Log::Once(LogLevel::Warning, "animation-dup:" + DebugName() + ":" + name,
                Cat(DebugName(), ": two clips named '", name, "'; the first one plays"));
      continue;
    }
    std::unique_ptr<AnimationState> st;
    // A state with the same name and clip is carried over, so its time, weight and speed survive
    // and pointers from GetState stay valid. Unmatched states are destroyed with the old list.
    // Entries already moved out are null, hence the check on o.
    for (auto& o : old)
      if (o && o->name_ == name && o->clip_ == c) st = std::move(o);
    if (!st) {
      st = std::make_unique<AnimationState>();
      st->name_ = name;
      st->clip_ = c;
      st->wrapMode = c->wrap;
    }
    states_.push_back(std::move(st));
  }
  keys_.clear();
  std::vector<Vector4> fallback;
  for (auto& st : states_) {
    st->curveBinding_.clear();
    for (auto& curve : st->clip_->curves) {
      AnimBindingKey key{curve.path, curve.property, curve.material};
      auto it = std::find(keys_.begin(), keys_.end(), key);
      // For a new key the search ends at end(), so the index equals the current size, which is the
      // slot push_back fills next: with three keys stored it is 3.
      st->curveBinding_.push_back((int)(it - keys_.begin()));
      if (it == keys_.end()) {
        keys_.push_back(key);
        fallback.push_back(curve.keys.empty() ? Vector4{1, 1, 1, 1} : curve.keys.front().value);
      }
    }
  }
  binder_.Reset(keys_, &fallback);
}

AnimationState* Animation::GetState(std::string_view name) {
  Ensure();
  for (auto& s : states_)
    if (s->name_ == name) return s.get();
  return nullptr;
}

AnimationState* Animation::DefaultState() {
  Ensure();
  return clip ? StateFor(clip) : nullptr;
}

AnimationState* Animation::StateFor(const std::shared_ptr<AnimationClip>& c) {
  for (auto& s : states_)
    if (s->clip_ == c) return s.get();
  return nullptr;
}

std::shared_ptr<AnimationClip> Animation::GetClip(std::string_view name) {
  AnimationState* s = GetState(name);
  return s ? s->clip_ : nullptr;
}

void Animation::AddClip(std::shared_ptr<AnimationClip> c, const std::string& newName) {
  if (!c) return;
  added_.emplace_back(std::move(c), newName);
  Ensure();
}

int Animation::GetClipCount() {
  Ensure();
  return (int)states_.size();
}

bool Animation::Play(std::string_view name) {
  AnimationState* st = GetState(name);
  if (!st) {
    Log::Once(LogLevel::Warning, "animation-clip:" + DebugName() + ":" + std::string(name),
              Cat(DebugName(), ": no clip named '", name, "'"));
    return false;
  }
  for (auto& s : states_) {
    if (s.get() == st || !s->enabled) continue;
    s->enabled = false;
    s->time_ = 0;
    s->weight = 0;
    s->hold_ = false;
  }
  // hold_ lets the next advancing Pose show time 0 without a step. The step after it starts from 0
  // inclusive, so an event at time 0 fires then.
  if (!st->enabled) {
    st->enabled = true;
    st->time_ = 0;
    st->hold_ = true;
  }
  st->weight = 1;
  st->fadeRate_ = 0;
  st->stopWhenFaded_ = false;
  return true;
}

bool Animation::Play() {
  Ensure();
  if (!clip) return false;
  AnimationState* st = StateFor(clip);
  // There is no state when another clip took the same name first in Rebuild.
  return st && Play(st->name_);
}

void Animation::CrossFade(std::string_view name, float fadeLength) {
  // The negated test also catches NaN; a zero length would make the rate below infinite.
  if (!(fadeLength > 0)) {
    Play(name);
    return;
  }
  AnimationState* st = GetState(name);
  if (!st) {
    Play(name);  // reports the missing clip
    return;
  }
  // The rate is weight per second: a fade of 0.25 s gives 4, so a state at weight 0.5 is out after
  // 0.125 s.
  for (auto& s : states_) {
    if (s.get() == st || !s->enabled) continue;
    s->fadeTarget_ = 0;
    s->fadeRate_ = 1 / fadeLength;
    s->stopWhenFaded_ = true;
  }
  // A state that still plays, even one fading out, keeps its time and weight and climbs from
  // there.
  if (!st->enabled) {
    st->enabled = true;
    st->time_ = 0;
    st->hold_ = true;
    st->weight = 0;
  }
  st->fadeTarget_ = 1;
  st->fadeRate_ = 1 / fadeLength;
  st->stopWhenFaded_ = false;
}

void Animation::Stop() {
  Ensure();
  for (auto& s : states_) {
    s->enabled = false;
    s->time_ = 0;
    s->weight = 0;
    s->hold_ = false;
  }
}

void Animation::Stop(std::string_view name) {
  if (AnimationState* s = GetState(name)) {
    s->enabled = false;
    s->time_ = 0;
    s->weight = 0;
    s->hold_ = false;
  }
}

void Animation::Rewind() {
  Ensure();
  for (auto& s : states_) s->SetTime(0);
}

void Animation::Rewind(std::string_view name) {
  if (AnimationState* s = GetState(name)) s->SetTime(0);
}

bool Animation::isPlaying() {
  Ensure();
  for (auto& s : states_)
    if (s->enabled) return true;
  return false;
}

bool Animation::IsPlaying(std::string_view name) {
  AnimationState* s = GetState(name);
  return s && s->enabled;
}

void Animation::Pose(bool advance, float dt) {
  Ensure();
  if (!gameObject()) return;
  binder_.Resolve(transform());
  std::vector<AnimationState*> finishing;
  if (advance) {
    for (auto& sp : states_) {
      AnimationState& st = *sp;
      if (!st.enabled) continue;
      if (st.hold_) {
        st.hold_ = false;
      } else {
        float prev = st.time_;
        float step = dt * st.speed;
        // An infinite or NaN step would stick in time_ for good, so it is dropped.
        if (std::isfinite(step)) st.time_ += step;
        eventScratch_.clear();
        st.clip_->CollectEvents(prev, st.time_, st.wrapMode, eventScratch_);
        for (auto* e : eventScratch_) events_.push_back({e, st.clip_.get()});
        // With length 1, time 0.98 plus a step of 0.05 gives 1.03 and ends the clip. Backward play
        // ends at 0, so it needs SetTime to a later point after Play, which starts at 0.
        if (st.wrapMode == WrapMode::Once && ((st.speed >= 0 && st.time_ >= st.length()) || (st.speed < 0 && st.time_ <= 0)))
          finishing.push_back(&st);
      }
      if (st.fadeRate_ > 0) {
        // Fades run on dt alone; the clip's speed does not affect them.
        st.weight = Mathf::MoveTowards(st.weight, st.fadeTarget_, st.fadeRate_ * std::fabs(dt));
        if (st.weight == st.fadeTarget_) st.fadeRate_ = 0;
        if (st.stopWhenFaded_ && st.weight <= 0) {
          st.enabled = false;
          st.time_ = 0;
          st.stopWhenFaded_ = false;
        }
      }
    }
  }
  binder_.BeginFrame(false);
  for (auto& sp : states_) {
    AnimationState& st = *sp;
    if (!st.enabled || !(st.weight > 0)) continue;
    // time_ runs on past the clip length because CollectEvents needs the unwrapped span; wrapping
    // happens just for sampling.
    binder_.Accumulate(*st.clip_, st.curveBinding_, st.clip_->WrapTime(st.time_, st.wrapMode), st.weight, false);
  }
  binder_.ApplyLayer(1, false);
  binder_.Write(false);
  // A finished "once" clip has shown its last pose; now it stops and rewinds.
  for (AnimationState* st : finishing) {
    st->enabled = false;
    st->time_ = 0;
    st->weight = 0;
  }
  anim::DispatchEvents(this, events_);
}

// Without advancing, hold_ stays set, so the next Update still shows the held time first.
void Animation::Sample() { Pose(false, 0); }
void Animation::Update(float dt) { Pose(true, dt); }
void Animation::Tick(float scaledDt, float unscaledDt) { Update(unscaledTime ? unscaledDt : scaledDt); }

void Animation::OnEnable() {
  AnimatedComponent::OnEnable();
  // Disabling leaves the states alone, so a default clip that was still playing resumes at its old
  // time here.
  if (playAutomatically) Play();
}

}  // namespace bt
