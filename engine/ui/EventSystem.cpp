/*
 * Turns raw pointer, wheel, move, submit and cancel input into handler calls on UI objects, and
 * keeps one shared state for canvases, event systems, pointers and the selection. UI::Tick drives
 * it once per frame: it lays out the canvases, plays the queued pointer events through Press, Move
 * and Release, hovers the mouse, then runs navigation and the fades. Layout has to come first,
 * because ray casts read the draw order and rectangles it leaves behind. Handlers are found by
 * walking from the hit object up through its parents, so a label inside a button leads to the
 * button. Input comes from a replaceable source, by default the input manager.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/core/App.h"
#include "engine/core/Engine.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/StaticReset.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderHooks.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/UIDraw.h"
#include "engine/ui/UILayout.h"
#include "engine/ui/Widgets.h"

namespace bt {

// ---- scripted source ----

void ScriptedUIInput::Queue(UIPointerEvent::Kind k, int id, Vector2 p) {
  UIPointerEvent e;
  e.kind = k;
  e.pointerId = id;
  e.position = p;
  events_.push_back(e);
}
// Appends to `out` and empties the queue, so each queued event is delivered once.
void ScriptedUIInput::GetPointerEvents(std::vector<UIPointerEvent>& out) {
  out.insert(out.end(), events_.begin(), events_.end());
  events_.clear();
}
bool ScriptedUIInput::MousePosition(Vector2& out) {
  if (!hasMouse_) return false;
  out = mouse_;
  return true;
}
// Reading takes the value: a second call before new scrolling gives zero.
Vector2 ScriptedUIInput::ScrollDelta() {
  Vector2 s = scroll_;
  scroll_ = {};
  return s;
}
// One-shot flag. Navigate asks for it before looking at the selection, so a submit is spent even
// when nothing is selected; it stays pending only while navigation events are switched off.
bool ScriptedUIInput::SubmitDown() {
  bool s = submit_;
  submit_ = false;
  return s;
}
bool ScriptedUIInput::CancelDown() {
  bool c = cancel_;
  cancel_ = false;
  return c;
}

namespace {

// The input manager as a UI source.
class InputManagerSource : public UIInputSource {
 public:
  void GetPointerEvents(std::vector<UIPointerEvent>& out) override {
    for (const PointerEvent& p : Input::pointerEvents()) {
      UIPointerEvent e;
      // Any kind other than Down and Move is passed on as Up, so the press ends.
      e.kind = p.kind == PointerEvent::Kind::Down ? UIPointerEvent::Kind::Down
               : p.kind == PointerEvent::Kind::Move ? UIPointerEvent::Kind::Move
                                                    : UIPointerEvent::Kind::Up;
      e.pointerId = p.pointerId;
      e.position = p.position;
      out.push_back(e);
    }
  }
  bool MousePosition(Vector2& out) override {
    // Returning false makes Tick skip both hovering and the wheel for this frame.
    if (Engine::IsHeadless() || Input::LastDeviceKind() != DeviceKind::KeyboardMouse) return false;
    Vector3 m = Input::mousePosition();
    out = {m.x, m.y};
    return true;
  }
  Vector2 ScrollDelta() override { return Input::mouseScrollDelta(); }
  Vector2 MoveAxis() override {
    // The key checks below overwrite one component each and the later one wins: left and right
    // held together give x = 1, down and up together y = 1.
    Vector2 v{Input::GetAxisRaw("Horizontal"), Input::GetAxisRaw("Vertical")};
    // Arrow keys and the d-pad steer menus even when rebound away from the axes.
    if (Input::GetKey(KeyCode::LeftArrow) || Input::GetKey(KeyCode::PadDpadLeft)) v.x = -1;
    if (Input::GetKey(KeyCode::RightArrow) || Input::GetKey(KeyCode::PadDpadRight)) v.x = 1;
    if (Input::GetKey(KeyCode::DownArrow) || Input::GetKey(KeyCode::PadDpadDown)) v.y = -1;
    if (Input::GetKey(KeyCode::UpArrow) || Input::GetKey(KeyCode::PadDpadUp)) v.y = 1;
    return v;
  }
  bool SubmitDown() override {
    // A named "Submit" input replaces the fixed keys altogether; they are read only when no such
    // input exists.
    if (Input::HasInput("Submit")) return Input::GetButtonDown("Submit");
    return Input::GetKeyDown(KeyCode::Return) || Input::GetKeyDown(KeyCode::KeypadEnter) || Input::GetKeyDown(KeyCode::PadSouth);
  }
  bool CancelDown() override {
    if (Input::HasInput("Cancel")) return Input::GetButtonDown("Cancel");
    return Input::GetKeyDown(KeyCode::Escape) || Input::GetKeyDown(KeyCode::PadEast);
  }
  void UseSubmit() override {
    // Only a named input can be marked as used. With the fixed keys nothing is taken, and the game
    // still sees the press.
    if (Input::HasInput("Submit")) Input::UsePress("Submit");
  }
  void UseCancel() override {
    if (Input::HasInput("Cancel")) Input::UsePress("Cancel");
  }
};

// What is remembered about one pointer between events. Tick keeps it in a map by pointer id, and
// it outlives the release. Objects are held as Ref because they may be destroyed between two
// events.
struct PointerState {
  PointerEventData data;
  bool pressed = false;
  // False until the first position arrives; Tick then sets lastPos to it, so the first delta is
  // zero rather than a jump from the origin.
  bool seen = false;
  Vector2 lastPos{};
  std::vector<Ref<GameObject>> hovered;  // the object under the pointer and its parents
  Ref<GameObject> enter, press, rawPress, drag;
  float lastClickTime = -10;
};

// The state shared by everything here. Canvases and event systems are plain pointers that are not
// owned, so they must be taken out of the lists before they die.
struct UIState {
  std::vector<Canvas*> canvases;
  std::vector<EventSystem*> systems;
  Ref<GameObject> selected;
  float selectedAt = -1;  // the clock when `selected` was chosen
  // True while SetSelected runs its handlers; nested selection changes are ignored meanwhile.
  bool selecting = false;
  UIInputSource* source = nullptr;
  std::map<int, PointerState> pointers;
  // navigation repeat
  MoveDirection lastMove = MoveDirection::None;
  float nextMoveTime = 0;
  float clock = 0;
  // Screen size of the last layout, kept so ShowFocused can lay out one canvas again.
  int layoutW = 0, layoutH = 0;
};

// Built on first use, so it exists for whichever static initializer or component asks first.
UIState& S() {
  static UIState s;
  return s;
}

InputManagerSource& DefaultSource() {
  static InputManagerSource s;
  return s;
}

// Supplies default settings when no event system is enabled, which lets current() return a usable
// object in every case.
EventSystem& FallbackSystem() {
  static EventSystem e;
  return e;
}

[[maybe_unused]] const bool kUIReset = [] {
  // Canvases and event systems stay listed, since they add and remove themselves. The selection is
  // dropped without OnDeselect, and the input source goes back to the default one.
  StaticReset::Add([] {
    UIState& s = S();
    s.selected = nullptr;
    s.pointers.clear();
    s.source = nullptr;
    s.lastMove = MoveDirection::None;
    s.nextMoveTime = 0;
    s.clock = 0;
  });
  return true;
}();

// ---- event plumbing ----

template <class I> bool HasHandler(GameObject* go) {
  // An object counts only while it is active in the hierarchy and has at least one enabled
  // component of type I.
  if (!go || go->IsDestroyed() || !go->activeInHierarchy()) return false;
  for (auto& c : go->components())
    if (dynamic_cast<I*>(c.get()) && !c->IsDestroyed() && c->isActiveAndEnabled()) return true;
  return false;
}

template <class I> GameObject* GetHandler(GameObject* go) {
  // Starts at `go` itself and returns the nearest match. Objects whose handlers are disabled are
  // passed over, so the event goes to a parent that can take it.
  for (Transform* t = (go && !go->IsDestroyed()) ? go->transform() : nullptr; t; t = t->parent())
    if (HasHandler<I>(t->gameObject())) return t->gameObject();
  return nullptr;
}

// Calls `fn` on every enabled component of `go` implementing I.
template <class I, class F> bool Execute(GameObject* go, F fn) {
  if (!HasHandler<I>(go)) return false;
  std::vector<Component*> list;
  for (auto& c : go->components())
    if (dynamic_cast<I*>(c.get())) list.push_back(c.get());
  // The components are collected before any call, because a handler may add or remove some. Each
  // is checked again right before its turn, as an earlier handler may have destroyed or disabled
  // it.
  std::vector<Ref<Component>> refs(list.begin(), list.end());
  for (auto& r : refs) {
    Component* c = r.get();
    if (!c || !c->isActiveAndEnabled()) continue;
    fn(dynamic_cast<I*>(c));
  }
  // True means a handler was there at the start, not that it did anything with the event.
  return true;
}

// Returns the object whose handlers were called, or null; Press uses that as the pressed object.
template <class I, class F> GameObject* ExecuteHierarchy(GameObject* go, F fn) {
  GameObject* h = GetHandler<I>(go);
  if (h) Execute<I>(h, fn);
  return h;
}

// Deepest first: for a label in a button on a panel the result is label, button, panel, and on up
// to the root.
std::vector<GameObject*> Chain(GameObject* go) {
  std::vector<GameObject*> out;
  for (Transform* t = (go && !go->IsDestroyed()) ? go->transform() : nullptr; t; t = t->parent()) out.push_back(t->gameObject());
  return out;
}

// Compares the old and new parent chains, so shared parents hear nothing. Moving from label A in
// button 1 to label B in button 2 on the same panel exits A and button 1, then enters button 2 and
// B; the panel gets no call. A null target exits everything.
void UpdateHover(PointerState& st, GameObject* target) {
  PointerEventData& e = st.data;
  std::vector<GameObject*> next = Chain(target);
  // Exit what is no longer under the pointer (deepest first), enter the new (outermost first).
  std::vector<GameObject*> old;
  for (auto& r : st.hovered)
    if (GameObject* g = r.get()) old.push_back(g);
  for (GameObject* g : old)
    if (std::find(next.begin(), next.end(), g) == next.end())
      Execute<IPointerExitHandler>(g, [&](IPointerExitHandler* h) { h->OnPointerExit(e); });
  for (auto it = next.rbegin(); it != next.rend(); ++it)
    if (std::find(old.begin(), old.end(), *it) == old.end())
      Execute<IPointerEnterHandler>(*it, [&](IPointerEnterHandler* h) { h->OnPointerEnter(e); });
  // Stored only after the calls, so during exit and enter handlers pointerEnter still names the
  // previous object.
  st.hovered.assign(next.begin(), next.end());
  st.enter = target;
  e.pointerEnter = target;
}

int DragThreshold() {
  EventSystem* es = EventSystem::current();
  // A negative setting counts as 0, and then the first move after a press starts the drag.
  return es ? std::max(0, es->pixelDragThreshold) : 10;
}

// Copies the Refs into the plain pointers handlers see. It has to run again after a Ref changes
// and before the next handlers are called, or they would read outdated objects.
void FillPointers(PointerState& st) {
  st.data.pointerPress = st.press.get();
  st.data.rawPointerPress = st.rawPress.get();
  st.data.pointerDrag = st.drag.get();
  st.data.pointerEnter = st.enter.get();
}

// Starts a press: resets the event data, updates the hover, settles the selection, then picks the
// objects that will receive the click and the drag. Hover comes first so that a finger, which does
// not hover before touching, enters an object before pressing it.
void Press(PointerState& st, Vector2 pos) {
  UIState& s = S();
  PointerEventData& e = st.data;
  e.position = pos;
  e.delta = {};
  e.pressPosition = pos;
  e.eligibleForClick = true;
  e.dragging = false;
  e.useDragThreshold = true;
  e.used = false;
  GameObject* hit = UI::Raycast(pos);
  UpdateHover(st, hit);
  // Pressing elsewhere than the selected object clears the selection first.
  GameObject* selHandler = GetHandler<ISelectHandler>(hit);
  if (selHandler != s.selected.get()) UI::SetSelected(nullptr);
  st.rawPress = hit;
  FillPointers(st);
  GameObject* press = ExecuteHierarchy<IPointerDownHandler>(hit, [&](IPointerDownHandler* h) { h->OnPointerDown(e); });
  // An object that handles clicks but not presses still has to be remembered, or Release would
  // have nothing to click.
  if (!press) press = GetHandler<IPointerClickHandler>(hit);
  if (press == st.press.get() && s.clock - st.lastClickTime < 0.3f) ++e.clickCount;
  else e.clickCount = 1;
  st.lastClickTime = s.clock;
  st.press = press;
  // May differ from the pressed object: with a button inside a scroll view, the button takes the
  // press and the view the drag.
  st.drag = GetHandler<IDragHandler>(hit);
  FillPointers(st);
  // Sent before any movement, so a handler can clear useDragThreshold here and have the drag begin
  // on the next move.
  if (st.drag) Execute<IInitializePotentialDragHandler>(st.drag.get(), [&](IInitializePotentialDragHandler* h) { h->OnInitializePotentialDrag(e); });
  st.pressed = true;
}

void Move(PointerState& st, Vector2 pos, bool mouse) {
  PointerEventData& e = st.data;
  e.delta = pos - st.lastPos;
  e.position = pos;
  // A finger that is not down has no hover; the mouse does.
  if (mouse || st.pressed) UpdateHover(st, UI::Raycast(pos));
  if (!st.pressed) return;
  FillPointers(st);
  GameObject* drag = st.drag.get();
  if (drag && !e.dragging) {
    // Measured from the press position, not the last one, so slow movement adds up. With a
    // threshold of 10, a press at (100, 100) starts dragging at (106, 108), exactly 10 away.
    float d = Vector2::Distance(pos, e.pressPosition);
    if (!e.useDragThreshold || d >= DragThreshold()) {
      Execute<IBeginDragHandler>(drag, [&](IBeginDragHandler* h) { h->OnBeginDrag(e); });
      // Set after OnBeginDrag, whose handlers therefore still see dragging as false.
      e.dragging = true;
      // A drag taken by something else (a scroll view) cancels the press.
      if (st.press.get() && st.press.get() != drag) {
        Execute<IPointerUpHandler>(st.press.get(), [&](IPointerUpHandler* h) { h->OnPointerUp(e); });
        e.eligibleForClick = false;
        st.press = nullptr;
        FillPointers(st);
      }
    }
  }
  // Not an else: the move that begins the drag also sends its delta to OnDrag. Moves without any
  // change are not sent.
  if (drag && e.dragging && !(e.delta == Vector2::zero()))
    Execute<IDragHandler>(drag, [&](IDragHandler* h) { h->OnDrag(e); });
}

// Ends a press in the order up, click, end of drag. The click needs the pointer to still be over
// the pressed object or one of its children, so sliding off a button before letting go cancels it.
void Release(PointerState& st, Vector2 pos, bool touch) {
  PointerEventData& e = st.data;
  e.delta = pos - st.lastPos;
  e.position = pos;
  FillPointers(st);
  GameObject* hit = UI::Raycast(pos);
  if (GameObject* press = st.press.get()) {
    Execute<IPointerUpHandler>(press, [&](IPointerUpHandler* h) { h->OnPointerUp(e); });
    GameObject* clickHandler = GetHandler<IPointerClickHandler>(hit);
    if (press == clickHandler && e.eligibleForClick)
      Execute<IPointerClickHandler>(press, [&](IPointerClickHandler* h) { h->OnPointerClick(e); });
  }
  if (GameObject* drag = st.drag.get(); drag && e.dragging)
    Execute<IEndDragHandler>(drag, [&](IEndDragHandler* h) { h->OnEndDrag(e); });
  // Cleared before the last hover update, so exit and enter handlers already see the pointer as
  // released.
  e.dragging = false;
  e.eligibleForClick = false;
  st.press = nullptr;
  st.drag = nullptr;
  st.rawPress = nullptr;
  st.pressed = false;
  FillPointers(st);
  // A lifted finger hovers nothing; the mouse stays where it is.
  UpdateHover(st, touch ? nullptr : hit);
}

MoveDirection DirOf(Vector2 v) {
  // Small stick movements on both axes count as none. Otherwise the larger axis decides: (0.3,
  // -0.6) is Down, and an exact diagonal such as (1, 1) goes to the vertical, Up.
  if (std::fabs(v.x) < 0.5f && std::fabs(v.y) < 0.5f) return MoveDirection::None;
  if (std::fabs(v.x) > std::fabs(v.y)) return v.x > 0 ? MoveDirection::Right : MoveDirection::Left;
  return v.y > 0 ? MoveDirection::Up : MoveDirection::Down;
}

Selectable* FirstSelectable() {
  // Top-most, then left-most usable selectable on screen.
  Selectable* best = nullptr;
  Vector2 bestPos{};
  for (Selectable* s : Selectable::allSelectables()) {
    if (!s->isActiveAndEnabled() || !s->IsInteractable() || s->navigation.mode == Navigation::Mode::None) continue;
    auto* rt = s->GetComponent<RectTransform>();
    if (!rt || !s->IsShown()) continue;
    Vector2 c = rt->screenRect().center();
    // Centers within half a pixel in height count as one row, where the smaller x wins; y grows
    // upward. A center at (40, 300.3) thus beats one at (200, 300), despite rounding in the
    // layout.
    if (!best || c.y > bestPos.y + 0.5f || (std::fabs(c.y - bestPos.y) <= 0.5f && c.x < bestPos.x)) {
      best = s;
      bestPos = c;
    }
  }
  return best;
}

// Scroll views around an object that keys or a pad focused show it: the
// focus may land on a list entry hidden below the view's mask.
void ShowFocused(GameObject* go) {
  auto* rt = (go && !go->IsDestroyed()) ? go->GetComponent<RectTransform>() : nullptr;
  if (!rt) return;
  // Goes from the inside out, so an inner list has moved before the view around it is asked to
  // show the same object.
  for (Transform* t = go->transform()->parent(); t; t = t->parent())
    for (ScrollRect* sr : t->gameObject()->GetComponents<ScrollRect>())
      if (sr->isActiveAndEnabled() && sr->ScrollIntoView(rt)) {
        // Lay out again so an outer view measures the moved list.
        if (Canvas* c = rt->canvas()) UILayout::LayoutCanvas(c, S().layoutW, S().layoutH);
      }
}

void Navigate(UIInputSource* src, float dt) {
  UIState& s = S();
  EventSystem* es = EventSystem::current();
  if (es && !es->sendNavigationEvents) return;
  Vector2 mv = src->MoveAxis();
  MoveDirection dir = DirOf(mv);
  bool fire = false;
  if (dir == MoveDirection::None) {
    // Letting go forgets the direction, so pressing the same one again fires at once instead of
    // waiting for the repeat.
    s.lastMove = MoveDirection::None;
  } else if (dir != s.lastMove) {
    fire = true;
    s.nextMoveTime = s.clock + 0.5f;  // held: repeat after half a second...
  } else if (s.clock >= s.nextMoveTime) {
    fire = true;
    s.nextMoveTime = s.clock + 0.1f;  // ...then ten times a second
  }
  s.lastMove = dir;
  GameObject* sel = s.selected.get();
  GameObject* before = sel;
  if (fire) {
    if (!sel) {
      // Nothing focused: a move focuses the default object where moves are
      // meant for menus: the scene names a first object, or play is stopped
      // (a pause menu, a dialog). While play runs the same keys and stick
      // steer the player, and a menu beside the game must not catch them
      // (its submit is the jump key).
      GameObject* first = es ? es->firstSelectedGameObject : nullptr;
      bool forMenus = (first && !first->IsDestroyed()) || Time::timeScale == 0;
      // A named first object that is missing or inactive is replaced by the top-left usable
      // widget. If there is none either, the selection stays empty.
      if (forMenus && (!first || first->IsDestroyed() || !first->activeInHierarchy())) {
        Selectable* f = FirstSelectable();
        first = f ? f->gameObject() : nullptr;
      }
      if (forMenus) UI::SetSelected(first);
    } else {
      AxisEventData a;
      a.moveVector = mv;
      a.moveDir = dir;
      Execute<IMoveHandler>(sel, [&](IMoveHandler* h) { h->OnMove(a); });
    }
  }
  // Read again because the move may have changed the selection; a submit in the same frame then
  // goes to the new object.
  sel = s.selected.get();
  if (fire && sel && sel != before) ShowFocused(sel);
  // A press a menu acted on is taken, so the same key does not also act in
  // the game this frame (Space confirming "Resume" must not make a jump).
  if (src->SubmitDown() && sel) {
    BaseEventData b;
    if (Execute<ISubmitHandler>(sel, [&](ISubmitHandler* h) { h->OnSubmit(b); })) src->UseSubmit();
  }
  if (src->CancelDown() && sel) {
    BaseEventData b;
    if (Execute<ICancelHandler>(sel, [&](ICancelHandler* h) { h->OnCancel(b); })) src->UseCancel();
  }
}

// Clears the selection when its object is gone, inactive or no longer usable. Objects without a
// Selectable only have to be active.
void DropLostSelection() {
  UIState& s = S();
  GameObject* sel = s.selected.get();
  if (!sel) {
    // Set directly, because SetSelected would see null on both sides and return early, leaving the
    // old Ref in place.
    s.selected = nullptr;
    return;
  }
  bool keep = sel->activeInHierarchy();
  if (keep)
    if (auto* sb = sel->GetComponent<Selectable>()) keep = sb->isActiveAndEnabled() && sb->IsInteractable();
  // A widget whose canvas is switched off is hidden even though it is
  // active. (One scaled to nothing keeps the focus: a dialog popping in from
  // a zero scale is focused as its animation starts.)
  // A widget shown during this pass (a dialog opened by a click) is laid out
  // at the next one, so only a selection from before gets this test.
  if (keep && s.selectedAt < s.clock)
    if (auto* rt = sel->GetComponent<RectTransform>(); rt && sel->GetComponent<Selectable>()) keep = rt->laidOut();
  // OnDeselect reaches only components that are still enabled on an active object, so a widget
  // that was switched off is not told.
  if (!keep) UI::SetSelected(nullptr);
}

}  // namespace

// ---- EventSystem component ----

BT_REGISTER(EventSystem, Component) {
  t.Field("firstSelectedGameObject", &EventSystem::firstSelectedGameObject);
  t.Field("sendNavigationEvents", &EventSystem::sendNavigationEvents);
  t.Field("pixelDragThreshold", &EventSystem::pixelDragThreshold);
}

// The enabled system added last wins, and the fallback stands in when there is none, so the result
// is not null.
EventSystem* EventSystem::current() {
  auto& v = S().systems;
  for (auto it = v.rbegin(); it != v.rend(); ++it)
    if (*it && !(*it)->IsDestroyed() && (*it)->isActiveAndEnabled()) return *it;
  return &FallbackSystem();
}

GameObject* EventSystem::currentSelectedGameObject() const { return S().selected.get(); }
void EventSystem::SetSelectedGameObject(GameObject* go) { UI::SetSelected(go); }
bool EventSystem::alreadySelecting() const { return S().selecting; }

// A negative id asks about all pointers. The answer comes from the last hover update, not from a
// new ray cast.
bool EventSystem::IsPointerOverGameObject(int pointerId) const {
  for (auto& [id, st] : S().pointers)
    if ((pointerId < 0 || id == pointerId) && st.enter.get()) return true;
  return false;
}

void EventSystem::OnEnable() {
  auto& v = S().systems;
  if (std::find(v.begin(), v.end(), this) == v.end()) v.push_back(this);
  // Fills an empty selection only; enabling a second event system does not steal the focus.
  if (!S().selected.get() && Alive(firstSelectedGameObject)) UI::SetSelected(firstSelectedGameObject);
}

void EventSystem::OnDisable() {
  auto& v = S().systems;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

// ---- UI namespace ----

namespace UI {

void RegisterCanvas(Canvas* c) {
  auto& v = S().canvases;
  if (std::find(v.begin(), v.end(), c) == v.end()) v.push_back(c);
}
void UnregisterCanvas(Canvas* c) {
  auto& v = S().canvases;
  v.erase(std::remove(v.begin(), v.end(), c), v.end());
}

// Usable root canvases, lowest sortingOrder first. The stable sort keeps canvases of equal order
// as they were registered, so their stacking does not change from frame to frame.
std::vector<Canvas*> SortedCanvases() {
  std::vector<Canvas*> out;
  for (Canvas* c : S().canvases)
    if (c && !c->IsDestroyed() && c->isActiveAndEnabled() && c->isRootCanvas()) out.push_back(c);
  std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  return out;
}

void Layout(int w, int h) {
  S().layoutW = w;
  S().layoutH = h;
  for (Canvas* c : SortedCanvases()) UILayout::LayoutCanvas(c, w, h);
}

void Layout() { Layout(Screen::width, Screen::height); }

namespace {
// Raycast targets of one canvas under a point of its drawing space, topmost first.
void HitsOf(Canvas* c, Vector2 p, std::vector<GameObject*>& out) {
  // The list runs back to front, so reading it backwards gives the topmost graphic first.
  const auto& order = c->drawOrder();
  for (auto g = order.rbegin(); g != order.rend(); ++g) {
    Graphic* gr = *g;
    // The list dates from the last layout, and handlers may have destroyed or disabled graphics
    // since then.
    if (!gr || gr->IsDestroyed() || !gr->raycastTarget || !gr->isActiveAndEnabled()) continue;
    RectTransform* rt = gr->rectTransform();
    if (!rt || !rt->groupBlocksRaycasts() || !rt->ContainsDrawPoint(p)) continue;
    out.push_back(gr->gameObject());
  }
}
}  // namespace

// Overlays are tested with the screen point itself, world-space canvases with the point where the
// camera ray meets their plane. Canvases the ray misses or sees from behind drop out.
std::vector<GameObject*> RaycastAll(Vector2 p) {
  std::vector<GameObject*> out;
  auto canvases = SortedCanvases();
  // Overlays lie over the world: their hits come first.
  for (auto it = canvases.rbegin(); it != canvases.rend(); ++it)
    if ((*it)->renderMode == Canvas::RenderMode::ScreenSpaceOverlay) HitsOf(*it, p, out);
  // World-space canvases where the camera ray meets them: higher sorting
  // order first, then nearest first.
  struct WorldHit {
    Canvas* canvas;
    Vector2 plane;
    float distance;
  };
  std::vector<WorldHit> hits;
  for (Canvas* c : canvases) {
    WorldHit h{c, {}, 0};
    if (c->renderMode == Canvas::RenderMode::WorldSpace && c->ScreenToPlane(p, h.plane, &h.distance)) hits.push_back(h);
  }
  // The order outranks the distance: a canvas of order 5 at distance 20 comes before one of order
  // 0 at distance 3.
  std::stable_sort(hits.begin(), hits.end(), [](const WorldHit& a, const WorldHit& b) {
    if (a.canvas->sortingOrder != b.canvas->sortingOrder) return a.canvas->sortingOrder > b.canvas->sortingOrder;
    return a.distance < b.distance;
  });
  for (const WorldHit& h : hits) HitsOf(h.canvas, h.plane, out);
  return out;
}

GameObject* Raycast(Vector2 p) {
  auto all = RaycastAll(p);
  return all.empty() ? nullptr : all.front();
}

GameObject* GetSelected() { return S().selected.get(); }

// Changes the selection and tells both sides; null just clears it. OnDeselect runs while the old
// object is still the selected one, OnSelect once the new one is stored.
void SetSelected(GameObject* go) {
  UIState& s = S();
  // A selection made inside OnSelect or OnDeselect is dropped, not queued, which keeps handlers
  // from calling each other without end.
  if (s.selecting) return;
  if (go == s.selected.get()) return;
  s.selecting = true;
  BaseEventData b;
  if (GameObject* old = s.selected.get()) Execute<IDeselectHandler>(old, [&](IDeselectHandler* h) { h->OnDeselect(b); });
  s.selected = go;
  // An object chosen during this tick carries the current clock, which spares it the laid-out test
  // in DropLostSelection until the next tick.
  s.selectedAt = s.clock;
  if (go && !go->IsDestroyed()) Execute<ISelectHandler>(go, [&](ISelectHandler* h) { h->OnSelect(b); });
  s.selecting = false;
}

// Null goes back to the input manager. The source is not owned and has to stay alive while it is
// set.
void SetInputSource(UIInputSource* src) { S().source = src; }
UIInputSource* inputSource() { return S().source ? S().source : &DefaultSource(); }

// Flips y only: on a screen 720 high, 20 from the top becomes 700 from the bottom. The flip is its
// own inverse, so both functions share the formula.
Vector2 ScreenFromTopLeft(Vector2 p) { return {p.x, Screen::height - p.y}; }
Vector2 TopLeftFromScreen(Vector2 p) { return {p.x, Screen::height - p.y}; }

// Depends on the height alone: 1080 rows give 1.5.
float CanvasToScreenScale() { return Screen::height / 720.0f; }

void Tick(float dt) {
  UIState& s = S();
  s.clock += dt;
  Layout();
  UIInputSource* src = inputSource();
  std::vector<UIPointerEvent> events;
  src->GetPointerEvents(events);
  for (const UIPointerEvent& ev : events) {
    PointerState& st = s.pointers[ev.pointerId];
    st.data.pointerId = ev.pointerId;
    if (!st.seen) {
      st.lastPos = ev.position;
      st.seen = true;
    }
    // Id 0 is the mouse; any other id is treated as a finger.
    bool touch = ev.pointerId != 0;
    switch (ev.kind) {
      case UIPointerEvent::Kind::Down:
        if (st.pressed) Release(st, st.lastPos, touch);  // a lost release
        Press(st, ev.position);
        break;
      case UIPointerEvent::Kind::Move:
        Move(st, ev.position, !touch);
        break;
      case UIPointerEvent::Kind::Up:
        // An Up without a press is ignored.
        if (st.pressed) Release(st, ev.position, touch);
        break;
    }
    // Updated after the handling, because Move and Release take their delta from the previous
    // position.
    st.lastPos = ev.position;
  }
  // The mouse hovers without a button.
  Vector2 mouse;
  if (src->MousePosition(mouse)) {
    // The same state as the button events of pointer 0, so hover and press agree.
    PointerState& st = s.pointers[0];
    st.data.pointerId = 0;
    if (!st.seen) {
      st.lastPos = mouse;
      st.seen = true;
    }
    // A resting mouse that is over an object skips the ray cast. Over nothing it is cast every
    // frame, so a widget appearing under it is noticed. While pressed, the hover is left to the
    // Move events.
    if (!st.pressed && !(mouse == st.lastPos && st.enter.get())) {
      st.data.position = mouse;
      st.data.delta = mouse - st.lastPos;
      UpdateHover(st, UI::Raycast(mouse));
    }
    st.lastPos = mouse;
    Vector2 wheel = src->ScrollDelta();
    if (!(wheel == Vector2::zero())) {
      st.data.scrollDelta = wheel;
      ExecuteHierarchy<IScrollHandler>(UI::Raycast(mouse), [&](IScrollHandler* h) { h->OnScroll(st.data); });
      // Cleared so that later events sharing this data do not carry an old wheel movement.
      st.data.scrollDelta = {};
    }
  }
  // Runs before navigation so keys do not go to a lost widget, and again afterwards because a
  // handler may have hidden or disabled the selected one.
  DropLostSelection();
  Navigate(src, dt);
  DropLostSelection();
  // Looks, fades and scroll views.
  for (Selectable* sel : Selectable::allSelectables()) {
    sel->TickState(dt, sel->gameObject() == s.selected.get());
  }
  for (Canvas* c : SortedCanvases())
    for (Graphic* g : c->drawOrder())
      if (g && !g->IsDestroyed()) g->TickFades(dt);
  // A copy: a scroll view's tick may switch others on or off.
  for (ScrollRect* sr : std::vector<ScrollRect*>(ScrollRect::all())) sr->Tick(dt);
}

}  // namespace UI

// ---- the engine system ----

namespace {

class UISystem : public EngineSystem {
 public:
  // Without a screen no drawing passes are added, but PreUpdate still ticks the UI, so scripted
  // input works there too.
  explicit UISystem(bool headless) {
    if (!headless) {
      // The passes capture `this`, so Shutdown has to remove them before the object goes away.
      pass_ = AddOverlayPass([this](int w, int h) {
        UIRender::Build(w, h, list_);
        FrameStats::drawCalls += UIRender::Draw(list_, w, h);
      });
      worldPass_ = AddWorldPass([this](const Matrix4x4& viewProj, int, int) {
        UIRender::BuildWorld(Camera::main(), world_);
        return UIRender::DrawWorld(world_, viewProj);
      });
    }
  }
  const char* Name() const override { return "ui"; }
  // Unscaled time keeps menus, key repeat and fades running while the game is stopped at time
  // scale 0.
  void PreUpdate() override { UI::Tick(Time::unscaledDeltaTime); }
  void OnSceneUnloading(Scene& scene) override {
    UIState& s = S();
    // Pointers keep no hold on objects of a scene that goes away.
    for (auto& [id, st] : s.pointers) {
      // Every pointer is let go whichever scene is unloading, without exit, up or end-of-drag
      // calls. The selection is cleared only if it belongs to that scene.
      st.hovered.clear();
      st.enter = st.press = st.rawPress = st.drag = nullptr;
      st.pressed = false;
      st.data.dragging = false;
    }
    if (GameObject* sel = s.selected.get(); sel && sel->scene() == &scene) s.selected = nullptr;
  }
  void Shutdown() override {
    if (pass_) RemoveOverlayPass(pass_);
    if (worldPass_) RemoveWorldPass(worldPass_);
    // 0 stands for no pass, so a headless system or a second call removes nothing.
    pass_ = worldPass_ = 0;
  }

 private:
  int pass_ = 0, worldPass_ = 0;
  UIDrawList list_;
  UIWorldDrawList world_;
};

// The constant exists only so that its initializer registers the system at program start.
[[maybe_unused]] const bool kUIRegistered = [] {
  SystemRegistry::Register("ui", 200, [](const AppOptions& o, std::string*) -> std::unique_ptr<EngineSystem> {
    return std::make_unique<UISystem>(o.headless);
  });
  return true;
}();

}  // namespace

// Systems made here and by the registry work on the same shared state, so two running together
// would tick it twice per frame.
std::unique_ptr<EngineSystem> UI::CreateSystem(bool headless) { return std::make_unique<UISystem>(headless); }

}  // namespace bt
