/*
 * Gives each UI test a 1280x720 screen, a new scene and a scripted input source that stands in for
 * real devices. A test builds a canvas, hangs elements under it, queues presses, moves and
 * releases on input, then calls Tick() so the UI acts on them. The static builders stack:
 * MakeButton calls Box, which calls Rect, and they are public so that free helper functions can
 * use them too.
 */
#pragma once
// Canvases built in code, scripted pointers and keys, one UI pass per Tick().
#include <gtest/gtest.h>

#include <string>

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Widgets.h"
#include "tests/support/EngineFixture.h"

namespace bt::uitest {

class UITest : public bt::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    SetScreen(1280, 720);
    UI::SetInputSource(&input);
    NewScene();
  }
  void TearDown() override {
    // The UI was handed the address of a member, so it is detached before the fixture is
    // destroyed.
    UI::SetInputSource(nullptr);
    EngineTest::TearDown();
  }
  static void SetScreen(int w, int h) {
    Screen::width = w;
    Screen::height = h;
  }
  void Tick(int n = 1) {
    // Steps are a fixed 1/60 s, so Tick(20) moves time-based effects such as fades on by about a
    // third of a second.
    for (int i = 0; i < n; ++i) UI::Tick(1.0f / 60.0f);
  }
  Canvas* MakeCanvas(const std::string& name = "Canvas", int order = 0) {
    GameObject* go = scene().CreateGameObject(name);
    go->AddComponent<RectTransform>();
    auto* c = go->AddComponent<Canvas>();
    c->sortingOrder = order;
    return c;
  }

 public:
  // A child rectangle: anchors, pivot, anchored position and size.
  static RectTransform* Rect(GameObject* parent, const std::string& name, Vector2 anchorMin, Vector2 anchorMax,
                             Vector2 pivot, Vector2 pos, Vector2 size) {
    GameObject* go = parent->scene()->CreateGameObject(name, parent->transform());
    auto* rt = go->AddComponent<RectTransform>();
    rt->SetAnchors(anchorMin, anchorMax);
    rt->SetPivot(pivot);
    rt->SetAnchoredPosition(pos);
    rt->SetSizeDelta(size);
    return rt;
  }
  // A centred box with an image (so it takes raycasts).
  static Image* Box(GameObject* parent, const std::string& name, Vector2 pos, Vector2 size) {
    // Anchors and pivot all sit at the middle, so pos is the offset between the two centres: {0,
    // 0} with width 400 on a 1280 wide canvas spans x 440 to 840.
    auto* rt = Rect(parent, name, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, pos, size);
    return rt->gameObject()->AddComponent<Image>();
  }
  static Button* MakeButton(GameObject* parent, const std::string& name, Vector2 pos, Vector2 size = {200, 60}) {
    Image* img = Box(parent, name, pos, size);
    auto* b = img->gameObject()->AddComponent<Button>();
    b->targetGraphic = img;
    return b;
  }
  // Canvas units (reference 1280x720, centred) to screen pixels.
  static Vector2 Px(RectTransform* rt) { return rt->screenRect().center(); }

 protected:
  ScriptedUIInput input;
};

}  // namespace bt::uitest
