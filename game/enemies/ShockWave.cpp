#include "game/enemies/ShockWave.h"

#include "engine/core/Fields.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "game/player/BearView.h"

namespace bt {

BT_REGISTER(ShockWave, Behaviour) {
  t.Field("startRadius", &ShockWave::startRadius);
  t.Field("growth", &ShockWave::growth);
  t.Field("rimWidth", &ShockWave::rimWidth);
  t.Field("heightLimit", &ShockWave::heightLimit);
  t.Field("lifetime", &ShockWave::lifetime);
}

void ShockWave::Start() {
  radius_ = startRadius;
  end_ = Time::time + lifetime;
  sphere_ = GetComponent<SphereCollider>();
  if (SphereCollider* s = sphere_.get()) {
    s->radius = radius_;
    s->SetEnabled(hurting());
  }
}

bool ShockWave::hurting() const {
  Transform* bear = BearView::TransformOf(this);
  if (!bear) return false;
  const Vector3 d = bear->position() - transform()->position();
  return d.y < heightLimit && d.magnitude() > radius_ - rimWidth;
}

void ShockWave::Update() {
  if (Time::time >= end_) {
    Destroy(gameObject());
    return;
  }
  radius_ += growth * Time::deltaTime;
  if (SphereCollider* s = sphere_.get()) {
    s->radius = radius_;
    s->SetEnabled(hurting());
  }
  // The look: a flat ring at the rim's middle, whatever way the wave was turned.
  if (transform()->childCount() > 0) {
    Transform* look = transform()->GetChild(0);
    const float across = 2 * (radius_ - rimWidth * 0.5f) / 0.8f;  // the torus's ring sits at radius 0.4
    look->SetRotation(Quaternion::identity());
    look->SetLocalScale(Vector3(across, look->localScale().y, across));
  }
}

}  // namespace bt
