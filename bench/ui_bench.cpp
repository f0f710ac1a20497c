// UI cost per frame: layout plus hit tests of a big canvas, and the draw list
// of a HUD (its batch count is the number of draw calls it needs).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/core/App.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/UIDraw.h"
#include "engine/ui/Widgets.h"

namespace bt {
namespace {

RectTransform* AddRect(GameObject* parent, const std::string& name, Vector2 pos, Vector2 size) {
  GameObject* go = parent->scene()->CreateGameObject(name, parent->transform());
  auto* rt = go->AddComponent<RectTransform>();
  rt->SetAnchoredPosition(pos);
  rt->SetSizeDelta(size);
  return rt;
}

Canvas* NewCanvas() {
  Engine::SetHeadless(true);
  Engine::ResetForTests();
  Screen::width = 1280;
  Screen::height = 720;
  SceneManager::SetActiveScene(std::make_unique<Scene>("bench_ui"));
  GameObject* go = SceneManager::GetActiveScene()->CreateGameObject("Canvas");
  go->AddComponent<RectTransform>();
  return go->AddComponent<Canvas>();
}

// 500 elements: 50 panels of 9 children (images, buttons, labels) in nested rows.
void BM_UILayout(benchmark::State& state) {
  Canvas* c = NewCanvas();
  int n = (int)state.range(0);
  int made = 0;
  for (int p = 0; made < n; ++p) {
    RectTransform* panel = AddRect(c->gameObject(), "Panel" + std::to_string(p), {-560.0f + (p % 10) * 120, 300.0f - (p / 10) * 130}, {110, 120});
    panel->gameObject()->AddComponent<Image>();
    auto* lg = panel->gameObject()->AddComponent<VerticalLayoutGroup>();
    lg->spacing = 2;
    ++made;
    for (int k = 0; k < 9 && made < n; ++k, ++made) {
      RectTransform* child = AddRect(panel->gameObject(), "C" + std::to_string(k), {}, {100, 11});
      if (k % 3 == 0) child->gameObject()->AddComponent<Button>()->targetGraphic = child->gameObject()->AddComponent<Image>();
      else if (k % 3 == 1) child->gameObject()->AddComponent<Image>();
      else child->gameObject()->AddComponent<Text>()->text = "label";
    }
  }
  UI::Layout();
  int i = 0;
  for (auto _ : state) {
    UI::Layout();
    // Four pointers' worth of hit tests a frame (a busy multi-touch frame).
    for (int k = 0; k < 4; ++k) benchmark::DoNotOptimize(UI::Raycast({(float)((i * 37 + k * 311) % 1280), (float)((i * 53 + k * 97) % 720)}));
    ++i;
  }
  state.counters["elements"] = made;
  SceneManager::UnloadAll();
}
BENCHMARK(BM_UILayout)->Arg(500)->Unit(benchmark::kMicrosecond);

// HUD: 25 panels and 25 labels (hearts, coins, timer...), built into a draw list.
void BM_UIDraw(benchmark::State& state) {
  Canvas* c = NewCanvas();
  for (int i = 0; i < 25; ++i) {
    RectTransform* panel = AddRect(c->gameObject(), "Panel" + std::to_string(i), {-560.0f + (i % 5) * 280, 300.0f - (i / 5) * 140}, {240, 100});
    auto* img = panel->gameObject()->AddComponent<Image>();
    img->cornerRadius = i % 2 ? 16 : 0;
    img->borderWidth = i % 2 ? 4 : 0;
    RectTransform* lr = AddRect(panel->gameObject(), "Text", {}, {220, 60});
    auto* t = lr->gameObject()->AddComponent<Text>();
    t->text = i % 3 ? "x" + std::to_string(i * 7) : "熊 " + std::to_string(i);
  }
  UIDrawList list;
  for (auto _ : state) {
    UIRender::Build(1280, 720, list);
    benchmark::DoNotOptimize(list.vertices.data());
  }
  state.counters["draw_calls"] = (double)list.batches.size();
  state.counters["vertices"] = (double)list.vertices.size();
  SceneManager::UnloadAll();
}
BENCHMARK(BM_UIDraw)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bt
