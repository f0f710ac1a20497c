#pragma once
// Focus, navigation and pointer routing, and the per-frame UI pass.
//
// Each frame (PreUpdate, before every behaviour's update) the UI lays out all
// canvases, reads the pointers and the navigation keys from its input source
// and delivers events: to the topmost raycast target under each pointer
// (mouse = pointer 0, every touch its own id, so a stick and a button can be
// held at once) and to the selected object for move, submit and cancel.
// Headless runs do the same; only drawing needs a window.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "engine/ui/UIEvents.h"

namespace bt {

class Selectable;
class Canvas;

// One pointer event of a frame, in screen pixels (bottom-left origin).
struct UIPointerEvent {
  enum class Kind { Down, Move, Up };
  Kind kind = Kind::Down;
  int pointerId = 0;  // the mouse is 0; touches have their own ids
  Vector2 position;
};

// Where the UI reads pointers and navigation from. The default reads the
// engine's input manager; tests install their own.
class UIInputSource {
 public:
  virtual ~UIInputSource() = default;
  // This frame's pointer events, in the order they happened.
  virtual void GetPointerEvents(std::vector<UIPointerEvent>& out) = 0;
  // Where the mouse hovers (no button needed); false with no mouse.
  virtual bool MousePosition(Vector2& out) { return false; }
  virtual Vector2 ScrollDelta() { return {}; }
  // -1..1 per axis from arrow keys, d-pad and stick (y up).
  virtual Vector2 MoveAxis() = 0;
  virtual bool SubmitDown() = 0;
  virtual bool CancelDown() = 0;
  // A submit or cancel press was acted on; it must not also reach the game.
  virtual void UseSubmit() {}
  virtual void UseCancel() {}
};

// A source driven directly by code: tests and scripted demos. Events queue
// up until the next UI pass reads them.
class ScriptedUIInput : public UIInputSource {
 public:
  void Press(int id, Vector2 pos) { Queue(UIPointerEvent::Kind::Down, id, pos); }
  void Move(int id, Vector2 pos) { Queue(UIPointerEvent::Kind::Move, id, pos); }
  void Release(int id, Vector2 pos) { Queue(UIPointerEvent::Kind::Up, id, pos); }
  void Hover(Vector2 pos) { mouse_ = pos; hasMouse_ = true; }
  void SetMove(Vector2 axis) { move_ = axis; }
  void PressSubmit() { submit_ = true; }
  void PressCancel() { cancel_ = true; }
  void Scroll(Vector2 lines) { scroll_ = lines; }

  void GetPointerEvents(std::vector<UIPointerEvent>& out) override;
  bool MousePosition(Vector2& out) override;
  Vector2 ScrollDelta() override;
  Vector2 MoveAxis() override { return move_; }
  bool SubmitDown() override;
  bool CancelDown() override;

 private:
  void Queue(UIPointerEvent::Kind k, int id, Vector2 p);
  std::vector<UIPointerEvent> events_;
  Vector2 mouse_{}, move_{}, scroll_{};
  bool hasMouse_ = false, submit_ = false, cancel_ = false;
};

// The scene's event system: the first selected object and options. Scenes
// without one get a default, so EventSystem::current() is never null.
class EventSystem : public Component {
  BT_COMPONENT(EventSystem)
 public:
  Ref<GameObject> firstSelectedGameObject;
  bool sendNavigationEvents = true;
  int pixelDragThreshold = 10;

  static EventSystem* current();
  GameObject* currentSelectedGameObject() const;
  void SetSelectedGameObject(GameObject* go);
  bool IsPointerOverGameObject(int pointerId = -1) const;
  bool alreadySelecting() const;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override { OnDisable(); }
};

class EngineSystem;

namespace UI {
// The engine system (PreUpdate runs Tick; windowed runs also draw). The app
// makes it through the system registry; tests may make their own.
std::unique_ptr<EngineSystem> CreateSystem(bool headless);
// One UI pass: layout, pointer events, navigation, widget animation.
void Tick(float unscaledDt);
// Lays out every canvas for a screen of w x h pixels (Screen::width/height by default).
void Layout();
void Layout(int w, int h);
// Objects under a screen point that take raycasts, topmost first: overlay
// canvases (highest sorting order first), then world-space canvases met by
// the main camera's ray (highest sorting order, then nearest, first).
std::vector<GameObject*> RaycastAll(Vector2 screen);
GameObject* Raycast(Vector2 screen);

GameObject* GetSelected();
void SetSelected(GameObject* go);

// nullptr restores the default source (the input manager).
void SetInputSource(UIInputSource* source);
UIInputSource* inputSource();

// Screen pixels: bottom-left origin <-> top-left origin.
Vector2 ScreenFromTopLeft(Vector2 p);
Vector2 TopLeftFromScreen(Vector2 p);
// Canvas units of a 1280x720 reference canvas (matched on height) to pixels.
float CanvasToScreenScale();

// Root canvases of both kinds, lowest sorting order first.
std::vector<Canvas*> SortedCanvases();
void RegisterCanvas(Canvas* c);
void UnregisterCanvas(Canvas* c);
}  // namespace UI

}  // namespace bt
