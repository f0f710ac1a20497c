#include "game/level/WaterController.h"

#include <cmath>

#include "engine/core/Fields.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/render/Material.h"
#include "engine/core/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "game/player/PlayerController.h"

namespace bt {

BT_REGISTER(WaterController, Behaviour) {
  t.Field("speed", &WaterController::speed);
  t.Field("swimMovement", &WaterController::swimMovement);
  t.Field("uvAnim", &WaterController::uvAnim);
  t.Action("ExitWater", &WaterController::ExitWater);
}

namespace {
constexpr int kGrid = 11;  // vertices along each side of the surface grid

// The bear's collider belongs to the bear's body; its position is the
// body's, which the physics step has just moved.
Vector3 BodyPosition(const Collider* c, const PlayerController* p) {
  if (Rigidbody* b = c->attachedRigidbody()) return b->position();
  return p->transform()->position();
}
}  // namespace

void WaterController::Start() {
  _renderer = GetComponent<MeshRenderer>();
  if (auto* c = GetComponent<Collider>()) surface = c->bounds().max().y;
  if (uvAnim && _renderer) {
    // The waves write texture coordinates every frame: the surface needs a
    // mesh of its own, not the shared built-in plane.
    if (std::shared_ptr<Mesh> src = _renderer->sharedMesh()) {
      ownMesh_ = std::make_shared<Mesh>();
      ownMesh_->name = src->name + " (water)";
      ownMesh_->SetVertices(src->vertices());
      ownMesh_->SetNormals(src->normals());
      ownMesh_->SetUVs(src->uv());
      ownMesh_->SetTriangles(src->triangles());
      _renderer->mesh = ownMesh_;
    }
  }
}

Vector2 WaterController::WaveUV(int i, float time, float scaleX, float scaleZ) {
  float u = scaleX / kGrid * (std::sin(time + 2.0f * i) * 0.08f + (float)(i % kGrid));
  float v = scaleZ / kGrid * (std::cos(time + 2.0f * i) * 0.08f + std::floor((float)i / kGrid));
  return {u, v};
}

void WaterController::Update() {
  if (speed != 0 && _renderer) {
    offset += speed * Time::deltaTime;
    // Wrapped so a long session keeps the offset precise; the texture repeats.
    offset = offset - std::floor(offset);
    if (Material* m = _renderer->material()) m->SetMainTextureOffset(Vector2(0, offset));
  }
  if (uvAnim) AnimateUVs();
}

void WaterController::AnimateUVs() {
  if (!ownMesh_) return;
  Vector3 s = transform()->localScale();
  std::vector<Vector2> uv(ownMesh_->vertices().size());
  for (size_t i = 0; i < uv.size(); ++i) uv[i] = WaveUV((int)i, Time::time, s.x, s.z);
  ownMesh_->SetUVs(std::move(uv));
}

void WaterController::OnTriggerStay(Collider* other) {
  if (!other || !other->CompareTag("Player")) return;
  auto* p = other->GetComponentInParent<PlayerController>();
  if (!p) return;
  float y = BodyPosition(other, p).y;
  if (!playerIn && y < surface - kEnterDepth) {
    player_ = p;
    p->SetWaterObject(transform());
    playerIn = true;
    ShowParticles(true);
  } else if (playerIn && y > surface + kLeaveHeight) {
    ExitWater();
  }
}

void WaterController::OnTriggerExit(Collider* other) {
  if (!other || !other->CompareTag("Player") || !playerIn) return;
  ExitWater();
}

void WaterController::ExitWater() {
  PlayerController* p = player_.get();
  // Another water the bear swam into since is not this one's to end.
  if (p && p->waterObject() == transform()) p->SetWaterObject(nullptr);
  playerIn = false;
  ShowParticles(false);
}

void WaterController::ShowParticles(bool show) {
  if (Transform* fx = transform()->Find("Particles")) fx->gameObject()->SetActive(show);
}

}  // namespace bt
