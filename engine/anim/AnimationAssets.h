#pragma once
// Animation clips and animator controllers: the data, its file format and the
// loaders. Files live under assets/animations/; an asset named "bear" is
// assets/animations/bear.controller.json (controller) and "bob" is
// assets/animations/bob.clip.json (clip). Subfolders work ("birds/jump").
// Unknown keys are errors, so typos are caught by `--validate`.
//
// ---- Clip (*.clip.json) ----
// {
//   "name": "bob",              optional; default: the file name (legacy Play(name) uses it)
//   "wrap": "loop",             once (default) | loop | pingpong | clamp (hold the last pose)
//   "length": 2.0,              optional; default: the last key or event time
//   "curves": [
//     {"path": "Model/Head",    slash path below the animated object; "" = the object itself
//      "property": "rotation",  position | rotation | scale (local, [x,y,z]; rotation in Euler
//                               degrees, interpolated per axis so 0 -> 360 is a full turn)
//                               | active (true/false, steps) | color (material colour)
//      "material": "_Color",    colour curves only: the material property (default "_Color")
//      "interp": "smooth",      linear (default) | smooth (Catmull-Rom, flat at the ends)
//                               | ease (slow in and out at every key) | step
//      "keys": [[0, [0,0,0]], [1, [0,90,0], "step"], ...]}
//                               [time, value] or [time, value, interp of the segment after it];
//                               colours are "#RRGGBB(AA)" or [r,g,b(,a)]
//   ],
//   "events": [{"time": 0.25, "function": "FootStep", "float": -0.1, "int": 0, "string": ""}]
//                               calls the named action of every behaviour on the animated
//                               object (GameObject::SendMessage), exactly once per pass; the
//                               action reads the parameters with CurrentAnimationEvent()
// }
//
// ---- Controller (*.controller.json) ----
// {
//   "parameters": {"speed": "float", "jump": "int", "grounded": {"type": "bool", "default": true},
//                  "attack": "trigger"},     types float | int | bool | trigger
//   "clips": {"wave": { <clip> }},           optional inline clips, referenced by name
//   "layers": [{
//     "name": "Base", "weight": 1,           the first layer always has weight 1
//     "blending": "override",                override (default) | additive (adds the change
//                                            from the clip's first key)
//     "default": "idle",                     default: the first state
//     "states": {
//       "idle": {"clip": "bear_idle"},       a clip asset, an inline clip name, or { <clip> }
//       "move": {"blend": {"parameter": "speed", "clips": [["bear_idle", 0], ["bear_walk", 3],
//                ["bear_run", 8]]},          1D blend by a float; clips share normalized time
//                "speed": 1, "speedParameter": "animSpeed"},   speed x that float parameter
//       "none": {}                           an empty state animates nothing
//     },
//     "transitions": [
//       {"from": "idle", "to": "move", "when": [["speed", ">", 0.1]], "duration": 0.15},
//       {"from": "any", "to": "jump", "when": [["jump", "==", 1]]},
//       {"from": ["jump", "fall"], "to": "idle", "when": ["grounded"]},
//       {"from": "attack", "to": "idle", "exitTime": 0.9},
//       {"from": "idle", "to": "hit", "when": ["hit"], "offset": 0.2}
//     ]
//   }]
// }
// A single-layer controller may put "states", "transitions" and "default" at the top.
// Conditions ("when", all must hold): "flag" (bool true or trigger set), "!flag" (bool
// false), [float, ">"|"<", number], [int, ">"|"<"|"=="|"!=", whole number],
// [bool, "==", true|false]. "exitTime" (normalized time of the source state; below 1 on a
// looping state it applies on every loop) makes the transition wait for that point; a
// transition needs conditions, an exit time or both. "duration" is the cross-fade in
// seconds (default 0.1), "offset" the normalized start time of the target. Transitions from
// "any" are checked first and never restart the current state unless
// "canTransitionToSelf": true. A taken transition consumes the triggers it tests. A running
// cross-fade is not interrupted.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Assets.h"
#include "engine/core/Math.h"
#include "engine/core/Type.h"

namespace bt {

struct LoadContext;

enum class WrapMode { Once = 0, Loop = 1, PingPong = 2, ClampForever = 3 };
enum class CurveProperty { Position, Rotation, Scale, Active, Color };
enum class KeyInterp { Linear, Smooth, Ease, Step };

struct Keyframe {
  float time = 0;
  Vector4 value;       // xyz for vectors (rotation: Euler degrees), x for active, rgba for colours
  Vector4 tangent;     // slope for smooth segments (per second)
  KeyInterp interp = KeyInterp::Linear;  // of the segment that starts at this key
};

struct AnimationCurve {
  std::string path;
  CurveProperty property = CurveProperty::Position;
  std::string material;  // colour curves
  std::vector<Keyframe> keys;
  Vector4 Evaluate(float t) const;
};

struct AnimationEvent {
  float time = 0;
  std::string function;
  float floatParameter = 0;
  int intParameter = 0;
  std::string stringParameter;
};

// The event being delivered, for the action it calls; null outside a delivery.
const AnimationEvent* CurrentAnimationEvent();

class AnimationClip : public Asset {
 public:
  std::string clipName;  // what legacy Play(name) matches
  WrapMode wrap = WrapMode::Once;
  float length = 0;
  std::vector<AnimationCurve> curves;
  std::vector<AnimationEvent> events;  // sorted by time
  bool looping() const { return wrap == WrapMode::Loop || wrap == WrapMode::PingPong; }
  // Clip time for a running time, by the wrap mode.
  float WrapTime(float t, WrapMode mode) const;
  // Appends, in time order, every event passed while the running time goes
  // from `from` (inclusive) to `to` (exclusive), across loops and ping-pong
  // turns; for once/clamp an event at the very end fires when `to` reaches
  // it. Backwards play (to < from) gives the events in (to, from].
  void CollectEvents(float from, float to, WrapMode mode, std::vector<const AnimationEvent*>& out) const;
};

struct AnimatorParameter {
  enum Type { Float, Int, Bool, Trigger };
  std::string name;
  Type type = Float;
  float defaultFloat = 0;
  int defaultInt = 0;
  bool defaultBool = false;
};

struct AnimatorCondition {
  enum Op { If, IfNot, Greater, Less, Equals, NotEquals };
  int parameter = -1;
  Op op = If;
  float threshold = 0;
};

struct AnimatorTransition {
  int from = -1;  // -1: any state
  int to = -1;
  std::vector<AnimatorCondition> conditions;
  bool hasExitTime = false;
  float exitTime = 0;
  float duration = 0.1f;
  float offset = 0;
  bool canTransitionToSelf = false;
};

struct AnimatorMotion {
  std::shared_ptr<AnimationClip> clip;
  float threshold = 0;
  std::vector<int> curveBinding;  // controller binding index of each curve of the clip
};

struct AnimatorState {
  std::string name;
  std::vector<AnimatorMotion> motions;  // one for a clip, several for a blend, none when empty
  int blendParameter = -1;              // float parameter of a blend
  float speed = 1;
  int speedParameter = -1;
  std::vector<int> transitions;  // indices into the layer's list, in file order
  bool looping() const { return !motions.empty() && motions[0].clip->looping(); }
};

struct AnimatorLayer {
  std::string name;
  float weight = 1;
  bool additive = false;
  int defaultState = 0;
  std::vector<AnimatorState> states;
  std::vector<AnimatorTransition> transitions;
  std::vector<int> anyTransitions;
  int FindState(const std::string& name) const;
};

// What a controller animates: one entry per distinct (path, property, material).
struct AnimBindingKey {
  std::string path;
  CurveProperty property;
  std::string material;
  bool operator==(const AnimBindingKey&) const = default;
};

class AnimatorController : public Asset {
 public:
  std::vector<AnimatorParameter> parameters;
  std::vector<AnimatorLayer> layers;
  std::vector<AnimBindingKey> bindings;
  // Rest colour per binding where no material can tell (the first key seen).
  std::vector<Vector4> fallbackRest;
  int FindParameter(const std::string& name) const;
};

namespace AnimationFiles {
// Parse a clip or controller from JSON text; `display` names the file in
// messages ("file: /json/pointer: message"). Null when there were errors.
std::shared_ptr<AnimationClip> ParseClip(const std::string& text, const std::string& display,
                                         std::vector<std::string>& errors, const std::string& defaultName = "");
std::shared_ptr<AnimatorController> ParseController(const std::string& text, const std::string& display,
                                                    std::vector<std::string>& errors);
// Checks every clip and controller file under assets/animations/.
void ValidateAll(std::vector<std::string>& errors);
}  // namespace AnimationFiles

}  // namespace bt
