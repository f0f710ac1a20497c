#include "game/level/ArcadeAutopilot.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/App.h"
#include "engine/core/Fields.h"
#include "engine/core/Report.h"
#include "engine/core/Scene.h"
#include "engine/core/StaticReset.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/ui/EventSystem.h"
#include "game/core/GameManager.h"
#include "game/level/ArcadeEntrance.h"
#include "game/level/InfiniteParkour.h"
#include "game/player/BearView.h"

namespace bt {

BT_REGISTER(ArcadeAutopilot, Behaviour) {
  t.Field("parkour", &ArcadeAutopilot::parkour);
  t.Field("exitGate", &ArcadeAutopilot::exitGate);
  t.Field("leaveAfterCoins", &ArcadeAutopilot::leaveAfterCoins);
}

namespace {

[[maybe_unused]] const bool kReset = [] {
  StaticReset::Add(&ArcadeAutopilot::ResetStatics);
  return true;
}();

// The bear's numbers in its normal state: run speed, jump speed, gravity, and
// the height of its centre over the ground it stands on.
constexpr float kRun = 9, kJump = 10, kGravity = 25, kCentre = 0.93f;

Vector2 XZ(Vector3 v) { return {v.x, v.z}; }

// Distance from p to the rectangle centred at c with half sizes h (0 inside).
float RectDistance(Vector2 p, Vector2 c, Vector2 h) {
  float dx = std::max(std::fabs(p.x - c.x) - h.x, 0.0f);
  float dz = std::max(std::fabs(p.y - c.y) - h.y, 0.0f);
  return std::sqrt(dx * dx + dz * dz);
}
bool InRect(Vector2 p, Vector2 c, Vector2 h, float grow = 0) {
  return std::fabs(p.x - c.x) <= h.x + grow && std::fabs(p.y - c.y) <= h.y + grow;
}

// Seconds in the air until a jump from rest comes down to `rise` above its
// start: one jump, or a double jump at the top of the first.
float AirTime(float rise, bool doubleJump) {
  float top = doubleJump ? 2 * kJump * kJump / (2 * kGravity) : kJump * kJump / (2 * kGravity);
  float up = (doubleJump ? 2 : 1) * kJump / kGravity;
  if (rise >= top) return -1;
  return up + std::sqrt(2 * (top - rise) / kGravity);
}

}  // namespace

void ArcadeAutopilot::ResetStatics() { forceOn = false; }

void ArcadeAutopilot::Start() {
  if (!parkour) parkour = GetComponent<InfiniteParkour>();
  if (!forceOn && !App::Options().autopilot) return;
  Install();
}

void ArcadeAutopilot::Install() {
  if (installed_) return;
  installed_ = true;
  Ref<ArcadeAutopilot> self = this;
  Input::SetSource([self](InputSourceFrame& f) {
    if (ArcadeAutopilot* a = self.get(); a && a->isActiveAndEnabled()) a->Drive(f);
  });
  Report::SetBool("autopilot", true);
}

void ArcadeAutopilot::Uninstall() {
  if (!installed_) return;
  installed_ = false;
  Input::SetSource({});
}

void ArcadeAutopilot::OnDisable() { Uninstall(); }
void ArcadeAutopilot::OnDestroy() { Uninstall(); }

void ArcadeAutopilot::BuildRoute() {
  InfiniteParkour* course = parkour.get();
  if (!course) return;
  if (course->resets() != seenResets_) {
    seenResets_ = course->resets();
    route_.clear();
    routeParts_ = 0;
    current_ = 0;
    target_ = 1;
  }
  const auto& pieces = course->pieces();
  const auto& parts = course->parts();
  for (; routeParts_ < (int)parts.size(); ++routeParts_) {
    const auto& part = parts[routeParts_];
    int end = routeParts_ + 1 < (int)parts.size() ? parts[routeParts_ + 1].firstPiece : (int)pieces.size();
    // A part's own pieces start after the run's starting platform, if any.
    int begin = routeParts_ == 0 ? 0 : part.firstPiece;
    for (int i = begin; i < end; ++i) {
      Waypoint w;
      w.center = pieces[i].position;
      w.half = Vector2(1, 1);
      if (GameObject* go = pieces[i].object.get()) {
        // The solid part of the piece is what the bear stands on.
        for (BoxCollider* c : go->GetComponentsInChildren<BoxCollider>(true)) {
          if (c->isTrigger) continue;
          Transform* tr = c->transform();
          Vector3 size = Vector3::Scale(c->size, tr->lossyScale());
          Vector3 mid = tr->TransformPoint(c->center);
          w.center = Vector3(mid.x, mid.y + std::fabs(size.y) / 2, mid.z);
          w.half = Vector2(std::max(std::fabs(size.x) / 2 - 0.25f, 0.3f), std::max(std::fabs(size.z) / 2 - 0.25f, 0.3f));
          break;
        }
        for (Transform* c : go->transform()->children())
          if (c->gameObject()->CompareTag("Swim")) {
            w.water = true;
            w.surface = c->position().y;
          }
      }
      route_.push_back(w);
    }
    Waypoint pad;
    pad.center = part.jumpPad;
    pad.half = Vector2(0.35f, 0.35f);
    pad.pad = true;
    route_.push_back(pad);
  }
}

bool ArcadeAutopilot::OnWaypoint(int i, Vector3 feet, bool swimming) const {
  if (i < 0 || i >= (int)route_.size()) return false;
  const Waypoint& w = route_[i];
  if (w.pad) return false;  // nobody stays on a pad
  if (swimming) return w.water && InRect(XZ(feet), XZ(w.center), w.half, 0.2f) && std::fabs(feet.y + kCentre - w.surface) < 1.0f;
  return InRect(XZ(feet), XZ(w.center), w.half, 0.4f) && std::fabs(feet.y - w.center.y) < 0.9f;
}

void ArcadeAutopilot::Localize(Vector3 feet, bool swimming) {
  for (int i = std::max(0, current_ - 1); i <= current_ + 4 && i < (int)route_.size(); ++i)
    if (OnWaypoint(i, feet, swimming)) {
      current_ = i;
      target_ = std::min(i + 1, (int)route_.size() - 1);
      return;
    }
}

Vector2 ArcadeAutopilot::StickFor(Vector2 world) const {
  float m = world.magnitude();
  if (m < 1e-4f) return {};
  world = world / m;
  Camera* cam = Camera::main();
  float yaw = cam ? cam->transform()->eulerAngles().y * kDeg2Rad : 0.0f;
  float c = std::cos(yaw), s = std::sin(yaw);
  // The bear turns the stick by the camera's yaw; this undoes that.
  return Vector2(world.x * c - world.y * s, world.x * s + world.y * c);
}

// Where to jump from: on the piece it stands on (kept off its rim), as close
// as it gets to the next piece, and not beneath that piece when it is higher
// (the bear would bump its head).
Vector2 ArcadeAutopilot::TakeoffPoint(const Waypoint& from, const Waypoint& to, bool avoidUnder) const {
  Vector2 best = XZ(from.center);
  float bestD = std::numeric_limits<float>::infinity();
  const int n = 8;
  Vector2 h(std::max(from.half.x - 0.2f, 0.0f), std::max(from.half.y - 0.2f, 0.0f));
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j) {
      Vector2 p(from.center.x - h.x + 2 * h.x * i / n, from.center.z - h.y + 2 * h.y * j / n);
      if (avoidUnder && InRect(p, XZ(to.center), to.half, 0.9f)) continue;
      float d = RectDistance(p, XZ(to.center), to.half);
      if (d < bestD) {
        bestD = d;
        best = p;
      }
    }
  return best;
}

void ArcadeAutopilot::Drive(InputSourceFrame& f) {
  BearView* bear = BearView::In(gameObject()->scene());
  Vector2 stick;
  bool jump = false;
  jumpWait_ -= Time::unscaledDeltaTime;
  bool attack = false;
  auto submit = [&] {
    f.SetAxis("Horizontal", stick.x);
    f.SetAxis("Vertical", stick.y);
    f.SetButton("Attack", attack && !attackHeld_);
    attackHeld_ = attack && !attackHeld_;
    // One press per jump: the bear may not have left the ground by the next
    // frame, and a second press then would spend the air jump at once.
    if (jump && !jumpHeld_ && jumpWait_ <= 0) {
      f.SetButton("Jump", true);
      jumpHeld_ = true;
      jumpWait_ = 0.25f;
    } else if (jumpHeld_) {
      f.SetButton("Jump", false);
      jumpHeld_ = false;
    }
  };
  if (!bear || GameManager::pause) return submit();

  if (!home_ && leaveAfterCoins > 0 && ArcadeEntrance::enteredThroughGate && GameManager::coinCount >= leaveAfterCoins)
    home_ = true;
  if (home_) {
    DriveHome(f, *bear);
    return;
  }

  BuildRoute();
  if (route_.size() < 2) return submit();
  const Vector3 p = bear->Position();
  const Vector3 feet = p - Vector3(0, kCentre, 0);
  const bool swimming = bear->Swimming();
  const bool grounded = bear->Grounded() && !swimming;
  if (grounded || swimming) Localize(feet, swimming);
  // Thrown by the pad it was heading for: on to the next part.
  if (bear->Velocity().y > 12)
    for (int i = target_; i <= target_ + 1 && i + 1 < (int)route_.size(); ++i)
      if (route_[i].pad && InRect(XZ(p), XZ(route_[i].center), Vector2(1.5f, 1.5f))) {
        current_ = i;
        target_ = i + 1;
        break;
      }
  const Waypoint& from = route_[current_];
  const Waypoint& to = route_[target_];
  const float vy = bear->Velocity().y;
  const float rise = to.center.y - feet.y;
  const float gap = RectDistance(XZ(p), XZ(to.center), to.half);
  Vector2 aim = XZ(to.center);

  bool climbing = false;
  if (bear->OnLedge()) {
    // Hanging on the rim of a piece: climb up (a jump) onto it, pushing
    // the way the bear faces (the rim).
    jump = true;
    climbing = true;
    ledgeDir_ = XZ(bear->BearTransform()->forward());
    ledgeTime_ = 0.5f;
  } else if (swimming) {
    // Out of the water onto solid ground, or up into higher water.
    bool climbOut = !to.water || to.surface > p.y + 0.3f;
    if (climbOut && gap < 1.6f) jump = true;
  } else if (grounded && OnWaypoint(current_, feet, false)) {
    if (!to.pad) {
      const bool high = rise > 1.0f;
      Vector2 takeoff = TakeoffPoint(from, to, high);
      float takeoffGap = RectDistance(takeoff, XZ(to.center), to.half);
      float single = AirTime(rise + 0.2f, false);
      bool hop = !high && single > 0 && gap + 0.6f < kRun * single && !InRect(XZ(p), XZ(to.center), to.half);
      if (hop || (takeoff - XZ(p)).magnitude() < 0.45f || gap <= takeoffGap + 0.05f)
        jump = true;
      else
        aim = takeoff;
    }
  } else if (grounded) {
    // On something that is not the course as planned (a rim, the side of
    // the next piece): hop towards the next piece, as a player would.
    jump = true;
  } else {
    const bool above = feet.y > to.center.y + 0.15f;
    // Below the next piece's top, stay out from under it until high enough.
    if (!above && vy > 0 && InRect(XZ(p), XZ(to.center), to.half, 0.9f) && rise > 0.3f) {
      Vector2 away = XZ(p) - XZ(to.center);
      aim = XZ(p) + (away.magnitude() > 1e-3f ? away / away.magnitude() : Vector2(0, -1));
    }
    // At the top of the climb: jump again when the rest of the fall will not
    // carry the bear onto the piece.
    if (bear->AirJumpLeft() && vy < 1.5f) {
      float fall = feet.y - to.center.y;
      float reach = fall > 0 ? kRun * std::sqrt(2 * fall / kGravity) : 0;
      if (fall < 0.4f || gap > reach - 0.3f) jump = true;
    }
  }

  // No way on from here for a long while (a piece right above another):
  // step off the course and start again, as a player would.
  if (target_ != stuckTarget_) {
    stuckTarget_ = target_;
    stuckTime_ = 0;
  }
  stuckTime_ += Time::unscaledDeltaTime;
  bool drop = false;
  if (stuckTime_ > kGiveUpSeconds) {
    Vector2 out = XZ(p) - XZ(from.center);
    aim = XZ(p) + (out.magnitude() > 0.1f ? out / out.magnitude() : Vector2(1, 0)) * 3.0f;
    jump = false;
    climbing = false;
    ledgeTime_ = 0;
    drop = bear->OnLedge();  // the attack button lets go of a ledge
  }
  ledgeTime_ -= Time::unscaledDeltaTime;
  if (climbing || (ledgeTime_ > 0 && !grounded)) aim = XZ(p) + ledgeDir_;
  Vector2 d = aim - XZ(p);
  // Over the piece: let go so the bear settles instead of running off.
  bool settle = !grounded && !climbing && ledgeTime_ <= 0 && feet.y > to.center.y && feet.y < to.center.y + 3 &&
                InRect(XZ(p), XZ(to.center), to.half) && (XZ(p) - XZ(to.center)).magnitude() < 0.8f;
  if (!settle && d.magnitude() > 0.15f) stick = StickFor(d);
  attack = drop;
  submit();
}

// Going home: back to the start (a step off the course brings the bear
// there), into the exit gate, then "Go" on its panel.
void ArcadeAutopilot::DriveHome(InputSourceFrame& f, BearView& bear) {
  Vector2 stick;
  bool submitPress = false, right = false;
  Transform* gate = exitGate.get();
  Scene* s = gameObject()->scene();
  GameObject* panel = s ? s->Find("Arcade UI/Hub") : nullptr;
  const Vector3 p = bear.Position();
  homeTimer_ += Time::unscaledDeltaTime;
  if (panel && panel->activeInHierarchy()) {
    GameObject* sel = EventSystem::current()->currentSelectedGameObject();
    // Like a player: move the focus to "Go", then confirm.
    if (homeStep_ % 2 == 0) {
      if (sel && sel->name() == "Go") submitPress = true;
      else right = true;
    }
    ++homeStep_;
  } else if (gate) {
    Vector2 d = XZ(gate->position()) - XZ(p);
    if (d.magnitude() > 25 && homeTimer_ < 20) {
      // Far out on the course: step off it; the fall brings the bear back.
      stick = StickFor(Vector2(1, 0));
    } else {
      stick = StickFor(d);
    }
  }
  f.SetAxis("Horizontal", right ? 1.0f : stick.x);
  f.SetAxis("Vertical", stick.y);
  f.SetButton("Submit", submitPress);
  if (jumpHeld_) {
    f.SetButton("Jump", false);
    jumpHeld_ = false;
  }
}

}  // namespace bt
