#include "game/level/Collectible.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/audio/AudioClip.h"
#include "engine/core/Fields.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/StaticReset.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "game/core/GameManager.h"
#include "game/player/PlayerController.h"

namespace bt {

BT_REGISTER(Collectible, Behaviour) {
  t.Field("collectFX", &Collectible::collectFX);
  t.Field("collectSound", &Collectible::collectSound);
  t.Field("keyID", &Collectible::keyID);
  t.Action("Collect", &Collectible::Collect);
}

BT_REGISTER(Heart, Behaviour) {
  t.Field("collectSound", &Heart::collectSound);
  t.Field("collectFX", &Heart::collectFX);
  t.Action("Collect", &Heart::Collect);
}

BT_REGISTER(CoinsAnimation, Behaviour) {
  t.Field("angles", &CoinsAnimation::angles);
  t.Action("UpdateCoins", &CoinsAnimation::UpdateCoins);
}

BT_REGISTER(CoinHelper, Behaviour) {
  t.Field("lr", &CoinHelper::lr);
  t.Field("coinsHolder", &CoinHelper::coinsHolder);
}

namespace {

[[maybe_unused]] const bool kReset = [] {
  StaticReset::Add([] { CoinHelper::ResetStatics(); });
  return true;
}();

// The pick-up's trigger: the sphere the item is made with, else any collider.
Collider* PickupCollider(const Component& c) {
  if (auto* s = c.GetComponent<SphereCollider>()) return s;
  return c.GetComponent<Collider>();
}

void SpawnFX(const Ref<GameObject>& fx, const Vector3& at) {
  if (Alive(fx)) Instantiate(fx.get(), at, Quaternion::identity());
}

// The bear's CollectKey shows the carried key and points the key helper at
// its cage; a bear built without it still carries the number.
template <class P> void GiveKey(P& player, uint8_t id) {
  if constexpr (requires { player.CollectKey(id); })
    player.CollectKey(id);
  else
    player.currentKey = id;
}

void PlayPickupSound(const std::shared_ptr<AudioClip>& clip, float volume) {
  if (clip && GameManager::instance) GameManager::instance->Create2DSound(clip, 140, 180, volume);
}

}  // namespace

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

void Collectible::Collect() {
  // Two contacts in one physics step can both report before the collider
  // is off; the flag keeps the second from starting a second flight.
  if (collecting_) return;
  collecting_ = true;
  if (Collider* c = PickupCollider(*this)) c->SetEnabled(false);
  StopAllRoutines();  // a key stops spinning while it flies
  StartRoutine(CollectAnimation());
}

Routine Collectible::CollectAnimation() {
  Ref<Transform> player = PlayerController::t;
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
    if (GameManager::instance)
      GameManager::instance->OnCoinCollected();
    else
      ++GameManager::coinCount;  // no manager in this scene: the count still holds
  } else if (CompareTag("Key")) {
    if (PlayerController* p = PlayerController::instance) GiveKey(*p, keyID);
  }
  SpawnFX(collectFX, transform()->position());
  PlayPickupSound(collectSound, 0.6f);
  Destroy(gameObject());
}

// ---- hearts ----

void Heart::Start() { baseScale_ = transform()->localScale().x; }

void Heart::Collect() {
  if (!available_) return;
  available_ = false;
  StopAllRoutines();
  StartRoutine(HeartAnimation());
}

void Heart::SetColor(const Color& c) {
  // Each renderer keeps its own colour when available; a taken heart is grey.
  for (Renderer* r : gameObject()->GetComponentsInChildren<Renderer>(true)) {
    if (dynamic_cast<ParticleSystem*>(r)) continue;
    if (Material* m = r->material()) m->SetColor(c);
  }
}

Routine Heart::HeartAnimation() {
  // Held across waits: a Ref reads null if the piece is removed meanwhile.
  Ref<Collider> col = PickupCollider(*this);
  if (col) col->SetEnabled(false);
  PlayPickupSound(collectSound, 1.0f);
  SpawnFX(collectFX, transform()->position());

  // Remember the colours as placed so regrowing restores them exactly.
  std::vector<std::pair<Ref<Renderer>, Color>> colors;
  for (Renderer* r : gameObject()->GetComponentsInChildren<Renderer>(true)) {
    if (dynamic_cast<ParticleSystem*>(r)) continue;
    if (Material* m = r->material()) colors.emplace_back(r, m->color());
  }
  SetColor(Color(0.5f, 0.5f, 0.5f, 1));
  transform()->SetLocalScale(Vector3::zero());

  for (int n = 1;; ++n) {
    co_await Wait(1.0f);
    if (n <= kRegrowSteps) {
      float s = baseScale_ * (float)n / kRegrowSteps;
      transform()->SetLocalScale(Vector3(s, s, s));
    } else {
      for (auto& [r, c] : colors)
        if (Alive(r))
          if (Material* m = r->material()) m->SetColor(c);
      if (col) col->SetEnabled(true);
      available_ = true;
      co_return;
    }
  }
}

// ---- coin holders ----

void CoinsAnimation::Start() { UpdateCoins(); }

void CoinsAnimation::UpdateCoins() {
  int n = std::min(transform()->childCount(), (int)std::numeric_limits<uint8_t>::max());
  angles.assign((size_t)n, 0);
  for (uint8_t& a : angles) a = (uint8_t)Random::Range(0, 180);
}

void CoinsAnimation::Update() {
  const uint8_t step = (uint8_t)std::lround(Time::deltaTime * 160);
  // Collected coins leave the holder; the angles beyond its children wait
  // until the next UpdateCoins.
  const int n = std::min((int)angles.size(), transform()->childCount());
  for (int i = 0; i < n; ++i) {
    angles[i] = (uint8_t)(angles[i] + step);
    if (angles[i] > 180) angles[i] = 0;
    transform()->GetChild(i)->SetLocalEulerAngles(Vector3(0, angles[i], 0));
  }
}

// ---- coin detector ----

void CoinHelper::ResetStatics() { boosterActive = false; }

void CoinHelper::Start() {
  gameObject()->SetActive(boosterActive);
  if (!lr) lr = GetComponent<LineRenderer>();
  if (!coinsHolder)
    if (GameObject* coins = gameObject()->scene() ? gameObject()->scene()->Find("Coins") : nullptr)
      coinsHolder = coins->transform();
}

void CoinHelper::Update() {
  if (!Alive(lr)) return;
  if (!coinsHolder || coinsHolder->childCount() == 0) {
    lr->SetEnabled(false);
    return;
  }
  Transform* player = PlayerController::t;
  if (!player) return;
  const Vector3 from = player->position();
  Transform* nearest = nullptr;
  float best = std::numeric_limits<float>::infinity();
  for (Transform* c : coinsHolder->children()) {
    float d = (c->position() - from).sqrMagnitude();
    if (d < best) {
      best = d;
      nearest = c;
    }
  }
  if (!nearest) return;
  if (lr->positionCount() != 2) lr->SetPositionCount(2);
  lr->SetPosition(0, from);
  lr->SetPosition(1, nearest->position());
}

}  // namespace bt
