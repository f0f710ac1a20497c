// The --input replay file: {"events": [{"t": 0.5, "axis": "Horizontal", "value": 1}, ...]}.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/core/App.h"
#include "engine/core/JsonStrict.h"
#include "engine/core/Log.h"
#include "engine/core/SceneLoader.h"
#include "engine/input/InputInternal.h"

namespace bt::input {

using Json = nlohmann::json;

namespace {

// Which fields each kind of event may carry besides "t".
struct KindInfo {
  // The field whose presence picks the kind; ParseEvent also reads the event's main value from it,
  // such as the input name in "axis" or the number in "tilt_x".
  const char* key;
  ReplayEvent::Kind kind;
  // Only presence is checked from these lists; the types and ranges of the values are checked per
  // kind at the end of ParseEvent.
  std::vector<const char*> required;
  std::vector<const char*> optional;
};
// Built once and never changed, so ParseEvent can keep a pointer to an entry after its loop ends.
const std::vector<KindInfo>& Kinds() {
  static const std::vector<KindInfo> k = {
      {"axis", ReplayEvent::Kind::Axis, {"value"}, {}},
      {"button", ReplayEvent::Kind::Button, {"down"}, {}},
      {"key", ReplayEvent::Kind::Key, {"down"}, {}},
      {"pointer", ReplayEvent::Kind::Pointer, {"phase"}, {"x", "y"}},
      {"tilt_x", ReplayEvent::Kind::Tilt, {}, {}},
      {"pad", ReplayEvent::Kind::Pad, {}, {}},
  };
  return k;
}

// The type test has to come first, because get<double>() throws on a string or null.
bool Finite(const Json& v) { return v.is_number() && std::isfinite(v.get<double>()); }

// Works in stages: find the kind, reject stray fields, check that the needed ones exist, then
// check values. The order matters, since operator[] on a const Json requires the key to exist. On
// false, *error is set and ev may be half filled, so the caller must drop it.
bool ParseEvent(const Json& j, ReplayEvent& ev, std::string* error) {
  if (!j.is_object()) {
    *error = "expected an object such as {\"t\": 1, \"button\": \"Jump\", \"down\": true}";
    return false;
  }
  const KindInfo* kind = nullptr;
  // The loop goes on after a match so that a second kind in the same event is an error instead of
  // being silently ignored.
  for (auto& k : Kinds()) {
    if (!j.contains(k.key)) continue;
    if (kind) {
      *error = Cat("has both '", kind->key, "' and '", k.key, "'; one event does one thing");
      return false;
    }
    kind = &k;
  }
  if (!kind) {
    *error = "says nothing to do (expected one of axis, button, key, pointer, tilt_x, pad)";
    return false;
  }
  // A field that belongs to another kind fails too: "value" on a "button" event is rejected, so a
  // misspelled or misplaced field can't pass unnoticed.
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& f = it.key();
    bool ok = f == "t" || f == kind->key;
    for (auto* r : kind->required) ok = ok || f == r;
    for (auto* o : kind->optional) ok = ok || f == o;
    if (!ok) {
      *error = Cat("unknown field '", f, "' for a ", kind->key, " event");
      return false;
    }
  }
  if (!j.contains("t")) {
    *error = "has no 't' (seconds from the start of the run)";
    return false;
  }
  if (!Finite(j["t"]) || j["t"].get<double>() < 0) {
    *error = "'t' must be a number of seconds >= 0";
    return false;
  }
  for (auto* r : kind->required)
    if (!j.contains(r)) {
      *error = Cat("a ", kind->key, " event needs '", r, "'");
      return false;
    }
  ev.kind = kind->kind;
  ev.t = j["t"].get<double>();
  const Json& main = j[kind->key];
  // Stores the flag and reports success in one go, so a case can end by returning it. Only true
  // and false pass; 0 and 1 do not.
  auto needBool = [&](const char* f) {
    if (!j[f].is_boolean()) {
      *error = Cat("'", f, "' must be true or false");
      return false;
    }
    ev.down = j[f].get<bool>();
    return true;
  };
  switch (ev.kind) {
    case ReplayEvent::Kind::Axis:
    case ReplayEvent::Kind::Button: {
      if (!main.is_string()) {
        *error = Cat("'", kind->key, "' must be the name of an input");
        return false;
      }
      ev.name = main.get<std::string>();
      // Looks the name up in the installed bindings, which is why InputSystem::Create installs
      // them before it loads the replay.
      if (!Input::HasInput(ev.name)) {
        *error = Cat("no ", kind->key, " named '", ev.name, "' in the bindings");
        return false;
      }
      if (ev.kind == ReplayEvent::Kind::Button) return needBool("down");
      if (!Finite(j["value"]) || std::fabs(j["value"].get<double>()) > 1) {
        *error = "'value' must be a number from -1 to 1";
        return false;
      }
      ev.value = j["value"].get<float>();
      return true;
    }
    case ReplayEvent::Kind::Key: {
      if (!main.is_string() || KeyFromName(main.get<std::string>()) == KeyCode::None) {
        *error = Cat("'key' must name a key, such as \"escape\" or \"space\"; got ", QuoteJson(main));
        return false;
      }
      ev.key = KeyFromName(main.get<std::string>());
      return needBool("down");
    }
    case ReplayEvent::Kind::Pointer: {
      // The range is tested as long long before narrowing to int, where 4294967296 could turn into
      // 0 and pass. A fraction such as 1.0 is refused as well.
      if (!main.is_number_integer() || main.get<long long>() < 0 || main.get<long long>() >= kMaxPointers) {
        *error = Cat("'pointer' must be a whole number from 0 to ", kMaxPointers - 1);
        return false;
      }
      ev.pointer = main.get<int>();
      const Json& ph = j["phase"];
      // A phase that isn't a string becomes empty here, matches none of the three names and ends
      // in the error below, which quotes the original value.
      std::string p = ph.is_string() ? ph.get<std::string>() : "";
      if (p == "down") ev.phase = ReplayEvent::Phase::Down;
      else if (p == "move") ev.phase = ReplayEvent::Phase::Move;
      else if (p == "up") ev.phase = ReplayEvent::Phase::Up;
      else {
        *error = Cat("'phase' must be \"down\", \"move\" or \"up\"; got ", QuoteJson(ph));
        return false;
      }
      bool hx = j.contains("x"), hy = j.contains("y");
      if (hx != hy) {
        *error = "give both 'x' and 'y' or neither";
        return false;
      }
      // Only "up" may leave the position out; EnqueueReplay then releases the pointer where it
      // currently is.
      if (!hx && ev.phase != ReplayEvent::Phase::Up) {
        *error = "a pointer down or move needs 'x' and 'y' (pixels from the top left of 1280x720)";
        return false;
      }
      if (hx) {
        if (!Finite(j["x"]) || !Finite(j["y"])) {
          *error = "'x' and 'y' must be numbers";
          return false;
        }
        // Kept apart from the coordinates because 0, 0 is a valid position, the top left corner.
        ev.hasPos = true;
        ev.x = j["x"].get<float>();
        ev.y = j["y"].get<float>();
      }
      return true;
    }
    case ReplayEvent::Kind::Tilt:
      if (!Finite(main) || std::fabs(main.get<double>()) > 1) {
        *error = "'tilt_x' must be a number from -1 to 1 (in g)";
        return false;
      }
      ev.value = main.get<float>();
      return true;
    case ReplayEvent::Kind::Pad: {
      std::string p = main.is_string() ? main.get<std::string>() : "";
      if (p != "connect" && p != "disconnect") {
        *error = Cat("'pad' must be \"connect\" or \"disconnect\"; got ", QuoteJson(main));
        return false;
      }
      ev.down = p == "connect";
      return true;
    }
  }
  // Every case above returns, so only a kind outside the listed ones gets here.
  return false;
}

// Scales replay coordinates to the current drawable and flips y, because the engine's origin is at
// the bottom left. On a 1920x1080 screen, (640, 180) in 1280x720 becomes (960, 810): 640 * 1.5 and
// (720 - 180) * 1.5.
Vector2 ToScreen(float x, float y) {
  float sx = (float)Screen::width / kReplayWidth, sy = (float)Screen::height / kReplayHeight;
  return {x * sx, (kReplayHeight - y) * sy};
}

}  // namespace

// All or nothing: one bad event rejects the whole file, and `out` is written only on success.
bool ParseReplay(const std::string& text, const std::string& source, std::vector<ReplayEvent>& out, std::string* error) {
  Json j;
  // Depth is checked by a scan before a plain parse: the library's parse
  // callback rescans the growing events list after every event, which made
  // long recordings take quadratic time.
  if (size_t at = JsonDepthExceededAt(text)) {
    *error = Cat(source, ": not valid JSON: nested deeper than 512 levels at byte ", at - 1);
    return false;
  }
  try {
    j = Json::parse(text);
  } catch (const std::exception& e) {
    *error = Cat(source, ": not valid JSON: ", e.what());
    return false;
  }
  if (!j.is_object() || !j.contains("events") || !j["events"].is_array()) {
    *error = Cat(source, ": expected {\"events\": [ ... ]}");
    return false;
  }
  for (auto it = j.begin(); it != j.end(); ++it)
    if (it.key() != "events") {
      *error = Cat(source, ": unknown field '", it.key(), "' (only \"events\")");
      return false;
    }
  std::vector<ReplayEvent> events;
  const Json& list = j["events"];
  for (size_t i = 0; i < list.size(); ++i) {
    // The index in an error counts from 0 in the order of the file, as sorting happens only after
    // every event has parsed.
    ReplayEvent ev;
    std::string e;
    if (!ParseEvent(list[i], ev, &e)) {
      *error = Cat(source, ": event ", i, ": ", e);
      return false;
    }
    events.push_back(std::move(ev));
  }
  // Events may be listed in any order; ties keep their listed order.
  std::stable_sort(events.begin(), events.end(), [](auto& a, auto& b) { return a.t < b.t; });
  // InputSystem::BeginFrame needs the order by time: it stops at the first event still in the
  // future, so an early event listed behind a late one would be held back.
  out = std::move(events);
  return true;
}

// Turns one replay event into the raw events a device would send, at the moment it falls due.
// Missing details, such as the position of a release, come from the current state in S().
void EnqueueReplay(const ReplayEvent& e) {
  using T = RawEvent::Type;
  RawEvent r;
  switch (e.kind) {
    case ReplayEvent::Kind::Axis:
      r.type = T::VirtualAxis;
      r.name = e.name;
      r.value = e.value;
      break;
    case ReplayEvent::Kind::Button:
      r.type = T::VirtualButton;
      r.name = e.name;
      r.down = e.down;
      break;
    case ReplayEvent::Kind::Key:
      // Mouse keys become button indices by subtraction, Mouse1 giving 1, the same numbering
      // OnEvent gets from MouseIndex.
      if (e.key >= KeyCode::Mouse0 && e.key <= KeyCode::Mouse2) {
        r.type = T::MouseButton;
        r.code = (int)e.key - (int)KeyCode::Mouse0;
        r.pos = S().mousePos;
      } else if (e.key >= KeyCode::PadSouth) {
        // A pad button by key name acts on a simulated pad of its own.
        r.type = T::PadButton;
        // SDL's instance ids are not negative for real pads, so -2 can't collide with one that is
        // plugged in.
        r.device = -2;
        // PadButtonKey maps only from button to key, so the button is found by trying each one.
        for (int b = 0; b < kPadButtons; ++b)
          if (PadButtonKey(b) == (int)e.key) r.code = b;
        // The pad is announced before its first button event, the same order OpenPad uses for a
        // real one.
        if (!S().pads.count(-2)) {
          RawEvent add;
          add.type = T::PadAdded;
          add.device = -2;
          Enqueue(add);
        }
      } else {
        r.type = T::Key;
        r.code = (int)e.key;
      }
      r.down = e.down;
      break;
    case ReplayEvent::Kind::Pointer: {
      Vector2 pos = e.hasPos ? ToScreen(e.x, e.y) : Vector2{};
      if (e.pointer == 0) {
        // Pointer 0 is the mouse (and, with mouse-as-touch, touch 0).
        Vector2 cur = S().mousePos;
        if (!e.hasPos) pos = cur;
        RawEvent m;
        m.type = T::MouseMove;
        m.pos = pos;
        m.delta = pos - cur;
        // A press or release at a new place first moves the mouse there. With the mouse at (100,
        // 100), a press at (150, 100) queues a move with delta (50, 0), then the button; a press
        // at (100, 100) queues the button alone. An explicit move is queued even when nothing
        // changes.
        if (m.delta.x != 0 || m.delta.y != 0 || e.phase == ReplayEvent::Phase::Move) Enqueue(m);
        // The move is already queued; going on would add a button event to it.
        if (e.phase == ReplayEvent::Phase::Move) return;
        r.type = T::MouseButton;
        r.code = 0;
        r.down = e.phase == ReplayEvent::Phase::Down;
        r.pos = pos;
      } else {
        // The id depends only on the pointer number, so the down, moves and up of one finger share
        // it and the lookup below can find the touch. Pointer 1 gives 1099511627777.
        r.device = (int64_t(1) << 40) + e.pointer;
        r.preferredFinger = e.pointer;
        r.type = e.phase == ReplayEvent::Phase::Down ? T::TouchDown
                 : e.phase == ReplayEvent::Phase::Move ? T::TouchMove
                                                       : T::TouchUp;
        // Uses the touch's last known position, or a default Vector2 if no such touch is held.
        if (!e.hasPos) {
          auto it = S().touches.find(r.device);
          pos = it != S().touches.end() ? it->second.touch.position : Vector2{};
        }
        r.pos = pos;
      }
      break;
    }
    case ReplayEvent::Kind::Tilt:
      r.type = T::Tilt;
      r.value = e.value;
      break;
    case ReplayEvent::Kind::Pad:
      r.type = T::VirtualPad;
      r.down = e.down;
      break;
  }
  Enqueue(std::move(r));
}

}  // namespace bt::input
