#include "game/services/AdShowcase.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/Widgets.h"
#include "game/camera/CameraController.h"
#include "game/core/GameManager.h"
#include "game/meta/HubManager.h"
#include "game/player/PlayerController.h"
#include "game/save/SaveManager.h"
#include "game/services/AdsManager.h"
#include "game/services/SettingsService.h"
#include "game/text/LanguageManager.h"

namespace bt {

BT_REGISTER(AdShowcase, Behaviour) {
  t.Field("duration", &AdShowcase::duration).Range(1, 120);
  t.Field("radius", &AdShowcase::radius).Range(2, 200);
  t.Field("height", &AdShowcase::height).Range(0, 100);
  t.Field("sweep", &AdShowcase::sweep).Range(0, 720);
  t.Field("bearPrefab", &AdShowcase::bearPrefab);
  t.Field("music", &AdShowcase::music);
  t.Field("countdown", &AdShowcase::countdown);
  t.Field("placeName", &AdShowcase::placeName);
  t.Field("caption", &AdShowcase::caption);
  t.Field("skipButton", &AdShowcase::skipButton);
  t.Action("Skip", &AdShowcase::Skip);
}

namespace {
constexpr int kRingSize = 8;        // bears in the dance, at most
constexpr float kRingRadius = 3.2f;
}  // namespace

// ---- the break ----

void AdShowcase::Start() {
  Scene* s = gameObject()->scene();
  Camera* cam = Camera::main();
  if (!s || !cam) {
    Log::Warn("showcase: no camera to fly; the break cannot start");
    Finish(AdHost::Result::Failed);
    return;
  }
  started_ = true;
  Freeze();

  // The place: the scene's own showcase point, else the bear (where it fell,
  // after a game over), else what the camera looks at.
  if (GameObject* point = s->Find("Showcase")) centre_ = point->transform()->position();
  else if (PlayerController* bear = PlayerController::In(s))
    centre_ = bear->Dead() ? bear->deathPos : bear->transform()->position();
  else centre_ = cam->transform()->position() + cam->transform()->forward() * 12;
  // Start the circle behind where the camera was, so the flight opens on
  // the view the player knows.
  const Vector3 from = cameraPos_ - centre_;
  startAngle_ = std::atan2(from.x, from.z) * kRad2Deg;

  SpawnBears();
  if (placeName) placeName->text = PlaceName();
  if (music) {
    AudioSource* src = gameObject()->AddComponent<AudioSource>();
    src->clip = music;
    src->loop = true;
    src->playOnAwake = false;
    src->volume = Engine::Get<SettingsService>().musicVolume;
    src->Play();
  }
  if (Button* skip = skipButton.get()) EventSystem::current()->SetSelectedGameObject(skip->gameObject());
  PlaceCamera();
}

void AdShowcase::LateUpdate() {
  if (!started_ || done_) return;
  // Escape (the back key) skips, as the button does; the press does not
  // also open the pause menu.
  if (Input::GetButtonDown("Cancel")) {
    Input::UsePress("Cancel");
    Skip();
    return;
  }
  // Real time: the game's clock stands still during the break.
  elapsed_ += Time::unscaledDeltaTime;
  if (countdown) countdown->text = Cat((int)std::ceil(std::max(0.0f, duration - elapsed_)));
  const float now = Time::realtimeSinceStartup;
  for (size_t i = 0; i < bears_.size(); ++i) {
    GameObject* b = bears_[i].get();
    if (!b) continue;
    // Each bear hops and turns a little out of step with its neighbours.
    Vector3 p = b->transform()->position();
    const float phase = now * 6.0f + (float)i * 0.9f;
    p.y = (i < groundY_.size() ? groundY_[i] : centre_.y) + std::fabs(std::sin(phase)) * 0.6f;
    b->transform()->SetPosition(p);
    // Facing out of the ring, towards the camera going round it.
    b->transform()->SetRotation(Quaternion::Euler(0, (float)i * (360.0f / kRingSize) + std::sin(now * 2 + i) * 25, 0));
  }
  PlaceCamera();
  if (elapsed_ >= duration) Finish(AdHost::Result::Finished);
}

void AdShowcase::OnDestroy() {
  // Torn down before its end (the scene went): play is put back all the same
  // and the pending break is reported, so nothing waits for it for ever.
  if (!done_) Finish(AdHost::Result::Failed);
}

void AdShowcase::Skip() {
  if (!done_) Finish(AdHost::Result::Skipped);
}

void AdShowcase::Finish(AdHost::Result result) {
  if (done_) return;
  done_ = true;
  if (started_) Restore();
  if (!IsDestroyed()) Destroy(gameObject());
  AdsManager::Report(result);
}

// ---- play stands still ----

void AdShowcase::Freeze() {
  Scene* s = gameObject()->scene();
  timeScale_ = Time::timeScale;
  Time::timeScale = 0;
  canPause_ = GameManager::canPause;
  GameManager::canPause = false;
  Camera* cam = Camera::main();
  cameraPos_ = cam->transform()->position();
  cameraRot_ = cam->transform()->rotation();
  if (CameraController* controller = CameraController::main()) {
    cameraMode_ = (int)controller->mode;
    controller->mode = CameraController::CameraMode::Wait;
  }
  // Every screen canvas of the scene (the game's own, the hub's panels, the
  // arcade's) steps aside; a canvas inside another goes with it.
  for (Canvas* canvas : s->FindObjectsOfType<Canvas>()) {
    if (canvas->renderMode != Canvas::RenderMode::ScreenSpaceOverlay) continue;
    Transform* up = canvas->transform()->parent();
    while (up && !up->gameObject()->GetComponent<Canvas>() && up != transform()) up = up->parent();
    if (up || canvas->transform()->IsChildOf(transform())) continue;
    hiddenCanvases_.push_back(canvas->gameObject());
  }
  for (Ref<GameObject>& go : hiddenCanvases_) go->SetActive(false);
  if (auto* src = cam->GetComponent<AudioSource>(); src && src->isPlaying()) {
    levelMusic_ = src;
    levelMusicWasPlaying_ = true;
    src->Pause();
  }
  focusBefore_ = EventSystem::current()->currentSelectedGameObject();
}

void AdShowcase::Restore() {
  for (Ref<GameObject>& b : bears_)
    if (GameObject* go = b.get()) Destroy(go);
  bears_.clear();
  groundY_.clear();
  Time::timeScale = timeScale_;
  GameManager::canPause = canPause_;
  if (Camera* cam = Camera::main()) cam->transform()->SetPositionAndRotation(cameraPos_, cameraRot_);
  if (CameraController* controller = CameraController::main(); controller && cameraMode_ >= 0)
    controller->mode = (CameraController::CameraMode)cameraMode_;
  for (Ref<GameObject>& go : hiddenCanvases_)
    if (go) go->SetActive(true);
  hiddenCanvases_.clear();
  if (AudioSource* src = levelMusic_.get(); src && levelMusicWasPlaying_) src->UnPause();
  if (GameObject* focus = focusBefore_.get()) EventSystem::current()->SetSelectedGameObject(focus);
}

// ---- the flight ----

void AdShowcase::PlaceCamera() {
  Camera* cam = Camera::main();
  if (!cam) return;
  const float t = duration > 0 ? std::clamp(elapsed_ / duration, 0.0f, 1.0f) : 1;
  // Eased, so the flight sets off and settles gently.
  const float eased = t * t * (3 - 2 * t);
  const float angle = (startAngle_ + eased * sweep) * kDeg2Rad;
  // The circle draws in and the camera sinks a little as it goes round.
  const float r = radius * (1.0f - 0.25f * eased);
  const float h = height * (1.0f - 0.3f * eased) + 1.5f;
  Vector3 pos = centre_ + Vector3(std::sin(angle) * r, h, std::cos(angle) * r);
  // Never inside the hill behind the place.
  RaycastHit hit;
  const Vector3 above = pos + Vector3(0, 60, 0);
  if (Physics::Raycast(above, Vector3(0, -1, 0), hit, 120) && hit.point.y + 2.5f > pos.y) pos.y = hit.point.y + 2.5f;
  const Vector3 look = centre_ + Vector3(0, 1.2f, 0);
  cam->transform()->SetPositionAndRotation(pos, Quaternion::LookRotation(look - pos));
}

std::vector<int> AdShowcase::FreedBears() const {
  std::vector<int> out;
  const SaveGame& game = SaveManager::GetCurrentSave();
  const int level = GameManager::GetLevelSuffix();
  // In a level its own freed bears; elsewhere any the player has freed.
  const int from = level >= 1 ? (level - 1) * 8 : 0;
  const int to = level >= 1 ? from + 8 : (int)game.savedBears.size();
  for (int id = from; id < to && id < (int)game.savedBears.size() && (int)out.size() < kRingSize; ++id)
    if (game.savedBears[id]) out.push_back(id);
  return out;
}

void AdShowcase::SpawnBears() {
  const std::vector<int> freed = FreedBears();
  if (caption) {
    std::string names;
    for (int id : freed) names += (names.empty() ? "" : ", ") + HubManager::BearName(id);
    caption->text = freed.empty() ? LanguageManager::GetText("ad_showcase_no_bears")
                                  : Cat(LanguageManager::GetText(GameManager::GetLevelSuffix() >= 1 ? "ad_showcase_bears"
                                                                                                    : "ad_showcase_bears_all"),
                                        " ", names);
  }
  if (freed.empty()) return;
  std::string error;
  GameObject* tmpl = Prefabs::Get(bearPrefab, &error);
  if (!tmpl) {
    Log::Once(LogLevel::Warning, "showcase-bear", Cat("showcase: no bear model '", bearPrefab, "': ", error));
    return;
  }
  for (size_t i = 0; i < freed.size(); ++i) {
    const float a = (float)i * (360.0f / kRingSize) * kDeg2Rad;
    Vector3 at = centre_ + Vector3(std::sin(a) * kRingRadius, 0, std::cos(a) * kRingRadius);
    // Each stands on the ground where it dances, wherever the place's point is.
    RaycastHit hit;
    if (Physics::Raycast(at + Vector3(0, 4, 0), Vector3(0, -1, 0), hit, 10)) at.y = hit.point.y;
    if (GameObject* b = Instantiate(tmpl, at, Quaternion::identity())) {
      bears_.push_back(b);
      groundY_.push_back(at.y);
    }
  }
}

std::string AdShowcase::PlaceName() const {
  const int level = GameManager::GetLevelSuffix();
  if (level >= 1) return LanguageManager::GetText(Cat("ui_level", level));
  const std::string& scene = GameManager::currentLevel;
  if (scene == "arcade") return LanguageManager::GetText("ui_arcade");
  return "Brambleton";
}

// ---- the host ----

bool ShowcaseAdHost::IsReady() {
  if (running_ && !running_->done()) return false;
  return SceneManager::GetActiveScene() && Camera::main();
}

void ShowcaseAdHost::ShowRewarded() {
  std::string error;
  GameObject* tmpl = Prefabs::Get(prefab, &error);
  Scene* s = SceneManager::GetActiveScene();
  if (!tmpl || !s || !Camera::main()) {
    Log::Warn("showcase: cannot start the break: ", tmpl ? "no scene with a camera" : error);
    AdsManager::Report(Result::Failed);
    return;
  }
  GameObject* copy = Instantiate(tmpl);
  AdShowcase* showcase = copy ? copy->GetComponent<AdShowcase>() : nullptr;
  if (!showcase) {
    if (copy) Destroy(copy);
    Log::Warn("showcase: the prefab '", prefab, "' has no AdShowcase");
    AdsManager::Report(Result::Failed);
    return;
  }
  copy->SetActive(true);
  running_ = showcase;
}

std::unique_ptr<AdHost> MakeDesktopAdHost() { return std::make_unique<ShowcaseAdHost>(); }

}  // namespace bt
