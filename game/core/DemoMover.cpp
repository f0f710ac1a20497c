/*
 * Derives the position each frame from the start position and an advancing phase, so rounding
 * errors do not add up in it.
 */
#include "game/core/DemoMover.h"

#include "engine/core/Fields.h"
#include "engine/core/Report.h"
#include "engine/core/Time.h"

namespace bt {

BT_REGISTER(DemoMover, Behaviour) {
  t.Field("offset", &DemoMover::offset);
  t.Field("period", &DemoMover::period);
  t.Field("spin", &DemoMover::spin);
  t.Action("Reverse", &DemoMover::Reverse);
}

void DemoMover::Start() { origin_ = transform()->localPosition(); }

void DemoMover::Update() {
  if (period > 0) phase_ += Time::deltaTime / period;
  // Phase 0.25 gives half the offset, 0.5 all of it, and 1 is home again.
  float s = Mathf::PingPong(phase_ * 2.0f, 1.0f);
  transform()->SetLocalPosition(origin_ + offset * Mathf::SmoothStep(0, 1, s));
  transform()->Rotate(spin * Time::deltaTime);
  Report::SetVector("mover_position", transform()->position());
}

void DemoMover::Reverse() { offset = -offset; }

}  // namespace bt
