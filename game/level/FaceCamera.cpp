#include "game/level/FaceCamera.h"

#include "engine/core/Fields.h"
#include "engine/render/Camera.h"

namespace bt {

BT_REGISTER(FaceCamera, Behaviour) {}

void FaceCamera::OnBeforeRender() {
  Camera* cam = Camera::main();
  if (!cam) return;
  // Text reads correctly when the camera looks along the object's forward.
  Vector3 d = transform()->position() - cam->transform()->position();
  d.y = 0;
  if (d.sqrMagnitude() < 1e-6f) return;
  transform()->SetRotation(Quaternion::LookRotation(d.normalized(), Vector3::up()));
}

}  // namespace bt
