/*
 * Implements the interactive widgets (buttons, toggles, sliders, scroll areas) and the layout
 * groups that place their children. Input arrives through handler methods, which mostly set flags
 * or values; Selectable::TickState and ScrollRect::Tick then turn these into colours, scale and
 * movement over time. Enabled selectables and scroll areas keep themselves in shared lists, which
 * directional navigation and outside callers walk. Toggles register with their group, and the two
 * call each other to keep at most one on. Sliders and scroll areas work by changing the anchors or
 * position of other rects, so most of their pointer code needs a finished layout.
 */
#include "engine/ui/Widgets.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphics.h"

namespace bt {

BT_ENUM_NAMES(Navigation::Mode, None, Horizontal, Vertical, Automatic, Explicit);
BT_ENUM_NAMES(Selectable::Transition, None, ColorTint);
BT_ENUM_NAMES(Slider::Direction, LeftToRight, RightToLeft, BottomToTop, TopToBottom);
BT_ENUM_NAMES(ScrollRect::MovementType, Unrestricted, Elastic, Clamped);
BT_ENUM_NAMES(ContentSizeFitter::FitMode, Unconstrained, MinSize, PreferredSize);

// ---- records ----

void ColorBlock::Describe(StructBuilder<ColorBlock>& s) {
  s.Field("normalColor", &ColorBlock::normalColor);
  s.Field("highlightedColor", &ColorBlock::highlightedColor);
  s.Field("pressedColor", &ColorBlock::pressedColor);
  s.Field("selectedColor", &ColorBlock::selectedColor);
  s.Field("disabledColor", &ColorBlock::disabledColor);
  s.Field("colorMultiplier", &ColorBlock::colorMultiplier);
  s.Field("fadeDuration", &ColorBlock::fadeDuration);
}

void Navigation::Describe(StructBuilder<Navigation>& s) {
  s.Field("mode", &Navigation::mode);
  s.Field("selectOnUp", &Navigation::selectOnUp);
  s.Field("selectOnDown", &Navigation::selectOnDown);
  s.Field("selectOnLeft", &Navigation::selectOnLeft);
  s.Field("selectOnRight", &Navigation::selectOnRight);
}

void RectOffset::Describe(StructBuilder<RectOffset>& s) {
  s.Field("left", &RectOffset::left);
  s.Field("right", &RectOffset::right);
  s.Field("top", &RectOffset::top);
  s.Field("bottom", &RectOffset::bottom);
}

// ---- registration ----

BT_REGISTER(Selectable, Component) {
  t.Field("interactable", &Selectable::interactable);
  t.Field("transition", &Selectable::transition);
  t.Field("targetGraphic", &Selectable::targetGraphic);
  t.Field("colors", &Selectable::colors);
  t.Field("navigation", &Selectable::navigation);
  t.Field("selectedScale", &Selectable::selectedScale);
}

BT_REGISTER(Button, Selectable) {
  t.Field("onClick", &Button::onClick);
  t.Action("Press", &Button::Press);
}

BT_REGISTER(ToggleGroup, Component) { t.Field("allowSwitchOff", &ToggleGroup::allowSwitchOff); }

BT_REGISTER(Toggle, Selectable) {
  t.Field("graphic", &Toggle::graphic);
  t.Field("isOn", &Toggle::isOn_);
  t.Field("group", &Toggle::group_);
  t.Field("onValueChanged", &Toggle::onValueChanged);
}

BT_REGISTER(Slider, Selectable) {
  t.Field("fillRect", &Slider::fillRect);
  t.Field("handleRect", &Slider::handleRect);
  t.Field("direction", &Slider::direction);
  t.Field("minValue", &Slider::min_);
  t.Field("maxValue", &Slider::max_);
  t.Field("wholeNumbers", &Slider::whole_);
  // The fields bind straight to the stored members and bypass the setters, so a value out of range
  // can get in here. OnEnable cleans it.
  t.Field("value", &Slider::value_);
  t.Field("onValueChanged", &Slider::onValueChanged);
}

BT_REGISTER(ScrollRect, Component) {
  t.Field("content", &ScrollRect::content);
  t.Field("viewport", &ScrollRect::viewport);
  t.Field("horizontal", &ScrollRect::horizontal);
  t.Field("vertical", &ScrollRect::vertical);
  t.Field("movementType", &ScrollRect::movementType);
  t.Field("elasticity", &ScrollRect::elasticity);
  t.Field("inertia", &ScrollRect::inertia);
  t.Field("decelerationRate", &ScrollRect::decelerationRate);
  t.Field("scrollSensitivity", &ScrollRect::scrollSensitivity);
}

BT_REGISTER(LayoutElement, Component) {
  t.Field("ignoreLayout", &LayoutElement::ignoreLayout);
  t.Field("minWidth", &LayoutElement::minWidth);
  t.Field("minHeight", &LayoutElement::minHeight);
  t.Field("preferredWidth", &LayoutElement::preferredWidth);
  t.Field("preferredHeight", &LayoutElement::preferredHeight);
  t.Field("flexibleWidth", &LayoutElement::flexibleWidth);
  t.Field("flexibleHeight", &LayoutElement::flexibleHeight);
}

BT_REGISTER(LayoutGroup, Component) {
  t.Field("padding", &LayoutGroup::padding);
  t.Field("spacing", &LayoutGroup::spacing);
  t.Field("childAlignment", &LayoutGroup::childAlignment);
  t.Field("childControlWidth", &LayoutGroup::childControlWidth);
  t.Field("childControlHeight", &LayoutGroup::childControlHeight);
  t.Field("childForceExpandWidth", &LayoutGroup::childForceExpandWidth);
  t.Field("childForceExpandHeight", &LayoutGroup::childForceExpandHeight);
}
BT_REGISTER(HorizontalLayoutGroup, LayoutGroup) {}
BT_REGISTER(VerticalLayoutGroup, LayoutGroup) {}

BT_REGISTER(ContentSizeFitter, Component) {
  t.Field("horizontalFit", &ContentSizeFitter::horizontalFit);
  t.Field("verticalFit", &ContentSizeFitter::verticalFit);
}

// ---- Selectable ----

namespace {
// Holds enabled selectables in the order they were enabled. The static inside the function is made
// on first use, so it does not depend on the start-up order of other globals.
std::vector<Selectable*>& AllSel() {
  static std::vector<Selectable*> v;
  return v;
}
}  // namespace

const std::vector<Selectable*>& Selectable::allSelectables() { return AllSel(); }

// A target graphic that was set beforehand wins; otherwise a Graphic on the same object is tinted.
void Selectable::Awake() {
  if (!targetGraphic) targetGraphic = GetComponent<Graphic>();
}

void Selectable::OnEnable() {
  auto& v = AllSel();
  if (std::find(v.begin(), v.end(), this) == v.end()) v.push_back(this);
  // The object may already be the selected one before it is enabled, in which case no select event
  // comes, so the flag is read directly. The look is then applied at once, without a fade.
  hasSelection_ = UI::GetSelected() == gameObject();
  UpdateLook(true);
}

// Leaves the widget as if it had not been touched, so it does not come back pressed or enlarged.
// Clearing lookApplied_ makes the next UpdateLook apply its state even if that equals the last
// one.
void Selectable::OnDisable() {
  auto& v = AllSel();
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
  pointerInside_ = pointerDown_ = false;
  // The selection is given up while this widget is already out of the list, so a navigation search
  // started from a handler cannot land on it again.
  if (UI::GetSelected() == gameObject()) UI::SetSelected(nullptr);
  hasSelection_ = false;
  if (auto* rt = GetComponent<RectTransform>()) rt->visualScale = 1;
  lookApplied_ = false;
}

// Repeats the removal from OnDisable, so that no dangling pointer stays in the list; removing
// twice does no harm.
void Selectable::OnDestroy() {
  auto& v = AllSel();
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

// Needs both the widget's own switch and its group state from the rect. Without a RectTransform
// just the own switch counts.
bool Selectable::IsInteractable() const {
  if (!interactable) return false;
  auto* rt = GetComponent<RectTransform>();
  return !rt || rt->groupInteractable();
}

bool Selectable::IsShown() const {
  auto* rt = GetComponent<RectTransform>();
  if (!rt) return true;  // not a UI object: nothing to hide it
  if (!rt->laidOut()) return false;
  UIRect r = rt->drawRect();
  // A rect squeezed to practically nothing counts as hidden, so navigation does not move to a
  // widget the player cannot see.
  return r.width > 0.001f && r.height > 0.001f;
}

void Selectable::Select() {
  // Ignores a request made while a selection change is still running, which keeps select and
  // deselect handlers from nesting.
  if (EventSystem::current()->alreadySelecting()) return;
  UI::SetSelected(gameObject());
}

// The order of the tests is the priority. Disabled beats everything, so a pointer flag left set on
// a disabled widget has no visible effect, and a selected widget under the pointer looks selected,
// not highlighted.
Selectable::State Selectable::currentState() const {
  if (!IsInteractable()) return State::Disabled;
  if (pointerDown_ || pressedFlash_ > 0) return State::Pressed;
  if (hasSelection_) return State::Selected;
  if (pointerInside_) return State::Highlighted;
  return State::Normal;
}

void Selectable::UpdateLook(bool instant) {
  State s = currentState();
  // Without this test the cross-fade would be started anew on every tick and the colour would not
  // settle. An instant call goes through regardless.
  if (lookApplied_ && s == lastState_ && !instant) return;
  lastState_ = s;
  lookApplied_ = true;
  if (transition == Transition::ColorTint && Alive(targetGraphic)) {
    Color c = s == State::Disabled ? colors.disabledColor
              : s == State::Pressed ? colors.pressedColor
              : s == State::Selected ? colors.selectedColor
              : s == State::Highlighted ? colors.highlightedColor
                                        : colors.normalColor;
    c = c * colors.colorMultiplier;
    targetGraphic->CrossFadeColor(c, colors.fadeDuration, instant);
  }
  // A selected widget keeps its scale while pressed, so it does not shrink for the length of the
  // press.
  if (auto* rt = GetComponent<RectTransform>())
    rt->visualScale = (s == State::Selected || (s == State::Pressed && hasSelection_)) ? selectedScale : 1.0f;
}

// Polls the state once per tick, so the pointer and selection handlers below just set flags. A
// flash of 0.1 s at 0.016 s per tick runs out on the seventh tick; stopping at exactly 0 matters
// because currentState tests for above 0.
void Selectable::TickState(float dt, bool selected) {
  if (pressedFlash_ > 0) pressedFlash_ = std::max(0.0f, pressedFlash_ - dt);
  hasSelection_ = selected;
  UpdateLook(false);
}

void Selectable::OnPointerDown(PointerEventData& e) {
  // A widget with navigation mode None still shows the press but does not take the selection.
  if (IsInteractable() && navigation.mode != Navigation::Mode::None) UI::SetSelected(gameObject());
  pointerDown_ = true;
}
void Selectable::OnPointerUp(PointerEventData& e) { pointerDown_ = false; }
void Selectable::OnPointerEnter(PointerEventData& e) { pointerInside_ = true; }
void Selectable::OnPointerExit(PointerEventData& e) { pointerInside_ = false; }
void Selectable::OnSelect(BaseEventData& e) { hasSelection_ = true; }
void Selectable::OnDeselect(BaseEventData& e) { hasSelection_ = false; }

void Selectable::OnMove(AxisEventData& e) {
  Selectable* next = nullptr;
  switch (e.moveDir) {
    case MoveDirection::Left: next = FindSelectableOnLeft(); break;
    case MoveDirection::Right: next = FindSelectableOnRight(); break;
    case MoveDirection::Up: next = FindSelectableOnUp(); break;
    case MoveDirection::Down: next = FindSelectableOnDown(); break;
    default: break;
  }
  // With no neighbour in that direction the selection stays and the event is left unused, so the
  // caller can tell that nothing happened.
  if (next) {
    UI::SetSelected(next->gameObject());
    e.used = true;
  }
}

// Picks the neighbour with the best mix of near and straight ahead, measured from this widget's
// edge to the others' centres in screen space. Equal scores keep the widget that was enabled
// first, and there is no wrap-around at the ends.
Selectable* Selectable::FindSelectable(Vector2 dir) const {
  auto* me = GetComponent<RectTransform>();
  if (!me || dir == Vector2::zero()) return nullptr;
  dir = dir.normalized();
  UIRect r = me->screenRect();
  float m = std::max(std::fabs(dir.x), std::fabs(dir.y));
  // Dividing by the larger component pushes the point out to the border: for a 100 x 40 rect and
  // direction (1, 0) it lies 50 to the right of the centre, and for a diagonal it is the corner.
  Vector2 edge = r.center() + Vector2{r.width * 0.5f * dir.x / m, r.height * 0.5f * dir.y / m};
  float best = -1e30f;
  Selectable* pick = nullptr;
  for (Selectable* s : AllSel()) {
    if (s == this || !s->isActiveAndEnabled() || !s->IsInteractable() || s->navigation.mode == Navigation::Mode::None)
      continue;
    auto* rt = s->GetComponent<RectTransform>();
    if (!rt || !s->IsShown()) continue;
    Vector2 v = rt->screenRect().center() - edge;
    float dot = Vector2::Dot(dir, v);
    // Centres level with or behind the edge point are not in that direction. This also drops a
    // centre lying exactly on the edge point.
    if (dot <= 0) continue;
    // This equals the cosine of the angle divided by the distance. A centre at (100, 0) scores 100
    // / 10000 = 0.01, while one equally far at (60, 80) scores 0.006, so the straight one wins.
    float score = dot / std::max(v.sqrMagnitude(), 1e-6f);
    if (score > best) {
      best = score;
      pick = s;
    }
  }
  return pick;
}

namespace {
// The conditions an explicitly named neighbour must meet. Its own navigation mode is not looked
// at, unlike in the search.
bool Usable(const Selectable* s) { return s && !s->IsDestroyed() && s->isActiveAndEnabled() && s->IsInteractable() && s->IsShown(); }
}  // namespace

// In Explicit mode a neighbour that is missing or unusable means no move; the search is not used
// as a fallback. The other three directions follow the same pattern, with Vertical in place of
// Horizontal for up and down.
Selectable* Selectable::FindSelectableOnLeft() const {
  if (navigation.mode == Navigation::Mode::Explicit) return Usable(navigation.selectOnLeft) ? navigation.selectOnLeft : nullptr;
  if (navigation.mode == Navigation::Mode::Horizontal || navigation.mode == Navigation::Mode::Automatic) return FindSelectable({-1, 0});
  return nullptr;
}
Selectable* Selectable::FindSelectableOnRight() const {
  if (navigation.mode == Navigation::Mode::Explicit) return Usable(navigation.selectOnRight) ? navigation.selectOnRight : nullptr;
  if (navigation.mode == Navigation::Mode::Horizontal || navigation.mode == Navigation::Mode::Automatic) return FindSelectable({1, 0});
  return nullptr;
}
Selectable* Selectable::FindSelectableOnUp() const {
  if (navigation.mode == Navigation::Mode::Explicit) return Usable(navigation.selectOnUp) ? navigation.selectOnUp : nullptr;
  if (navigation.mode == Navigation::Mode::Vertical || navigation.mode == Navigation::Mode::Automatic) return FindSelectable({0, 1});
  return nullptr;
}
Selectable* Selectable::FindSelectableOnDown() const {
  if (navigation.mode == Navigation::Mode::Explicit) return Usable(navigation.selectOnDown) ? navigation.selectOnDown : nullptr;
  if (navigation.mode == Navigation::Mode::Vertical || navigation.mode == Navigation::Mode::Automatic) return FindSelectable({0, -1});
  return nullptr;
}

// ---- Button ----

void Button::Press() {
  if (!isActiveAndEnabled() || !IsInteractable()) return;
  onClick.Invoke();
}

void Button::OnPointerClick(PointerEventData& e) { Press(); }

void Button::OnSubmit(BaseEventData& e) {
  if (!IsInteractable()) return;
  // A submit has no pointer-up to end the press, so the pressed look is timed. It lasts at least
  // 0.1 s, or as long as the fade if that is longer, so that the colour can get there.
  pressedFlash_ = std::max(colors.fadeDuration, 0.1f);
  Press();
}

// ---- Toggle ----

void Toggle::Awake() {
  Selectable::Awake();
}

// Leaves the group it really registered with, which can differ from group_ when that field was
// written directly. An inactive toggle just stores the group, and OnEnable registers it later.
void Toggle::SetGroup(ToggleGroup* g) {
  if (Alive(registeredIn_)) registeredIn_->UnregisterToggle(this);
  registeredIn_ = nullptr;
  group_ = g;
  if (Alive(group_) && isActiveAndEnabled()) {
    group_->RegisterToggle(this);
    registeredIn_ = group_;
    if (isOn_) group_->NotifyToggleOn(this, true);
  }
}

void Toggle::OnEnable() {
  Selectable::OnEnable();
  if (Alive(group_)) {
    group_->RegisterToggle(this);
    registeredIn_ = group_;
    // Switches the other toggles off without events, so enabling a menu does not look like user
    // input.
    if (isOn_ && group_->isActiveAndEnabled()) group_->NotifyToggleOn(this, false);
  }
  ShowGraphic(true);
}

void Toggle::OnDisable() {
  // Leaving the group here means that the group's tests see enabled toggles and not hidden ones.
  if (Alive(registeredIn_)) registeredIn_->UnregisterToggle(this);
  registeredIn_ = nullptr;
  Selectable::OnDisable();
}

void Toggle::OnDestroy() {
  if (Alive(registeredIn_)) registeredIn_->UnregisterToggle(this);
  registeredIn_ = nullptr;
  Selectable::OnDestroy();
}

// The new value is stored before the group is told, and the group logic relies on it. When B goes
// on, the group switches A off; A then finds B already on and may stay off. Storing it later would
// make A turn itself back on.
void Toggle::Set(bool on, bool notify) {
  bool before = isOn_;
  isOn_ = on;
  if (registeredIn_ != group_) SetGroup(group_);  // the field was changed directly
  if (Alive(group_) && group_->isActiveAndEnabled() && isActiveAndEnabled()) {
    // A group that may not be empty keeps its last toggle on.
    if (isOn_ || (!group_->AnyTogglesOn() && !group_->allowSwitchOff)) {
      isOn_ = true;
      group_->NotifyToggleOn(this, notify);
    }
  }
  ShowGraphic(false);
  // The event comes last, after the others in the group were switched off, so a listener sees the
  // group in its final state.
  if (notify && before != isOn_) onValueChanged.Invoke(isOn_);
}

// The check mark is faded rather than deactivated, so it keeps its place in the layout.
void Toggle::ShowGraphic(bool instant) {
  if (Alive(graphic)) graphic->CrossFadeAlpha(isOn_ ? 1.0f : 0.0f, 0.1f, instant);
}

void Toggle::OnPointerClick(PointerEventData& e) {
  if (isActiveAndEnabled() && IsInteractable()) SetIsOn(!isOn_);
}

void Toggle::OnSubmit(BaseEventData& e) {
  if (!IsInteractable()) return;
  pressedFlash_ = std::max(colors.fadeDuration, 0.1f);
  SetIsOn(!isOn_);
}

void ToggleGroup::RegisterToggle(Toggle* t) {
  // A toggle can register from both OnEnable and SetGroup, so a second entry is refused.
  if (std::find(toggles_.begin(), toggles_.end(), t) == toggles_.end()) toggles_.push_back(t);
}
void ToggleGroup::UnregisterToggle(Toggle* t) { toggles_.erase(std::remove(toggles_.begin(), toggles_.end(), t), toggles_.end()); }

void ToggleGroup::NotifyToggleOn(Toggle* on, bool sendCallback) {
  // Walks a copy, because a value-changed listener may disable toggles or move them to another
  // group, which edits toggles_ during the loop.
  auto copy = toggles_;
  for (Toggle* t : copy)
    if (t != on && t && !t->IsDestroyed() && t->isOn_) {
      if (sendCallback) t->SetIsOn(false);
      else t->SetIsOnWithoutNotify(false);
    }
}

bool ToggleGroup::AnyTogglesOn() const {
  for (Toggle* t : toggles_)
    if (t && !t->IsDestroyed() && t->isOn_) return true;
  return false;
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
  std::vector<Toggle*> out;
  for (Toggle* t : toggles_)
    if (t && !t->IsDestroyed() && t->isOn_) out.push_back(t);
  return out;
}

void ToggleGroup::SetAllTogglesOff(bool sendCallback) {
  bool old = allowSwitchOff;
  // With switching off forbidden, Set would light the last toggle again, so the rule is lifted for
  // the loop and the old setting put back afterwards.
  allowSwitchOff = true;
  auto copy = toggles_;
  for (Toggle* t : copy)
    if (t && !t->IsDestroyed()) t->Set(false, sendCallback);
  allowSwitchOff = old;
}

// First makes sure one toggle is on if the group demands it, then keeps the earliest registered
// one that is on. With A and C on, A stays and C goes off.
void ToggleGroup::EnsureValidState() {
  if (!allowSwitchOff && !AnyTogglesOn() && !toggles_.empty()) toggles_.front()->SetIsOn(true);
  auto on = ActiveToggles();
  for (size_t i = 1; i < on.size(); ++i) on[i]->SetIsOn(false);
}

// ---- Slider ----

float Slider::Clean(float v) const {
  if (!std::isfinite(v)) v = min_;
  float lo = std::min(min_, max_), hi = std::max(min_, max_);
  v = Mathf::Clamp(v, lo, hi);
  if (whole_) v = std::round(v);
  return v;
}

void Slider::Set(float v, bool notify) {
  float nv = Clean(v);
  // An unchanged value fires no event, but the visuals are still refreshed because the limits may
  // have moved: value 5 goes from halfway to a quarter when the maximum changes from 10 to 20.
  if (nv == value_) {
    UpdateVisuals();
    return;
  }
  value_ = nv;
  UpdateVisuals();
  if (notify) onValueChanged.Invoke(value_);
}

// Passing the old value through Set again fits it to the new limit. Raising the minimum to 6 with
// the value at 5 gives 6 and fires the event. The other two setters work the same way.
void Slider::SetMinValue(float v) {
  min_ = v;
  Set(value_, true);
}
void Slider::SetMaxValue(float v) {
  max_ = v;
  Set(value_, true);
}
void Slider::SetWholeNumbers(bool w) {
  whole_ = w;
  Set(value_, true);
}

float Slider::normalizedValue() const {
  // An empty range has no meaningful position, so the slider shows its start.
  if (max_ == min_) return 0;
  return Mathf::InverseLerp(min_, max_, value_);
}

void Slider::OnEnable() {
  Selectable::OnEnable();
  // Cleans what the fields loaded and does so without an event, unlike Set.
  value_ = Clean(value_);
  UpdateVisuals();
}

// Shows the value through anchors, which are fractions of the parent, so the slider follows a
// resize without new numbers. Just the anchors along the slider's axis are changed. A Filled image
// is cut by its fill amount instead and keeps its rect.
void Slider::UpdateVisuals() {
  float n = normalizedValue();
  int axis = horizontal() ? 0 : 1;
  if (Alive(fillRect)) {
    auto* img = fillRect->GetComponent<Image>();
    if (img && img->type == Image::ImageType::Filled) {
      img->fillAmount = n;
    } else {
      Vector2 mn = fillRect->anchorMin(), mx = fillRect->anchorMax();
      if (reversed()) {
        // A reversed slider grows from the far end: at n = 0.3 the fill spans 0.7 to 1 and the
        // handle sits at 0.7.
        mn[axis] = 1 - n;
        mx[axis] = 1;
      } else {
        mn[axis] = 0;
        mx[axis] = n;
      }
      fillRect->SetAnchors(mn, mx);
    }
  }
  if (Alive(handleRect)) {
    Vector2 mn = handleRect->anchorMin(), mx = handleRect->anchorMax();
    mn[axis] = mx[axis] = reversed() ? 1 - n : n;
    handleRect->SetAnchors(mn, mx);
  }
}

// Measures the pointer in the parent of the handle, or else of the fill, since their anchors are
// fractions of that rect. This puts the handle under the pointer; the slider's own rect is the
// last resort.
void Slider::SetFromPointer(const PointerEventData& e) {
  RectTransform* area = nullptr;
  if (Alive(handleRect) && handleRect->transform()->parent())
    area = handleRect->transform()->parent()->gameObject()->GetComponent<RectTransform>();
  if (!area && Alive(fillRect) && fillRect->transform()->parent())
    area = fillRect->transform()->parent()->gameObject()->GetComponent<RectTransform>();
  if (!area) area = GetComponent<RectTransform>();
  if (!area || !area->laidOut()) return;
  Vector2 local = area->ScreenToLocal(e.position);
  UIRect r = area->rect();
  int axis = horizontal() ? 0 : 1;
  float len = axis == 0 ? r.width : r.height;
  if (len <= 0) return;
  // With a rect starting at -100 and 200 wide, a local x of 50 gives 150 / 200 = 0.75, or 0.25
  // when reversed. Pointers beyond the ends are held at 0 or 1, so a drag may leave the slider.
  float n = Mathf::Clamp01((local[axis] - r.min()[axis]) / len);
  if (reversed()) n = 1 - n;
  SetNormalizedValue(n);
}

void Slider::OnPointerDown(PointerEventData& e) {
  Selectable::OnPointerDown(e);
  if (IsInteractable()) SetFromPointer(e);
}

void Slider::OnDrag(PointerEventData& e) {
  if (IsInteractable()) SetFromPointer(e);
}

// Moves along the slider's axis change the value, and moves across it go to a neighbour. A
// disabled slider, or one in Explicit mode, passes every direction on to navigation.
void Slider::OnMove(AxisEventData& e) {
  if (!IsInteractable() || !isActiveAndEnabled()) {
    Selectable::OnMove(e);
    return;
  }
  float step = whole_ ? 1.0f : (max_ - min_) * 0.1f;
  bool h = horizontal();
  int sign = 0;
  if (h && e.moveDir == MoveDirection::Left) sign = -1;
  if (h && e.moveDir == MoveDirection::Right) sign = 1;
  if (!h && e.moveDir == MoveDirection::Down) sign = -1;
  if (!h && e.moveDir == MoveDirection::Up) sign = 1;
  if (sign == 0 || navigation.mode == Navigation::Mode::Explicit) {
    Selectable::OnMove(e);
    return;
  }
  // Makes the handle go the way the key points. On a right-to-left slider from 0 to 10, Left
  // raises the value by 1, and that moves the handle left.
  if (reversed()) sign = -sign;
  SetValue(value_ + sign * step);
  // Marked used even at the end of the range, so holding a direction does not suddenly jump to
  // another widget.
  e.used = true;
}

// ---- ScrollRect ----

RectTransform* ScrollRect::view() const {
  if (Alive(viewport)) return viewport;
  return GetComponent<RectTransform>();
}

namespace {
// Null for content at the top of the hierarchy or under a plain object; the scroll code then does
// nothing.
RectTransform* ParentRect(RectTransform* rt) {
  Transform* p = rt->transform()->parent();
  return p ? p->gameObject()->GetComponent<RectTransform>() : nullptr;
}
// Content bounds and view bounds in the content's parent space.
bool ScrollBounds(RectTransform* content, RectTransform* view, Vector2 extra, UIRect& cb, UIRect& vb) {
  RectTransform* parent = ParentRect(content);
  if (!parent || !view) return false;
  Vector2 pos = Vector2{content->transform()->localPosition().x, content->transform()->localPosition().y} + extra;
  UIRect r = content->rect();
  cb = {pos.x + r.x, pos.y + r.y, r.width, r.height};
  if (view == parent) {
    vb = view->rect();
  } else {
    UIRect s = view->screenRect();
    // The corners are sorted again after the mapping, because a mirrored parent would swap minimum
    // and maximum.
    Vector2 a = parent->ScreenToLocal(s.min()), b = parent->ScreenToLocal(s.max());
    vb = UIRect::MinMax({std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)});
  }
  // Content smaller than the view is treated as view-sized around its pivot.
  Vector2 pv = content->pivot();
  // For content 100 wide in a view of 300, pivot 0 keeps the left edge and extends right, while
  // pivot 1 moves the left edge 200 further left. After this the content bounds are at least
  // view-sized, so small content has a single resting place.
  if (cb.width < vb.width) {
    float d = vb.width - cb.width;
    cb.x -= d * pv.x;
    cb.width = vb.width;
  }
  if (cb.height < vb.height) {
    float d = vb.height - cb.height;
    cb.y -= d * pv.y;
    cb.height = vb.height;
  }
  return true;
}
}  // namespace

// Returns the shift that brings the content back, zero when it covers the view. In a view from 0
// to 300, content from 20 to 420 gives -20, and content from -150 to 250 gives +50. An axis that
// may not scroll reports zero.
Vector2 ScrollRect::OutOfBounds(Vector2 extra) const {
  UIRect cb, vb;
  if (!Alive(content) || !ScrollBounds(content, view(), extra, cb, vb)) return {};
  Vector2 off{};
  if (horizontal) {
    if (cb.x > vb.x) off.x = vb.x - cb.x;
    else if (cb.xMax() < vb.xMax()) off.x = vb.xMax() - cb.xMax();
  }
  if (vertical) {
    if (cb.y > vb.y) off.y = vb.y - cb.y;
    else if (cb.yMax() < vb.yMax()) off.y = vb.yMax() - cb.yMax();
  }
  return off;
}

// 0 means the left or bottom edge is in view, 1 the right or top. Content 500 wide in a view of
// 300, with its left edge 50 before the view's, gives 50 / 200 = 0.25. Content that fits reports
// 0, which avoids dividing by zero.
Vector2 ScrollRect::normalizedPosition() const {
  UIRect cb, vb;
  if (!Alive(content) || !ScrollBounds(content, view(), {}, cb, vb)) return {};
  auto axis = [](float cMin, float cSize, float vMin, float vSize) {
    if (cSize <= vSize) return 0.0f;
    return Mathf::Clamp01((vMin - cMin) / (cSize - vSize));
  };
  return {axis(cb.x, cb.width, vb.x, vb.width), axis(cb.y, cb.height, vb.y, vb.height)};
}

void ScrollRect::SetNormalizedPosition(Vector2 n) {
  UIRect cb, vb;
  if (!Alive(content) || !ScrollBounds(content, view(), {}, cb, vb)) return;
  Vector2 ap = content->anchoredPosition();
  // Works out where the content's edge should be and adds the difference from where it is now.
  // This way the anchors need not be known, since a shift is the same in anchored and parent
  // coordinates.
  if (cb.width > vb.width) ap.x += (vb.x - (cb.width - vb.width) * Mathf::Clamp01(n.x)) - cb.x;
  if (cb.height > vb.height) ap.y += (vb.y - (cb.height - vb.height) * Mathf::Clamp01(n.y)) - cb.y;
  content->SetAnchoredPosition(ap);
  velocity = {};
}

// Scrolls by the smallest amount that shows the target and returns true just when it moved
// something. The target must be the content or lie below it, as scrolling would not move it
// otherwise.
bool ScrollRect::ScrollIntoView(RectTransform* target) {
  RectTransform* v = view();
  if (!Alive(content) || !target || target->IsDestroyed() || !v || !target->laidOut() || !v->laidOut()) return false;
  bool below = false;
  for (Transform* t = target->transform(); t && !below; t = t->parent()) below = t == content->transform();
  RectTransform* parent = ParentRect(content);
  if (!below || !parent) return false;
  // In drawing space (screen pixels, or the plane of a world canvas).
  UIRect tr = target->drawRect(), vr = v->drawRect();
  auto shift = [](float tMin, float tMax, float vMin, float vMax, bool fromMax) {
    if (tMax - tMin > vMax - vMin) return fromMax ? vMax - tMax : vMin - tMin;  // too big: show its start
    // In a view from 0 to 300, a target from 280 to 340 gives -40. For a target too big to fit,
    // vertical uses the maximum edge because y points up and the top is the start.
    if (tMax > vMax) return vMax - tMax;
    if (tMin < vMin) return vMin - tMin;
    return 0.0f;
  };
  Vector2 d{horizontal ? shift(tr.x, tr.xMax(), vr.x, vr.xMax(), false) : 0.0f,
            vertical ? shift(tr.y, tr.yMax(), vr.y, vr.yMax(), true) : 0.0f};
  if (std::fabs(d.x) < 0.01f && std::fabs(d.y) < 0.01f) return false;
  // The drawing-space shift in the content parent's units (the linear part only).
  Affine2 inv = parent->localToScreen().inverse();
  // An offset must not pick up the map's translation, so just the four linear terms are used. On a
  // canvas scaled by 2, 40 pixels become 20 units.
  Vector2 local{inv.a * d.x + inv.c * d.y, inv.b * d.x + inv.d * d.y};
  Vector2 ap = content->anchoredPosition() + local;
  content->SetAnchoredPosition(ap);
  // The position has to be set first, because OutOfBounds measures the content where it stands
  // now.
  if (movementType != MovementType::Unrestricted) content->SetAnchoredPosition(ap + OutOfBounds());
  // Leftover speed or a running drag would carry the content away from the target again.
  velocity = {};
  dragging_ = false;
  return true;
}

void ScrollRect::OnBeginDrag(PointerEventData& e) {
  if (!Alive(content) || !isActiveAndEnabled()) return;
  RectTransform* parent = ParentRect(content);
  if (!parent) return;
  dragging_ = true;
  velocity = {};
  // From where the finger went down, so the content stays under it.
  dragStartLocal_ = parent->ScreenToLocal(e.pressPosition);
  contentStart_ = content->anchoredPosition();
  lastPos_ = contentStart_;
}

void ScrollRect::OnDrag(PointerEventData& e) {
  if (!dragging_ || !Alive(content)) return;
  RectTransform* parent = ParentRect(content);
  if (!parent) return;
  Vector2 d = parent->ScreenToLocal(e.position) - dragStartLocal_;
  // The position comes from the start of the drag plus the whole distance, not from summed steps.
  // Errors do not build up, and the content meets the finger again after being held at an edge.
  Vector2 pos = contentStart_ + d;
  Vector2 cur = content->anchoredPosition();
  if (!horizontal) pos.x = cur.x;
  if (!vertical) pos.y = cur.y;
  Vector2 off = OutOfBounds(pos - cur);
  if (movementType == MovementType::Clamped) {
    pos += off;
  } else if (movementType == MovementType::Elastic) {
    // Pulling past the end gives way less and less.
    UIRect vb = view() ? view()->rect() : UIRect{};
    auto rubber = [](float over, float size) {
      if (size <= 0) return 0.0f;
      // Approaches the view size but does not reach it. Pulling 100 past the end of a 300 view
      // gives about 46 units of real movement.
      return (1 - 1 / (std::fabs(over) * 0.55f / size + 1)) * size * Mathf::Sign(over);
    };
    // Adding off lands exactly on the edge. off points back inside, so subtracting its damped size
    // leaves the content that much past the edge.
    if (off.x != 0) pos.x = pos.x + off.x - rubber(off.x, vb.width);
    if (off.y != 0) pos.y = pos.y + off.y - rubber(off.y, vb.height);
  }
  content->SetAnchoredPosition(pos);
}

// The velocity gathered during the drag is kept, and Tick uses it for the glide.
void ScrollRect::OnEndDrag(PointerEventData& e) { dragging_ = false; }

void ScrollRect::OnScroll(PointerEventData& e) {
  if (!Alive(content)) return;
  Vector2 d = e.scrollDelta * scrollSensitivity;
  Vector2 ap = content->anchoredPosition();
  // Wheel up shows what is above: the content moves down.
  if (vertical) ap.y -= d.y;
  // An area that scrolls just sideways uses the ordinary wheel for that. If both axes scroll, the
  // wheel's y stays vertical.
  if (horizontal) ap.x -= vertical ? 0 : d.y;
  if (horizontal) ap.x += d.x;
  content->SetAnchoredPosition(ap);
  Vector2 off = OutOfBounds();
  // The wheel stops hard at the ends even in Elastic mode, where a drag could pull past them.
  if (movementType != MovementType::Unrestricted) content->SetAnchoredPosition(ap + off);
}

namespace {
std::vector<ScrollRect*>& AllScroll() {
  static std::vector<ScrollRect*> v;
  return v;
}
}  // namespace

const std::vector<ScrollRect*>& ScrollRect::all() { return AllScroll(); }

void ScrollRect::OnEnable() {
  auto& v = AllScroll();
  if (std::find(v.begin(), v.end(), this) == v.end()) v.push_back(this);
}

void ScrollRect::OnDisable() {
  auto& v = AllScroll();
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

// Removing itself a second time is harmless, so the disable code can be reused.
void ScrollRect::OnDestroy() { OnDisable(); }

// Runs the motion that no event drives: measuring speed during a drag, then gliding and springing
// back. A zero dt is refused because the speed is a division by it.
void ScrollRect::Tick(float dt) {
  if (!Alive(content) || dt <= 0) return;
  Vector2 ap = content->anchoredPosition();
  if (dragging_) {
    Vector2 v = (ap - lastPos_) / dt;
    // Blends towards the newest speed instead of taking it over, so one jerky frame does not
    // decide the glide. At dt 0.02 a fifth of the difference is taken.
    velocity = Vector2::Lerp(velocity, v, dt * 10);
    lastPos_ = ap;
    return;
  }
  lastPos_ = ap;
  Vector2 off = OutOfBounds();
  for (int i = 0; i < 2; ++i) {
    if (off[i] != 0 && movementType == MovementType::Elastic) {
      // Closes a share of the gap per tick: with elasticity 0.1 and dt 0.02, k is 0.2, and a gap
      // of 50 shrinks by 10. The floor of 0.01 avoids a division by zero.
      float k = Mathf::Clamp01(dt / std::max(elasticity, 0.01f));
      ap[i] += off[i] * k;
      // The gap shrinks by a fraction and would not quite close, so the last half unit is taken in
      // one step.
      if (std::fabs(off[i] * (1 - k)) < 0.5f) ap[i] += off[i] * (1 - k);
      velocity[i] = 0;
    } else if (inertia) {
      ap[i] += velocity[i] * dt;
      // decelerationRate is the share of speed left after one second; the power makes the slowdown
      // independent of the frame rate. Below 1 unit per second the glide ends.
      velocity[i] *= std::pow(decelerationRate, dt);
      if (std::fabs(velocity[i]) < 1) velocity[i] = 0;
    } else {
      velocity[i] = 0;
    }
  }
  if (movementType == MovementType::Clamped) {
    // The glide may have run past an end. The content is moved first so that OutOfBounds can
    // measure the overshoot, which is then taken back.
    content->SetAnchoredPosition(ap);
    ap += OutOfBounds();
  }
  // Content at rest is not written again.
  if (!(ap == content->anchoredPosition())) content->SetAnchoredPosition(ap);
}

// ---- layout groups ----

namespace {
struct Child {
  RectTransform* rt;
  Vector2 size;
};
// Collects the children that take part, in hierarchy order, with the size they start from.
// Inactive ones, those without a rect and those whose enabled LayoutElement opts out are left
// alone.
std::vector<Child> LayoutChildren(const LayoutGroup& g, bool controlW, bool controlH) {
  std::vector<Child> out;
  for (Transform* t : g.transform()->children()) {
    GameObject* go = t->gameObject();
    if (!go->activeSelf()) continue;
    auto* rt = go->GetComponent<RectTransform>();
    if (!rt) continue;
    if (auto* le = go->GetComponent<LayoutElement>(); le && le->enabled() && le->ignoreLayout) continue;
    Vector2 pref = (controlW || controlH) ? PreferredLayoutSize(rt) : Vector2{};
    Vector2 cur = rt->sizeDelta();
    UIRect r = rt->rect();
    // On a stretched axis sizeDelta is relative to the anchors and not a size, so the real width
    // is read from the rect.
    if (rt->anchorMin().x != rt->anchorMax().x) cur.x = r.width;
    if (rt->anchorMin().y != rt->anchorMax().y) cur.y = r.height;
    out.push_back({rt, {controlW ? pref.x : cur.x, controlH ? pref.y : cur.y}});
  }
  return out;
}
}  // namespace

// Sums sizes along the main axis and takes the largest across it. Three children 20 high with
// spacing 5 and padding 10 above and below need 60 + 10 + 20 = 90.
Vector2 LayoutGroup::PreferredSize() const {
  bool v = isVertical();
  auto kids = LayoutChildren(*this, childControlWidth, childControlHeight);
  float main = 0, cross = 0;
  for (auto& k : kids) {
    main += v ? k.size.y : k.size.x;
    cross = std::max(cross, v ? k.size.x : k.size.y);
  }
  // The count is unsigned, so subtracting 1 from an empty list would wrap to a huge number.
  if (kids.size() > 1) main += spacing * (kids.size() - 1);
  float padMain = v ? padding.top + padding.bottom : padding.left + padding.right;
  float padCross = v ? padding.left + padding.right : padding.top + padding.bottom;
  return v ? Vector2{cross + padCross, main + padMain} : Vector2{main + padMain, cross + padCross};
}

// Sizes the children, then places them one after another from the top left. It measures them with
// the same helper as PreferredSize, so a group given its preferred size fits its children.
// Children that need more room than there is keep their main size and overflow.
void LayoutGroup::Arrange(const UIRect& own) const {
  bool v = isVertical();
  auto kids = LayoutChildren(*this, childControlWidth, childControlHeight);
  if (kids.empty()) return;
  float availW = own.width - padding.left - padding.right;
  float availH = own.height - padding.top - padding.bottom;
  float availMain = v ? availH : availW, availCross = v ? availW : availH;
  bool ctrlMain = v ? childControlHeight : childControlWidth;
  bool ctrlCross = v ? childControlWidth : childControlHeight;
  bool expMain = v ? childForceExpandHeight : childForceExpandWidth;
  bool expCross = v ? childForceExpandWidth : childForceExpandHeight;
  float total = spacing * (kids.size() - 1);
  for (auto& k : kids) total += v ? k.size.y : k.size.x;
  if (ctrlMain && expMain && total < availMain) {
    // Share the spare room evenly.
    float extra = (availMain - total) / kids.size();
    for (auto& k : kids) (v ? k.size.y : k.size.x) += extra;
    total = availMain;
  }
  for (auto& k : kids) {
    float& c = v ? k.size.x : k.size.y;
    // Across the main axis a controlled child fills the group when expansion is on; otherwise it
    // keeps its preferred size, cut to what fits.
    if (ctrlCross && expCross) c = availCross;
    else if (ctrlCross) c = std::min(c, availCross);
  }
  // The alignment values count through a 3 x 3 grid row by row: 5 is column 2, row 1, which means
  // right (1.0) and middle (0.5).
  int col = (int)childAlignment % 3, row = (int)childAlignment / 3;
  float alignMain = v ? row * 0.5f : col * 0.5f;
  float alignCross = v ? col * 0.5f : row * 0.5f;
  float pos = (availMain - total) * alignMain;
  // Children whose size is not controlled cannot absorb the spare room, so with expansion on they
  // start at the beginning, whatever the alignment.
  if (expMain && !ctrlMain) pos = 0;
  for (auto& k : kids) {
    float sMain = v ? k.size.y : k.size.x, sCross = v ? k.size.x : k.size.y;
    float crossPos = (availCross - sCross) * alignCross;
    // Top-left corner of the child, relative to the group's top-left corner (y down).
    float x = padding.left + (v ? crossPos : pos);
    float yDown = padding.top + (v ? pos : crossPos);
    Vector2 piv = k.rt->pivot();
    // Both anchors go to the parent's top-left corner, so sizeDelta is the plain size.
    // LayoutChildren can then read it back unchanged on the next pass.
    k.rt->SetAnchors({0, 1}, {0, 1});
    k.rt->SetSizeDelta(k.size);
    // The anchored position is that of the pivot, with y up. A child 100 x 40 with a centred pivot
    // at x 10 and yDown 10 goes to (60, -30).
    k.rt->SetAnchoredPosition({x + k.size.x * piv.x, -yDown - k.size.y * (1 - piv.y)});
    pos += sMain + spacing;
  }
}

}  // namespace bt
