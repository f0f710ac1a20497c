#pragma once
// The third-person camera on the main camera of every playable scene. It
// follows the bear from behind and above, orbits it by the per-frame camera
// drag, settles back to a comfortable distance and height once the player
// lets go, keeps out of walls, centres behind the bear on request, shakes on
// impacts and rolls with the tilt when a vehicle is steered by tilting. Bosses,
// cinematics, zone cameras and the shop take it over by switching `mode` and
// setting `focusTarget`, `focusMultiplier` and `player`.
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class CameraController : public Behaviour {
  BT_COMPONENT(CameraController)
 public:
  enum class CameraMode : int { Free = 0, Fixed = 1, Focus = 2, Wait = 3, FixedFocus = 4 };

  CameraMode mode = CameraMode::Free;
  float focusMultiplier = 1;
  Ref<Transform> player;       // the followed object
  Ref<Transform> focusTarget;  // what Focus and FixedFocus look at
  Vector3 focusOffset{0, 2, -6};
  int wallCheckLayers = 1 << 0;
  float maxDistance = 8;
  float minDistance = 1;
  float shakeDuration = 0;
  float shakeEnd = 0;
  float shakeAmplitude = 0;
  Vector3 lastShakeMove;
  float lastCameraMove = -2;
  Vector3 lastPlayerPos;
  bool centeringCamera = false;
  Vector3 startPos;
  float vehicleCameraAngle = 0;

  void Start() override;
  void Update() override;
  void LateUpdate() override;

  void ShakeScreen(float amplitude, float duration);
  void CenterCamera();
  void StopDrag() { lastCameraMove = -2; }
  void GotoStartPos();

  // One frame of the camera with this frame's drag and centre request; the
  // frame hooks call it with the on-screen controls' values.
  void Step(Vector2 drag, bool centerPressed);

  // The follow point sits this far above the followed object.
  static constexpr float kFollowHeight = 0.7f;

  // The controller on the main camera, or null.
  static CameraController* main();


 private:
  void FollowStep(Vector2 drag, bool centerPressed);
  void WallCheck();
  void ShakeStep();
  void WaterCheck();
  Routine CenteringRoutine(Quaternion r);

  // The drag and centre request as they stood during this frame's updates
  // (see LateUpdate).
  Vector2 seenDrag_;
  bool seenCenter_ = false;
};

}  // namespace bt
