/*
 * Each frame merges axes and touch into one move vector, which then drives position, facing and
 * footsteps in that order. The drag origin and step timer carry over between frames, and progress
 * is published through Report.
 */
#include "game/core/DemoWalker.h"

#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Fields.h"
#include "engine/core/Random.h"
#include "engine/core/Report.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"

namespace bt {

BT_REGISTER(DemoWalker, Behaviour) {
  t.Field("speed", &DemoWalker::speed);
  t.Field("dragRadius", &DemoWalker::dragRadius);
  t.Field("footstepInterval", &DemoWalker::footstepInterval);
  t.Field("footsteps", &DemoWalker::footsteps);
  t.Field("voice", &DemoWalker::voice);
  t.Field("bound", &DemoWalker::bound);
  t.Action("ToggleUnderwater", &DemoWalker::ToggleUnderwater);
}

void DemoWalker::Update() {
  Vector2 move{Input::GetAxis("Horizontal"), Input::GetAxis("Vertical")};
  // A finger (or the mouse as touch 0) steers like a floating stick.
  if (Input::touchCount() > 0) {
    Touch t = Input::GetTouch(0);
    // The second test also starts a drag when the Began phase was not seen.
    if (t.phase == TouchPhase::Began || !dragging_) {
      pressPos_ = t.position;
      dragging_ = true;
    }
    if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) dragging_ = false;
    else move = Vector2::ClampMagnitude((t.position - pressPos_) / std::max(1.0f, dragRadius), 1.0f);
  } else {
    dragging_ = false;
  }
  // Keeps diagonal keys from being faster: (1, 1) has length 1.41 and is cut to 1.
  move = Vector2::ClampMagnitude(move, 1.0f);

  Vector3 p = transform()->position();
  Vector3 step{move.x, 0, move.y};
  p += step * speed * Time::deltaTime;
  p.x = Mathf::Clamp(p.x, -bound, bound);
  p.z = Mathf::Clamp(p.z, -bound, bound);
  transform()->SetPosition(p);
  // Below a length of 0.1 the old facing stays, as a zero step has no direction to look along.
  if (step.sqrMagnitude() > 0.01f) transform()->SetRotation(Quaternion::LookRotation(step));

  // The threshold is squared, so moving means a length above 0.2; with time stopped no steps
  // sound.
  bool moving = move.sqrMagnitude() > 0.04f && Time::deltaTime > 0;
  if (moving) {
    stepTimer_ -= Time::deltaTime;
    if (stepTimer_ <= 0) {
      stepTimer_ = footstepInterval;
      if (voice && !footsteps.empty()) {
        voice->pitch = Random::Range(0.9f, 1.1f);
        voice->PlayOneShot(footsteps[stepIndex_++ % footsteps.size()], 0.8f);
        Report::Increment("walker_footsteps");
      }
    }
  } else {
    // Clearing the timer makes the first step sound at once when walking starts again.
    stepTimer_ = 0;
  }

  if (Input::GetKeyDown(KeyCode::U)) ToggleUnderwater();
  Report::SetVector("walker_position", p);
}

void DemoWalker::ToggleUnderwater() {
  underwater = !underwater;
  Audio::Snapshot(underwater ? "underwater" : "normal").TransitionTo(0.4f);
  Report::SetBool("walker_underwater", underwater);
}

}  // namespace bt
