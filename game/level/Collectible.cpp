#include "game/level/Collectible.h"

#include "engine/audio/AudioClip.h"
#include "engine/core/Fields.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "game/core/GameManager.h"
#include "game/player/PlayerController.h"

namespace bt {

BT_REGISTER(Collectible, Behaviour) {
  t.Field("collectFX", &Collectible::collectFX);
  t.Field("collectSound", &Collectible::collectSound);
  t.Field("keyID", &Collectible::keyID);
  t.Action("Collect", [](Collectible& c) { c.Collect(); });
}

namespace {
// The bear's CollectKey shows the carried key and points the key helper at
// its cage; a bear built without it still carries the number.
template <class P> void GiveKey(P& player, uint8_t id) {
  if constexpr (requires { player.CollectKey(id); })
    player.CollectKey(id);
  else
    player.currentKey = id;
}
}  // namespace

Collider* Pickup::TriggerOf(const Component& c) {
  if (auto* s = c.GetComponent<SphereCollider>()) return s;
  return c.GetComponent<Collider>();
}

void Pickup::SpawnFX(const Ref<GameObject>& fx, const Vector3& at) {
  if (Alive(fx)) Instantiate(fx.get(), at, Quaternion::identity());
}

void Pickup::PlaySound(const Component& from, const std::shared_ptr<AudioClip>& clip, float volume) {
  if (GameManager* gm = clip ? GameManager::Of(&from) : nullptr) gm->Create2DSound(clip, 140, 180, volume);
}

// ---- coins and keys ----

void Collectible::Start() {
  if (CompareTag("Key")) StartRoutine(KeySpin());
}

Routine Collectible::KeySpin() {
  for (;;) {
    co_await EndOfFrame();
    Transform* tr = transform();
    Vector3 e = tr->localEulerAngles();
    tr->SetLocalEulerAngles(Vector3(e.x, e.y + Time::deltaTime * kKeySpin, e.z));
  }
}

void Collectible::Collect(Transform* collector) {
  // Two contacts in one physics step can both report before the collider
  // is off; the flag keeps the second from starting a second flight.
  if (collecting_) return;
  collecting_ = true;
  collector_ = collector ? collector : BearView::TransformOf(this);
  if (Collider* c = Pickup::TriggerOf(*this)) c->SetEnabled(false);
  StopAllRoutines();  // a key stops spinning while it flies
  StartRoutine(CollectAnimation());
}

Routine Collectible::CollectAnimation() {
  Ref<Transform> player = collector_;
  Transform* tr = transform();
  const Vector3 baseScale = tr->localScale();
  float timer = 1;
  while (timer > 0.1f) {
    co_await EndOfFrame();
    if (Transform* p = player.get())
      tr->SetPosition(Vector3::LerpUnclamped(tr->position(), p->position() + Vector3(0, 0.5f, 0), Time::deltaTime * 6));
    tr->SetLocalScale(baseScale * timer);
    timer -= 2 * Time::deltaTime;
  }
  Finish();
}

void Collectible::Finish() {
  if (CompareTag("Coin")) {
    if (GameManager* gm = GameManager::Of(this))
      gm->OnCoinCollected();
    else
      ++GameManager::coinCount;  // no manager in this scene: the count still holds
  } else if (CompareTag("Key")) {
    if (PlayerController* p = PlayerController::Of(this)) GiveKey(*p, keyID);
  }
  Pickup::SpawnFX(collectFX, transform()->position());
  Pickup::PlaySound(*this, collectSound, 0.6f);
  Destroy(gameObject());
}

}  // namespace bt
