#include "game/level/Coins.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/Fields.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/StaticReset.h"
#include "engine/core/Time.h"
#include "engine/render/ParticleSystem.h"
#include "game/player/PlayerController.h"

namespace bt {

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
}  // namespace

// ---- coin holders ----

void CoinsAnimation::Start() { UpdateCoins(); }

void CoinsAnimation::UpdateCoins() {
  // Every coin of the holder turns, however many there are: an arcade run
  // leaves thousands behind.
  angles.assign((size_t)transform()->childCount(), 0);
  for (uint8_t& a : angles) a = (uint8_t)Random::Range(0, 180);
  yaw_.assign(angles.begin(), angles.end());
}

void CoinsAnimation::Update() {
  // Turned by time: 180 degrees a second (3 a frame at 60 frames per
  // second) whatever the frame rate. A coin looks the same half a turn on,
  // so the angle runs 0..180 and starts over.
  const float step = Time::deltaTime * kDegreesPerSecond;
  if (yaw_.size() != angles.size()) yaw_.assign(angles.begin(), angles.end());
  // Collected coins leave the holder; the angles beyond its children wait
  // until the next UpdateCoins.
  const int n = std::min((int)angles.size(), transform()->childCount());
  for (int i = 0; i < n; ++i) {
    // An angle written from outside (scene data, a test) takes over.
    if ((uint8_t)std::lround(yaw_[i]) != angles[i]) yaw_[i] = angles[i];
    float a = std::fmod(yaw_[i] + step, 180.0f);
    if (!(a >= 0)) a = 0;
    yaw_[i] = a;
    angles[i] = (uint8_t)std::lround(a);
    transform()->GetChild(i)->SetLocalEulerAngles(Vector3(0, a, 0));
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
