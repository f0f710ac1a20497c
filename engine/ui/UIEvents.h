#pragma once
// Pointer, selection and navigation events of the UI layer. The events that
// buttons, toggles and sliders fire are core Event fields (engine/core/Event.h).
//
// Screen positions in UI events are pixels with the origin at the BOTTOM-LEFT
// of the window and y pointing up (as anchored positions do). Input files and
// SDL use the top-left; convert with UI::ScreenFromTopLeft / TopLeftFromScreen.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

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

}  // namespace bt
