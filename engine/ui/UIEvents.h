#pragma once
// Pointer, selection and navigation events of the UI layer, and the event
// lists that buttons, toggles and sliders fire.
//
// Screen positions in UI events are pixels with the origin at the BOTTOM-LEFT
// of the window and y pointing up (as anchored positions do). Input files and
// SDL use the top-left; convert with UI::ScreenFromTopLeft / TopLeftFromScreen.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace bt {

template <class S> class StructBuilder;

struct PointerEventData {
  int pointerId = 0;        // the mouse is pointer 0; touches keep their own ids
  Vector2 position;         // screen pixels, bottom-left origin
  Vector2 delta;            // movement since the last event of this pointer
  Vector2 pressPosition;    // where the pointer went down
  Vector2 scrollDelta;      // wheel lines (x, y)
  bool dragging = false;
  bool eligibleForClick = false;
  bool useDragThreshold = true;
  int clickCount = 0;
  GameObject* pointerEnter = nullptr;     // object under the pointer
  GameObject* pointerPress = nullptr;     // object that took the press
  GameObject* rawPointerPress = nullptr;  // topmost object under the press
  GameObject* pointerDrag = nullptr;      // object that takes the drag
  bool used = false;
  void Use() { used = true; }
};

enum class MoveDirection { Left = 0, Up = 1, Right = 2, Down = 3, None = 4 };

struct AxisEventData {
  Vector2 moveVector;
  MoveDirection moveDir = MoveDirection::None;
  bool used = false;
};

struct BaseEventData {
  bool used = false;
};

// Any component (a behaviour, a widget) on a UI object may implement these.
class IPointerDownHandler { public: virtual ~IPointerDownHandler() = default; virtual void OnPointerDown(PointerEventData& e) = 0; };
class IPointerUpHandler { public: virtual ~IPointerUpHandler() = default; virtual void OnPointerUp(PointerEventData& e) = 0; };
class IPointerClickHandler { public: virtual ~IPointerClickHandler() = default; virtual void OnPointerClick(PointerEventData& e) = 0; };
class IPointerEnterHandler { public: virtual ~IPointerEnterHandler() = default; virtual void OnPointerEnter(PointerEventData& e) = 0; };
class IPointerExitHandler { public: virtual ~IPointerExitHandler() = default; virtual void OnPointerExit(PointerEventData& e) = 0; };
// Lets a handler switch the drag threshold off before a drag starts (a stick
// wants every movement at once).
class IInitializePotentialDragHandler { public: virtual ~IInitializePotentialDragHandler() = default; virtual void OnInitializePotentialDrag(PointerEventData& e) = 0; };
class IBeginDragHandler { public: virtual ~IBeginDragHandler() = default; virtual void OnBeginDrag(PointerEventData& e) = 0; };
class IDragHandler { public: virtual ~IDragHandler() = default; virtual void OnDrag(PointerEventData& e) = 0; };
class IEndDragHandler { public: virtual ~IEndDragHandler() = default; virtual void OnEndDrag(PointerEventData& e) = 0; };
class IScrollHandler { public: virtual ~IScrollHandler() = default; virtual void OnScroll(PointerEventData& e) = 0; };
class ISelectHandler { public: virtual ~ISelectHandler() = default; virtual void OnSelect(BaseEventData& e) = 0; };
class IDeselectHandler { public: virtual ~IDeselectHandler() = default; virtual void OnDeselect(BaseEventData& e) = 0; };
class ISubmitHandler { public: virtual ~ISubmitHandler() = default; virtual void OnSubmit(BaseEventData& e) = 0; };
class ICancelHandler { public: virtual ~ICancelHandler() = default; virtual void OnCancel(BaseEventData& e) = 0; };
class IMoveHandler { public: virtual ~IMoveHandler() = default; virtual void OnMove(AxisEventData& e) = 0; };

// One call set in scene data: run `action` on the behaviours of `target`.
// With an `argument`, or with `dynamic` (the event's value, as text), the
// action must be one registered with UIActions::Register.
struct PersistentCall {
  Ref<GameObject> target;
  std::string action;
  std::string argument;
  bool dynamic = false;
  static void Describe(StructBuilder<PersistentCall>& s);
};

namespace UIActions {
// Actions that take one argument, given as text ("0.5", "true", "English").
using Fn = std::function<void(Component*, const std::string& argument)>;
void Register(const std::string& typeName, const std::string& action, Fn fn);
template <class T> void Register(const std::string& action, std::function<void(T&, const std::string&)> fn) {
  Register(T::StaticType().name, action, [fn](Component* c, const std::string& a) { fn(*static_cast<T*>(c), a); });
}
// Runs the call; false (and a log line once) when nothing took it.
bool Run(const PersistentCall& call, const std::string& dynamicValue);
}  // namespace UIActions

// An event: persistent calls from scene data plus listeners added in code.
template <class... A> class UIEvent {
 public:
  std::vector<PersistentCall> calls;
  using Listener = std::function<void(A...)>;
  int AddListener(Listener l) { listeners_.push_back({nextId_, std::move(l)}); return nextId_++; }
  void RemoveListener(int id) {
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it)
      if (it->first == id) { listeners_.erase(it); return; }
  }
  void RemoveAllListeners() { listeners_.clear(); }
  int listenerCount() const { return (int)listeners_.size(); }
  void Invoke(A... args, const std::string& asText = {}) {
    for (auto& c : calls) UIActions::Run(c, asText);
    auto copy = listeners_;  // a listener may add or remove listeners
    for (auto& l : copy) l.second(args...);
  }

 private:
  std::vector<std::pair<int, Listener>> listeners_;
  int nextId_ = 1;
};

}  // namespace bt
