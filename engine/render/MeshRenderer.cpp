/*
 * Keeps the list of enabled renderers and settles whether each one draws with shared materials or
 * with copies of its own. OnEnable and OnDisable maintain the list, and each renderer remembers
 * its index in it. ownsCopy_ covers all slots together: material() sets it after copying them, and
 * the shared setters clear it. Scene fields and animated colours go through those same methods,
 * and the world boxes computed at the end feed the visibility test.
 */
#include "engine/render/MeshRenderer.h"

#include "engine/core/Fields.h"
#include "engine/core/StaticReset.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/core/Mesh.h"

namespace bt {

namespace {
// A local static is built on first use, so the list exists whichever source file asks first. Its
// order is not stable, because removal moves the last entry.
std::vector<Renderer*>& Reg() {
  static std::vector<Renderer*> r;
  return r;
}
}  // namespace

namespace RendererRegistry {
const std::vector<Renderer*>& All() { return Reg(); }
}  // namespace RendererRegistry

struct RendererFields {
  static std::shared_ptr<Material> GetFirst(const Renderer& r) { return r.sharedMaterial(); }
  static void SetFirst(Renderer& r, const std::shared_ptr<Material>& m) { r.SetSharedMaterial(m); }
  static std::vector<std::shared_ptr<Material>> GetAll(const Renderer& r) { return r.materials_; }
  static void SetAll(Renderer& r, const std::vector<std::shared_ptr<Material>>& m) { r.SetSharedMaterials(m); }
};

BT_REGISTER(Renderer, Component) {
  t.Field("castShadows", &Renderer::castShadows);
  t.Field("receiveShadows", &Renderer::receiveShadows);
  t.Field("sortingOrder", &Renderer::sortingOrder);
  t.Property<std::shared_ptr<Material>>("material", &RendererFields::GetFirst, &RendererFields::SetFirst);
  t.Property<std::vector<std::shared_ptr<Material>>>("materials", &RendererFields::GetAll, &RendererFields::SetAll);
  // Animated colours go into the renderer's own material copy; an unchanged
  // colour is skipped so a held pose makes no copy and bumps no version.
  t.Colors(
      [](Renderer& r, const std::string& property, const Color& c) {
        // The comparison counts only once a copy exists: the first animated write makes the copy
        // even if the colour matches the shared material.
        if (r.hasInstanceMaterial())
          if (auto m = r.sharedMaterial(); m && m->GetColor(property) == c) return;
        r.SetAnimatedColor(property, c);
      },
      [](Renderer& r, const std::string& property, Color* out) {
        // Reads through sharedMaterial() because material() would create a copy just for looking.
        auto m = r.sharedMaterial();
        if (!m) return false;
        *out = m->GetColor(property);
        return true;
      });
}

BT_REGISTER(MeshRenderer, Renderer) { t.Field("mesh", &MeshRenderer::mesh); }

BT_REGISTER(MeshFilter, Component) { t.Field("mesh", &MeshFilter::mesh); }

// Without this the list would keep a pointer to a destroyed renderer. In a destructor the call
// resolves to Renderer's own OnDisable, never to an override in a derived class.
Renderer::~Renderer() {
  if (registryIndex >= 0) OnDisable();
}

void Renderer::OnEnable() {
  if (registryIndex >= 0) return;
  registryIndex = (int)Reg().size();
  Reg().push_back(this);
}

void Renderer::OnDisable() {
  if (registryIndex < 0) return;
  auto& r = Reg();
  int i = registryIndex;
  if (i < (int)r.size() && r[i] == this) {
    // Removal in constant time: the last entry fills the gap and learns its new index. From [A, B,
    // C], removing A gives [C, B] with C at 0. When this renderer is itself the last, the line
    // below writes its own index again, so the reset to -1 has to come afterwards.
    r[i] = r.back();
    r[i]->registryIndex = i;
    r.pop_back();
  }
  registryIndex = -1;
}

// Replaces the first slot but clears the flag for all, so the next material() call copies every
// slot again.
void Renderer::SetSharedMaterial(std::shared_ptr<Material> m) {
  if (materials_.empty()) materials_.resize(1);
  materials_[0] = std::move(m);
  ownsCopy_ = false;
}

void Renderer::SetSharedMaterials(std::vector<std::shared_ptr<Material>> m) {
  materials_ = std::move(m);
  ownsCopy_ = false;
}

// Slots are compared by pointer, so a renderer that already made its own copy of `from` is not
// matched. A null `to` empties the matching slots.
void ReplaceSharedMaterial(GameObject* root, const std::shared_ptr<Material>& from, const std::shared_ptr<Material>& to) {
  if (!root || !from) return;
  for (Renderer* r : root->GetComponentsInChildren<Renderer>(true)) {
    auto mats = r->sharedMaterials();
    bool changed = false;
    for (auto& m : mats)
      if (m == from) {
        m = to;
        changed = true;
      }
    // Renderers without a match are left alone, since setting the list would clear their
    // ownsCopy_.
    if (changed) r->SetSharedMaterials(std::move(mats));
  }
}

// An empty slot receives a copy of the default material, so the result is never null. The pointer
// belongs to materials_ and lasts until that slot is replaced, unless something else shares the
// material.
Material* Renderer::material() {
  if (materials_.empty()) materials_.push_back(nullptr);
  if (!ownsCopy_) {
    for (auto& m : materials_) {
      auto src = m ? m : Material::Default();
      auto copy = std::make_shared<Material>(*src);
      copy->name = src->name + " (Instance)";
      m = std::move(copy);
    }
    ownsCopy_ = true;
  }
  return materials_[0].get();
}

std::vector<Material*> Renderer::materials() {
  // Called for its effect: it guarantees at least one slot and that each slot holds an own copy.
  material();
  std::vector<Material*> out;
  for (auto& m : materials_) out.push_back(m.get());
  return out;
}

void Renderer::SetAnimatedColor(const std::string& property, const Color& c) { material()->SetColor(property, c); }

void Renderer::OnCloned(const Component& source) {
  // A copy of a renderer that had its own material gets its own too, so
  // changing one afterwards does not leak into the other.
  auto& src = static_cast<const Renderer&>(source);
  if (src.ownsCopy_) {
    for (auto& m : materials_)
      if (m) m = std::make_shared<Material>(*m);
    ownsCopy_ = true;
  }
}

// A box of zero size at the object's position, or at the origin without a transform; kinds with
// real geometry override it.
Bounds Renderer::bounds() const {
  return Bounds(transform() ? transform()->position() : Vector3(), Vector3());
}

bool Renderer::isVisible() const {
  if (!isActiveAndEnabled()) return false;
  Camera* cam = Camera::main();
  if (!cam) return false;
  // Layer n is bit n of the mask: layer 3 tests 1 << 3, which is 8.
  if (!(cam->cullingMask & (1 << gameObject()->layer()))) return false;
  return cam->InFrustum(bounds());
}

std::shared_ptr<Mesh> MeshRenderer::sharedMesh() const {
  if (mesh) return mesh;
  if (auto* f = GetComponent<MeshFilter>()) return f->mesh;
  return nullptr;
}

// Gives the axis-aligned box around the transformed box without visiting its corners. Matrix
// elements are indexed column first, and their absolute values keep the extents from cancelling or
// turning negative. A quarter turn about z takes extents (2, 1, 0) to (1, 2, 0); an eighth turn
// gives about 2.12 in both x and y, so a turned box can be looser than the mesh.
Bounds TransformBounds(const Bounds& local, const Matrix4x4& m) {
  Vector3 c = m.MultiplyPoint3x4(local.center);
  Vector3 e;
  for (int row = 0; row < 3; ++row) {
    e[row] = std::fabs(m.m[0][row]) * local.extents.x + std::fabs(m.m[1][row]) * local.extents.y +
             std::fabs(m.m[2][row]) * local.extents.z;
  }
  Bounds b;
  b.center = c;
  b.extents = e;
  return b;
}

Bounds MeshRenderer::bounds() const {
  auto m = sharedMesh();
  if (!m || !transform()) return Renderer::bounds();
  return TransformBounds(m->bounds(), transform()->localToWorldMatrix());
}

}  // namespace bt
