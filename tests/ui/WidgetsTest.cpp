// Sliders, toggles and toggle groups: values, events and pointer use.
#include <vector>

#include "tests/ui/UIFixture.h"

namespace bt::uitest {
namespace {

struct SliderParts {
  Slider* slider;
  RectTransform* fill;
  RectTransform* handle;
};

SliderParts MakeSlider(UITest& t, GameObject* parent, Canvas*) {
  Image* bg = UITest::Box(parent, "Slider", {0, 0}, {400, 40});
  GameObject* go = bg->gameObject();
  RectTransform* fillArea = UITest::Rect(go, "Fill Area", {0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {});
  RectTransform* fill = UITest::Rect(fillArea->gameObject(), "Fill", {0, 0}, {0, 1}, {0.5f, 0.5f}, {}, {});
  fill->gameObject()->AddComponent<Image>();
  RectTransform* handleArea = UITest::Rect(go, "Handle Area", {0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {});
  RectTransform* handle = UITest::Rect(handleArea->gameObject(), "Handle", {0, 0}, {0, 1}, {0.5f, 0.5f}, {}, {30, 0});
  handle->gameObject()->AddComponent<Image>();
  auto* s = go->AddComponent<Slider>();
  s->fillRect = fill;
  s->handleRect = handle;
  s->targetGraphic = handle->GetComponent<Image>();
  return {s, fill, handle};
}

TEST_F(UITest, SliderFiresOncePerRealChange) {
  Canvas* c = MakeCanvas();
  SliderParts p = MakeSlider(*this, c->gameObject(), c);
  Slider* s = p.slider;
  std::vector<float> seen;
  s->onValueChanged.AddListener([&](float v) { seen.push_back(v); });
  s->SetMaxValue(100);
  s->SetWholeNumbers(true);
  seen.clear();
  s->SetValue(40.4f);   // rounds to 40
  s->SetValue(40.2f);   // still 40: no event
  s->SetValue(40);      // same
  s->SetValue(250);     // clamped to 100
  s->SetValue(1e9f);    // still 100
  s->SetValueWithoutNotify(10);
  // The options panel sets a slider twice so its handler runs even when the
  // stored value equals the current one.
  s->SetValue(0);
  s->SetValue(10);
  EXPECT_EQ(seen, (std::vector<float>{40, 100, 0, 10}));
  EXPECT_NEAR(s->normalizedValue(), 0.1f, 1e-6f);
  s->SetValue(std::nanf(""));  // nonsense reads as the minimum
  EXPECT_EQ(s->value(), 0);
  // A narrower range pulls the value in and says so.
  s->SetValue(80);
  seen.clear();
  s->SetMaxValue(50);
  EXPECT_EQ(s->value(), 50);
  EXPECT_EQ(seen, (std::vector<float>{50}));
}

TEST_F(UITest, SliderFollowsThePointerAndPlacesFillAndHandle) {
  Canvas* c = MakeCanvas();
  SliderParts p = MakeSlider(*this, c->gameObject(), c);
  Slider* s = p.slider;
  s->SetMaxValue(10);
  std::vector<float> seen;
  s->onValueChanged.AddListener([&](float v) { seen.push_back(v); });
  Tick();
  // Slider spans x 440..840 on screen.
  input.Press(1, {440 + 100, 360});
  Tick();
  EXPECT_NEAR(s->value(), 2.5f, 1e-4f);
  input.Move(1, {440 + 300, 360});
  Tick();
  EXPECT_NEAR(s->value(), 7.5f, 1e-4f);
  input.Move(1, {2000, 360});  // past the end: clamped
  input.Release(1, {2000, 360});
  Tick();
  EXPECT_EQ(s->value(), 10);
  EXPECT_EQ(seen.size(), 3u);
  s->SetValue(5);
  UI::Layout();
  EXPECT_NEAR(p.fill->screenRect().width, 200, 0.05f);
  EXPECT_NEAR(p.handle->screenRect().center().x, 640, 0.05f);
  // Not interactable: the pointer changes nothing.
  s->interactable = false;
  input.Press(1, {450, 360});
  input.Release(1, {450, 360});
  Tick();
  EXPECT_EQ(s->value(), 5);
}

TEST_F(UITest, ToggleGroupKeepsExactlyOneOn) {
  Canvas* c = MakeCanvas();
  auto* group = c->gameObject()->AddComponent<ToggleGroup>();
  std::vector<Toggle*> t;
  std::vector<int> changes(3, 0);
  for (int i = 0; i < 3; ++i) {
    Image* img = Box(c->gameObject(), Cat("T", i), {-200.0f + 200 * i, 0}, {100, 100});
    auto* tg = img->gameObject()->AddComponent<Toggle>();
    tg->SetIsOnWithoutNotify(i == 0);
    tg->SetGroup(group);
    tg->onValueChanged.AddListener([&, i](bool) { ++changes[i]; });
    t.push_back(tg);
  }
  Tick();
  auto on = [&] {
    std::string s;
    for (auto* x : t) s += x->isOn() ? '1' : '0';
    return s;
  };
  EXPECT_EQ(on(), "100");
  input.Press(1, {640, 360});  // toggle 1
  input.Release(1, {640, 360});
  Tick();
  EXPECT_EQ(on(), "010");
  EXPECT_EQ(changes, (std::vector<int>{1, 1, 0}));
  // Clicking the one that is on keeps it on.
  input.Press(1, {640, 360});
  input.Release(1, {640, 360});
  Tick();
  EXPECT_EQ(on(), "010");
  EXPECT_EQ(changes, (std::vector<int>{1, 1, 0}));
  // Turning one on from code switches the others off.
  t[2]->SetIsOn(true);
  EXPECT_EQ(on(), "001");
  // With switch-off allowed the group may be empty.
  group->allowSwitchOff = true;
  t[2]->SetIsOn(false);
  EXPECT_EQ(on(), "000");
  // Without a group a toggle simply flips.
  t[0]->SetGroup(nullptr);
  t[1]->SetIsOn(true);
  t[0]->SetIsOn(true);
  EXPECT_EQ(on(), "110");
}

TEST_F(UITest, ToggleShowsItsCheckMarkOnlyWhileOn) {
  Canvas* c = MakeCanvas();
  Image* box = Box(c->gameObject(), "Toggle", {0, 0}, {60, 60});
  Image* check = Box(box->gameObject(), "Checkmark", {0, 0}, {40, 40});
  auto* tg = box->gameObject()->AddComponent<Toggle>();
  tg->graphic = check;
  tg->SetIsOn(false);
  Tick(20);
  EXPECT_EQ(check->crossAlpha(), 0);
  tg->SetIsOn(true);
  Tick(20);
  EXPECT_EQ(check->crossAlpha(), 1);
}

TEST_F(UITest, CanvasGroupFadesAndSwitchesOffItsWidgets) {
  Canvas* c = MakeCanvas();
  GameObject* panel = Rect(c->gameObject(), "Panel", {0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {})->gameObject();
  auto* group = panel->AddComponent<CanvasGroup>();
  Button* b = MakeButton(panel, "B", {0, 0});
  b->colors.fadeDuration = 0;
  int clicks = 0;
  b->onClick.AddListener([&] { ++clicks; });
  group->alpha = 0.5f;
  group->interactable = false;
  Tick();
  EXPECT_FALSE(b->IsInteractable());
  EXPECT_NEAR(b->targetGraphic->finalColor().a, 0.5f * b->colors.disabledColor.a, 1e-4f);
  input.Press(1, {640, 360});
  input.Release(1, {640, 360});
  Tick();
  EXPECT_EQ(clicks, 0);
  group->interactable = true;
  Tick();
  input.Press(1, {640, 360});
  input.Release(1, {640, 360});
  Tick();
  EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace bt::uitest
