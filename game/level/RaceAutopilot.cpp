#include "game/level/RaceAutopilot.h"

#include <cmath>

#include "engine/core/App.h"
#include "engine/core/Fields.h"
#include "engine/core/Report.h"
#include "engine/core/StaticReset.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/world/LinePlacer.h"
#include "game/level/VehicleController.h"
#include "game/player/PlayerController.h"

namespace bt {

BT_REGISTER(RaceAutopilot, Behaviour) {
  t.Field("track", &RaceAutopilot::track);
  t.Field("vehicle", &RaceAutopilot::vehicle);
  t.Field("lookAhead", &RaceAutopilot::lookAhead);
  t.Field("cornerSpeed", &RaceAutopilot::cornerSpeed);
  t.Field("approach", &RaceAutopilot::approach);
}

namespace {
[[maybe_unused]] const bool kReset = [] {
  StaticReset::Add(&RaceAutopilot::ResetStatics);
  return true;
}();

// Signed yaw in degrees from `from` to `to` on the ground plane (positive: to the right).
float YawBetween(Vector3 from, Vector3 to) {
  const float a = std::atan2(from.x, from.z), b = std::atan2(to.x, to.z);
  return Mathf::DeltaAngle(a * kRad2Deg, b * kRad2Deg);
}
}  // namespace

void RaceAutopilot::Start() {
  if (!forceOn && !App::Options().autopilot) return;
  if (track) line_ = track->WorldLine();
  installed_ = true;
  Ref<RaceAutopilot> self = this;
  Input::SetSource([self](InputSourceFrame& f) {
    if (RaceAutopilot* a = self.get(); a && a->isActiveAndEnabled()) a->Drive(f);
  });
  Report::SetBool("autopilot", true);
}

void RaceAutopilot::Uninstall() {
  if (!installed_) return;
  installed_ = false;
  Input::SetSource({});
}

void RaceAutopilot::OnDisable() { Uninstall(); }
void RaceAutopilot::OnDestroy() { Uninstall(); }

void RaceAutopilot::Drive(InputSourceFrame& f) {
  PlayerController* bear = PlayerController::Of(this);
  VehicleController* car = vehicle.get();
  if (!bear || !car) return;
  const Vector3 carPos = car->transform()->position();
  attackHeld_ = false;
  if (!bear->inVehicle) {
    // Walk up to the bike and give it a paw.
    f.SetAxis("Vehicle", 0);
    const Vector3 at = bear->transform()->position();
    while (approached_ < approach.size() && Vector2(approach[approached_].x - at.x, approach[approached_].z - at.z).magnitude() < 1.5f)
      ++approached_;
    const bool onTheWay = approached_ < approach.size();
    Vector3 to = (onTheWay ? approach[approached_] : carPos) - at;
    to.y = 0;
    const float yaw = Camera::main() ? Camera::main()->transform()->eulerAngles().y * kDeg2Rad : 0.0f;
    const float c = std::cos(yaw), s = std::sin(yaw);
    Vector2 w = to.magnitude() > 1e-3f ? Vector2(to.x, to.z) / to.magnitude() : Vector2();
    const bool close = !onTheWay && to.magnitude() < 1.9f;
    const Vector2 stick = close ? Vector2() : Vector2(w.x * c - w.y * s, w.x * s + w.y * c);
    f.SetAxis("Horizontal", stick.x);
    f.SetAxis("Vertical", stick.y);
    attackHeld_ = close && (Time::frameCount % 20) < 2;
    f.SetButton("Attack", attackHeld_);
    return;
  }
  f.SetAxis("Vertical", 0);
  f.SetButton("Attack", false);
  if (line_.size() < 2) return;
  // Aim at the point of the track `lookAhead` beyond the nearest one.
  size_t nearest = 0;
  float best = 1e30f;
  for (size_t i = 0; i < line_.size(); ++i) {
    const float d = (line_[i] - carPos).sqrMagnitude();
    if (d < best) best = d, nearest = i;
  }
  auto ahead = [&](float distance) {
    size_t i = nearest;
    float walked = 0;
    while (walked < distance) {
      const size_t n = (i + 1) % line_.size();
      walked += (line_[n] - line_[i]).magnitude();
      i = n;
      if (i == nearest) break;
    }
    return line_[i];
  };
  const Vector3 forward = car->transform()->forward();
  const float turn = YawBetween(forward, ahead(lookAhead) - carPos);
  // The sharpest bend of the next stretch sets the speed to take it at:
  // slow down on the straight before it, since braking in the bend itself
  // lets the bike drift.
  const float speed = car->body ? car->body->velocity().magnitude() : 0;
  float bend = 0;
  const float reach = std::max(lookAhead * 4, speed * 2.5f);  // farther at speed: braking takes room
  for (float d = lookAhead; d <= reach; d += lookAhead * 0.5f)
    bend = std::max(bend, std::fabs(YawBetween(forward, ahead(d) - carPos)));
  const float wanted = bend > 60 ? cornerSpeed * 0.75f : bend > 40 ? cornerSpeed : bend > 20 ? cornerSpeed * 1.5f : 1e9f;
  float throttle = 1;
  if (speed > wanted + 2) throttle = std::fabs(turn) < 15 || speed > wanted + 6 ? -1.0f : 0.0f;
  else if (speed > wanted) throttle = 0;
  // Stuck against a tree or a wall: back off for a moment, steering the other way.
  stuck_ = speed < 1 ? stuck_ + Time::deltaTime : 0;
  if (stuck_ > 1.5f) reverseFor_ = 1.5f;
  if (reverseFor_ > 0) {
    reverseFor_ -= Time::deltaTime;
    f.SetAxis("Horizontal", turn > 0 ? -1.0f : 1.0f);
    f.SetAxis("Vehicle", -1);
    return;
  }
  f.SetAxis("Horizontal", Mathf::Clamp(turn / 25.0f, -1.0f, 1.0f));
  f.SetAxis("Vehicle", throttle);
}

}  // namespace bt
