// Bindings: the built-in defaults (used when assets/input.json is missing or
// broken), the file format, control strings and the stored rebindings.
#include <nlohmann/json.hpp>

#include <cmath>
#include <set>

#include "engine/core/Log.h"
#include "engine/core/SceneLoader.h"
#include "engine/input/InputInternal.h"

namespace bt::input {

using Json = nlohmann::json;

namespace {

// One int holds either a key code or an axis, told apart by sign. Axis 0 is stored as -1 and axis
// 4 as -5; a plain minus would leave axis 0 looking like a key. ParseControl undoes it with the
// same sum: -1 - (-5) = 4.
struct PadName {
  const char* name;
  int key;  // KeyCode, or -1 - axis for an axis
};
const PadName kPadNames[] = {
    {"south", (int)KeyCode::PadSouth},
    {"a", (int)KeyCode::PadSouth},
    {"east", (int)KeyCode::PadEast},
    {"b", (int)KeyCode::PadEast},
    {"west", (int)KeyCode::PadWest},
    {"x", (int)KeyCode::PadWest},
    {"north", (int)KeyCode::PadNorth},
    {"y", (int)KeyCode::PadNorth},
    {"back", (int)KeyCode::PadBack},
    {"guide", (int)KeyCode::PadGuide},
    {"start", (int)KeyCode::PadStart},
    {"leftstick", (int)KeyCode::PadLeftStick},
    {"rightstick", (int)KeyCode::PadRightStick},
    {"leftshoulder", (int)KeyCode::PadLeftShoulder},
    {"rightshoulder", (int)KeyCode::PadRightShoulder},
    {"dpup", (int)KeyCode::PadDpadUp},
    {"dpdown", (int)KeyCode::PadDpadDown},
    {"dpleft", (int)KeyCode::PadDpadLeft},
    {"dpright", (int)KeyCode::PadDpadRight},
    {"leftx", -1 - LeftX},
    {"lefty", -1 - LeftY},
    {"rightx", -1 - RightX},
    {"righty", -1 - RightY},
    {"lefttrigger", -1 - LeftTrigger},
    {"righttrigger", -1 - RightTrigger},
};

InputBinding B(const char* name, std::vector<std::string> pos, std::vector<std::string> neg = {},
               std::vector<std::string> axes = {}) {
  InputBinding b;
  b.name = name;
  b.positive = std::move(pos);
  b.negative = std::move(neg);
  b.axes = std::move(axes);
  return b;
}

// Reads a list of control names without checking them; CheckBinding does that later. On a wrong
// value the result is empty and `error` is set. An empty list is valid, so callers must look at
// `error` to tell the two apart.
std::vector<std::string> Strings(const Json& j, const char* field, std::string* error) {
  std::vector<std::string> out;
  if (!j.is_array()) {
    *error = std::string("'") + field + "' must be a list of control names";
    return out;
  }
  for (auto& v : j) {
    if (!v.is_string()) {
      *error = std::string("'") + field + "' must be a list of control names";
      return {};
    }
    out.push_back(v.get<std::string>());
  }
  return out;
}

}  // namespace

// Exact comparison, floats included, and the order of the controls counts: the same keys listed in
// another order make a different binding. A field added to InputBinding has to be added here too,
// or a change to it goes unnoticed.
bool SameBinding(const InputBinding& a, const InputBinding& b) {
  return a.name == b.name && a.positive == b.positive && a.negative == b.negative && a.axes == b.axes &&
         a.dead == b.dead && a.sensitivity == b.sensitivity && a.gravity == b.gravity && a.snap == b.snap;
}

// Tests a complete binding, whatever order its fields were read in. An input with no controls at
// all passes. `error` must not be null here, unlike in ParseControl.
bool CheckBinding(const InputBinding& b, std::string* error) {
  if (b.name.empty()) {
    *error = "an input without a name";
    return false;
  }
  auto check = [&](const std::vector<std::string>& list, bool wantAnalog, const char* field) {
    for (auto& c : list) {
      bool analog = false;
      int key = 0, axis = 0;
      float sign = 1;
      std::string e;
      if (!ParseControl(c, analog, key, axis, sign, &e)) {
        *error = Cat("'", b.name, "' ", field, ": ", e);
        return false;
      }
      // Keys and axes live in separate lists, so a valid control in the wrong list is refused too:
      // "pad:leftx" under "positive" fails, and so does "key:a" under "axes".
      if (analog != wantAnalog) {
        *error = Cat("'", b.name, "' ", field, ": '", c, "' is ",
                     analog ? "a stick or trigger axis; put it under \"axes\"" : "a key or button; put it under \"positive\" or \"negative\"");
        return false;
      }
    }
    return true;
  };
  if (!check(b.positive, false, "positive") || !check(b.negative, false, "negative") || !check(b.axes, true, "axes"))
    return false;
  // Written as a negated range so that NaN, for which every comparison is false, is refused along
  // with -0.1 and 1. The test below uses the same form and also refuses infinity.
  if (!(b.dead >= 0 && b.dead < 1)) {
    *error = Cat("'", b.name, "': dead must be in [0, 1)");
    return false;
  }
  if (!(b.sensitivity > 0 && std::isfinite(b.sensitivity)) || !(b.gravity > 0 && std::isfinite(b.gravity))) {
    *error = Cat("'", b.name, "': sensitivity and gravity must be positive");
    return false;
  }
  return true;
}

namespace {

// Fields that are not given keep the defaults of InputBinding, and an unknown field is an error,
// so a misspelt one cannot pass unnoticed. This Json type walks its keys in sorted order, so a
// fault in "axes", "dead" or "gravity" is met before "name" is read and its message lacks the
// input's name; the index that BindingList adds still shows the place.
bool BindingFromJson(const Json& j, InputBinding& b, std::string* error) {
  if (!j.is_object()) {
    *error = "each input must be an object";
    return false;
  }
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& k = it.key();
    const Json& v = it.value();
    std::string e;
    if (k == "name") {
      if (!v.is_string()) e = "'name' must be text";
      else b.name = v.get<std::string>();
    } else if (k == "positive") b.positive = Strings(v, "positive", &e);
    else if (k == "negative") b.negative = Strings(v, "negative", &e);
    else if (k == "axes") b.axes = Strings(v, "axes", &e);
    else if (k == "dead" || k == "sensitivity" || k == "gravity") {
      if (!v.is_number()) e = "'" + k + "' must be a number";
      else (k == "dead" ? b.dead : k == "sensitivity" ? b.sensitivity : b.gravity) = v.get<float>();
    } else if (k == "snap") {
      if (!v.is_boolean()) e = "'snap' must be true or false";
      else b.snap = v.get<bool>();
    } else e = "unknown field '" + k + "'";
    if (!e.empty()) {
      *error = b.name.empty() ? e : "'" + b.name + "': " + e;
      return false;
    }
  }
  return CheckBinding(b, error);
}

// The keys must match those BindingFromJson accepts: one it does not know would make the whole
// stored list fail to load.
Json BindingToJson(const InputBinding& b) {
  Json j = Json::object();
  j["name"] = b.name;
  j["positive"] = b.positive;
  j["negative"] = b.negative;
  j["axes"] = b.axes;
  j["dead"] = b.dead;
  j["sensitivity"] = b.sensitivity;
  j["gravity"] = b.gravity;
  j["snap"] = b.snap;
  return j;
}

// Appends to `out` as it goes, so after a failure `out` may already hold the entries before the
// bad one. Callers pass a list they can throw away. Positions in messages count from 0.
bool BindingList(const Json& j, std::vector<InputBinding>& out, std::string* error) {
  if (!j.is_array()) {
    *error = "expected a list of inputs";
    return false;
  }
  std::set<std::string> seen;
  for (size_t i = 0; i < j.size(); ++i) {
    InputBinding b;
    std::string e;
    if (!BindingFromJson(j[i], b, &e)) {
      *error = Cat("input ", i, ": ", e);
      return false;
    }
    // insert reports false in `second` when the name is already there. Only names within this one
    // list are compared, and case matters.
    if (!seen.insert(b.name).second) {
      *error = Cat("input ", i, ": '", b.name, "' is listed twice");
      return false;
    }
    out.push_back(std::move(b));
  }
  return true;
}

}  // namespace

// Splits a control string into its device and name. For a key or button, `key` is set and `analog`
// stays false; for a stick or trigger, `analog` is true and `axis` and `sign` are set.
// "-pad:lefty" gives analog true, the left stick's vertical axis and sign -1. `error` may be null
// when only the result matters.
bool ParseControl(std::string_view s, bool& analog, int& key, int& axis, float& sign, std::string* error) {
  analog = false;
  key = 0;
  axis = 0;
  sign = 1;
  std::string_view body = s;
  bool negated = false;
  if (!body.empty() && body[0] == '-') {
    negated = true;
    body.remove_prefix(1);
  }
  // Only the first colon splits, so the rest is the name as written, spaces and punctuation
  // included: "key:left ctrl", "key:.".
  auto colon = body.find(':');
  if (colon == std::string_view::npos) {
    if (error) *error = Cat("'", s, "' is not a control (expected key:NAME, mouse:N or pad:NAME)");
    return false;
  }
  std::string_view kind = body.substr(0, colon), name = body.substr(colon + 1);
  if (kind == "key") {
    KeyCode k = KeyFromName(name);
    // Codes from Mouse0 upwards are refused under "key", so a mouse button has to be written as
    // mouse:N.
    if (k == KeyCode::None || k >= KeyCode::Mouse0) {
      if (error) *error = Cat("unknown key '", name, "'");
      return false;
    }
    key = (int)k;
  } else if (kind == "mouse") {
    if (name != "0" && name != "1" && name != "2") {
      if (error) *error = Cat("unknown mouse button '", name, "' (0, 1 or 2)");
      return false;
    }
    // Relies on the three mouse codes being consecutive: "mouse:2" becomes Mouse0 + 2.
    key = (int)KeyCode::Mouse0 + (name[0] - '0');
  } else if (kind == "pad") {
    const PadName* found = nullptr;
    for (auto& p : kPadNames)
      if (name == p.name) found = &p;
    if (!found) {
      if (error) *error = Cat("unknown game-pad control '", name, "'");
      return false;
    }
    if (found->key < 0) {
      analog = true;
      axis = -1 - found->key;
      sign = negated ? -1.0f : 1.0f;
      return true;
    }
    key = found->key;
  } else {
    if (error) *error = Cat("'", s, "': unknown device '", kind, "' (key, mouse or pad)");
    return false;
  }
  // Axes have returned by now, so a minus still pending belongs to a key or button, which has no
  // direction to turn round: "-key:a" is an error.
  if (negated) {
    if (error) *error = Cat("'", s, "': only stick and trigger axes can be inverted");
    return false;
  }
  return true;
}

// These entries do not pass through CheckBinding here, so their control names must be spelled as
// ParseControl knows them. One control may serve several inputs: space is both Jump and Submit.
// The minus on "-pad:lefttrigger" makes the two triggers push Vehicle in opposite directions.
std::vector<InputBinding> BuiltinBindings() {
  std::vector<InputBinding> v;
  v.push_back(B("Horizontal", {"key:d", "key:right", "pad:dpright"}, {"key:a", "key:left", "pad:dpleft"}, {"pad:leftx"}));
  v.push_back(B("Vertical", {"key:w", "key:up", "pad:dpup"}, {"key:s", "key:down", "pad:dpdown"}, {"-pad:lefty"}));
  v.push_back(B("Jump", {"key:space", "pad:south"}));
  v.push_back(B("Attack", {"key:j", "key:left ctrl", "key:x", "mouse:1", "pad:west"}));
  v.push_back(B("Camera", {"key:c", "key:tab", "mouse:2", "pad:north", "pad:rightstick"}));
  v.push_back(B("RHorizontal", {"key:."}, {"key:,"}, {"pad:rightx"}));
  v.push_back(B("RVertical", {"key:page up"}, {"key:page down"}, {"-pad:righty"}));
  v.push_back(B("Vehicle", {"key:w", "key:up"}, {"key:s", "key:down"}, {"pad:righttrigger", "-pad:lefttrigger"}));
  v.push_back(B("Submit", {"key:return", "key:keypad enter", "key:space", "pad:south"}));
  v.push_back(B("Cancel", {"key:escape", "key:backspace", "pad:east"}));
  v.push_back(B("Pause", {"key:escape", "key:p", "pad:start"}));
  v.push_back(B("TiltX", {"key:e"}, {"key:q"}, {"pad:rightx"}));
  // Throttle triggers answer early; tilt keys lean in a little slower than walking.
  for (auto& b : v) {
    // Matched by name: renaming an entry above without renaming it here silently loses its tuning.
    if (b.name == "Vehicle") b.dead = 0.1f;
    if (b.name == "TiltX") b.sensitivity = b.gravity = 2;
  }
  return v;
}

// Everything is collected in a local BindingsFile and moved to `out` at the very end, so a file
// refused halfway leaves `out` as it was.
bool ParseBindingsFile(const std::string& text, BindingsFile& out, std::string* error) {
  if (JsonDepthExceededAt(text)) {
    *error = "not valid JSON: nested deeper than 512 levels";
    return false;
  }
  // The false turns parser exceptions off; bad text gives a discarded value instead, tested next.
  // The depth test has to come first, since the parser itself is what could run out of stack.
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded()) {
    *error = "not valid JSON";
    return false;
  }
  if (!j.is_object()) {
    *error = "expected an object with \"inputs\"";
    return false;
  }
  BindingsFile f;
  bool haveInputs = false;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& k = it.key();
    const Json& v = it.value();
    if (k == "inputs") {
      if (!BindingList(v, f.inputs, error)) return false;
      haveInputs = true;
    } else if (k == "mouse_as_touch") {
      if (!v.is_boolean()) {
        *error = "'mouse_as_touch' must be true or false";
        return false;
      }
      f.mouseAsTouch = v.get<bool>();
    } else if (k == "tilt_emulation_scale") {
      // Zero is refused and 1 is allowed. The type test comes first because get<double> throws on
      // a value such as text.
      if (!v.is_number() || !(v.get<double>() > 0 && v.get<double>() <= 1)) {
        *error = "'tilt_emulation_scale' must be a number in (0, 1]";
        return false;
      }
      f.tiltScale = v.get<float>();
    } else if (k == "mappings") {
      std::string e;
      f.mappings = Strings(v, "mappings", &e);
      if (!e.empty()) {
        *error = "'mappings' must be a list of game-controller mapping lines";
        return false;
      }
    } else if (k == "comment") {
      // Free text for whoever edits the file.
    } else {
      *error = "unknown field '" + k + "'";
      return false;
    }
  }
  // A missing "inputs" and an empty list are treated alike: a file must define at least one input.
  if (!haveInputs || f.inputs.empty()) {
    *error = "no \"inputs\" listed";
    return false;
  }
  out = std::move(f);
  return true;
}

bool ParseOverrideList(const std::string& text, std::vector<InputBinding>& out, std::string* error) {
  // Empty text means nothing was stored, which is a success with no changes, not a JSON error.
  if (text.empty()) return true;
  // The player's changes come from the settings store, which anyone can edit.
  if (JsonDepthExceededAt(text)) {
    *error = "not valid JSON: nested deeper than 512 levels";
    return false;
  }
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded()) {
    *error = "not valid JSON";
    return false;
  }
  return BindingList(j, out, error);
}

// Parses into a separate list first, so a fault in any entry leaves `inputs` untouched instead of
// half changed.
bool ApplyOverrides(const std::string& text, std::vector<InputBinding>& inputs, std::string* error) {
  std::vector<InputBinding> list;
  if (!ParseOverrideList(text, list, error)) return false;
  for (auto& o : list) {
    bool found = false;
    for (auto& b : inputs)
      if (b.name == o.name) {
        // The stored entry replaces the whole binding, not single fields: one that holds only a
        // name and a new key also resets axes, dead zone and the rest to the InputBinding
        // defaults.
        b = o;
        found = true;
      }
    // A stored change of an input that no longer exists is dropped quietly on
    // the next save; it cannot affect anything.
    if (!found) Log::Info("input: stored binding of unknown input '", o.name, "' ignored");
  }
  return true;
}

// An empty list becomes "[]", which ParseOverrideList reads back as no changes. Each entry is
// written with all its fields, as ApplyOverrides replaces whole bindings.
std::string OverridesToText(const std::vector<InputBinding>& changed) {
  Json j = Json::array();
  for (auto& b : changed) j.push_back(BindingToJson(b));
  return j.dump();
}

}  // namespace bt::input
