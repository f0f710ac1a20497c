// Focus and navigation: keys (scripted) and a virtual game pad through the
// real input manager.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Time.h"
#include "engine/input/InputSystem.h"
#include "tests/ui/UIFixture.h"

namespace bt::uitest {
namespace {

class FocusTest : public UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    Time::timeScale = 0;  // a pause menu: play is stopped, moves are for the menu
    Canvas* c = MakeCanvas();
    for (int i = 0; i < 3; ++i) {
      menu[i] = MakeButton(c->gameObject(), Cat("Item", i), {0, 100.0f - 100 * i});
      menu[i]->onClick.AddListener([this, i] { clicked += std::to_string(i); });
    }
    side = MakeButton(c->gameObject(), "Side", {400, 0});
    side->onClick.AddListener([this] { clicked += "s"; });
    Tick();
  }
  void Nav(Vector2 dir) {
    input.SetMove(dir);
    Tick();
    input.SetMove({});
    Tick();
  }
  Button* menu[3];
  Button* side;
  std::string clicked;
};

TEST_F(FocusTest, ArrowsMoveFocusAndEnterSubmits) {
  EXPECT_EQ(UI::GetSelected(), nullptr);
  Nav({0, -1});  // nothing focused: the first move focuses the top item
  EXPECT_EQ(UI::GetSelected(), menu[0]->gameObject());
  Nav({0, -1});
  Nav({0, -1});
  EXPECT_EQ(UI::GetSelected(), menu[2]->gameObject());
  Nav({0, -1});  // nothing below: stays
  EXPECT_EQ(UI::GetSelected(), menu[2]->gameObject());
  Nav({0, 1});
  EXPECT_EQ(UI::GetSelected(), menu[1]->gameObject());
  Nav({1, 0});
  EXPECT_EQ(UI::GetSelected(), side->gameObject());
  input.PressSubmit();
  Tick();
  Nav({-1, 0});
  input.PressSubmit();
  Tick();
  EXPECT_EQ(clicked, "s1");
  // The focused look: accent tint and a slight growth.
  menu[1]->selectedScale = 1.1f;
  menu[1]->colors.selectedColor = Color::FromHex(0xFF9F1C);
  menu[1]->colors.fadeDuration = 0;
  menu[1]->UpdateLook(true);
  Tick(10);  // past the pressed flash of the submit
  EXPECT_EQ(menu[1]->currentState(), Selectable::State::Selected);
  EXPECT_EQ(menu[1]->GetComponent<RectTransform>()->visualScale, 1.1f);
  EXPECT_EQ(menu[1]->targetGraphic->tint(), Color::FromHex(0xFF9F1C));
}

// With nothing focused, a move picks the menu's default object only where
// moves are meant for menus. While play runs, the keys and stick that walk
// the player must not catch a menu shown beside the game: its submit is the
// jump key, and the next jump would press a button.
TEST_F(FocusTest, MovesWhilePlayRunsDoNotCatchAMenu) {
  struct Case {
    const char* when;
    float timeScale;
    bool firstNamed;
    GameObject* want;
  };
  const Case cases[] = {
      {"play runs, no first object", 1, false, nullptr},
      {"play runs, the scene names its first object", 1, true, menu[2]->gameObject()},
      {"play stopped (pause menu)", 0, false, menu[0]->gameObject()},
  };
  auto* es = scene().CreateGameObject("EventSystem")->AddComponent<EventSystem>();
  for (const Case& c : cases) {
    clicked.clear();
    UI::SetSelected(nullptr);
    Time::timeScale = c.timeScale;
    es->firstSelectedGameObject = c.firstNamed ? menu[2]->gameObject() : nullptr;
    Nav({0, -1});
    EXPECT_EQ(UI::GetSelected(), c.want) << c.when;
    input.PressSubmit();
    Tick();
    EXPECT_EQ(clicked, c.want ? (c.want == menu[2]->gameObject() ? "2" : "0") : "") << c.when;
  }
}

// The test scene: a scene menu beside a cube walked with the same keys.
TEST_F(UITest, WalkingInTheTestSceneThenJumpingLoadsNothing) {
  std::string err;
  ASSERT_TRUE(SceneManager::LoadSceneNow("test", &err)) << err;
  Tick();
  input.SetMove({1, 0});
  Tick(20);
  input.SetMove({});
  input.PressSubmit();
  Tick();
  EXPECT_EQ(UI::GetSelected(), nullptr);
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "test");
}

TEST_F(FocusTest, HeldDirectionRepeatsAfterADelay) {
  UI::SetSelected(menu[0]->gameObject());
  input.SetMove({0, -1});
  Tick();  // first step at once
  EXPECT_EQ(UI::GetSelected(), menu[1]->gameObject());
  Tick(20);  // a third of a second: no repeat yet
  EXPECT_EQ(UI::GetSelected(), menu[1]->gameObject());
  Tick(12);  // past half a second: repeats
  EXPECT_EQ(UI::GetSelected(), menu[2]->gameObject());
}

TEST_F(FocusTest, HiddenOrDisabledFocusIsDropped) {
  UI::SetSelected(menu[1]->gameObject());
  menu[1]->interactable = false;
  Tick();
  EXPECT_EQ(UI::GetSelected(), nullptr);
  // Navigation skips what cannot take focus.
  UI::SetSelected(menu[0]->gameObject());
  Nav({0, -1});
  EXPECT_EQ(UI::GetSelected(), menu[2]->gameObject());
  menu[2]->gameObject()->SetActive(false);
  Tick();
  EXPECT_EQ(UI::GetSelected(), nullptr);
  // Submitting with nothing focused does nothing.
  input.PressSubmit();
  Tick();
  EXPECT_EQ(clicked, "");
}

// Ways a menu is hidden while its objects stay active: keys and pads can
// no longer reach it (or a submit would press an unseen button); shown
// again, it works.
TEST_F(FocusTest, MenuHiddenWhileActiveCannotBeReached) {
  Canvas* c = menu[0]->GetComponent<RectTransform>()->canvas();
  ASSERT_TRUE(c);
  // One parent for the menu, so it can be scaled away as a whole.
  RectTransform* holder = Rect(c->gameObject(), "Holder", {0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {});
  for (Button* b : menu) b->transform()->SetParent(holder->transform(), false);
  side->gameObject()->SetActive(false);
  Tick();
  struct Case {
    const char* how;
    std::function<void(bool hidden)> set;
    bool dropsFocus;
  };
  const Case cases[] = {
      {"canvas switched off", [&](bool h) { c->SetEnabled(!h); }, true},
      // A dialog popping in from a zero scale is focused as it starts: it keeps that.
      {"parent scaled to nothing", [&](bool h) { holder->transform()->SetLocalScale(h ? Vector3::zero() : Vector3::one()); }, false},
  };
  for (const Case& k : cases) {
    clicked.clear();
    UI::SetSelected(menu[1]->gameObject());
    k.set(true);
    Tick();
    EXPECT_EQ(UI::GetSelected(), k.dropsFocus ? nullptr : menu[1]->gameObject()) << k.how;
    // With nothing focused, nothing hidden can be reached or pressed.
    UI::SetSelected(nullptr);
    Nav({0, -1});
    EXPECT_EQ(UI::GetSelected(), nullptr) << k.how;
    input.PressSubmit();
    Tick();
    EXPECT_EQ(clicked, "") << k.how;
    k.set(false);
    Tick();
    Nav({0, -1});
    EXPECT_EQ(UI::GetSelected(), menu[0]->gameObject()) << k.how;
    UI::SetSelected(nullptr);
  }
}

// A list longer than its view: keys and pads walking down it scroll the view
// so the focused entry is always fully shown, then back up to the top.
TEST_F(FocusTest, FocusWalkingDownAListScrollsItIntoView) {
  Canvas* c = MakeCanvas("List Canvas", 1);
  Image* viewImg = Box(c->gameObject(), "View", {-400, 0}, {300, 200});  // 340..640 x 260..460 px
  viewImg->gameObject()->AddComponent<Mask>();
  RectTransform* content = Rect(viewImg->gameObject(), "Content", {0, 1}, {1, 1}, {0.5f, 1}, {}, {0, 0});
  auto* lg = content->gameObject()->AddComponent<VerticalLayoutGroup>();
  lg->spacing = 10;
  lg->childControlWidth = true;
  lg->childForceExpandWidth = true;
  auto* fit = content->gameObject()->AddComponent<ContentSizeFitter>();
  fit->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
  auto* sr = viewImg->gameObject()->AddComponent<ScrollRect>();
  sr->content = content;
  sr->horizontal = false;
  std::vector<Button*> rows;
  for (int i = 0; i < 8; ++i) {
    rows.push_back(MakeButton(content->gameObject(), Cat("Row", i), {}, {280, 50}));
    rows.back()->navigation.mode = Navigation::Mode::Vertical;
    rows.back()->selectedScale = 1.05f;  // the focused row grows: it still has to fit
  }
  Tick();
  auto shown = [&](Button* b) {
    UIRect v = viewImg->rectTransform()->screenRect(), r = b->GetComponent<RectTransform>()->screenRect();
    // The growth of the first and last rows may poke past the list's ends by a pixel or two.
    return r.y >= v.y - 2 && r.yMax() <= v.yMax() + 2;
  };
  ASSERT_FALSE(shown(rows[7]));
  UI::SetSelected(rows[0]->gameObject());
  for (int i = 1; i < 8; ++i) {
    Nav({0, -1});
    ASSERT_EQ(UI::GetSelected(), rows[i]->gameObject()) << i;
    EXPECT_TRUE(shown(rows[i])) << "row " << i << " focused out of view";
  }
  // The list stopped at its end (the last row at the bottom, not past it).
  EXPECT_NEAR(sr->normalizedPosition().y, 0, 0.02f);
  for (int i = 6; i >= 0; --i) {
    Nav({0, 1});
    ASSERT_EQ(UI::GetSelected(), rows[i]->gameObject()) << i;
    EXPECT_TRUE(shown(rows[i])) << "row " << i << " focused out of view";
  }
  EXPECT_NEAR(sr->normalizedPosition().y, 1, 0.02f);
  // Only focus moved by keys or a pad scrolls: a row focused in code does not jump the list.
  Vector2 before = content->anchoredPosition();
  UI::SetSelected(rows[7]->gameObject());
  Tick();
  EXPECT_EQ(content->anchoredPosition(), before);
}

TEST_F(FocusTest, ExplicitNavigationAndPointerSelection) {
  menu[0]->navigation.mode = Navigation::Mode::Explicit;
  menu[0]->navigation.selectOnDown = menu[2];
  UI::SetSelected(menu[0]->gameObject());
  Nav({0, -1});
  EXPECT_EQ(UI::GetSelected(), menu[2]->gameObject());
  // Clicking a button focuses it; clicking empty space clears the focus.
  input.Press(1, {1040, 360});
  input.Release(1, {1040, 360});
  Tick();
  EXPECT_EQ(UI::GetSelected(), side->gameObject());
  input.Press(1, {20, 20});
  input.Release(1, {20, 20});
  Tick();
  EXPECT_EQ(UI::GetSelected(), nullptr);
}

TEST_F(FocusTest, EventSystemSetSelectedGameObjectSendsSelectEvents) {
  EventSystem* es = EventSystem::current();
  ASSERT_NE(es, nullptr);
  es->SetSelectedGameObject(menu[2]->gameObject());
  EXPECT_TRUE(menu[2]->hasSelection());
  es->SetSelectedGameObject(side->gameObject());
  EXPECT_FALSE(menu[2]->hasSelection());
  EXPECT_TRUE(side->hasSelection());
  EXPECT_EQ(es->currentSelectedGameObject(), side->gameObject());
}

// The real input manager with a replayed game pad: d-pad and stick move the
// focus, south submits, the frame hook runs the UI before behaviours update.
TEST_F(FocusTest, VirtualGamePadDrivesTheMenu) {
  UI::SetInputSource(nullptr);
  std::string err;
  auto in = InputSystem::Create({}, &err);
  ASSERT_TRUE(in) << err;
  ASSERT_TRUE(in->LoadReplayText(R"({"events": [
      {"t": 0, "pad": "connect"},
      {"t": 0.05, "key": "pad dpdown", "down": true},
      {"t": 0.10, "key": "pad dpdown", "down": false},
      {"t": 0.15, "axis": "Vertical", "value": -1},
      {"t": 0.20, "axis": "Vertical", "value": 0},
      {"t": 0.25, "key": "pad south", "down": true},
      {"t": 0.30, "key": "pad south", "down": false}
    ]})", "inline", &err)) << err;
  Engine::AddSystem(in.get(), 100);
  auto ui = UI::CreateSystem(true);
  Engine::AddSystem(ui.get(), 200);
  int frames = 0;
  while (clicked.empty() && frames < 60) {
    Engine::Frame(1.0f / 60.0f, false);
    ++frames;
  }
  Engine::RemoveSystem(ui.get());
  Engine::RemoveSystem(in.get());
  in->Shutdown();
  EXPECT_EQ(clicked, "1");  // first move focused item 0, the stick moved to item 1
}

}  // namespace
}  // namespace bt::uitest

namespace bt::uitest {
namespace {

// A click that opens a dialog and focuses its button keeps that focus, though
// the dialog is laid out only at the next pass.
TEST_F(FocusTest, ADialogOpenedByAClickKeepsTheFocusItGives) {
  Canvas* c = scene().Find("Canvas")->GetComponent<Canvas>();
  GameObject* dialog = Rect(c->gameObject(), "Dialog", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -250}, {400, 200})->gameObject();
  Button* ok = MakeButton(dialog, "Ok", {0, 0});
  dialog->SetActive(false);
  menu[0]->onClick.AddListener([&] {
    dialog->SetActive(true);
    EventSystem::current()->SetSelectedGameObject(ok->gameObject());
  });
  Tick();
  const Vector2 at = menu[0]->GetComponent<RectTransform>()->screenRect().center();
  input.Press(0, at);
  Tick();
  input.Release(0, at);
  Tick(3);
  EXPECT_EQ(UI::GetSelected(), ok->gameObject());
  // A focused widget whose dialog is then hidden still loses the focus.
  dialog->SetActive(false);
  Tick();
  EXPECT_EQ(UI::GetSelected(), nullptr);
}

}  // namespace
}  // namespace bt::uitest
