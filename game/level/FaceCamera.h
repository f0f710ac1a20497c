#pragma once
// Turns its object about the vertical axis so it faces the main camera:
// floating sign text stays readable from wherever the bear looks at it.
// It runs just before drawing, after the camera has moved for the frame.
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class FaceCamera : public Behaviour {
  BT_COMPONENT(FaceCamera)
 public:
  void OnBeforeRender() override;
};

}  // namespace bt
