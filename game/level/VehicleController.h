#pragma once
// Vehicle steering mode shared by the vehicles, the camera and the pause
// menu: true steers by tilting the device. The options set it.
namespace bt {

class VehicleController {
 public:
  static inline bool gyroControls = false;
};

}  // namespace bt
