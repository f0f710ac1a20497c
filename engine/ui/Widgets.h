#pragma once
// Interactive widgets (buttons, toggles, sliders, scroll views) and simple
// layout helpers.
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIEvents.h"

namespace bt {

class Graphic;
class Image;

struct ColorBlock {
  Color normalColor = Color::white();
  Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color selectedColor{0.96f, 0.96f, 0.96f, 1};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  float colorMultiplier = 1;
  float fadeDuration = 0.1f;
  static void Describe(StructBuilder<ColorBlock>& s);
};

class Selectable;

struct Navigation {
  enum class Mode { None = 0, Horizontal = 1, Vertical = 2, Automatic = 3, Explicit = 4 };
  Mode mode = Mode::Automatic;
  // Weak: a target that is destroyed reads null (so do the other widget parts below).
  Ref<Selectable> selectOnUp;
  Ref<Selectable> selectOnDown;
  Ref<Selectable> selectOnLeft;
  Ref<Selectable> selectOnRight;
  static void Describe(StructBuilder<Navigation>& s);
};

// Base of everything that takes focus: looks per state, navigation.
class Selectable : public Component,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public ISelectHandler,
                   public IDeselectHandler,
                   public IMoveHandler {
  BT_COMPONENT(Selectable)
 public:
  enum class Transition { None = 0, ColorTint = 1 };
  enum class State { Normal, Highlighted, Pressed, Selected, Disabled };

  bool interactable = true;
  Transition transition = Transition::ColorTint;
  Ref<Graphic> targetGraphic;
  ColorBlock colors;
  Navigation navigation;
  // The focused look grows the object by this factor (1 = no growth).
  float selectedScale = 1;

  // Interactable and not switched off by a canvas group above.
  bool IsInteractable() const;
  // On screen as far as navigation goes: laid out by a live canvas and not
  // scaled to nothing (a panel hidden by a zero scale).
  bool IsShown() const;
  bool IsActive() const { return isActiveAndEnabled(); }
  void Select();
  State currentState() const;
  bool isPointerInside() const { return pointerInside_; }
  bool isPointerDown() const { return pointerDown_; }
  bool hasSelection() const { return hasSelection_; }

  Selectable* FindSelectable(Vector2 dir) const;
  virtual Selectable* FindSelectableOnLeft() const;
  virtual Selectable* FindSelectableOnRight() const;
  virtual Selectable* FindSelectableOnUp() const;
  virtual Selectable* FindSelectableOnDown() const;

  void OnPointerDown(PointerEventData& e) override;
  void OnPointerUp(PointerEventData& e) override;
  void OnPointerEnter(PointerEventData& e) override;
  void OnPointerExit(PointerEventData& e) override;
  void OnSelect(BaseEventData& e) override;
  void OnDeselect(BaseEventData& e) override;
  void OnMove(AxisEventData& e) override;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  // Every enabled selectable of the live scenes.
  static const std::vector<Selectable*>& allSelectables();
  // Applies the look for the current state.
  void UpdateLook(bool instant);
  // One UI pass: timers of the looks, whether this object has focus.
  void TickState(float dt, bool selected);

 protected:
  bool pointerInside_ = false;
  bool pointerDown_ = false;
  bool hasSelection_ = false;
  float pressedFlash_ = 0;  // submit shows the pressed look briefly
  State lastState_ = State::Normal;
  bool lookApplied_ = false;
};

class Button : public Selectable, public IPointerClickHandler, public ISubmitHandler {
  BT_COMPONENT(Button)
 public:
  Event<> onClick;
  void OnPointerClick(PointerEventData& e) override;
  void OnSubmit(BaseEventData& e) override;
  // Fires onClick as a click would (when interactable).
  void Press();
};

class Toggle;

class ToggleGroup : public Component {
  BT_COMPONENT(ToggleGroup)
 public:
  bool allowSwitchOff = false;
  void RegisterToggle(Toggle* t);
  void UnregisterToggle(Toggle* t);
  // Turns every other toggle of the group off.
  void NotifyToggleOn(Toggle* t, bool sendCallback = true);
  bool AnyTogglesOn() const;
  std::vector<Toggle*> ActiveToggles() const;
  void SetAllTogglesOff(bool sendCallback = true);
  void EnsureValidState();
  const std::vector<Toggle*>& toggles() const { return toggles_; }

 private:
  std::vector<Toggle*> toggles_;
};

class Toggle : public Selectable, public IPointerClickHandler, public ISubmitHandler {
  BT_COMPONENT(Toggle)
 public:
  Ref<Graphic> graphic;  // the check mark, shown while on
  Event<bool> onValueChanged;

  bool isOn() const { return isOn_; }
  // Fires onValueChanged only when the value changes.
  void SetIsOn(bool on) { Set(on, true); }
  void SetIsOnWithoutNotify(bool on) { Set(on, false); }
  ToggleGroup* group() const { return group_; }
  void SetGroup(ToggleGroup* g);

  void OnPointerClick(PointerEventData& e) override;
  void OnSubmit(BaseEventData& e) override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  // Scene data (read them through isOn() / group()).
  bool isOn_ = true;
  Ref<ToggleGroup> group_;

 private:
  friend class ToggleGroup;
  void Set(bool on, bool notify);
  void ShowGraphic(bool instant);
  Ref<ToggleGroup> registeredIn_;
};

class Slider : public Selectable, public IDragHandler, public IInitializePotentialDragHandler {
  BT_COMPONENT(Slider)
 public:
  enum class Direction { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };
  Ref<RectTransform> fillRect;
  Ref<RectTransform> handleRect;
  Direction direction = Direction::LeftToRight;
  Event<float> onValueChanged;

  float minValue() const { return min_; }
  float maxValue() const { return max_; }
  bool wholeNumbers() const { return whole_; }
  float value() const { return value_; }
  void SetMinValue(float v);
  void SetMaxValue(float v);
  void SetWholeNumbers(bool w);
  // Clamped (and rounded with whole numbers); fires onValueChanged only when
  // the stored value changes.
  void SetValue(float v) { Set(v, true); }
  void SetValueWithoutNotify(float v) { Set(v, false); }
  float normalizedValue() const;
  void SetNormalizedValue(float n) { SetValue(Mathf::Lerp(min_, max_, n)); }

  void OnPointerDown(PointerEventData& e) override;
  void OnInitializePotentialDrag(PointerEventData& e) override { e.useDragThreshold = false; }
  void OnDrag(PointerEventData& e) override;
  void OnMove(AxisEventData& e) override;
  void OnEnable() override;
  // Places the fill and the handle for the current value.
  void UpdateVisuals();

  // Scene data (use the accessors at run time: they clamp and notify).
  float min_ = 0, max_ = 1, value_ = 0;
  bool whole_ = false;

 private:
  void Set(float v, bool notify);
  float Clean(float v) const;
  void SetFromPointer(const PointerEventData& e);
  bool horizontal() const { return direction == Direction::LeftToRight || direction == Direction::RightToLeft; }
  bool reversed() const { return direction == Direction::RightToLeft || direction == Direction::TopToBottom; }
};

class ScrollRect : public Component,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
  BT_COMPONENT(ScrollRect)
 public:
  enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };
  Ref<RectTransform> content;
  Ref<RectTransform> viewport;  // null: this object's own rectangle
  bool horizontal = true;
  bool vertical = true;
  MovementType movementType = MovementType::Elastic;
  float elasticity = 0.1f;
  bool inertia = true;
  float decelerationRate = 0.135f;
  float scrollSensitivity = 30;  // canvas units per wheel line
  Vector2 velocity{};

  // 0..1 per axis; (0, 0) = left and bottom end.
  Vector2 normalizedPosition() const;
  void SetNormalizedPosition(Vector2 n);
  bool dragging() const { return dragging_; }

  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnEndDrag(PointerEventData& e) override;
  void OnScroll(PointerEventData& e) override;
  // Inertia and the spring back into range (unscaled time).
  void Tick(float dt);
  // The scroll views that are active and enabled, which the UI ticks each
  // frame (a list kept on enable, so a frame never searches the scene).
  static const std::vector<ScrollRect*>& all();
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  // How far the content is outside its allowed range (canvas units).
  Vector2 OutOfBounds(Vector2 extraDelta = {}) const;
  // Moves the content the least amount that shows all of `target` (an
  // object below the content) inside the view; false when it is not below
  // the content or nothing had to move. Keys and pads focusing a hidden
  // entry of a list bring it into view this way.
  bool ScrollIntoView(RectTransform* target);

 private:
  RectTransform* view() const;
  bool dragging_ = false;
  Vector2 dragStartLocal_{}, contentStart_{}, lastPos_{};
};

struct RectOffset {
  int left = 0, right = 0, top = 0, bottom = 0;
  static void Describe(StructBuilder<RectOffset>& s);
};

// Size hints for layout groups.
class LayoutElement : public Component {
  BT_COMPONENT(LayoutElement)
 public:
  bool ignoreLayout = false;
  float minWidth = -1, minHeight = -1;
  float preferredWidth = -1, preferredHeight = -1;
  float flexibleWidth = -1, flexibleHeight = -1;
};

// Places the children in a row or a column (in sibling order).
class LayoutGroup : public Component {
  BT_COMPONENT(LayoutGroup)
 public:
  RectOffset padding;
  float spacing = 0;
  TextAnchor childAlignment = TextAnchor::UpperLeft;
  bool childControlWidth = false;
  bool childControlHeight = false;
  bool childForceExpandWidth = false;
  bool childForceExpandHeight = false;
  virtual bool isVertical() const { return false; }
  // Total size the children need along each axis, padding included.
  Vector2 PreferredSize() const;
  // Sets the children's anchors, positions and (when controlled) sizes.
  void Arrange(const UIRect& own) const;
};
class HorizontalLayoutGroup : public LayoutGroup {
  BT_COMPONENT(HorizontalLayoutGroup)
};
class VerticalLayoutGroup : public LayoutGroup {
  BT_COMPONENT(VerticalLayoutGroup)
 public:
  bool isVertical() const override { return true; }
};

// Sizes its object to what its layout group (or text) needs.
class ContentSizeFitter : public Component {
  BT_COMPONENT(ContentSizeFitter)
 public:
  enum class FitMode { Unconstrained = 0, MinSize = 1, PreferredSize = 2 };
  FitMode horizontalFit = FitMode::Unconstrained;
  FitMode verticalFit = FitMode::Unconstrained;
};

// Preferred size of a child for layout groups and fitters (canvas units).
Vector2 PreferredLayoutSize(RectTransform* rt);

}  // namespace bt
