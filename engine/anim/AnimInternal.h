#pragma once
// Shared pose machinery of Animator and Animation: the animated properties of
// one component resolved to transforms, per-frame accumulation of weighted
// clip samples, layer blending and the write-back.
#include <cstdint>
#include <vector>

#include "engine/anim/AnimationAssets.h"
#include "engine/core/Object.h"

namespace bt::anim {

struct BoundProperty {
  AnimBindingKey key;
  Ref<Transform> target;  // null until found
  Transform* resolvedFrom = nullptr;  // the transform the rest value belongs to
  Vector4 rest;           // rotation as a quaternion (x, y, z, w)
  bool hasRest = false;
  bool written = false;   // written last frame
};

// Values: position/scale xyz, rotation quaternion xyzw, active x, colour rgba.
class PoseBinder {
 public:
  void Reset(const std::vector<AnimBindingKey>& keys, const std::vector<Vector4>* fallbackRest);
  // Finds targets below `root`; dead ones at once, missing ones now and then.
  void Resolve(Transform* root);
  size_t size() const { return props_.size(); }
  // The value the property has on its target now (the rest value when unbound).
  Vector4 Current(int b) const;
  const Vector4& Rest(int b) const { return props_[b].rest; }
  bool Bound(int b) const { return props_[b].target.get() != nullptr; }

  // ---- one frame ----
  // `fromRest`: untouched properties blend from their rest value (write
  // defaults, as animators do); otherwise from what the target has now.
  void BeginFrame(bool fromRest);
  // Adds a clip sampled at `clipTime` with weight `w` into the layer buffer.
  void Accumulate(const AnimationClip& clip, const std::vector<int>& curveBinding, float clipTime, float w,
                  bool additive);
  // Folds the layer buffer into the pose and clears it.
  void ApplyLayer(float layerWeight, bool additive);
  // Writes touched properties; with `restoreRest`, those touched last frame
  // but not in this one go back to their rest value.
  void Write(bool restoreRest);

 private:
  void Touch(int b);
  std::vector<BoundProperty> props_;
  std::vector<Vector4> final_;
  std::vector<uint8_t> finalSet_;
  std::vector<uint8_t> touchedFrame_;
  std::vector<int> frameList_;
  std::vector<Vector4> acc_;
  std::vector<float> accW_;
  std::vector<int> layerList_;
  std::vector<uint8_t> inLayer_;
  bool fromRest_ = true;
  int retryIn_ = 0;
  bool anyMissing_ = true;
};

// Runs pending events on `go` (after the pose is written); stops if the
// component dies during a call.
struct PendingEvent {
  const AnimationEvent* event;
  const AnimationClip* clip;
};
void DispatchEvents(Component* owner, std::vector<PendingEvent>& events);

}  // namespace bt::anim
