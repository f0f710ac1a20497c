#pragma once
// Animator: plays a controller (engine/anim/AnimationAssets.h has the file
// format) on this object and its children. Scene data:
//   {"type": "Animator", "controller": "bear", "speed": 1}
// Parameters are set by name; unknown names and type mismatches are logged
// once and ignored. States advance after Update, so a value set in Update is
// seen the same frame. Disabling the component (or its object) keeps the
// parameters; enabling it again restarts every layer in its default state
// unless keepStateOnDisable is set.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/AnimInternal.h"
#include "engine/anim/AnimationAssets.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/core/Type.h"

namespace bt {

struct AnimatorStateInfo {
  std::string name;
  float normalizedTime = 0;  // whole part: loops done
  float length = 0;          // seconds of one pass at speed 1
  float speed = 1;
  bool loop = false;
};

class Animator : public AnimatedComponent {
  BT_COMPONENT(Animator)
 public:
  std::shared_ptr<AnimatorController> controller;
  float speed = 1;
  bool unscaledTime = false;  // advance by real time (menus while paused)
  bool keepStateOnDisable = false;

  // ---- parameters ----
  void SetFloat(std::string_view name, float value);
  void SetInteger(std::string_view name, int value);
  void SetBool(std::string_view name, bool value);
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  float GetFloat(std::string_view name);
  int GetInteger(std::string_view name);
  bool GetBool(std::string_view name);
  bool HasParameter(std::string_view name);

  // ---- states ----
  // Jumps to a state now (layer -1: the first layer that has it), at a
  // normalized time; it is shown at that time this frame and runs from the next.
  void Play(std::string_view state, int layer = -1, float normalizedTime = 0);
  // Cross-fades to a state over `duration` seconds.
  void CrossFade(std::string_view state, float duration, int layer = -1, float normalizedTime = 0);
  // The state a layer is in; during a cross-fade, still the one it leaves.
  const std::string& GetCurrentStateName(int layer = 0);
  bool IsInState(int layer, std::string_view name) { return GetCurrentStateName(layer) == name; }
  bool IsInTransition(int layer = 0);
  const std::string& GetNextStateName(int layer = 0);
  float GetNormalizedTime(int layer = 0);
  AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer = 0);
  int layerCount();
  int GetLayerIndex(std::string_view name);
  float GetLayerWeight(int layer);
  void SetLayerWeight(int layer, float weight);

  void SetController(std::shared_ptr<AnimatorController> c);
  // Resolves the animated children again and takes their current pose as rest.
  void Rebind();
  // Advances by `dt` seconds (times `speed`) and writes the pose now.
  void Update(float dt);

  void Tick(float scaledDt, float unscaledDt) override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  struct Param {
    float f = 0;
    int i = 0;
    bool b = false;
  };
  struct Playing {
    int state = -1;
    float nt = 0, prevNt = 0;  // events fire in [prevNt, nt)
    bool hold = false;
  };
  struct LayerRun {
    Playing cur, next;
    bool inTransition = false;
    float transTime = 0, transDuration = 0;
    float weight = 1;
  };
  bool Ensure();
  void ResetStates();
  int FindParam(std::string_view name, AnimatorParameter::Type type, const char* what);
  void BlendWeights(const AnimatorState& st, std::vector<float>& out) const;
  float StateLength(const AnimatorState& st, const std::vector<float>& w) const;
  void Advance(const AnimatorLayer& def, Playing& p, float dt);
  bool ConditionsHold(const AnimatorTransition& t) const;
  bool ExitReached(const AnimatorTransition& t, const AnimatorLayer& def, const Playing& p) const;
  void Take(const AnimatorLayer& def, LayerRun& run, const AnimatorTransition& t);
  void SampleState(const AnimatorLayer& def, const Playing& p, float weight);
  int LayerOf(std::string_view state, int layer, int* stateIndex);

  const AnimatorController* built_ = nullptr;
  std::shared_ptr<AnimatorController> keep_;
  std::vector<Param> params_;
  std::vector<LayerRun> layers_;
  anim::PoseBinder binder_;
  std::vector<anim::PendingEvent> events_;
  std::vector<float> scratch_;
  std::vector<const AnimationEvent*> eventScratch_;
  bool bound_ = false;
  bool resetOnEnable_ = false;
};

}  // namespace bt
