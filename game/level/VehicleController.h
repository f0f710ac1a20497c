#pragma once
// Vehicle steering mode shared by the vehicles, the camera and the pause
// menu: true steers by tilting the device. The options set it.
// Stand-in until the vehicles' issue brings the real class.
#include "engine/core/StaticReset.h"

namespace bt {

class VehicleController {
 public:
  static inline bool gyroControls = false;
  // Each test and each fresh run starts from the values above.
  static inline const bool kReset = (StaticReset::Add([] { gyroControls = false; }), true);
};

}  // namespace bt
