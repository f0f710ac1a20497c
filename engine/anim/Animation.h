#pragma once
// Legacy Animation: a list of named clips played directly, without a state
// machine. Scene data:
//   {"type": "Animation", "clips": ["bird_jump", "bird_idle"], "clip": "bird_idle",
//    "playAutomatically": true}
// Clips are matched by their name (the file name unless the clip says
// otherwise). Play(name) stops the others; a clip already playing keeps its
// time. A "once" clip ends on its last pose and stops; "clamp" holds that
// pose and keeps playing. Stop() rewinds but leaves the pose as it is; the
// next Play shows the first pose in the frame it is called.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/AnimInternal.h"
#include "engine/anim/AnimationAssets.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/core/Type.h"

namespace bt {

class Animation;

class AnimationState {
 public:
  const std::string& name() const { return name_; }
  const std::shared_ptr<AnimationClip>& clip() const { return clip_; }
  float speed = 1;
  WrapMode wrapMode = WrapMode::Once;
  float weight = 0;
  bool enabled = false;  // playing

  float time() const { return time_; }
  // Moves the play head without firing the events in between.
  void SetTime(float t) { time_ = t; hold_ = true; }
  float length() const { return clip_ ? clip_->length : 0; }
  float normalizedTime() const { return length() > 0 ? time_ / length() : 0; }
  void SetNormalizedTime(float n) { SetTime(n * length()); }

 private:
  friend class Animation;
  std::string name_;
  std::shared_ptr<AnimationClip> clip_;
  std::vector<int> curveBinding_;
  float time_ = 0;
  bool hold_ = false;  // shown at time_ this frame, runs from the next
  float fadeTarget_ = 1, fadeRate_ = 0;
  bool stopWhenFaded_ = false;
};

class Animation : public AnimatedComponent {
  BT_COMPONENT(Animation)
 public:
  Animation();
  ~Animation() override;
  std::shared_ptr<AnimationClip> clip;  // the default clip: Play() and playAutomatically
  std::vector<std::shared_ptr<AnimationClip>> clips;
  bool playAutomatically = true;
  bool unscaledTime = false;

  // Plays the default clip; false when there is none.
  bool Play();
  bool Play(std::string_view name);
  void CrossFade(std::string_view name, float fadeLength = 0.3f);
  void Stop();
  void Stop(std::string_view name);
  void Rewind();
  void Rewind(std::string_view name);
  bool isPlaying();
  bool IsPlaying(std::string_view name);
  AnimationState* GetState(std::string_view name);
  AnimationState* operator[](std::string_view name) { return GetState(name); }
  // The state of the default clip; null without one.
  AnimationState* DefaultState();
  std::shared_ptr<AnimationClip> GetClip(std::string_view name);
  void AddClip(std::shared_ptr<AnimationClip> c, const std::string& newName = "");
  int GetClipCount();
  // Writes the pose of the playing clips at their current times.
  void Sample();
  // Advances by `dt` seconds and writes the pose now.
  void Update(float dt);

  void Tick(float scaledDt, float unscaledDt) override;
  void OnEnable() override;

 private:
  void Ensure();
  void Rebuild();
  void Pose(bool advance, float dt);
  AnimationState* StateFor(const std::shared_ptr<AnimationClip>& c);
  std::vector<std::unique_ptr<AnimationState>> states_;
  std::vector<std::shared_ptr<AnimationClip>> builtFrom_;
  std::vector<std::pair<std::shared_ptr<AnimationClip>, std::string>> added_;
  std::vector<AnimBindingKey> keys_;
  anim::PoseBinder binder_;
  std::vector<anim::PendingEvent> events_;
  std::vector<const AnimationEvent*> eventScratch_;
  bool built_ = false;
};

}  // namespace bt
