#include "game/camera/CameraController.h"

#include <cmath>

#include "engine/core/Fields.h"
#include "engine/core/Random.h"
#include "engine/core/StaticReset.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "game/core/GameManager.h"
#include "game/controls/TouchButton.h"
#include "game/level/VehicleController.h"
#include "game/player/PlayerController.h"
#include "game/services/SettingsService.h"

namespace bt {

BT_REGISTER(CameraController, Behaviour) {
  t.Field("mode", &CameraController::mode);
  t.Field("focusMultiplier", &CameraController::focusMultiplier);
  t.Field("player", &CameraController::player);
  t.Field("focusTarget", &CameraController::focusTarget);
  t.Field("focusOffset", &CameraController::focusOffset);
  t.Field("wallCheckLayers", &CameraController::wallCheckLayers);
  t.Field("maxDistance", &CameraController::maxDistance);
  t.Field("minDistance", &CameraController::minDistance);
  t.Field("shakeDuration", &CameraController::shakeDuration);
  t.Field("shakeEnd", &CameraController::shakeEnd);
  t.Field("shakeAmplitude", &CameraController::shakeAmplitude);
  t.Field("lastShakeMove", &CameraController::lastShakeMove);
  t.Field("lastCameraMove", &CameraController::lastCameraMove);
  t.Field("lastPlayerPos", &CameraController::lastPlayerPos);
  t.Field("centeringCamera", &CameraController::centeringCamera);
  t.Field("startPos", &CameraController::startPos);
  t.Field("vehicleCameraAngle", &CameraController::vehicleCameraAngle);
}

namespace {
constexpr float kDragWindow = 2;      // seconds the camera rides along after a drag
constexpr float kRestDistance = 6;    // horizontal distance the pull settles at
constexpr float kRestHeight = 2;      // height above the follow point after the drag window
constexpr float kWallRadius = 0.15f;  // kept clear between the camera and a wall
constexpr float kHeadHeight = 0.8f;   // where the wall check starts above the followed object
const Vector3 kCenterOffset{0, 2, -6};

Vector3 Flat(const Vector3& v) { return {v.x, 0, v.z}; }
}  // namespace

CameraController* CameraController::main() {
  Camera* cam = Camera::main();
  return cam ? cam->GetComponent<CameraController>() : nullptr;
}

void CameraController::Start() {
  startPos = transform()->position();
  // The first frame must not read the whole follow point as the bear's motion.
  if (player) lastPlayerPos = player->position() + Vector3(0, kFollowHeight, 0);
  PlayerController::onResetPos.AddListener(this, &CameraController::GotoStartPos);
}

// The camera works in LateUpdate, after the physics system has written the
// bear's interpolated pose, so it never trails a frame behind. The one-frame
// drag is set by the controls during the updates and cleared in their own
// LateUpdate, which may run before this one: what was seen during Update is
// kept for that case.
void CameraController::Update() {
  seenDrag_ = TouchButton::cameraDrag;
  seenCenter_ = TouchButton::_camera;
}

void CameraController::LateUpdate() {
  Vector2 drag = TouchButton::cameraDrag;
  if (drag == Vector2(0, 0)) drag = seenDrag_;
  bool center = TouchButton::_camera || seenCenter_;
  seenDrag_ = {};
  seenCenter_ = false;
  Step(drag, center);
}

void CameraController::Step(Vector2 drag, bool centerPressed) {
  Transform* self = transform();
  // A debugging hook: feel the shake without a boss.
  if (Input::GetKeyDown(KeyCode::Keypad7)) ShakeScreen(1, 3);

  switch (mode) {
    case CameraMode::Fixed:
      if (player) self->LookAt(player->position());
      break;
    case CameraMode::Wait:
      ShakeStep();
      return;
    case CameraMode::Focus:
      if (player && focusTarget) {
        Vector3 p = player->position();
        Vector3 d = Flat(focusTarget->position() - p);
        self->SetPosition(p + Quaternion::LookRotation(d) * focusOffset * focusMultiplier);
        WallCheck();
        self->LookAt(focusTarget->position());
      }
      break;
    case CameraMode::FixedFocus:
      if (focusTarget) self->LookAt(focusTarget->position());
      break;
    case CameraMode::Free:
      if (player) FollowStep(drag, centerPressed);
      break;
  }
  ShakeStep();
  WaterCheck();
}

void CameraController::FollowStep(Vector2 drag, bool centerPressed) {
  Transform* self = transform();
  const float now = Time::time;
  const float dt = Time::deltaTime;
  const Vector3 T = player->position() + Vector3(0, kFollowHeight, 0);

  // Riding along keeps the offset to the bear: always on moving ground or a
  // vehicle, and for a while after a drag so the chosen view holds.
  if (player->parent() || now < lastCameraMove + kDragWindow) self->SetPosition(self->position() + (T - lastPlayerPos));

  if (!centeringCamera) {
    if (drag != Vector2(0, 0)) {
      self->RotateAround(T, Vector3::up(), drag.x * Engine::Get<SettingsService>().cameraDragSensitivity);
      self->RotateAround(T, self->right(), -drag.y * Engine::Get<SettingsService>().cameraDragSensitivity);
      lastCameraMove = now;
      float pitch = self->eulerAngles().x;
      if (pitch > 85 && pitch < 180) {
        // Nearly straight down: the orbit is about to flip over; park just
        // behind the bear instead.
        Vector3 p = self->position();
        self->SetPosition(Vector3(T.x, p.y, T.z) - player->forward());
      }
    }

    // Drift toward the resting distance, horizontally only.
    Vector3 p = self->position();
    Vector3 goal = T + (p - T).normalized() * kRestDistance;
    Vector3 pulled = Vector3::Lerp(p, goal, dt * 8);
    self->SetPosition(Vector3(pulled.x, p.y, pulled.z));

    float D = Vector3::Distance(T, self->position());

    p = self->position();
    Vector3 flat = Flat(p - player->position());
    float flatDist = flat.magnitude();
    if (flatDist < minDistance) {
      // Straight above the bear there is no direction to push along: use
      // the one behind it.
      Vector3 dir = flatDist > 1e-5f ? flat / flatDist : -Flat(player->forward()).normalized();
      if (dir.sqrMagnitude() < 1e-10f) dir = Vector3(0, 0, -1);
      Vector3 out = player->position() + dir * minDistance;
      self->SetPosition(Vector3(out.x, p.y, out.z));
    }

    if (D > maxDistance) self->SetPosition(T + (self->position() - T).normalized() * maxDistance);

    if (now > lastCameraMove + kDragWindow) {
      p = self->position();
      self->SetPosition(Vector3(p.x, Mathf::Lerp(p.y, T.y + kRestHeight, dt * 4), p.z));
    }
  }

  if (centerPressed) CenterCamera();

  self->LookAt(T);
  WallCheck();
  lastPlayerPos = T;

  auto* pc = player->GetComponent<PlayerController>();
  if (pc && pc->inVehicle && VehicleController::gyroControls) {
    vehicleCameraAngle = Mathf::Lerp(vehicleCameraAngle, -Input::acceleration().x * 40, dt * 6);
    self->Rotate(Vector3::forward(), vehicleCameraAngle, Space::Self);
  }
}

void CameraController::WallCheck() {
  if (!player) return;
  Transform* self = transform();
  Vector3 o = player->position() + Vector3(0, kHeadHeight, 0);
  Vector3 v = self->position() - o;
  float len = v.magnitude();
  if (len < 1e-5f) return;
  Vector3 dir = v / len;
  RaycastHit hit;
  if (Physics::SphereCast(o, kWallRadius, dir, &hit, len, wallCheckLayers, QueryTriggerInteraction::Ignore))
    self->SetPosition(o + dir * hit.distance);
}

void CameraController::ShakeStep() {
  const float now = Time::time;
  if (now >= shakeEnd || shakeDuration <= 0) return;
  Transform* self = transform();
  Vector3 p = self->position() - lastShakeMove;
  float factor = std::exp(4 * ((shakeEnd - now) / shakeDuration - 1));
  lastShakeMove = Random::insideUnitSphere() * factor * shakeAmplitude;
  self->SetPosition(p + lastShakeMove);
}

void CameraController::WaterCheck() {
  if (auto* gm = GameManager::Of(this))
    gm->ShowWaterFilter(PlayerController::waterBounds.Contains(transform()->position()));
}

void CameraController::ShakeScreen(float amplitude, float duration) {
  shakeAmplitude = amplitude;
  shakeDuration = duration;
  shakeEnd = Time::time + duration;
  lastShakeMove = Vector3::zero();
}

void CameraController::CenterCamera() {
  StopAllRoutines();
  centeringCamera = false;
  if (!player) return;
  StartRoutine(CenteringRoutine(player->rotation()));
}

Routine CameraController::CenteringRoutine(Quaternion r) {
  centeringCamera = true;
  const float end = Time::time + 1;
  for (;;) {
    co_await EndOfFrame();
    if (!player) break;
    Transform* self = transform();
    Vector3 goal = player->position() + r * kCenterOffset;
    Vector3 p = Vector3::Lerp(self->position(), goal, Time::deltaTime * 8);
    self->SetPosition(p);
    if ((p - goal).sqrMagnitude() <= 0.05f || Time::time > end) break;
  }
  centeringCamera = false;
}

void CameraController::GotoStartPos() { transform()->SetPosition(startPos); }

}  // namespace bt
