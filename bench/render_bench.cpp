// A hub-sized frame under the software GL of the test machines: 2,000 objects
// in view (50 meshes, 20 materials), particles and one shadowed sun, drawn
// at 1280x720. Reports milliseconds per frame and draw calls.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/App.h"
#include "engine/core/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/core/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Texture.h"

namespace {

using namespace bt;

void BM_RenderHubLike(benchmark::State& state) {
  static std::unique_ptr<Platform> platform;
  static std::unique_ptr<RenderSystem> rs;
  if (!platform) {
    platform = PlatformRegistry::Create();
    AppOptions o;
    o.width = 1280;
    o.height = 720;
    std::string err;
    if (!platform || !platform->Init(o, &err)) {
      state.SkipWithError(("no window: " + err).c_str());
      platform.reset();
      return;
    }
    rs = std::make_unique<RenderSystem>();
    if (!rs->Init(&err)) {
      state.SkipWithError(("no GL: " + err).c_str());
      rs.reset();
      return;
    }
  }
  if (!rs) {
    state.SkipWithError("no renderer");
    return;
  }
  Engine::ResetForTests();
  Screen::width = 1280;
  Screen::height = 720;
  RenderSettings::fog = true;
  RenderSettings::fogStartDistance = 40;
  RenderSettings::fogEndDistance = 160;
  SceneManager::SetActiveScene(std::make_unique<Scene>("hub_bench"));
  Scene& s = *SceneManager::GetActiveScene();

  GameObject* cam = s.CreateGameObject("Main Camera");
  cam->SetTag("MainCamera");
  cam->transform()->SetPosition({0, 28, -52});
  cam->transform()->SetEulerAngles({32, 0, 0});
  cam->AddComponent<Camera>()->farClipPlane = 300;
  GameObject* sun = s.CreateGameObject("Directional Light");
  sun->transform()->SetEulerAngles({50, -30, 0});
  sun->AddComponent<Light>()->shadows = Light::Shadows::Soft;

  // 50 distinct meshes: the eight primitives, each built several times.
  std::vector<std::shared_ptr<Mesh>> meshes;
  auto names = Mesh::PrimitiveNames();
  for (int i = 0; i < 50; ++i) meshes.push_back(Mesh::Primitive(names[i % names.size()]));
  const char* textures[] = {"builtin/grass", "builtin/stone", "builtin/wood", "", ""};
  std::vector<std::shared_ptr<Material>> mats;
  for (int i = 0; i < 20; ++i) {
    auto m = std::make_shared<Material>(ShaderKind::Lit, Color(0.3f + 0.035f * i, 0.8f - 0.02f * i, 0.4f, 1));
    if (*textures[i % 5]) m->SetMainTexture(Assets::Load<Texture2D>(textures[i % 5]));
    mats.push_back(m);
  }
  GameObject* ground = s.CreateGameObject("Ground");
  ground->transform()->SetLocalScale({12, 1, 12});
  auto* gr = ground->AddComponent<MeshRenderer>();
  gr->mesh = Assets::Load<Mesh>("plane");
  gr->SetSharedMaterial(mats[0]);
  // 2,000 props on a grid in front of the camera.
  int n = 0;
  for (int z = 0; z < 40; ++z)
    for (int x = 0; x < 50; ++x, ++n) {
      GameObject* go = s.CreateGameObject("Prop");
      go->isStatic = (n % 4) != 0;
      go->transform()->SetPosition({(x - 24.5f) * 1.6f, 0.5f, z * 1.6f - 20});
      go->transform()->SetEulerAngles({0, (float)(n * 37 % 360), 0});
      go->transform()->SetLocalScale(Vector3::one() * (0.6f + 0.1f * (n % 4)));
      auto* r = go->AddComponent<MeshRenderer>();
      r->mesh = meshes[(n * 7) % meshes.size()];
      r->SetSharedMaterial(mats[(n * 3) % mats.size()]);
    }
  auto fx = std::make_shared<Material>(ShaderKind::ParticlesAdditive, Color(1, 0.9f, 0.5f, 1));
  for (int i = 0; i < 6; ++i) {
    GameObject* go = s.CreateGameObject("FX");
    go->transform()->SetPosition({(i - 2.5f) * 12.0f, 1, 5});
    go->transform()->SetEulerAngles({-90, 0, 0});
    auto* p = go->AddComponent<ParticleSystem>();
    p->rateOverTime = 60;
    p->SetSharedMaterial(fx);
  }
  for (int i = 0; i < 60; ++i) Engine::Frame(1.0f / 60.0f, false);  // fill the particles
  rs->Render();

  if (state.range(0) >= 0) QualitySettings::shadowQuality = (int)state.range(0);
  QualitySettings::renderScaleMode = RenderScaleMode::Fixed;
  QualitySettings::renderScale = state.range(1) / 100.0f;
  // A look at the frame, to compare pictures between renderer changes:
  // BRAMBLETON_BENCH_SHOT=/tmp/hub writes /tmp/hub_<shadows>_<scale>.png,
  // always of the same simulated moment.
  if (const char* shot = std::getenv("BRAMBLETON_BENCH_SHOT")) {
    rs->Render();
    std::string err;
    ScreenCapture::CaptureScreenshot(std::string(shot) + "_" + std::to_string(state.range(0)) + "_" + std::to_string(state.range(1)) + ".png", &err);
  }
  uint8_t px[4];
  double wallMs = 0;
  // CPU time of every thread (software GL rasterises on workers): steadier
  // than wall time on a busy machine for comparing renderer changes.
  auto processMs = [] {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
  };
  double cpu0 = processMs();
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    Engine::Frame(1.0f / 60.0f, false);
    rs->Render();
    rs->ReadPixel(640, 360, px);  // waits for the GPU to finish the frame
    wallMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["draw_calls"] = rs->drawCallsLastFrame();
  state.counters["objects_drawn"] = rs->objectsDrawnLastFrame();
  state.counters["triangles"] = FrameStats::triangles;
  double cpuAll = processMs() - cpu0;
  state.counters["cpu_ms_all_threads"] = state.iterations() ? cpuAll / (double)state.iterations() : 0;
  state.counters["ms_per_frame"] = state.iterations() ? wallMs / (double)state.iterations() : 0;
  SceneManager::UnloadAll();
}
// Arguments: shadow quality (the game's default is 2; 0 = shadows off) and
// the 3D pass's render scale in percent (default 100).
BENCHMARK(BM_RenderHubLike)->Args({2, 100})->Args({0, 100})->Args({2, 50})->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace
