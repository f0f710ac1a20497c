#include "game/level/InfiniteParkour.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Report.h"
#include "engine/core/Scene.h"
#include "engine/physics/Physics.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "game/core/SceneMode.h"
#include "game/level/Coins.h"
#include "game/player/PlayerController.h"

namespace bt {

BT_REGISTER(InfiniteParkour, Behaviour) {
  t.Field("platform", &InfiniteParkour::platform);
  t.Field("waterBlock", &InfiniteParkour::waterBlock);
  t.Field("verticalWall", &InfiniteParkour::verticalWall);
  t.Field("iceBlock", &InfiniteParkour::iceBlock);
  t.Field("currentType", &InfiniteParkour::currentType);
  t.Field("platformFills", &InfiniteParkour::platformFills);
  t.Field("platformBorders", &InfiniteParkour::platformBorders);
  t.Field("coinsHolder", &InfiniteParkour::coinsHolder);
  t.Field("jumpPadsHolder", &InfiniteParkour::jumpPadsHolder);
  t.Field("pos", &InfiniteParkour::pos);
  t.Field("difficulty", &InfiniteParkour::difficulty);
  t.Action("Reset", &InfiniteParkour::Reset);
  t.Action("GenerateNextPart", &InfiniteParkour::GenerateNextPart);
}

BT_REGISTER(ParkourTrigger, Behaviour) {}

namespace {

// Removes every child of `holder` from index `keep` on. The children leave
// the holder at once, so what is counted and spun right after is only what
// the course holds now.
void ClearChildren(Transform* holder, int keep) {
  if (!holder) return;
  std::vector<Transform*> doomed(holder->children().begin() + std::min(keep, holder->childCount()),
                                 holder->children().end());
  for (Transform* c : doomed) {
    c->SetParent(nullptr, true);
    Destroy(c->gameObject());
  }
}

}  // namespace

void InfiniteParkour::Start() {
  Scene* s = gameObject()->scene();
  if (s) {
    if (!coinsHolder)
      if (GameObject* c = s->Find("Coins")) coinsHolder = c->transform();
    if (!jumpPadsHolder)
      if (GameObject* j = s->Find("Jump Pads")) jumpPadsHolder = j->transform();
    // The templates live under "Arcade Blocks"; only their copies take part.
    if (GameObject* blocks = s->Find("Arcade Blocks")) blocks->SetActive(false);
    // A new run (the bear fell or died) rebuilds the course.
    if (SceneMode* mode = SceneMode::Of(s)) mode->onRestart.AddListener(this, &InfiniteParkour::Reset);
  }
  if (!Alive(platform)) Log::Error(DebugName(), ": no platform template; the course is left empty");
  Reset();
}

void InfiniteParkour::Reset() {
  ClearChildren(transform(), 0);
  ClearChildren(jumpPadsHolder.get(), 1);
  ClearChildren(coinsHolder.get(), 1);
  RefreshCoins();
  pieces_.clear();
  parts_.clear();
  on_.clear();
  pos = transform()->position();
  difficulty = 0;
  currentType = ParkourType::Normal;
  ++resets_;
  Report::SetInt("resets", resets_ - 1);  // the start of the scene is no reset
  GenerateNextPart();
  GenerateNextPart();
}

GameObject* InfiniteParkour::Place(const GameObject* tmpl, Transform* parent, Vector3 at, Quaternion rot) {
  if (!tmpl || tmpl->IsDestroyed()) return nullptr;
  // A template that holds a course builder would build courses of its own,
  // each copy more copies: refused.
  if (tmpl->GetComponentInChildren<InfiniteParkour>(true)) {
    Log::Once(LogLevel::Error, "parkour-template:" + tmpl->Path(),
              Cat(DebugName(), ": template '", tmpl->Path(), "' holds a course builder; not placed"));
    return nullptr;
  }
  GameObject* go = Instantiate(tmpl, at, rot, parent);
  // Templates of the holders stay switched off; their copies take part.
  if (go && !go->activeSelf()) go->SetActive(true);
  return go;
}

GameObject* InfiniteParkour::CreatePlatform(Vector3 p) {
  GameObject* go = Place(platform.get(), transform(), p, Quaternion::identity());
  if (!go || platformFills.empty()) return go;
  int k = Random::Range(0, (int)platformFills.size());
  std::shared_ptr<Material> border = k < (int)platformBorders.size() ? platformBorders[k] : platformFills[k];
  std::shared_ptr<Material> fill = platformFills[k];
  // A renderer with two slots takes both; a platform built of a border part
  // and a fill part gives each its own, in that order.
  auto renderers = go->GetComponentsInChildren<MeshRenderer>(true);
  if (renderers.size() == 1) {
    renderers[0]->SetSharedMaterials({border, fill});
  } else {
    for (size_t i = 0; i < renderers.size() && i < 2; ++i) renderers[i]->SetSharedMaterial(i == 0 ? border : fill);
  }
  return go;
}

GameObject* InfiniteParkour::PlaceCoin(Vector3 at) {
  if (!coinsHolder || coinsHolder->childCount() == 0) return nullptr;
  return Place(coinsHolder->GetChild(0)->gameObject(), coinsHolder.get(), at, Quaternion::identity());
}

void InfiniteParkour::RefreshCoins() {
  if (!coinsHolder) return;
  if (auto* spin = coinsHolder->gameObject()->GetComponent<CoinsAnimation>()) spin->UpdateCoins();
}

void InfiniteParkour::GenerateNextPart() {
  Part part;
  part.firstPiece = (int)pieces_.size();
  part.startZ = pos.z;
  const int coinsBefore = coinsHolder ? coinsHolder->childCount() : 0;

  // 1. The kind: the first part after a reset starts on a platform at the
  // cursor and keeps its kind; later parts never repeat their neighbour's.
  if (difficulty == 0) {
    Piece start;
    start.position = pos;
    start.kind = currentType;
    start.platform = true;
    start.part = (int)parts_.size();
    start.object = CreatePlatform(pos);
    part.objects.push_back(start.object);
    pieces_.push_back(start);
  } else {
    const ParkourType previous = currentType;
    do {
      currentType = (ParkourType)Random::Range(0, 4);
    } while (currentType == previous);
  }
  part.kind = currentType;

  // 2. Coins per piece for this part.
  const float c = coinAmounts[std::clamp(difficulty / kPiecesPerPart, 0, 4)];

  float h0 = 0, largest = -1000, smallest = 1000;
  for (int i = 0; i < kPiecesPerPart; ++i) {
    const int d = difficulty, d1 = d + 1;
    difficulty = d1;
    Piece piece;
    piece.kind = currentType;
    piece.part = (int)parts_.size();
    piece.index = i;
    // 3. The offset, drawn in the order x, y, z (then the ice tilt).
    switch (currentType) {
      case ParkourType::Normal:
        piece.dx = Random::Range(-51 - d, d + 51);
        piece.dy = std::clamp(Random::Range(-d1, d1 + 20), -50, 50);
        piece.dz = Random::Range(d1 + 50, d1 + 100);
        break;
      case ParkourType::Vertical:
        piece.dx = Random::Range(-61 - d, d + 61);
        piece.dy = std::clamp(Random::Range(30, d1 + 40), 30, 50);
        piece.dz = 0;
        break;
      case ParkourType::Water:
        piece.dx = Random::Range(-11 - d, d + 11);
        piece.dy = std::clamp(Random::Range(-d1, d1), -30, 30);
        piece.dz = Random::Range(d1 + 50, d1 + 100);
        break;
      case ParkourType::Ice:
        piece.dx = Random::Range(-41 - d, d + 41);
        piece.dy = std::clamp(Random::Range(-d1, d1), -30, 30);
        piece.dz = Random::Range(d1 + 50, d1 + 100);
        piece.rx = std::clamp(Random::Range(-d1, d1), -200, 200);
        piece.rz = std::clamp(Random::Range(-d1, d1), -200, 200);
        break;
    }
    pos += Vector3((float)piece.dx, (float)piece.dy, (float)piece.dz) / 10.0f;
    piece.position = pos;

    switch (currentType) {
      case ParkourType::Normal:
      case ParkourType::Vertical:
        piece.platform = true;
        piece.object = CreatePlatform(pos);
        break;
      case ParkourType::Water:
        // The last piece is solid ground for the jump pad.
        if (i == kPiecesPerPart - 1) {
          piece.platform = true;
          piece.object = CreatePlatform(pos);
        } else {
          piece.object = Place(waterBlock.get(), transform(), pos, Quaternion::identity());
        }
        break;
      case ParkourType::Ice:
        piece.object = Place(iceBlock.get(), transform(), pos,
                             Quaternion::Euler((float)piece.rx / 10.0f, 0, (float)piece.rz / 10.0f));
        break;
    }

    // The wall behind a vertical part, spanning all of its pieces.
    if (currentType == ParkourType::Vertical) {
      if (i == 0) h0 = pos.y;
      largest = std::max(largest, pos.x);
      smallest = std::min(smallest, pos.x);
      if (i == kPiecesPerPart - 1)
        if (GameObject* wall = Place(verticalWall.get(), transform(),
                                     Vector3((largest + smallest) / 2, (h0 + pos.y) / 2, pos.z + 3),
                                     Quaternion::identity()))
        {
          wall->transform()->SetLocalScale(Vector3(largest + 4 - smallest, pos.y + 2 - h0, 3));
          part.objects.push_back(wall);
        }
    }

    // Coins: every few pieces early on, stacks of up to three later.
    if (c < 1) {
      const int every = (int)std::lround(1.0f / c);
      if (i % every == 0) {
        part.objects.push_back(PlaceCoin(pos + Vector3(0, 2, 0)));
        piece.coins = 1;
      }
    } else {
      for (int s = 0; (float)s < c; ++s) {
        part.objects.push_back(PlaceCoin(pos + Vector3(0, 2 + 1.5f * (float)s, 0)));
        ++piece.coins;
      }
    }
    part.objects.push_back(piece.object);
    pieces_.push_back(piece);
  }

  // 4.-5. The pad that throws the bear up to the next part's start.
  part.jumpPad = pos + Vector3(0, 0.75f, 0);
  if (jumpPadsHolder && jumpPadsHolder->childCount() > 0)
    part.pad = Place(jumpPadsHolder->GetChild(0)->gameObject(), jumpPadsHolder.get(), part.jumpPad,
                     Quaternion::identity());
  part.objects.push_back(part.pad);
  pos += Vector3(0, 12, 2);
  // 6.
  RefreshCoins();
  part.coins = (coinsHolder ? coinsHolder->childCount() : 0) - coinsBefore;
  on_.push_back((int)parts_.size());
  parts_.push_back(std::move(part));
  Publish();
}

void InfiniteParkour::SetPartActive(Part& part, bool on) {
  if (part.active == on) return;
  part.active = on;
  for (auto& r : part.objects)
    if (GameObject* go = r.get()) go->SetActive(on);
}

void InfiniteParkour::Update() {
  Transform* bear = BearView::TransformOf(this);
  if (!bear || parts_.empty()) return;
  // The bear's part: the last one begun at or before its z (parts only go
  // forward; a climb keeps its z).
  const float z = bear->position().z;
  auto it = std::upper_bound(parts_.begin(), parts_.end(), z, [](float v, const Part& p) { return v < p.startZ; });
  const int at = std::max(0, (int)(it - parts_.begin()) - 1);
  const int lo = at - kPartsKeptBehind, hi = at + kPartsKeptAhead;
  // Only parts switched on (the last window and parts built since) can
  // need switching off, so a frame touches a handful of parts.
  std::vector<int> stillOn;
  for (int k : on_) {
    if (k >= (int)parts_.size()) continue;
    if (k < lo || k > hi) SetPartActive(parts_[k], false);
    else stillOn.push_back(k);
  }
  for (int k = std::max(lo, 0); k <= hi && k < (int)parts_.size(); ++k) {
    if (!parts_[k].active) {
      SetPartActive(parts_[k], true);
      stillOn.push_back(k);
    }
  }
  on_ = std::move(stillOn);
}

void InfiniteParkour::Publish() {
  bestParts_ = std::max(bestParts_, (int)parts_.size());
  Report::SetInt("arcade_parts", (long long)parts_.size());
  Report::SetInt("arcade_best_parts", bestParts_);
  Report::SetInt("arcade_difficulty", difficulty);
}

// ---- the trigger at each pad ----

void ParkourTrigger::OnTriggerEnter(Collider* other) {
  if (fired_ || !other || !other->CompareTag("Player")) return;
  fired_ = true;  // two contacts in one step must not build two parts
  if (Scene* s = gameObject()->scene())
    if (GameObject* course = s->Find("Parkour"))
      if (auto* parkour = course->GetComponent<InfiniteParkour>()) parkour->GenerateNextPart();
  Destroy(gameObject());
}

}  // namespace bt
