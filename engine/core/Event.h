#pragma once
// Typed event fields: how one behaviour tells others that something happened.
//
//   Event<int> onHealthChanged;                  // in the class
//   t.Field("onHealthChanged", &Bear::onHealthChanged);   // settable from scene data
//   bear->onHealthChanged.AddListener(this, &Hud::ShowHealth);  // in code
//   onHealthChanged.Invoke(health);
//
// Scene data wires calls: [{"target": "Canvas/Hud", "action": "ShowHealth",
// "dynamic": true}] runs the target's action by name with the event's value
// as text, or with a fixed "argument". A listener added with an owner is
// dropped once its owner is destroyed, so an event never calls into freed
// memory.
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Object.h"

namespace bt {

template <class S> class StructBuilder;

// One call set in scene data: run `action` on the components of `target`.
// `argument` (or, with `dynamic`, the event's value as text) goes to actions
// that take one.
struct PersistentCall {
  Ref<GameObject> target;
  std::string action;
  std::string argument;
  bool dynamic = false;
  static void Describe(StructBuilder<PersistentCall>& s);
};

// Runs the call through the target's action tables; false (and a log line
// once) when nothing took it.
bool RunCall(const PersistentCall& call, const std::string& dynamicValue = {});

// The text a scene call receives for an event's value: numbers, flags and
// texts as written in scene data; nothing for other values or several.
template <class V> std::string EventValueText(const V& v) {
  if constexpr (std::is_arithmetic_v<V>) return Cat(v);
  else if constexpr (std::is_convertible_v<const V&, std::string>) return std::string(v);
  else return {};
}
template <class... V> std::string EventText(const V&... v) {
  if constexpr (sizeof...(V) == 1) return (EventValueText(v), ...);
  else return {};
}

template <class... A> class Event {
 public:
  using Listener = std::function<void(A...)>;
  std::vector<PersistentCall> calls;  // from scene data

  // A listener that lives as long as the event (or until removed).
  int AddListener(Listener l) { return Add(nullptr, std::move(l)); }
  // A listener dropped when `owner` is destroyed.
  int AddListener(const Object* owner, Listener l) { return Add(owner, std::move(l)); }
  template <class T> int AddListener(T* owner, void (T::*fn)(A...)) {
    return Add(owner, [owner, fn](A... a) { (owner->*fn)(a...); });
  }
  void RemoveListener(int id) {
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it)
      if (it->id == id) {
        listeners_.erase(it);
        return;
      }
  }
  void RemoveAllListeners() { listeners_.clear(); }
  int listenerCount() const {
    int n = 0;
    for (auto& l : listeners_) n += l.Live();
    return n;
  }

  // Scene calls first, then listeners in the order they were added.
  // `asText` overrides the value's text for dynamic calls.
  void Invoke(A... args) { InvokeAs(calls.empty() ? std::string() : EventText(args...), args...); }
  void InvokeAs(const std::string& asText, A... args) {
    for (auto& c : calls) RunCall(c, asText);
    std::erase_if(listeners_, [](const Entry& e) { return !e.Live(); });
    auto copy = listeners_;  // a listener may add or remove listeners
    for (auto& l : copy)
      if (l.Live()) l.fn(args...);
  }

 private:
  struct Entry {
    int id;
    bool owned;
    std::shared_ptr<ObjectAnchor> owner;
    Listener fn;
    bool Live() const { return !owned || (owner && owner->ptr); }
  };
  int Add(const Object* owner, Listener l) {
    listeners_.push_back({nextId_, owner != nullptr, owner ? owner->Anchor() : nullptr, std::move(l)});
    return nextId_++;
  }
  std::vector<Entry> listeners_;
  int nextId_ = 1;
};

}  // namespace bt
