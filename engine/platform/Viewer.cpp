// --viewer SCENE: a free-fly camera for looking at any scene. Hold the right
// (or left) mouse button to look around; WASD moves, Q/E go down/up, Shift
// goes fast. The scene's own cameras are switched off while it runs.
#include <SDL2/SDL.h>

#include "engine/core/App.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"

namespace bt {
namespace {

// Steers its own camera from raw SDL mouse and keyboard state. OnSceneLoaded creates the camera
// and seeds the angles, PostLateUpdate moves it, and OnSceneUnloading lets go of it.
class ViewerSystem final : public EngineSystem {
 public:
  const char* Name() const override { return "viewer"; }

  void OnSceneLoaded(Scene& scene) override {
    // The scene's camera has to be looked up before the loop below disables it, because
    // Camera::main() skips disabled cameras.
    Camera* old = Camera::main();
    GameObject* go = scene.CreateGameObject("Viewer Camera");
    Camera* cam = go->AddComponent<Camera>();
    if (old) {
      go->transform()->SetPositionAndRotation(old->transform()->position(), old->transform()->rotation());
      cam->fieldOfView = old->fieldOfView;
      cam->clearFlags = old->clearFlags;
      cam->backgroundColor = old->backgroundColor;
      cam->farClipPlane = old->farClipPlane;
    } else {
      go->transform()->SetPosition({0, 5, -10});
      go->transform()->SetEulerAngles({20, 0, 0});
    }
    // allCameras() returns a copy, so cameras leaving the registry in OnDisable cannot upset this
    // loop.
    for (Camera* c : Camera::allCameras())
      if (c != cam) c->SetEnabled(false);
    go->SetTag("MainCamera");
    Vector3 e = go->transform()->eulerAngles();
    // Brings the pitch into a signed range so that the clamp in PostLateUpdate works: a reading of
    // 350 becomes -10.
    pitch_ = e.x > 180 ? e.x - 360 : e.x;
    yaw_ = e.y;
    camera_ = cam;
    Log::Info("viewer: hold a mouse button to look, WASD to move, Q/E down/up, Shift for speed");
  }

  void OnSceneUnloading(Scene&) override { camera_ = nullptr; }

  void PostLateUpdate() override {
    int dx = 0, dy = 0;
    // Read before the camera check because SDL reports motion since the previous call; otherwise
    // movement made without a camera would arrive as one jump.
    Uint32 buttons = SDL_GetRelativeMouseState(&dx, &dy);
    Camera* cam = camera_.get();
    if (!cam) return;
    Transform* t = cam->transform();
    bool looking = (buttons & (SDL_BUTTON(SDL_BUTTON_RIGHT) | SDL_BUTTON(SDL_BUTTON_LEFT))) != 0;
    if (looking) {
      // A fifth of a degree per unit of motion, so 100 units turn the view by 20 degrees. Stopping
      // the pitch at 89 keeps the view from tipping over the vertical.
      yaw_ += dx * 0.2f;
      pitch_ = Mathf::Clamp(pitch_ + dy * 0.2f, -89.0f, 89.0f);
    }
    t->SetRotation(Quaternion::Euler(pitch_, yaw_, 0));
    const Uint8* k = SDL_GetKeyboardState(nullptr);
    Vector3 move;
    if (k[SDL_SCANCODE_W]) move += Vector3::forward();
    if (k[SDL_SCANCODE_S]) move += Vector3::back();
    if (k[SDL_SCANCODE_D]) move += Vector3::right();
    if (k[SDL_SCANCODE_A]) move += Vector3::left();
    float speed = (k[SDL_SCANCODE_LSHIFT] || k[SDL_SCANCODE_RSHIFT]) ? 25.0f : 6.0f;
    // W, A, S and D follow the view, while E and Q are added after the rotation and so stay on the
    // world's vertical axis.
    Vector3 world = t->rotation() * move;
    if (k[SDL_SCANCODE_E]) world += Vector3::up();
    if (k[SDL_SCANCODE_Q]) world += Vector3::down();
    // Normalizing keeps diagonals at the same speed, and opposite keys cancel to zero and leave
    // the position alone. Unscaled time keeps the camera independent of the game's time scale.
    if (world.sqrMagnitude() > 0) t->SetPosition(t->position() + world.normalized() * (speed * Time::unscaledDeltaTime));
  }

 private:
  Ref<Camera> camera_;
  float yaw_ = 0, pitch_ = 0;
};

[[maybe_unused]] const bool kRegistered = [] {
  // The factory yields null, meaning no viewer, in headless runs or when no viewer scene was
  // given.
  SystemRegistry::Register("viewer", 880, [](const AppOptions& o, std::string*) -> std::unique_ptr<EngineSystem> {
    if (o.headless || o.viewerScene.empty()) return nullptr;
    return std::make_unique<ViewerSystem>();
  });
  return true;
}();

}  // namespace
}  // namespace bt
