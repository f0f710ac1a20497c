#include "game/level/TravlingPlatform.h"

#include "engine/anim/Animation.h"
#include "engine/core/Fields.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"

namespace bt {

BT_REGISTER(TravlingPlatform, Behaviour) {
  t.Field("startPos", &TravlingPlatform::startPos);
  t.Field("returnDelay", &TravlingPlatform::returnDelay).Range(0, 600);
  // The name teleports and scene data use.
  t.Action("ResetTravel", &TravlingPlatform::ResetTravling);
}

void TravlingPlatform::Start() { startPos = transform()->position(); }

// The limit is a squared distance, so about 0.32 units off still counts as the start.
bool TravlingPlatform::atStart() const { return (transform()->position() - startPos).sqrMagnitude() < 0.1f; }

void TravlingPlatform::OnTriggerExit(Collider* other) {
  if (other && other->CompareTag("Player")) bearOn_ = false;
}

void TravlingPlatform::OnTriggerEnter(Collider* other) {
  if (!other || !other->CompareTag("Player")) return;
  bearOn_ = true;
  if (!atStart()) return;
  if (auto* anim = GetComponent<Animation>()) anim->Play();
}

void TravlingPlatform::ResetTravling() {
  returning_ = false;
  idle_ = 0;
  StartRoutine(RestartAnim());
}


void TravlingPlatform::Update() {
  if (returnDelay <= 0 || atStart()) {
    idle_ = 0;
    returning_ = false;
    return;
  }
  auto* anim = GetComponent<Animation>();
  if (anim && anim->isPlaying()) return;
  if (!returning_) {
    // Waits at the far end while the bear rides it, and a while after.
    idle_ = bearOn_ ? 0 : idle_ + Time::deltaTime;
    if (idle_ < returnDelay) return;
    returning_ = true;
    // Back at the pace of the journey out.
    const float length = anim && anim->clip && anim->clip->length > 0 ? anim->clip->length : 5;
    returnSpeed_ = (transform()->position() - startPos).magnitude() / std::max(length, 0.5f);
  }
  const Vector3 next = Vector3::MoveTowards(transform()->position(), startPos, returnSpeed_ * Time::deltaTime);
  transform()->SetPosition(next);
  if (atStart()) ResetTravling();  // the first pose of the journey, exactly
}

Routine TravlingPlatform::RestartAnim() {
  // Stopping rewinds; playing shows the first pose; stopping again holds it.
  Ref<Animation> anim = GetComponent<Animation>();
  if (!anim) co_return;
  anim->Stop();
  co_await EndOfFrame();
  // Checked again after each wait, since the component may be destroyed between frames.
  if (!anim) co_return;
  anim->Play();
  co_await EndOfFrame();
  if (!anim) co_return;
  anim->Stop();
}

}  // namespace bt
