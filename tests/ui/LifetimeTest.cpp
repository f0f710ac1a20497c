// Widgets and the event system pointing at objects that are destroyed while
// the pointer lives on: they read null and the UI goes on without them.
#include "engine/core/Time.h"
#include "tests/ui/UIFixture.h"

namespace bt::uitest {
namespace {

TEST_F(UITest, DestroyedFirstSelectedAndExplicitTargetsReadNull) {
  Canvas* c = MakeCanvas();
  Button* top = MakeButton(c->gameObject(), "Top", {0, 100});
  Button* gone = MakeButton(c->gameObject(), "Gone", {0, -100});
  auto* es = scene().CreateGameObject("EventSystem")->AddComponent<EventSystem>();
  es->firstSelectedGameObject = gone->gameObject();
  top->navigation.mode = Navigation::Mode::Explicit;
  top->navigation.selectOnDown = gone;
  UI::SetSelected(nullptr);
  Time::timeScale = 0;  // a pause menu: moves are for it
  Tick();

  DestroyImmediate(gone->gameObject());
  EXPECT_EQ(es->firstSelectedGameObject, nullptr);
  EXPECT_EQ(top->navigation.selectOnDown, nullptr);
  // Nothing focused: the first move falls back to the top-most button.
  input.SetMove({0, -1});
  Tick();
  EXPECT_EQ(UI::GetSelected(), top->gameObject());
  input.SetMove({});
  Tick();
  input.SetMove({0, -1});  // its explicit target is gone: focus stays
  Tick();
  EXPECT_EQ(UI::GetSelected(), top->gameObject());
}

TEST_F(UITest, WidgetPartsOnOtherObjectsMayBeDestroyedFirst) {
  Canvas* c = MakeCanvas();
  // A toggle whose group and check mark live elsewhere.
  auto* groupGo = scene().CreateGameObject("Group");
  auto* group = groupGo->AddComponent<ToggleGroup>();
  Image* box = Box(c->gameObject(), "Toggle", {0, 0}, {60, 60});
  Image* mark = Box(c->gameObject(), "Mark", {0, 0}, {40, 40});
  Image* frame = Box(c->gameObject(), "Frame", {0, 0}, {80, 80});
  auto* tg = box->gameObject()->AddComponent<Toggle>();
  tg->graphic = mark;
  tg->targetGraphic = frame;
  tg->SetGroup(group);
  // A slider and a scroll view whose parts are destroyed.
  auto* sliderRt = Rect(c->gameObject(), "Slider", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -200}, {300, 30});
  auto* fill = Rect(sliderRt->gameObject(), "Fill", {0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {});
  auto* slider = sliderRt->gameObject()->AddComponent<Slider>();
  slider->fillRect = fill;
  auto* view = Rect(c->gameObject(), "View", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 200}, {300, 100});
  view->gameObject()->AddComponent<Image>();
  auto* content = Rect(view->gameObject(), "Content", {0, 1}, {1, 1}, {0.5f, 1}, {}, {0, 400});
  auto* scroll = view->gameObject()->AddComponent<ScrollRect>();
  scroll->content = content;
  Tick();

  DestroyImmediate(groupGo);
  DestroyImmediate(mark->gameObject());
  DestroyImmediate(fill->gameObject());
  DestroyImmediate(content->gameObject());
  DestroyImmediate(frame->gameObject());
  EXPECT_EQ(tg->group(), nullptr);
  EXPECT_EQ(tg->graphic, nullptr);
  EXPECT_EQ(slider->fillRect, nullptr);
  EXPECT_EQ(scroll->content, nullptr);
  EXPECT_EQ(tg->targetGraphic, nullptr);

  tg->SetIsOn(false);
  tg->SetIsOn(true);
  slider->SetValue(0.5f);
  input.Hover(Px(view));
  input.Scroll({0, -1});
  Tick(3);
  EXPECT_TRUE(tg->isOn());
  EXPECT_FLOAT_EQ(slider->value(), 0.5f);
  input.Hover(Px(box->rectTransform()));  // the hover look has no graphic to tint
  Tick(3);
  tg->gameObject()->SetActive(false);  // leaves the group it had
  Tick();
}

}  // namespace
}  // namespace bt::uitest
