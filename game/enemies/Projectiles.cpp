#include "game/enemies/Projectiles.h"

#include "engine/audio/AudioClip.h"
#include "engine/core/Fields.h"
#include "engine/core/Time.h"
#include "game/enemies/EnemySound.h"

namespace bt {

BT_REGISTER(Snowball, Behaviour) {
  t.Field("yVelocity", &Snowball::yVelocity);
  t.Field("speed", &Snowball::speed);
  t.Field("dir", &Snowball::dir);
  t.Field("throwSound", &Snowball::throwSound);
}

void Snowball::Start() {
  dir = transform()->forward();
  EnemySound(throwSound, transform()->position(), 160, 180, 1, 20);
  Destroy(gameObject(), kLifetime);
}

void Snowball::Update() {
  const float dt = Time::deltaTime;
  yVelocity -= 5 * dt;
  Transform* tr = transform();
  tr->SetPosition(tr->position() + Vector3(dir.x * speed, yVelocity, dir.z * speed) * dt);
  tr->Rotate(Vector3(100, 100, 100) * dt, Space::Self);
}

}  // namespace bt
