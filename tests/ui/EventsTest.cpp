// Pointer routing: hit tests through nesting, masks, groups and canvas order;
// click, drag and multi-touch sequences reaching the right objects.
#include <string>
#include <vector>

#include "engine/core/Fields.h"
#include "tests/ui/UIFixture.h"

namespace bt {

// A stick-like behaviour: records every pointer event it gets.
class PointerProbe : public Behaviour,
                     public IPointerDownHandler,
                     public IPointerUpHandler,
                     public IDragHandler,
                     public IPointerEnterHandler,
                     public IPointerExitHandler,
                     public IInitializePotentialDragHandler {
  BT_COMPONENT(PointerProbe)
 public:
  struct Ev {
    std::string kind;
    int id;
    Vector2 pos, delta;
  };
  std::vector<Ev> events;
  void OnPointerDown(PointerEventData& e) override { events.push_back({"down", e.pointerId, e.position, e.delta}); }
  void OnPointerUp(PointerEventData& e) override { events.push_back({"up", e.pointerId, e.position, e.delta}); }
  void OnDrag(PointerEventData& e) override { events.push_back({"drag", e.pointerId, e.position, e.delta}); }
  void OnPointerEnter(PointerEventData& e) override { events.push_back({"enter", e.pointerId, e.position, e.delta}); }
  void OnPointerExit(PointerEventData& e) override { events.push_back({"exit", e.pointerId, e.position, e.delta}); }
  void OnInitializePotentialDrag(PointerEventData& e) override { e.useDragThreshold = false; }
  std::string Kinds() const {
    std::string s;
    for (auto& e : events) s += (s.empty() ? "" : " ") + e.kind;
    return s;
  }
};
BT_REGISTER(PointerProbe, Behaviour) {}

namespace uitest {
namespace {

TEST_F(UITest, RaycastFindsTopmostTargetThroughNestingMasksAndGroups) {
  Canvas* c = MakeCanvas();
  GameObject* root = c->gameObject();
  Image* back = Box(root, "Back", {0, 0}, {800, 600});
  // A masked viewport whose child sticks out of it.
  Image* view = Box(root, "View", {0, 0}, {200, 200});
  view->gameObject()->AddComponent<Mask>();
  Image* inner = Box(view->gameObject(), "Inner", {0, 150}, {100, 200});  // 50..250 above centre
  Image* noRay = Box(root, "Label", {300, 0}, {100, 100});
  noRay->raycastTarget = false;
  UI::Layout();
  EXPECT_EQ(UI::Raycast({640, 360 + 80}), inner->gameObject());   // inside the mask
  EXPECT_EQ(UI::Raycast({640, 360 + 150}), back->gameObject());   // the part outside the mask is cut
  EXPECT_EQ(UI::Raycast({640 + 300, 360}), back->gameObject());   // not a raycast target
  EXPECT_EQ(UI::Raycast({10, 10}), nullptr);                      // outside everything

  // A group that lets raycasts through hides the whole subtree from the pointer.
  auto* g = view->gameObject()->AddComponent<CanvasGroup>();
  g->blocksRaycasts = false;
  UI::Layout();
  EXPECT_EQ(UI::Raycast({640, 360 + 80}), back->gameObject());
  g->blocksRaycasts = true;

  // A canvas with a higher sorting order is on top whatever the creation order.
  Canvas* top = MakeCanvas("Overlay", 5);
  Image* cover = Box(top->gameObject(), "Cover", {0, 0}, {50, 50});
  c->sortingOrder = 1;
  UI::Layout();
  EXPECT_EQ(UI::Raycast({640, 360}), cover->gameObject());
  top->sortingOrder = 0;
  UI::Layout();
  EXPECT_EQ(UI::Raycast({640, 360}), view->gameObject());
  // Inactive objects take nothing.
  view->gameObject()->SetActive(false);
  UI::Layout();
  EXPECT_EQ(UI::Raycast({640, 360}), back->gameObject());
}

TEST_F(UITest, ClickNeedsPressAndReleaseOnTheSameButton) {
  Canvas* c = MakeCanvas();
  Button* a = MakeButton(c->gameObject(), "A", {0, 0});
  Button* b = MakeButton(c->gameObject(), "B", {0, 200});
  int clicksA = 0, clicksB = 0;
  a->onClick.AddListener([&] { ++clicksA; });
  b->onClick.AddListener([&] { ++clicksB; });
  // Press and release on A (the text child of a button passes the click up).
  auto* label = Rect(a->gameObject(), "Text", {0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {})->gameObject()->AddComponent<Text>();
  label->text = "A";
  Tick();
  input.Press(1, {640, 360});
  Tick();
  EXPECT_TRUE(a->isPointerDown());
  input.Release(1, {645, 362});
  Tick();
  EXPECT_EQ(clicksA, 1);
  // Press on A, slide to B, release: nobody is clicked.
  input.Press(1, {640, 360});
  input.Move(1, {640, 560});
  input.Release(1, {640, 560});
  Tick();
  EXPECT_EQ(clicksA, 1);
  EXPECT_EQ(clicksB, 0);
  // A button that is not interactable takes no click.
  b->interactable = false;
  input.Press(1, {640, 560});
  input.Release(1, {640, 560});
  Tick();
  EXPECT_EQ(clicksB, 0);
}

TEST_F(UITest, StickAndButtonHeldByTwoFingersAtOnce) {
  Canvas* c = MakeCanvas();
  Image* area = Box(c->gameObject(), "Stick", {-400, -200}, {300, 300});
  auto* stick = area->gameObject()->AddComponent<PointerProbe>();
  Button* jump = MakeButton(c->gameObject(), "Jump", {400, -200}, {150, 150});
  auto* jumpProbe = jump->gameObject()->AddComponent<PointerProbe>();
  int jumps = 0;
  jump->onClick.AddListener([&] { ++jumps; });
  Tick();

  // Finger 1 on the stick and dragging; finger 2 taps the button meanwhile.
  input.Press(1, {240, 160});
  Tick();
  input.Move(1, {250, 170});
  input.Press(2, {1040, 160});
  Tick();
  input.Move(1, {280, 170});
  input.Release(2, {1040, 160});
  Tick();
  input.Release(1, {280, 170});
  Tick();

  EXPECT_EQ(stick->Kinds(), "enter down drag drag up exit");
  for (auto& e : stick->events) EXPECT_EQ(e.id, 1) << e.kind;
  ASSERT_GE(stick->events.size(), 4u);
  EXPECT_EQ(stick->events[2].delta, (Vector2{10, 10}));
  EXPECT_EQ(stick->events[3].pos, (Vector2{280, 170}));
  EXPECT_EQ(stick->events[3].delta, (Vector2{30, 0}));
  EXPECT_EQ(jumpProbe->Kinds(), "enter down up exit");
  for (auto& e : jumpProbe->events) EXPECT_EQ(e.id, 2);
  EXPECT_EQ(jumps, 1);

  // A second finger landing on a held stick still reaches it, with its own id:
  // the stick itself decides to ignore it.
  stick->events.clear();
  input.Press(1, {240, 160});
  input.Press(3, {250, 180});
  Tick();
  EXPECT_EQ(stick->Kinds(), "enter down enter down");
  EXPECT_EQ(stick->events[3].id, 3);
}

TEST_F(UITest, DraggingAListStartedOnAButtonScrollsAndCancelsTheClick) {
  Canvas* c = MakeCanvas();
  Image* viewImg = Box(c->gameObject(), "Scroll", {0, 0}, {300, 200});
  GameObject* view = viewImg->gameObject();
  view->AddComponent<Mask>();
  RectTransform* content = Rect(view, "Content", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 600});
  auto* sr = view->AddComponent<ScrollRect>();
  sr->content = content;
  sr->horizontal = false;
  sr->movementType = ScrollRect::MovementType::Clamped;
  sr->inertia = false;
  Button* item = MakeButton(content->gameObject(), "Item", {0, -50}, {280, 60});
  item->GetComponent<RectTransform>()->SetAnchors({0.5f, 1}, {0.5f, 1});
  int clicks = 0;
  item->onClick.AddListener([&] { ++clicks; });
  Tick();
  Vector2 p = Px(item->GetComponent<RectTransform>());
  // A tap on the item clicks it.
  input.Press(1, p);
  input.Release(1, p);
  Tick();
  EXPECT_EQ(clicks, 1);
  // Drag up by 100 pixels from the item: the content follows, no click.
  input.Press(1, p);
  Tick();
  input.Move(1, p + Vector2{0, 40});
  Tick();
  input.Move(1, p + Vector2{0, 100});
  Tick();
  input.Release(1, p + Vector2{0, 100});
  Tick();
  EXPECT_EQ(clicks, 1);
  EXPECT_NEAR(content->anchoredPosition().y, 100, 1e-3f);
  EXPECT_FALSE(item->isPointerDown());
  // Clamped: dragging far past the end stops at the end of the list.
  input.Press(1, p);
  Tick();
  input.Move(1, p + Vector2{0, 2000});
  Tick();
  input.Release(1, p + Vector2{0, 2000});
  Tick();
  EXPECT_NEAR(content->anchoredPosition().y, 400, 1e-3f);
  EXPECT_NEAR(sr->normalizedPosition().y, 0, 1e-4f);
  sr->SetNormalizedPosition({0, 1});
  EXPECT_NEAR(content->anchoredPosition().y, 0, 1e-3f);
  // The mouse wheel scrolls too (wheel down = further down the list).
  input.Hover(p);
  input.Scroll({0, -2});
  Tick();
  EXPECT_NEAR(content->anchoredPosition().y, 2 * sr->scrollSensitivity, 1e-3f);
}

TEST_F(UITest, MouseHoverEntersAndExitsParentsAndChildren) {
  Canvas* c = MakeCanvas();
  Image* panel = Box(c->gameObject(), "Panel", {0, 0}, {400, 400});
  auto* pp = panel->gameObject()->AddComponent<PointerProbe>();
  Button* b = MakeButton(panel->gameObject(), "B", {0, 0}, {100, 100});
  auto* bp = b->gameObject()->AddComponent<PointerProbe>();
  input.Hover({640, 360});
  Tick();
  EXPECT_TRUE(b->isPointerInside());
  input.Hover({640 + 150, 360});  // still on the panel, off the button
  Tick();
  EXPECT_FALSE(b->isPointerInside());
  input.Hover({10, 10});
  Tick();
  EXPECT_EQ(pp->Kinds(), "enter exit");
  EXPECT_EQ(bp->Kinds(), "enter exit");
}

TEST_F(UITest, ObjectsDestroyedMidGestureAreSkipped) {
  Canvas* c = MakeCanvas();
  Image* area = Box(c->gameObject(), "Stick", {0, 0}, {300, 300});
  area->gameObject()->AddComponent<PointerProbe>();
  Tick();
  input.Press(1, {640, 360});
  Tick();
  DestroyImmediate(area->gameObject());
  input.Move(1, {660, 360});
  input.Release(1, {660, 360});
  Tick();  // must not touch the destroyed object
  EXPECT_EQ(UI::Raycast({640, 360}), nullptr);
}

}  // namespace
}  // namespace uitest
}  // namespace bt
