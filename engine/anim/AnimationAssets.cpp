/*
 * Evaluates keyframe curves, maps running time onto a clip, finds the events a time step crosses,
 * and turns JSON text into clips and controllers. The parsers share a LoadContext: Scope objects
 * build the path shown in a message, and errors collect in a list while parsing carries on, so one
 * load can report several mistakes. The file loaders and the text entry points then return null if
 * any error was added. A controller is parsed in a fixed order (parameters, inline clips, states,
 * transitions, bindings) because later steps look names up in earlier ones. A static initialiser
 * registers the loaders and the folder validator.
 */
#include "engine/anim/AnimationAssets.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/SceneLoader.h"

namespace bt {

// ---------------- curves and clips ----------------

Vector4 AnimationCurve::Evaluate(float t) const {
  if (keys.empty()) return {};
  // Times outside the keys hold the first or last value. Past these two returns there are at least
  // two keys and t lies between the outer ones, which is what makes *it and *(it - 1) below valid.
  if (t <= keys.front().time || keys.size() == 1) return keys.front().value;
  if (t >= keys.back().time) return keys.back().value;
  // Finds the first key later than t. Keys may share a time to make a jump: with keys at 0, 1, 1
  // and 2, t = 1 starts from the second key at 1, so the value after the jump wins.
  auto it = std::upper_bound(keys.begin(), keys.end(), t, [](float v, const Keyframe& k) { return v < k.time; });
  const Keyframe& b = *it;
  const Keyframe& a = *(it - 1);
  float span = b.time - a.time;
  if (span <= 0) return b.value;
  float u = (t - a.time) / span;
  // The earlier key of the pair decides how the segment is blended. Active is forced to Step
  // whatever the key says, since a half-active object has no meaning.
  KeyInterp mode = property == CurveProperty::Active ? KeyInterp::Step : a.interp;
  Vector4 out;
  switch (mode) {
    case KeyInterp::Step:
      return a.value;
    case KeyInterp::Linear:
      // Rotation keys are Euler angles and blend per component like the rest: from 350 to 10 the
      // halfway value is 180, not 0.
      for (int i = 0; i < 4; ++i) out[i] = a.value[i] + (b.value[i] - a.value[i]) * u;
      return out;
    case KeyInterp::Ease: {
      // Eases in and out with zero slope at both keys: u = 0.25 gives 0.156, u = 0.5 gives 0.5.
      float s = u * u * (3 - 2 * u);
      for (int i = 0; i < 4; ++i) out[i] = a.value[i] + (b.value[i] - a.value[i]) * s;
      return out;
    }
    case KeyInterp::Smooth: {
      float u2 = u * u, u3 = u2 * u;
      // Cubic Hermite weights. Tangents are slopes per second, so they are scaled by span to fit
      // u, which runs from 0 to 1. At u = 0.5 the weights are 0.5, 0.125, 0.5 and -0.125.
      float h00 = 2 * u3 - 3 * u2 + 1, h10 = u3 - 2 * u2 + u, h01 = -2 * u3 + 3 * u2, h11 = u3 - u2;
      for (int i = 0; i < 4; ++i)
        out[i] = h00 * a.value[i] + h10 * span * a.tangent[i] + h01 * b.value[i] + h11 * span * b.tangent[i];
      return out;
    }
  }
  return a.value;
}

// Maps an unwrapped running time to a time inside the clip. For length 2 and t = 2.5, Loop gives
// 0.5, PingPong gives 1.5 on the way back, and the other modes stay at 2. A clip without length
// maps to 0.
float AnimationClip::WrapTime(float t, WrapMode mode) const {
  float len = length > 0 ? length : 0;
  if (len <= 0) return 0;
  switch (mode) {
    case WrapMode::Loop: return Mathf::Repeat(t, len);
    case WrapMode::PingPong: return Mathf::PingPong(t, len);
    default: return Mathf::Clamp(t, 0.0f, len);
  }
}

// Appends the events crossed between two unwrapped times, in the order they are met. The window is
// half open so that adjoining steps share no event: for 0 to 0.5 and then 0.5 to 1, an event at
// 0.5 fires in the second step alone. The pointers refer to this clip's own events, so the clip
// must outlive their use.
void AnimationClip::CollectEvents(float from, float to, WrapMode mode, std::vector<const AnimationEvent*>& out) const {
  if (events.empty() || from == to || !(length > 0)) return;
  const double L = length;
  const bool forward = to > from;
  const double lo = forward ? from : to, hi = forward ? to : from;
  // An occurrence o is inside the window when lo <= o < hi going forwards and
  // lo < o <= hi going backwards.
  auto inside = [&](double o) { return forward ? (o >= lo && o < hi) : (o > lo && o <= hi); };
  struct Hit {
    double at;
    double pass;  // ties at a loop point: the end of one pass before the start of the next
    const AnimationEvent* e;
  };
  std::vector<Hit> hits;
  constexpr int kMaxPerEvent = 256;  // a huge step over a tiny loop must not stall the frame
  // Lists the times first + k * period that fall inside the window, for k from 0 upwards, so
  // running times before the first occurrence yield nothing.
  auto periodic = [&](double first, double period, const AnimationEvent* e) {
    // Starts one pass early to absorb rounding, and inside() drops the extra. With first = 0.25,
    // period 1 and a window from 2 to 2.5, k0 is 1: 1.25 is rejected, 2.25 is taken and 3.25 ends
    // the loop.
    double k0 = std::ceil((lo - first) / period) - 1;
    if (k0 < 0) k0 = 0;
    int n = 0;
    for (double k = k0;; k += 1) {
      double o = first + k * period;
      if (o > hi) break;
      if (inside(o)) {
        hits.push_back({o, k, e});
        if (++n >= kMaxPerEvent) break;
      }
    }
  };
  for (const AnimationEvent& e : events) {
    double t = e.time;
    switch (mode) {
      case WrapMode::Loop:
        periodic(t, L, &e);
        break;
      case WrapMode::PingPong:
        periodic(t, 2 * L, &e);
        // A there-and-back trip of 2L meets an event twice, at t and at 2L - t: for L = 2 and t =
        // 0.5 that is 0.5, 3.5, 4.5, 7.5. Events at 0 or L sit on a turning point and are met
        // once, so they get no second series.
        if (t > 0 && t < L) periodic(2 * L - t, 2 * L, &e);
        break;
      default:
        // An event at the end fires once, when the running time reaches it.
        if (forward && t >= L) {
          // The half-open rule would leave 1.0 out of a step from 0.9 to 1.0, yet a "once" clip of
          // length 1 stops there and has no later step. Testing lo < L keeps a clamped clip, whose
          // time goes on rising, from firing the event again.
          if (lo < L && hi >= L) hits.push_back({t, 0, &e});
        } else if (inside(t)) {
          hits.push_back({t, 0, &e});
        }
        break;
    }
  }
  // In a loop of length 1, an event at 1 (pass 0) and one at 0 (pass 1) both occur at 1.0; the
  // lower pass goes first, and the reverse holds when playing backwards. Remaining ties keep the
  // order of the events list.
  std::stable_sort(hits.begin(), hits.end(), [&](const Hit& a, const Hit& b) {
    if (a.at != b.at) return forward ? a.at < b.at : a.at > b.at;
    return forward ? a.pass < b.pass : a.pass > b.pass;
  });
  for (auto& h : hits) out.push_back(h.e);
}

// Returns the position in states, or -1 when the name is absent. Transitions store these
// positions, so states must not be reordered once transitions refer to them.
int AnimatorLayer::FindState(const std::string& n) const {
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].name == n) return (int)i;
  return -1;
}

int AnimatorController::FindParameter(const std::string& n) const {
  for (size_t i = 0; i < parameters.size(); ++i)
    if (parameters[i].name == n) return (int)i;
  return -1;
}

// ---------------- parsing ----------------

namespace {

using Scope = LoadContext::Scope;

// Reports each key outside the allowed list, with the key added to the error path, but does not
// stop the caller from reading the known ones. A "comment" key is accepted in any object checked
// here.
bool CheckKeys(const Json& j, std::initializer_list<const char*> allowed, LoadContext& c) {
  bool ok = true;
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (it.key() == "comment") continue;
    bool known = false;
    for (const char* k : allowed)
      if (it.key() == k) known = true;
    if (!known) {
      std::string list;
      for (const char* k : allowed) list += std::string(list.empty() ? "" : ", ") + k;
      Scope s(c, it.key());
      c.Error("unknown key '" + it.key() + "' (expected " + list + ")");
      ok = false;
    }
  }
  return ok;
}

// A number that stays finite as a float (1e39 would become infinity).
bool IsFloat(const Json& v) { return v.is_number() && std::fabs(v.get<double>()) <= FLT_MAX; }

// Returns true only when out was written. A missing key gives false silently and a wrong type
// gives false with an error; in both cases out keeps the default the caller put there. ReadString
// and ReadBool follow the same contract.
bool ReadNumber(const Json& j, const char* key, float& out, LoadContext& c) {
  if (!j.contains(key)) return false;
  Scope s(c, key);
  const Json& v = j[key];
  if (!IsFloat(v)) {
    c.Error("expected number, got " + JsonTypeName(v));
    return false;
  }
  out = v.get<float>();
  return true;
}

bool ReadString(const Json& j, const char* key, std::string& out, LoadContext& c) {
  if (!j.contains(key)) return false;
  Scope s(c, key);
  if (!j[key].is_string()) {
    c.Error("expected string, got " + JsonTypeName(j[key]));
    return false;
  }
  out = j[key].get<std::string>();
  return true;
}

bool ReadBool(const Json& j, const char* key, bool& out, LoadContext& c) {
  if (!j.contains(key)) return false;
  Scope s(c, key);
  if (!j[key].is_boolean()) {
    c.Error("expected true or false, got " + JsonTypeName(j[key]));
    return false;
  }
  out = j[key].get<bool>();
  return true;
}

// On failure out is left alone, so the caller's default interpolation stays in force while the
// rest of the curve is parsed.
bool ParseInterp(const Json& v, KeyInterp& out, LoadContext& c) {
  static const std::map<std::string, KeyInterp> kNames = {
      {"linear", KeyInterp::Linear}, {"smooth", KeyInterp::Smooth}, {"ease", KeyInterp::Ease}, {"step", KeyInterp::Step}};
  if (v.is_string())
    if (auto it = kNames.find(v.get<std::string>()); it != kNames.end()) {
      out = it->second;
      return true;
    }
  c.Error("expected linear, smooth, ease or step, got " + v.dump());
  return false;
}

// Packs every kind of key into one Vector4 so that curves can blend them alike: true becomes (1,
// 0, 0, 0), a colour becomes r, g, b, a, and the others use x, y, z with w at 0.
bool ParseKeyValue(const Json& v, CurveProperty p, Vector4& out, LoadContext& c) {
  switch (p) {
    case CurveProperty::Active:
      if (v.is_boolean()) { out = {v.get<bool>() ? 1.0f : 0.0f, 0, 0, 0}; return true; }
      c.Error("expected true or false, got " + JsonTypeName(v));
      return false;
    case CurveProperty::Color: {
      Color col;
      // The result of ParseColor is judged by whether the error list grew. The clip and controller
      // parsers use the same before-and-after count to decide whether a part is usable.
      size_t before = c.errors ? c.errors->size() : 0;
      ParseColor(v, col, c);
      if (c.errors && c.errors->size() != before) return false;
      out = {col.r, col.g, col.b, col.a};
      return true;
    }
    default: {
      float f[3];
      if (!ReadFloats(v, f, 3, 3, c, p == CurveProperty::Rotation ? "Euler angles [x, y, z]" : "[x, y, z]")) return false;
      out = {f[0], f[1], f[2], 0};
      return true;
    }
  }
}

// Gives inner keys the slope between their two neighbours, per second. For values 0, 3, 8 at times
// 0, 1, 4 the middle tangent is (8 - 0) / 4 = 2. It needs the finished key list, because each
// slope depends on the key that follows.
void ComputeTangents(AnimationCurve& curve) {
  auto& k = curve.keys;
  for (size_t i = 0; i < k.size(); ++i) {
    k[i].tangent = {};
    if (i == 0 || i + 1 >= k.size()) continue;  // flat at the ends, so loops join smoothly
    float dt = k[i + 1].time - k[i - 1].time;
    // Three keys at the same time would divide by zero; the middle one stays flat instead.
    if (dt <= 0) continue;
    for (int a = 0; a < 4; ++a) k[i].tangent[a] = (k[i + 1].value[a] - k[i - 1].value[a]) / dt;
  }
}

// Fills curve as far as it can. An early return leaves it incomplete, so the caller checks for new
// errors before keeping it.
void ParseCurve(const Json& j, AnimationCurve& curve, LoadContext& c) {
  if (!j.is_object()) { c.Error("expected curve object, got " + JsonTypeName(j)); return; }
  CheckKeys(j, {"path", "property", "material", "interp", "keys"}, c);
  ReadString(j, "path", curve.path, c);
  std::string prop;
  if (!j.contains("property")) {
    c.Error("curve needs \"property\" (position, rotation, scale, active or color)");
    return;
  }
  ReadString(j, "property", prop, c);
  static const std::map<std::string, CurveProperty> kProps = {
      {"position", CurveProperty::Position}, {"rotation", CurveProperty::Rotation}, {"scale", CurveProperty::Scale},
      {"active", CurveProperty::Active},     {"color", CurveProperty::Color},       {"colour", CurveProperty::Color}};
  auto pit = kProps.find(prop);
  if (pit == kProps.end()) {
    Scope s(c, "property");
    if (!prop.empty()) c.Error("unknown property '" + prop + "' (expected position, rotation, scale, active or color)");
    return;
  }
  curve.property = pit->second;
  if (j.contains("material")) {
    if (curve.property != CurveProperty::Color) {
      Scope s(c, "material");
      c.Error("\"material\" is only for color curves");
    }
    ReadString(j, "material", curve.material, c);
  }
  // The default is filled in here, before curves are compared, so a colour curve without
  // "material" and one that names "_Color" count as the same property.
  if (curve.property == CurveProperty::Color && curve.material.empty()) curve.material = "_Color";
  // The curve's own "interp" is the default for its keys; a third element in a key overrides it
  // for the segment that starts there.
  KeyInterp def = KeyInterp::Linear;
  if (j.contains("interp")) {
    Scope s(c, "interp");
    ParseInterp(j["interp"], def, c);
  }
  if (!j.contains("keys")) { c.Error("curve needs \"keys\""); return; }
  Scope ks(c, "keys");
  const Json& keys = j["keys"];
  if (!keys.is_array() || keys.empty()) { c.Error("expected a non-empty list of [time, value] keys"); return; }
  for (size_t i = 0; i < keys.size(); ++i) {
    Scope s(c, std::to_string(i));
    const Json& k = keys[i];
    if (!k.is_array() || k.size() < 2 || k.size() > 3) {
      c.Error("expected [time, value] or [time, value, interp], got " + k.dump());
      continue;
    }
    Keyframe key;
    key.interp = def;
    {
      Scope ts(c, "0");
      // The type test has to come first, since get<double>() on something that is not a number
      // would throw.
      if (!IsFloat(k[0]) || k[0].get<double>() < 0) {
        c.Error("expected a time in seconds >= 0, got " + k[0].dump());
        continue;
      }
      key.time = k[0].get<float>();
      // Evaluate searches the keys by time and relies on this order. Equal times are allowed and
      // make a jump. The comparison is with the last accepted key, so a rejected one does not
      // affect those after it.
      if (!curve.keys.empty() && key.time < curve.keys.back().time) {
        c.Error(Cat("key times must not go down (", key.time, " after ", curve.keys.back().time, ")"));
        continue;
      }
    }
    {
      Scope vs(c, "1");
      if (!ParseKeyValue(k[1], curve.property, key.value, c)) continue;
    }
    if (k.size() == 3) {
      Scope is(c, "2");
      ParseInterp(k[2], key.interp, c);
    }
    curve.keys.push_back(key);
  }
  // Tangents are computed whatever the interpolation, as single keys may ask for "smooth" in a
  // curve whose default is something else.
  ComputeTangents(curve);
}

// Returns a clip object even when parsing failed, so a null test tells the caller nothing; callers
// compare the number of errors before and after.
std::shared_ptr<AnimationClip> ParseClipJson(const Json& j, LoadContext& c, const std::string& defaultName) {
  auto clip = std::make_shared<AnimationClip>();
  clip->clipName = defaultName;
  if (!j.is_object()) {
    c.Error("expected clip object, got " + JsonTypeName(j));
    return clip;
  }
  CheckKeys(j, {"name", "wrap", "length", "curves", "events"}, c);
  ReadString(j, "name", clip->clipName, c);
  if (j.contains("wrap")) {
    Scope s(c, "wrap");
    static const std::map<std::string, WrapMode> kWraps = {{"once", WrapMode::Once},
                                                           {"loop", WrapMode::Loop},
                                                           {"pingpong", WrapMode::PingPong},
                                                           {"clamp", WrapMode::ClampForever}};
    auto it = j["wrap"].is_string() ? kWraps.find(j["wrap"].get<std::string>()) : kWraps.end();
    if (it == kWraps.end()) c.Error("expected once, loop, pingpong or clamp, got " + j["wrap"].dump());
    else clip->wrap = it->second;
  }
  // Collects the latest key or event time, which becomes the clip's length unless the file gives
  // one.
  float last = 0;
  if (j.contains("curves")) {
    Scope s(c, "curves");
    const Json& cs = j["curves"];
    if (!cs.is_array()) {
      c.Error("expected list of curves, got " + JsonTypeName(cs));
    } else {
      for (size_t i = 0; i < cs.size(); ++i) {
        Scope is(c, std::to_string(i));
        AnimationCurve curve;
        size_t before = c.errors ? c.errors->size() : 0;
        ParseCurve(cs[i], curve, c);
        // A faulty curve is dropped before the duplicate test and before it can extend last, which
        // avoids follow-on errors about curves or lengths that are fine.
        if (c.errors && c.errors->size() != before) continue;
        // Path, property and material together form the binding key, so two such curves in one
        // clip would drive the same value.
        for (auto& other : clip->curves)
          if (other.path == curve.path && other.property == curve.property && other.material == curve.material)
            c.Error("a second curve for the same path and property");
        if (!curve.keys.empty()) last = std::max(last, curve.keys.back().time);
        clip->curves.push_back(std::move(curve));
      }
    }
  }
  if (j.contains("events")) {
    Scope s(c, "events");
    const Json& es = j["events"];
    if (!es.is_array()) {
      c.Error("expected list of events, got " + JsonTypeName(es));
    } else {
      for (size_t i = 0; i < es.size(); ++i) {
        Scope is(c, std::to_string(i));
        const Json& e = es[i];
        if (!e.is_object()) { c.Error("expected event object, got " + JsonTypeName(e)); continue; }
        CheckKeys(e, {"time", "function", "float", "int", "string"}, c);
        AnimationEvent ev;
        // ReadNumber returns false both for a missing key and for a wrong type, and has already
        // reported the latter. The contains test limits this message to the missing case;
        // "function" below works the same way.
        if (!ReadNumber(e, "time", ev.time, c) && !e.contains("time")) c.Error("event needs \"time\"");
        if (ev.time < 0) {
          Scope ts(c, "time");
          c.Error("event time must be >= 0");
        }
        if (!ReadString(e, "function", ev.function, c) && !e.contains("function")) c.Error("event needs \"function\"");
        ReadNumber(e, "float", ev.floatParameter, c);
        if (e.contains("int")) {
          Scope is2(c, "int");
          if (!e["int"].is_number_integer()) c.Error("expected whole number, got " + e["int"].dump());
          else ev.intParameter = e["int"].get<int>();
        }
        ReadString(e, "string", ev.stringParameter, c);
        last = std::max(last, ev.time);
        clip->events.push_back(std::move(ev));
      }
      // Events at the same time keep their order in the file, which CollectEvents preserves in
      // turn.
      std::stable_sort(clip->events.begin(), clip->events.end(),
                       [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    }
  }
  // Set before "length" is read, because ReadNumber leaves the value alone when the key is missing
  // or wrong. With the last key at 1.2 and an event at 1.5, the default is 1.5.
  clip->length = last;
  if (ReadNumber(j, "length", clip->length, c) && !(clip->length > 0)) {
    Scope s(c, "length");
    c.Error("length must be above 0");
  } else if (j.contains("length") && clip->length < last) {
    Scope s(c, "length");
    c.Error(Cat("length ", clip->length, " is shorter than the last key or event (", last, ")"));
  }
  // A clip with its one key at time 0 ends up here. WrapTime and CollectEvents treat a length of 0
  // as nothing to play, so the length is kept above it.
  if (!(clip->length > 0)) clip->length = 1.0f / 60.0f;  // a single pose
  return clip;
}

// Lets callers write a name in several ways: "animations/ui/open.clip.json", "ui/open.clip.json"
// and "ui/open" all become "ui/open". The 11 is the length of "animations/". A name that consists
// of the suffix alone is left as it is.
std::string StripName(std::string name, const char* suffix) {
  if (name.rfind("animations/", 0) == 0) name = name.substr(11);
  std::string s = suffix;
  if (name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0) name.resize(name.size() - s.size());
  return name;
}

std::string LastSegment(const std::string& name) {
  size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Builds one controller. It works on references to the caller's context and controller, so both
// must outlive it, and Run is the entry point. Names are turned into indexes as they are read,
// which stay valid while the vectors grow, as pointers would not.
struct ControllerParser {
  LoadContext& c;
  AnimatorController& ctl;
  std::map<std::string, std::shared_ptr<AnimationClip>> inlineClips;

  size_t ErrorCount() const { return c.errors ? c.errors->size() : 0; }

  // Accepts "speed": "float" or an object with "type" and "default". A faulty parameter is
  // skipped, so conditions that name it are then reported as well.
  void Parameters(const Json& j) {
    Scope s(c, "parameters");
    if (!j.is_object()) { c.Error("expected object of name: type, got " + JsonTypeName(j)); return; }
    for (auto it = j.begin(); it != j.end(); ++it) {
      Scope ps(c, it.key());
      AnimatorParameter p;
      p.name = it.key();
      const Json& v = it.value();
      std::string type;
      const Json* def = nullptr;
      if (v.is_string()) {
        type = v.get<std::string>();
      } else if (v.is_object()) {
        CheckKeys(v, {"type", "default"}, c);
        if (!v.contains("type")) { c.Error("parameter needs \"type\""); continue; }
        if (!ReadString(v, "type", type, c)) continue;
        if (v.contains("default")) def = &v["default"];
      } else {
        c.Error("expected a type name (float, int, bool, trigger) or {\"type\", \"default\"}, got " + JsonTypeName(v));
        continue;
      }
      if (type == "float") p.type = AnimatorParameter::Float;
      else if (type == "int") p.type = AnimatorParameter::Int;
      else if (type == "bool") p.type = AnimatorParameter::Bool;
      else if (type == "trigger") p.type = AnimatorParameter::Trigger;
      else { c.Error("unknown parameter type '" + type + "' (expected float, int, bool or trigger)"); continue; }
      if (def) {
        Scope ds(c, "default");
        // A whole number is a fitting default for a float, but 1.5 is not one for an int. A
        // trigger takes true or false, so it can start out set.
        if (p.type == AnimatorParameter::Float && IsFloat(*def)) p.defaultFloat = def->get<float>();
        else if (p.type == AnimatorParameter::Int && def->is_number_integer()) p.defaultInt = def->get<int>();
        else if ((p.type == AnimatorParameter::Bool || p.type == AnimatorParameter::Trigger) && def->is_boolean())
          p.defaultBool = def->get<bool>();
        else c.Error("default " + def->dump() + " does not fit a " + type + " parameter");
      }
      ctl.parameters.push_back(p);
    }
  }

  // Resolves a clip from an inline object, from the controller's own "clips", or from a file, in
  // that order; a controller clip therefore hides a file of the same name. Null means that an
  // error has been reported.
  std::shared_ptr<AnimationClip> ClipRef(const Json& v, const std::string& inlineName) {
    if (v.is_object()) {
      size_t before = ErrorCount();
      auto clip = ParseClipJson(v, c, inlineName);
      if (ErrorCount() != before) return nullptr;
      clip->name = inlineName;
      return clip;
    }
    if (!v.is_string()) { c.Error("expected a clip name or an inline clip, got " + JsonTypeName(v)); return nullptr; }
    std::string n = v.get<std::string>();
    if (auto it = inlineClips.find(n); it != inlineClips.end()) return it->second;
    std::string err;
    auto clip = Assets::Load<AnimationClip>(StripName(n, ".clip.json"), &err);
    if (!clip) c.Error("missing clip '" + n + "'" + (err.empty() ? "" : ": " + err));
    return clip;
  }

  // A plain "clip" becomes a single motion with threshold 0, and a "blend" becomes a list of
  // motions with rising thresholds. A state with neither is accepted and has no motions.
  void State(const Json& j, AnimatorState& st) {
    if (!j.is_object()) { c.Error("expected state object, got " + JsonTypeName(j)); return; }
    CheckKeys(j, {"clip", "blend", "speed", "speedParameter"}, c);
    if (j.contains("clip") && j.contains("blend")) c.Error("a state has either \"clip\" or \"blend\"");
    if (j.contains("clip")) {
      Scope s(c, "clip");
      if (auto clip = ClipRef(j["clip"], st.name)) st.motions.push_back({clip, 0, {}});
    } else if (j.contains("blend")) {
      Scope s(c, "blend");
      const Json& b = j["blend"];
      if (!b.is_object()) { c.Error("expected {\"parameter\", \"clips\"}, got " + JsonTypeName(b)); return; }
      CheckKeys(b, {"parameter", "clips"}, c);
      std::string param;
      if (!b.contains("parameter")) c.Error("blend needs \"parameter\"");
      else if (ReadString(b, "parameter", param, c)) {
        Scope ps(c, "parameter");
        st.blendParameter = FloatParameter(param);
      }
      if (!b.contains("clips")) { c.Error("blend needs \"clips\""); return; }
      Scope cs(c, "clips");
      const Json& list = b["clips"];
      if (!list.is_array() || list.empty()) { c.Error("expected a list of [clip, threshold]"); return; }
      for (size_t i = 0; i < list.size(); ++i) {
        Scope is(c, std::to_string(i));
        const Json& e = list[i];
        if (!e.is_array() || e.size() != 2 || !IsFloat(e[1])) {
          c.Error("expected [clip, threshold], got " + e.dump());
          continue;
        }
        Scope zero(c, "0");
        auto clip = ClipRef(e[0], st.name + "/" + std::to_string(i));
        if (!clip) continue;
        float th = e[1].get<float>();
        // Thresholds must rise strictly: in 0, 1, 1 the third is refused. The comparison is with
        // the last motion kept, so a clip that failed to load does not count.
        if (!st.motions.empty() && th <= st.motions.back().threshold) {
          // The current path ends in "0", the clip's place in the pair; renaming that step makes
          // the message point at the threshold instead.
          c.where.back() = "1";
          c.Error("thresholds must go up");
          continue;
        }
        st.motions.push_back({clip, th, {}});
      }
    }
    ReadNumber(j, "speed", st.speed, c);
    std::string sp;
    if (ReadString(j, "speedParameter", sp, c)) {
      Scope s(c, "speedParameter");
      st.speedParameter = FloatParameter(sp);
    }
  }

  // Returns the index of a float parameter, or -1 after reporting an unknown name or another type.
  int FloatParameter(const std::string& name) {
    int p = ctl.FindParameter(name);
    if (p < 0) c.Error("unknown parameter '" + name + "'");
    else if (ctl.parameters[p].type != AnimatorParameter::Float) c.Error("parameter '" + name + "' is not a float");
    else return p;
    return -1;
  }

  // Appends one condition to t, or reports an error and appends nothing. "open" becomes If,
  // "!open" becomes IfNot, and ["speed", ">", 0.1] becomes Greater with threshold 0.1. The
  // operators allowed depend on the parameter's type, so the parameter is looked up first.
  void Condition(const Json& v, AnimatorTransition& t) {
    AnimatorCondition cond;
    if (v.is_string()) {
      std::string n = v.get<std::string>();
      bool negate = !n.empty() && n[0] == '!';
      if (negate) n = n.substr(1);
      cond.parameter = ctl.FindParameter(n);
      if (cond.parameter < 0) { c.Error("unknown parameter '" + n + "'"); return; }
      auto type = ctl.parameters[cond.parameter].type;
      if (type != AnimatorParameter::Bool && type != AnimatorParameter::Trigger) {
        c.Error("'" + n + "' is not a bool or trigger; compare it: [\"" + n + "\", \">\", 0]");
        return;
      }
      if (negate && type == AnimatorParameter::Trigger) { c.Error("a trigger cannot be tested for not set"); return; }
      cond.op = negate ? AnimatorCondition::IfNot : AnimatorCondition::If;
      t.conditions.push_back(cond);
      return;
    }
    if (!v.is_array() || v.size() != 3 || !v[0].is_string() || !v[1].is_string()) {
      c.Error("expected \"flag\", \"!flag\" or [parameter, op, value], got " + v.dump());
      return;
    }
    std::string n = v[0].get<std::string>(), op = v[1].get<std::string>();
    cond.parameter = ctl.FindParameter(n);
    if (cond.parameter < 0) {
      Scope s(c, "0");
      c.Error("unknown parameter '" + n + "'");
      return;
    }
    auto type = ctl.parameters[cond.parameter].type;
    const Json& val = v[2];
    Scope opScope(c, "1");
    switch (type) {
      case AnimatorParameter::Float:
        if (op == ">") cond.op = AnimatorCondition::Greater;
        else if (op == "<") cond.op = AnimatorCondition::Less;
        else { c.Error("float '" + n + "' takes > or <, not " + op); return; }
        break;
      case AnimatorParameter::Int:
        if (op == ">") cond.op = AnimatorCondition::Greater;
        else if (op == "<") cond.op = AnimatorCondition::Less;
        else if (op == "==") cond.op = AnimatorCondition::Equals;
        else if (op == "!=") cond.op = AnimatorCondition::NotEquals;
        else { c.Error("int '" + n + "' takes >, <, == or !=, not " + op); return; }
        break;
      case AnimatorParameter::Bool:
        if (op != "==") { c.Error("bool '" + n + "' takes ==, not " + op); return; }
        break;
      case AnimatorParameter::Trigger:
        c.Error("trigger '" + n + "' is tested by its name alone: \"" + n + "\"");
        return;
    }
    // The operator has passed, so the path moves from element 1 to element 2 and later messages
    // point at the value.
    c.where.back() = "2";
    if (type == AnimatorParameter::Bool) {
      if (!val.is_boolean()) { c.Error("expected true or false, got " + val.dump()); return; }
      // Booleans are stored without a threshold: ["open", "==", false] gives the same condition as
      // "!open".
      cond.op = val.get<bool>() ? AnimatorCondition::If : AnimatorCondition::IfNot;
    } else if (type == AnimatorParameter::Int) {
      if (!val.is_number_integer()) { c.Error("expected whole number, got " + val.dump()); return; }
      cond.threshold = (float)val.get<int>();
    } else {
      if (!IsFloat(val)) { c.Error("expected number, got " + val.dump()); return; }
      cond.threshold = val.get<float>();
    }
    t.conditions.push_back(cond);
  }

  // Failure is -2 because -1 already stands for "any" as the source of a transition. Callers treat
  // both as negative, but the two must not be mixed up.
  int StateIndex(const AnimatorLayer& layer, const Json& v) {
    if (!v.is_string()) { c.Error("expected state name, got " + JsonTypeName(v)); return -2; }
    std::string n = v.get<std::string>();
    int i = layer.FindState(n);
    if (i < 0) c.Error("unknown state '" + n + "'");
    return i < 0 ? -2 : i;
  }

  // Reads one entry and stores a copy of it for each source state: from ["idle", "walk"] to "jump"
  // makes two transitions that differ in from alone. The layer's states must be complete by now,
  // since names are resolved at once.
  void Transition(const Json& j, AnimatorLayer& layer) {
    if (!j.is_object()) { c.Error("expected transition object, got " + JsonTypeName(j)); return; }
    CheckKeys(j, {"from", "to", "when", "exitTime", "duration", "offset", "canTransitionToSelf"}, c);
    AnimatorTransition t;
    std::vector<int> froms;
    if (!j.contains("from")) c.Error("transition needs \"from\" (a state, a list of states or \"any\")");
    else {
      Scope s(c, "from");
      const Json& f = j["from"];
      if (f.is_string() && f.get<std::string>() == "any") froms.push_back(-1);
      else if (f.is_array()) {
        for (size_t i = 0; i < f.size(); ++i) {
          Scope is(c, std::to_string(i));
          int k = StateIndex(layer, f[i]);
          if (k >= 0) froms.push_back(k);
        }
      } else if (int k = StateIndex(layer, f); k >= 0) froms.push_back(k);
    }
    if (!j.contains("to")) c.Error("transition needs \"to\"");
    else {
      Scope s(c, "to");
      t.to = StateIndex(layer, j["to"]);
    }
    if (j.contains("when")) {
      Scope s(c, "when");
      const Json& w = j["when"];
      if (!w.is_array()) c.Error("expected a list of conditions, got " + JsonTypeName(w));
      else
        for (size_t i = 0; i < w.size(); ++i) {
          Scope is(c, std::to_string(i));
          Condition(w[i], t);
        }
    }
    if (ReadNumber(j, "exitTime", t.exitTime, c)) {
      t.hasExitTime = true;
      if (t.exitTime < 0) {
        Scope s(c, "exitTime");
        c.Error("exitTime must be >= 0");
      }
    }
    if (ReadNumber(j, "duration", t.duration, c) && t.duration < 0) {
      Scope s(c, "duration");
      c.Error("duration must be >= 0");
    }
    if (ReadNumber(j, "offset", t.offset, c) && (t.offset < 0 || t.offset > 1)) {
      Scope s(c, "offset");
      c.Error("offset is a normalized time in 0..1");
    }
    ReadBool(j, "canTransitionToSelf", t.canTransitionToSelf, c);
    if (!t.hasExitTime && !j.contains("when")) c.Error("transition needs \"when\" conditions, an \"exitTime\" or both");
    // Without a valid target nothing is stored, so an unresolved state index does not get into the
    // layer. The error has been reported above.
    if (t.to < 0) return;
    for (int f : froms) {
      t.from = f;
      // The index is the size before the push, which is the slot the copy is about to take. States
      // and the "any" list hold these indexes in file order.
      int index = (int)layer.transitions.size();
      layer.transitions.push_back(t);
      if (f < 0) layer.anyTransitions.push_back(index);
      else layer.states[f].transitions.push_back(index);
    }
  }

  void Layer(const Json& j, AnimatorLayer& layer, bool topLevel) {
    if (!j.is_object()) { c.Error("expected layer object, got " + JsonTypeName(j)); return; }
    // With topLevel the controller object doubles as its single layer, and Run has already checked
    // its keys; checking again here would reject "parameters" and "clips".
    if (!topLevel) CheckKeys(j, {"name", "weight", "blending", "default", "states", "transitions"}, c);
    ReadString(j, "name", layer.name, c);
    ReadNumber(j, "weight", layer.weight, c);
    std::string blending;
    if (ReadString(j, "blending", blending, c)) {
      Scope s(c, "blending");
      if (blending == "additive") layer.additive = true;
      else if (blending != "override") c.Error("expected override or additive, got '" + blending + "'");
    }
    if (!j.contains("states")) { c.Error("layer needs \"states\""); return; }
    {
      Scope s(c, "states");
      const Json& st = j["states"];
      if (!st.is_object() || st.empty()) { c.Error("expected object of state name: state"); return; }
      for (auto it = st.begin(); it != st.end(); ++it) {
        Scope ss(c, it.key());
        if (it.key() == "any") { c.Error("\"any\" names every state in transitions; pick another state name"); continue; }
        AnimatorState state;
        state.name = it.key();
        State(it.value(), state);
        layer.states.push_back(std::move(state));
      }
    }
    std::string def;
    if (ReadString(j, "default", def, c)) {
      Scope s(c, "default");
      layer.defaultState = layer.FindState(def);
      if (layer.defaultState < 0) {
        c.Error("unknown state '" + def + "'");
        // Falls back to the first state so the index stays usable for the rest of the parse,
        // although the error already condemns the controller.
        layer.defaultState = 0;
      }
    }
    if (j.contains("transitions")) {
      Scope s(c, "transitions");
      const Json& ts = j["transitions"];
      if (!ts.is_array()) c.Error("expected list of transitions, got " + JsonTypeName(ts));
      else
        for (size_t i = 0; i < ts.size(); ++i) {
          Scope is(c, std::to_string(i));
          Transition(ts[i], layer);
        }
    }
  }

  // Handles both layouts: "layers" with a list, or one layer written straight into the controller
  // object. Parameters and clips are read before the layers because conditions, blends and states
  // look them up.
  void Run(const Json& j) {
    if (!j.is_object()) { c.Error("expected controller object, got " + JsonTypeName(j)); return; }
    bool single = !j.contains("layers");
    if (single) CheckKeys(j, {"parameters", "clips", "states", "transitions", "default", "name", "weight", "blending"}, c);
    else CheckKeys(j, {"parameters", "clips", "layers"}, c);
    if (j.contains("parameters")) Parameters(j["parameters"]);
    if (j.contains("clips")) {
      Scope s(c, "clips");
      const Json& cl = j["clips"];
      if (!cl.is_object()) c.Error("expected object of clip name: clip, got " + JsonTypeName(cl));
      else
        for (auto it = cl.begin(); it != cl.end(); ++it) {
          Scope cs(c, it.key());
          size_t before = ErrorCount();
          auto clip = ParseClipJson(it.value(), c, it.key());
          // Clips with errors are not registered, so a state that names one goes on to look for a
          // file and may add a "missing clip" error.
          if (ErrorCount() == before) {
            clip->name = it.key();
            inlineClips[it.key()] = clip;
          }
        }
    }
    if (single) {
      ctl.layers.emplace_back();
      ctl.layers.back().name = "Base";
      Layer(j, ctl.layers.back(), true);
    } else {
      Scope s(c, "layers");
      const Json& ls = j["layers"];
      if (!ls.is_array() || ls.empty()) { c.Error("expected a non-empty list of layers"); return; }
      for (size_t i = 0; i < ls.size(); ++i) {
        Scope is(c, std::to_string(i));
        ctl.layers.emplace_back();
        ctl.layers.back().name = i == 0 ? "Base" : "Layer " + std::to_string(i);
        Layer(ls[i], ctl.layers.back(), false);
      }
    }
    // The first layer is the base the others go on top of, so its weight is 1 whatever the file
    // says.
    if (!ctl.layers.empty()) ctl.layers[0].weight = 1;
    // The union of everything the states animate.
    for (auto& layer : ctl.layers)
      for (auto& st : layer.states)
        for (auto& m : st.motions) {
          // curveBinding runs parallel to the clip's curves and gives each one's index in
          // ctl.bindings. If two clips both turn "Arm", their curves share one index. The list
          // belongs to the motion, not the clip, so a clip can be used by several states or
          // controllers.
          m.curveBinding.clear();
          for (auto& curve : m.clip->curves) {
            AnimBindingKey key{curve.path, curve.property, curve.material};
            auto it = std::find(ctl.bindings.begin(), ctl.bindings.end(), key);
            int index = (int)(it - ctl.bindings.begin());
            if (it == ctl.bindings.end()) {
              ctl.bindings.push_back(key);
              // Stays parallel to bindings. The first clip found to animate a property supplies
              // its fallback, taken from that curve's first key.
              ctl.fallbackRest.push_back(curve.keys.empty() ? Vector4{1, 1, 1, 1} : curve.keys.front().value);
            }
            m.curveBinding.push_back(index);
          }
        }
  }
};

std::string JoinErrors(const std::vector<std::string>& errors) {
  std::string s;
  for (auto& e : errors) s += (s.empty() ? "" : "\n") + e;
  return s;
}

// Loads a clip entirely or not at all: one error gives null, with the messages joined by newlines.
// The shorter display path is for messages, while PathOf gives the one that is opened. Without a
// "name" key the clip is named after the last part of its path.
std::shared_ptr<AnimationClip> LoadClipFile(const std::string& name, std::string* error) {
  std::string n = StripName(name, ".clip.json");
  std::string display = "assets/animations/" + n + ".clip.json";
  Json j;
  if (!ReadJsonFile(Assets::PathOf("animations/" + n + ".clip.json"), display, j, error)) return nullptr;
  std::vector<std::string> errors;
  LoadContext c;
  c.file = display;
  c.errors = &errors;
  auto clip = ParseClipJson(j, c, LastSegment(n));
  if (!errors.empty()) {
    if (error) *error = JoinErrors(errors);
    return nullptr;
  }
  return clip;
}

// Works like LoadClipFile, but parsing may load further clip files through ClipRef, whose problems
// are then reported as errors of this controller.
std::shared_ptr<AnimatorController> LoadControllerFile(const std::string& name, std::string* error) {
  std::string n = StripName(name, ".controller.json");
  std::string display = "assets/animations/" + n + ".controller.json";
  Json j;
  if (!ReadJsonFile(Assets::PathOf("animations/" + n + ".controller.json"), display, j, error)) return nullptr;
  std::vector<std::string> errors;
  LoadContext c;
  c.file = display;
  c.errors = &errors;
  auto ctl = std::make_shared<AnimatorController>();
  ControllerParser{c, *ctl, {}}.Run(j);
  if (!errors.empty()) {
    if (error) *error = JoinErrors(errors);
    return nullptr;
  }
  return ctl;
}

// The value itself is not used; initialising it at start-up runs the lambda, which makes both
// asset types loadable by name and adds the folder check to the scene validators.
[[maybe_unused]] const bool kRegistered = [] {
  Assets::RegisterLoader<AnimationClip>("animation clip", &LoadClipFile);
  Assets::RegisterLoader<AnimatorController>("animator controller", &LoadControllerFile);
  SceneLoader::RegisterValidator([](std::vector<std::string>& errors) { AnimationFiles::ValidateAll(errors); });
  return true;
}();

}  // namespace

namespace AnimationFiles {

// Parses text already in memory. errors may hold earlier entries from the caller, so success is
// judged by whether this call added any, not by the list being empty.
std::shared_ptr<AnimationClip> ParseClip(const std::string& text, const std::string& display,
                                         std::vector<std::string>& errors, const std::string& defaultName) {
  Json j;
  std::string err;
  if (!ParseJsonText(text, display, j, &err)) {
    errors.push_back(err);
    return nullptr;
  }
  LoadContext c;
  c.file = display;
  c.errors = &errors;
  size_t before = errors.size();
  auto clip = ParseClipJson(j, c, defaultName);
  return errors.size() == before ? clip : nullptr;
}

// Follows the same error rule as ParseClip. Clip names that are not defined in the text are still
// looked up as files.
std::shared_ptr<AnimatorController> ParseController(const std::string& text, const std::string& display,
                                                    std::vector<std::string>& errors) {
  Json j;
  std::string err;
  if (!ParseJsonText(text, display, j, &err)) {
    errors.push_back(err);
    return nullptr;
  }
  LoadContext c;
  c.file = display;
  c.errors = &errors;
  size_t before = errors.size();
  auto ctl = std::make_shared<AnimatorController>();
  ControllerParser{c, *ctl, {}}.Run(j);
  return errors.size() == before ? ctl : nullptr;
}

// Parses every clip and controller file below the animations folder for its errors alone and
// throws the results away. A project without that folder passes.
void ValidateAll(std::vector<std::string>& errors) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path root = Assets::PathOf("animations");
  if (!fs::is_directory(root, ec)) return;
  std::vector<fs::path> files;
  // The error_code overloads report trouble through ec instead of throwing, and the loop ends at
  // the first failure.
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file(ec)) files.push_back(it->path());
  // Directory order is unspecified, so sorting keeps the list of errors in the same order from run
  // to run.
  std::sort(files.begin(), files.end());
  auto endsWith = [](const std::string& s, const std::string& suf) {
    return s.size() > suf.size() && s.compare(s.size() - suf.size(), suf.size(), suf) == 0;
  };
  for (auto& f : files) {
    std::string rel = fs::relative(f, root, ec).generic_string();
    std::string display = "assets/animations/" + rel;
    Json j;
    std::string err;
    if (endsWith(rel, ".clip.json")) {
      if (!ReadJsonFile(f.string(), display, j, &err)) { errors.push_back(err); continue; }
      LoadContext c;
      c.file = display;
      c.errors = &errors;
      // The 10 is the length of ".clip.json": "ui/open.clip.json" becomes "ui/open" and then
      // "open", the same default name LoadClipFile would give.
      ParseClipJson(j, c, LastSegment(rel.substr(0, rel.size() - 10)));
    } else if (endsWith(rel, ".controller.json")) {
      if (!ReadJsonFile(f.string(), display, j, &err)) { errors.push_back(err); continue; }
      LoadContext c;
      c.file = display;
      c.errors = &errors;
      AnimatorController ctl;
      ControllerParser{c, ctl, {}}.Run(j);
    } else if (rel.find("/.") == std::string::npos && rel[0] != '.' && !endsWith(rel, ".md")) {
      errors.push_back(display + ": not an animation file (names end in .clip.json or .controller.json)");
    }
  }
}

}  // namespace AnimationFiles

}  // namespace bt
