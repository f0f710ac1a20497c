/*
 * Moves two short-lived objects by setting their positions each frame: a rock that drops straight
 * down while its model spins, and a snowball that flies in an arc.
 */
#include "game/enemies/Projectiles.h"

#include "engine/audio/AudioClip.h"
#include "engine/core/Fields.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "game/enemies/EnemySound.h"

namespace bt {

BT_REGISTER(Snowball, Behaviour) {
  t.Field("yVelocity", &Snowball::yVelocity);
  t.Field("speed", &Snowball::speed);
  t.Field("dir", &Snowball::dir);
  t.Field("throwSound", &Snowball::throwSound);
}

BT_REGISTER(FallingRock, Behaviour) {
  t.Field("dir", &FallingRock::dir);
  t.Field("rotateSpeed", &FallingRock::rotateSpeed);
  t.Field("particles", &FallingRock::particles);
  t.Action("DestroyRock", &FallingRock::DestroyRock);
}

void FallingRock::Start() {
  // Ends through DestroyRock, not a timed Destroy, so the particles also appear when the time runs
  // out.
  Invoke("DestroyRock", kLifetime);
  const int r = rotateSpeed;
  // Here dir is a spin, not a heading: a random turn rate for each axis, scaled by frame time in
  // Update.
  dir = Vector3((float)Random::Range(-r, r), (float)Random::Range(-r, r), (float)Random::Range(-r, r));
}

void FallingRock::Update() {
  const float dt = Time::deltaTime;
  Transform* tr = transform();
  tr->SetPosition(tr->position() + Vector3(0, -kFallSpeed * dt, 0));
  if (tr->childCount() > 0) tr->GetChild(0)->Rotate(dir * dt, Space::Self);
}

void FallingRock::DestroyRock() {
  if (particles) Instantiate(particles.get(), transform()->position(), Quaternion::Euler(-90, 0, 0));
  Destroy(gameObject());
}

void Snowball::Start() {
  // Taken once, because Update tumbles the object and its forward axis turns with it.
  dir = transform()->forward();
  EnemySound(*this, throwSound, transform()->position(), 160, 180, 1, 20);
  Destroy(gameObject(), kLifetime);
}

void Snowball::Update() {
  const float dt = Time::deltaTime;
  // The fall builds up: from 0, yVelocity is about -5 after one second.
  yVelocity -= 5 * dt;
  Transform* tr = transform();
  tr->SetPosition(tr->position() + Vector3(dir.x * speed, yVelocity, dir.z * speed) * dt);
  tr->Rotate(Vector3(100, 100, 100) * dt, Space::Self);
}

}  // namespace bt
