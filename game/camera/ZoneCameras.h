#pragma once
// Trigger volumes that take the third-person camera over while the bear is
// inside and hand it back in Free mode when it leaves:
//   FixCamera       the camera slides to a fixed point and keeps looking at the bear;
//   TowerCamera     the camera faces a focus point that rises with the bear (a tower
//                   climbed around its axis) or follows it sideways (a side view);
//   LabyrinthCamera a view from almost straight above over a dark maze, with a
//                   flickering torch carried over the bear.
// LookAtCamera turns its object toward the main camera before each drawing.
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

template <class S> class StructBuilder;
class Collider;
class Light;

// Colours at positions 0..1, blended linearly between neighbours.
struct ColorGradient {
  struct Key {
    Color color = Color::white();
    float time = 0;
    static void Describe(StructBuilder<Key>& s);
  };
  std::vector<Key> colorKeys;

  Color Evaluate(float t) const;
  static void Describe(StructBuilder<ColorGradient>& s);
};

class FixCamera : public Behaviour {
  BT_COMPONENT(FixCamera)
 public:
  Vector3 pos;  // where the camera slides to
  bool playerIn = false;

  void Update() override;
  void OnTriggerEnter(Collider* other) override;
  void OnTriggerExit(Collider* other) override;
};

class TowerCamera : public Behaviour {
  BT_COMPONENT(TowerCamera)
 public:
  bool towerMode = true;     // false: a side view that follows the bear's x
  Ref<Transform> target;     // the focus point handed to the camera
  bool playerIn = false;

  void Update() override;
  void OnTriggerEnter(Collider* other) override;
  void OnTriggerExit(Collider* other) override;

  // The bear itself, or a vehicle it drives.
  static bool IsBear(const Collider* other);
};

class LabyrinthCamera : public Behaviour {
  BT_COMPONENT(LabyrinthCamera)
 public:
  bool playerIn = false;
  Ref<Light> torch;
  ColorGradient torchColor;
  float gradientTarget = 0.5f;

  void Start() override;
  void Update() override;
  void OnTriggerEnter(Collider* other) override;
  void OnTriggerExit(Collider* other) override;

  // Camera offset from the bear and torch height above it.
  static inline const Vector3 kViewOffset{0, 15, 3};
  static constexpr float kTorchHeight = 2.5f;
};

class LookAtCamera : public Behaviour {
  BT_COMPONENT(LookAtCamera)
 public:
  void OnBeforeRender() override;
};

}  // namespace bt
