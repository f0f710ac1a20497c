/*
 * Lets trigger volumes take over the main camera, and turns objects to face it. On entry a volume
 * sets playerIn and switches the CameraController's mode; on exit it clears the flag and returns
 * the mode to Free. While the flag is set, Update does the volume's own work: it moves the camera
 * directly, or moves the focus point that the controller was given. ColorGradient supplies the
 * torch colour for the maze view.
 */
#include "game/camera/ZoneCameras.h"

#include <algorithm>

#include "engine/core/Fields.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "game/camera/CameraController.h"
#include "game/meta/CinematicManager.h"
#include "game/player/BearView.h"

namespace bt {

using Mode = CameraController::CameraMode;

void ColorGradient::Key::Describe(StructBuilder<Key>& s) { s.Field("color", &Key::color).Field("time", &Key::time); }
void ColorGradient::Describe(StructBuilder<ColorGradient>& s) { s.Field("colorKeys", &ColorGradient::colorKeys); }

Color ColorGradient::Evaluate(float t) const {
  if (colorKeys.empty()) return Color::white();
  // Keys may come in any order from scene data.
  std::vector<Key> keys = colorKeys;
  // Stable, so keys with equal times keep their list order and form a hard step: the first colour
  // applies up to that time, the last one just after it.
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
  if (t <= keys.front().time) return keys.front().color;
  for (size_t i = 1; i < keys.size(); ++i) {
    if (t <= keys[i].time) {
      float span = keys[i].time - keys[i - 1].time;
      float f = span > 0 ? (t - keys[i - 1].time) / span : 1;
      return Color::Lerp(keys[i - 1].color, keys[i].color, f);
    }
  }
  return keys.back().color;
}

BT_REGISTER(FixCamera, Behaviour) {
  t.Field("pos", &FixCamera::pos);
  t.Field("playerIn", &FixCamera::playerIn);
}
BT_REGISTER(TowerCamera, Behaviour) {
  t.Field("towerMode", &TowerCamera::towerMode);
  t.Field("target", &TowerCamera::target);
  t.Field("playerIn", &TowerCamera::playerIn);
}
BT_REGISTER(LabyrinthCamera, Behaviour) {
  t.Field("playerIn", &LabyrinthCamera::playerIn);
  t.Field("torch", &LabyrinthCamera::torch);
  t.Field("torchColor", &LabyrinthCamera::torchColor);
  t.Field("gradientTarget", &LabyrinthCamera::gradientTarget);
}
BT_REGISTER(LookAtCamera, Behaviour) {}

namespace {
void SetMode(Mode mode) {
  if (CameraController* c = CameraController::main()) c->mode = mode;
}
Transform* BearOf(const Behaviour* b) {
  BearView* bear = BearView::In(b->gameObject()->scene());
  return bear ? bear->BearTransform() : nullptr;
}
}  // namespace

// ---- FixCamera ----

void FixCamera::OnTriggerEnter(Collider* other) {
  if (!other->CompareTag("Player")) return;
  SetMode(Mode::Fixed);
  playerIn = true;
}

void FixCamera::OnTriggerExit(Collider* other) {
  if (!other->CompareTag("Player")) return;
  playerIn = false;
  SetMode(Mode::Free);
}

void FixCamera::Update() {
  // A cinematic step placed the camera itself; the slide waits for it.
  if (!playerIn || CinematicManager::Running()) return;
  Camera* cam = Camera::main();
  if (!cam) return;
  Transform* t = cam->transform();
  // Covers a share of the remaining distance each frame, so the slide slows as it nears pos: 10
  // units away, a 0.02 s frame moves it 0.2.
  t->SetPosition(Vector3::Lerp(t->position(), pos, Time::deltaTime));
}

// ---- TowerCamera ----

bool TowerCamera::IsBear(const Collider* other) {
  if (other->CompareTag("Player")) return true;
  if (!other->CompareTag("Vehicle")) return false;
  // Only direct children are searched, so a bear nested deeper in the vehicle would not count. A
  // vehicle without the bear does not trigger the zone.
  for (Transform* child : other->transform()->children())
    if (child->gameObject()->name() == "Player" || child->gameObject()->CompareTag("Player")) return true;
  return false;
}

void TowerCamera::OnTriggerEnter(Collider* other) {
  if (!IsBear(other)) return;
  if (CameraController* c = CameraController::main()) {
    c->focusTarget = target.get();
    c->mode = Mode::Focus;
    // The exit handler undoes this under the same towerMode test, so towerMode must not change
    // while the bear is inside.
    if (!towerMode) c->focusMultiplier = 2;
  }
  playerIn = true;
}

void TowerCamera::OnTriggerExit(Collider* other) {
  if (!IsBear(other)) return;
  if (CameraController* c = CameraController::main()) {
    c->mode = Mode::Free;
    if (!towerMode) c->focusMultiplier = 1;
  }
  playerIn = false;
}

void TowerCamera::Update() {
  if (!playerIn || !target) return;
  Transform* bear = BearOf(this);
  if (!bear) return;
  Vector3 p = target->position();
  Vector3 b = bear->position();
  // With the target at (5, 0, 3) and the bear at (8, 12, 1), tower mode gives (5, 12, 3) and the
  // side view (8, 12, 3).
  target->SetPosition(Vector3(towerMode ? p.x : b.x, b.y, p.z));
}

// ---- LabyrinthCamera ----

void LabyrinthCamera::Start() {
  if (torch && !playerIn) torch->SetEnabled(false);
}

void LabyrinthCamera::OnTriggerEnter(Collider* other) {
  if (!other->CompareTag("Player")) return;
  playerIn = true;
  if (torch) torch->SetEnabled(true);
  SetMode(Mode::Fixed);
}

void LabyrinthCamera::OnTriggerExit(Collider* other) {
  if (!other->CompareTag("Player") || CinematicManager::Running()) return;
  playerIn = false;
  if (torch) torch->SetEnabled(false);
  SetMode(Mode::Free);
}

void LabyrinthCamera::Update() {
  if (!playerIn || CinematicManager::Running()) return;
  Transform* bear = BearOf(this);
  if (!bear) return;
  Vector3 b = bear->position();
  if (Camera* cam = Camera::main()) cam->transform()->SetPosition(b + kViewOffset);
  if (torch) torch->transform()->SetPosition(b + Vector3(0, kTorchHeight, 0));
  // Despite its name, gradientTarget is the current gradient position. It chases a new random goal
  // every frame, which makes the flicker: a 0.02 s frame covers 12% of the gap, so 0.5 with a goal
  // of 0.9 becomes 0.548.
  gradientTarget = Mathf::Lerp(gradientTarget, Random::Range(0, 100) / 100.0f, Time::deltaTime * 6);
  if (torch) torch->color = torchColor.Evaluate(gradientTarget);
}

// ---- LookAtCamera ----

void LookAtCamera::OnBeforeRender() {
  // Done just before drawing so that it uses the position the camera was left in by the frame's
  // updates.
  if (Camera* cam = Camera::main()) transform()->LookAt(cam->transform()->position());
}

}  // namespace bt
