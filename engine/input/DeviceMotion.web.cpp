// Tilt in the browser: the page passes on the device's motion events (the
// gravity the phone feels, in m/s^2 along its screen axes, as an
// accelerometer reads it), so the tilt controls work as with SDL's sensor.
#include <emscripten/emscripten.h>

#include <cmath>

#include "engine/input/InputInternal.h"

extern "C" EMSCRIPTEN_KEEPALIVE void bt_web_motion(float x, float y, float z) {
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return;
  const float data[3] = {x, y, z};
  bt::input::RawEvent e;
  e.type = bt::input::RawEvent::Type::Accel;
  e.vec = bt::input::TiltFromSensor(data);
  bt::input::Enqueue(e);
}
