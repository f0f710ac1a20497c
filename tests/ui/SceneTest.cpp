// UI defined in scene data: loading, paths, event calls named in the scene,
// copies made by Instantiate, and the demo scene driven headless.
#include "engine/core/Engine.h"
#include "engine/core/Fields.h"
#include "engine/core/Report.h"
#include "tests/ui/UIFixture.h"

namespace bt {

// Counts the calls the scene's buttons and sliders make.
class UICallProbe : public Behaviour {
  BT_COMPONENT(UICallProbe)
 public:
  int hits = 0;
  std::string last;
  int seenInUpdate = -1;
  void Hit() { ++hits; }
  void Update() override { seenInUpdate = hits; }
};
BT_REGISTER(UICallProbe, Behaviour) {
  t.Action("Hit", &UICallProbe::Hit);
  t.Action("Take", [](UICallProbe& p, const std::string& a) { p.last = a; });
}

namespace uitest {
namespace {

const char* kScene = R"({"name": "inline", "objects": [
  {"name": "GameManager", "components": [{"type": "UICallProbe"}], "children": [
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Player UI", "children": [
        {"name": "Health", "components": [
          {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1], "anchoredPosition": [24, -24], "sizeDelta": [200, 40]},
          {"type": "Image", "imageType": 3, "fillAmount": 0.5},
          {"type": "Button", "onClick": [{"target": "GameManager", "action": "Hit"},
                                         {"target": "GameManager", "action": "Take", "argument": "health"}]}
        ]},
        {"name": "Volume", "components": [
          {"type": "RectTransform", "sizeDelta": [300, 30]},
          {"type": "Image"},
          {"type": "Slider", "value": 40, "maxValue": 100, "wholeNumbers": true,
           "onValueChanged": [{"target": "GameManager", "action": "Take", "dynamic": true}]}
        ]}
      ]}
    ]}
  ]}
]})";

TEST_F(UITest, SceneDataBuildsWorkingWidgetsFoundByPath) {
  Scene& s = LoadJson(kScene);
  GameObject* health = s.Find("GameManager/Canvas/Player UI/Health");
  ASSERT_TRUE(health);
  auto* probe = s.Find("GameManager")->GetComponent<UICallProbe>();
  // Value set before the range in the file: kept once the range is known.
  auto* slider = s.Find("GameManager/Canvas/Player UI/Volume")->GetComponent<Slider>();
  EXPECT_EQ(slider->value(), 40);
  Tick();
  // The plain "Player UI" object got a stretched rectangle.
  EXPECT_NEAR(health->GetComponent<RectTransform>()->screenRect().x, 24, 0.01f);
  EXPECT_NEAR(health->GetComponent<RectTransform>()->screenRect().yMax(), 720 - 24, 0.01f);
  input.Press(1, {100, 720 - 40});
  input.Release(1, {100, 720 - 40});
  Tick();
  EXPECT_EQ(probe->hits, 1);
  EXPECT_EQ(probe->last, "health");
  slider->SetValue(55);
  EXPECT_EQ(probe->last, "55");
  // A copy keeps its calls and targets the same manager.
  GameObject* copy = Instantiate(health, health->transform()->parent());
  ASSERT_TRUE(copy);
  copy->GetComponent<RectTransform>()->SetAnchoredPosition({24, -100});
  Tick();
  input.Press(1, {100, 720 - 116});
  input.Release(1, {100, 720 - 116});
  Tick();
  EXPECT_EQ(probe->hits, 2);
  EXPECT_EQ(copy->GetComponent<Image>()->fillAmount, 0.5f);
}

TEST_F(UITest, BadCallsAndUnknownFieldsAreReportedNotCrashing) {
  std::vector<std::string> errors;
  auto sc = SceneLoader::LoadText(R"({"name": "bad", "objects": [
    {"name": "Canvas", "components": [{"type": "Canvas", "sortingOrder": "high"},
      {"type": "Button", "onClick": [{"target": "Nowhere", "action": "Hit"}, {"action": "Hit", "bogus": 1}]}]}]})",
                                  "bad", errors);
  EXPECT_GE(errors.size(), 3u);  // bad number, missing target, unknown field
  // A call whose target has no such action logs once and does nothing.
  GameObject* go = scene().CreateGameObject("Target");
  PersistentCall call;
  call.target = go;
  call.action = "Missing";
  Log::StartCapture();
  EXPECT_FALSE(RunCall(call));
  EXPECT_FALSE(RunCall(call));
  auto lines = Log::StopCapture();
  EXPECT_EQ(lines.size(), 1u);
}

// The UI pass runs before the behaviours' Update in each frame.
TEST_F(UITest, PointerEventsArriveBeforeUpdateOfTheSameFrame) {
  Scene& s = LoadJson(kScene);
  auto* probe = s.Find("GameManager")->GetComponent<UICallProbe>();
  auto ui = UI::CreateSystem(true);
  Engine::AddSystem(ui.get(), 200);
  Step();
  input.Press(1, {100, 720 - 40});
  input.Release(1, {100, 720 - 40});
  Step();
  Engine::RemoveSystem(ui.get());
  EXPECT_EQ(probe->hits, 1);
  EXPECT_EQ(probe->seenInUpdate, 1);
}

TEST_F(UITest, DemoSceneWorksWithPointerKeysAndItsList) {
  std::string err;
  ASSERT_TRUE(SceneManager::LoadSceneNow("test_ui", &err)) << err;
  Scene* s = SceneManager::GetActiveScene();
  Tick();
  ASSERT_TRUE(s->Find("Canvas/Menu/Chinese Label"));
  // The event system focuses Play at start; down twice and submit is Quit.
  EXPECT_EQ(UI::GetSelected(), s->Find("Canvas/Menu/Buttons/Play"));
  for (int i = 0; i < 2; ++i) {
    input.SetMove({0, -1});
    Tick();
    input.SetMove({});
    Tick();
  }
  input.PressSubmit();
  Tick();
  EXPECT_EQ(Report::GetString("ui_status"), "Quit pressed");
  // A click on a list item.
  auto* item = s->Find("Canvas/Levels/Viewport/Content/Item 2")->GetComponent<RectTransform>();
  Vector2 p = Px(item);
  input.Press(0, p);
  input.Release(0, p);
  Tick();
  EXPECT_EQ(Report::GetString("ui_status"), "Picked Old Mill");
  // The sign standing in the world between the panels takes clicks too.
  Vector2 sign = Px(s->Find("World Sign/Board")->GetComponent<RectTransform>());
  EXPECT_GT(sign.x, 690);
  EXPECT_LT(sign.x, 770);
  input.Press(0, sign);
  input.Release(0, sign);
  Tick();
  EXPECT_EQ(Report::GetString("ui_status"), "Picked World Sign");
  // The list is longer than its view: the last item starts hidden by the mask.
  auto* last = s->Find("Canvas/Levels/Viewport/Content/Item 12")->GetComponent<RectTransform>();
  EXPECT_FALSE(last->ContainsScreenPoint(Px(last)));
  // Walking down the list with keys scrolls it: the focused last item shows.
  UI::SetSelected(s->Find("Canvas/Levels/Viewport/Content/Item 1"));
  for (int i = 0; i < 11; ++i) {
    input.SetMove({0, -1});
    Tick();
    input.SetMove({});
    Tick();
  }
  ASSERT_EQ(UI::GetSelected(), last->gameObject());
  EXPECT_TRUE(last->ContainsScreenPoint(Px(last)));
  input.PressSubmit();
  Tick();
  EXPECT_EQ(Report::GetString("ui_status"), "Picked Credits");
}

}  // namespace
}  // namespace uitest
}  // namespace bt
