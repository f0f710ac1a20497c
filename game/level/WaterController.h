#pragma once
// A body of water: a trigger volume with a surface mesh. The bear swims in
// it once it sinks a little below the top of the volume and leaves it when it
// rises above the top or out of the volume. The surface scrolls its texture
// and, when asked, wobbles its texture coordinates into waves.
#include <memory>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class Collider;
class Mesh;
class MeshRenderer;
class PlayerController;

class WaterController : public Behaviour {
  BT_COMPONENT(WaterController)
 public:
  Ref<MeshRenderer> _renderer;  // the surface, found at start
  float offset = 0;             // current texture scroll
  float speed = 1;              // texture scroll speed; 0 keeps it still
  Vector2 swimMovement;         // current pushing a swimming bear (x, z), scene-set
  bool uvAnim = false;          // wobble the surface's texture coordinates, scene-set
  float surface = 0;            // height of the top of the volume
  bool playerIn = false;

  // How deep the bear must sink before it swims, and how far above the
  // surface it must rise to leave.
  static constexpr float kEnterDepth = 0.2f;
  static constexpr float kLeaveHeight = 0.05f;

  void Start() override;
  void Update() override;
  void OnTriggerStay(Collider* other) override;
  void OnTriggerExit(Collider* other) override;

  // Takes the bear out of this water.
  void ExitWater();

  // The texture coordinate of vertex `i` of an 11 by 11 grid at game time
  // `time`, for a surface of the given local scale.
  static Vector2 WaveUV(int i, float time, float scaleX, float scaleZ);

 private:
  void ShowParticles(bool show);
  void AnimateUVs();

  Ref<PlayerController> player_;
  std::shared_ptr<Mesh> ownMesh_;  // the surface's own copy, written every frame
};

}  // namespace bt
