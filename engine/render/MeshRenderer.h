#pragma once
// Renderers draw a mesh (or generated geometry) with materials.
//
// Materials follow the usual engine rule: `sharedMaterial` is the asset that
// many renderers may share; `material()` gives this renderer its own copy the
// first time it is asked for, so tinting one enemy leaves the others alone.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class Material;
class Mesh;
class Texture2D;
namespace render_internal {
struct DynVertex;
struct CameraBasis;
}  // namespace render_internal

class Renderer : public Component {
  BT_COMPONENT(Renderer)
 public:
  ~Renderer() override;

  bool castShadows = true;
  bool receiveShadows = true;
  // Drawn after everything of a lower order (transparent sorting ties).
  int sortingOrder = 0;

  // The first material slot.
  std::shared_ptr<Material> sharedMaterial() const { return materials_.empty() ? nullptr : materials_[0]; }
  void SetSharedMaterial(std::shared_ptr<Material> m);
  const std::vector<std::shared_ptr<Material>>& sharedMaterials() const { return materials_; }
  void SetSharedMaterials(std::vector<std::shared_ptr<Material>> m);
  // This renderer's own copy of the first material (made on first call).
  Material* material();
  // Own copies of every slot.
  std::vector<Material*> materials();
  // Writes a colour into this renderer's own material copy (animation clips).
  void SetAnimatedColor(const std::string& property, const Color& c);
  // Whether this renderer's own copy exists.
  bool hasInstanceMaterial() const { return ownsCopy_; }

  // World-space box of what this renderer draws.
  virtual Bounds bounds() const;
  // Inside the main camera's view (frustum and culling mask). Works headless.
  bool isVisible() const;

  void OnEnable() override;
  void OnDisable() override;
  void OnCloned(const Component& source) override;

  // Geometry generated each frame (particles, lines, text), in world space.
  // Returns false when there is nothing to draw; may set *texture.
  virtual bool isDynamic() const { return false; }
  virtual bool BuildDynamic(const render_internal::CameraBasis& cam, std::vector<render_internal::DynVertex>& verts,
                            std::vector<uint32_t>& indices, Texture2D** texture) {
    return false;
  }

  // The mesh renderer behind this renderer, without a cast per frame.
  virtual class MeshRenderer* asMeshRenderer() { return nullptr; }

  // Renderer registry index (renderer only).
  int registryIndex = -1;

 protected:
  friend struct RendererFields;
  std::vector<std::shared_ptr<Material>> materials_;
  bool ownsCopy_ = false;
};

class MeshRenderer : public Renderer {
  BT_COMPONENT(MeshRenderer)
 public:
  // The mesh drawn; when empty, a MeshFilter on the same object supplies it.
  std::shared_ptr<Mesh> mesh;
  std::shared_ptr<Mesh> sharedMesh() const;
  Bounds bounds() const override;
  MeshRenderer* asMeshRenderer() override { return this; }
};

// Holds a mesh for a MeshRenderer on the same object (scene data may use
// either place).
class MeshFilter : public Component {
  BT_COMPONENT(MeshFilter)
 public:
  std::shared_ptr<Mesh> mesh;
};

// Puts `to` in every material slot that holds `from`, on every renderer of
// `root` and its children (inactive ones too): how a character takes its own
// copy of a material it shares with others, to tint only itself.
void ReplaceSharedMaterial(GameObject* root, const std::shared_ptr<Material>& from, const std::shared_ptr<Material>& to);

// All enabled renderers of live scenes (renderer only).
namespace RendererRegistry {
const std::vector<Renderer*>& All();
}

}  // namespace bt
