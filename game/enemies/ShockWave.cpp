#include "game/enemies/ShockWave.h"

#include <algorithm>
#include <cmath>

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
  t.Field("pieces", &ShockWave::pieces).Range(0, ShockWave::kMaxPieces);
}

namespace {
// Lays the pieces of a ring's look round its centre at `radius`, each
// stretched along the circle so that they close up at any size.
void LayRing(Transform* ring, float radius) {
  const int n = ring->childCount();
  if (n == 0) return;
  radius = std::max(radius, 0.1f);
  const float arc = 2 * kPI * radius / (float)n;
  for (int i = 0; i < n; ++i) {
    Transform* piece = ring->GetChild(i);
    const float a = 2 * kPI * (float)i / (float)n;
    piece->SetLocalPosition(Vector3(std::cos(a) * radius, piece->localPosition().y, std::sin(a) * radius));
    piece->SetLocalRotation(Quaternion::Euler(0, -a * kRad2Deg, 0));
    const Vector3 s = piece->localScale();
    piece->SetLocalScale(Vector3(s.x, s.y, arc * 1.08f));
  }
}
}  // namespace

// The radius is there from the moment the wave is made, before its first frame.
void ShockWave::Awake() { radius_ = startRadius; }

void ShockWave::Start() {
  radius_ = startRadius;
  end_ = Time::time + lifetime;
  sphere_ = GetComponent<SphereCollider>();
  if (pieces > 0 && transform()->childCount() > 0) {
    Transform* look = transform()->GetChild(0);
    const int want = std::min(pieces, kMaxPieces);
    for (int i = look->childCount(); i > 0 && i < want; ++i)
      if (!Instantiate(look->GetChild(0)->gameObject(), look)) break;
  }
  Spread();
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
  Spread();
}

// The trigger and the look follow the radius.
void ShockWave::Spread() {
  if (SphereCollider* s = sphere_.get()) {
    s->radius = radius_;
    s->SetEnabled(hurting());
  }
  if (transform()->childCount() == 0) return;
  // The look: a flat ring at the rim, whatever way the wave was turned.
  Transform* look = transform()->GetChild(0);
  look->SetRotation(Quaternion::identity());
  if (pieces > 0) {
    LayRing(look, radius_ - rimWidth * 0.5f);
  } else {
    // The torus's outer edge (0.55 across its unit mesh) is the wave's front,
    // so what the bear sees coming is where the hurt begins.
    const float across = radius_ / 0.55f;
    look->SetLocalScale(Vector3(across, look->localScale().y, across));
  }
}

}  // namespace bt
