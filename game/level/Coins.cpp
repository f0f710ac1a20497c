#include "game/level/Coins.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/Fields.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/StaticReset.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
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
  t.Field("follow", &CoinHelper::follow);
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

void CoinsAnimation::LookAtCoins(int from, int count) {
  const int n = std::min((int)inSight_.size(), transform()->childCount());
  if (n == 0) return;
  const Camera* cam = Camera::main();
  const Vector3 eye = cam ? cam->transform()->position() : Vector3::zero();
  const float sight = cam ? cam->farClipPlane * cam->farClipPlane : std::numeric_limits<float>::infinity();
  // Measured in the holder's own space, on the coins' local positions.
  const Vector3 eyeHere = transform()->InverseTransformPoint(eye);
  const Vector3 hs = transform()->lossyScale();
  const float grow = std::max({std::fabs(hs.x), std::fabs(hs.y), std::fabs(hs.z), 1e-6f});
  const float sightHere = sight / (grow * grow);
  for (int k = 0; k < std::min(count, n); ++k) {
    int i = (from + k) % n;
    Transform* coin = transform()->GetChild(i);
    inSight_[i] = coin->gameObject()->activeSelf() && (coin->localPosition() - eyeHere).sqrMagnitude() <= sightHere;
  }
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
  if ((int)inSight_.size() != n) {
    inSight_.assign((size_t)n, 1);
    LookAtCoins(0, n);
  } else {
    LookAtCoins(sightCursor_, kCoinsLookedAtPerFrame);
    sightCursor_ = n > 0 ? (sightCursor_ + kCoinsLookedAtPerFrame) % n : 0;
  }
  // (Rounding by +0.5: the angles are never negative, and a holder of
  // thousands of coins pays this loop every frame.)
  float* yaw = yaw_.data();
  uint8_t* shown = angles.data();
  const float turn = step < 180.0f ? step : std::fmod(step, 180.0f);
  for (int i = 0; i < n; ++i) {
    if (!inSight_[i]) continue;
    // An angle written from outside (scene data, a test) takes over.
    float a = (uint8_t)(yaw[i] + 0.5f) != shown[i] ? (float)shown[i] : yaw[i];
    a += turn;
    a = a >= 180.0f ? a - 180.0f : a;
    a = a >= 0 ? a : 0;
    yaw[i] = a;
    shown[i] = (uint8_t)(a + 0.5f);
  }
  // Coins out of sight hold still: nobody sees them, and an arcade run
  // leaves thousands behind; they turn on when they come into sight.
  const auto& coins = transform()->children();
  for (int i = 0; i < n; ++i)
    if (inSight_[i]) coins[i]->SetLocalEulerAngles(Vector3(0, yaw[i], 0));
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
  Transform* player = follow ? follow.get() : BearView::TransformOf(this);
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
