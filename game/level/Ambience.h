#pragma once
// Small touches level authors place: glowing and scrolling materials, clips
// that start out of step, villagers' heads that turn to the bear, snow that
// falls where the bear is heading, editor-only helpers that hide at play, a
// one-time scatter of loose pieces, and the trees' leaves that follow the
// options' HD trees switch.
#include <memory>
#include <vector>

#include "engine/core/Curve.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class Animator;
class Material;
class Renderer;
class Rigidbody;

// Cycles a material's glow through a gradient. Without a `target` it takes
// its own renderer's material, so each copy glows from its own `offset`.
class EmissionColors : public Behaviour {
  BT_COMPONENT(EmissionColors)
 public:
  std::shared_ptr<Material> target;
  Gradient colors;
  float speed = 1;
  float offset = 0;

  void Start() override;
  void Update() override;

 private:
  Material* mat_ = nullptr;
};

// Scrolls the main texture of its renderer's material along u (water, lava).
class UvAnimation : public Behaviour {
  BT_COMPONENT(UvAnimation)
 public:
  Ref<Renderer> _renderer;
  float offset = 0;
  float speed = 1;

  void Start() override;
  void OnBeforeRender() override;

 private:
  Material* mat_ = nullptr;
};

// Starts the object's default animation clip at `startTime` and `speed`.
class AnimationOffset : public Behaviour {
  BT_COMPONENT(AnimationOffset)
 public:
  float startTime = 0;
  float speed = 1;
  void Start() override;
};

// Turns `head` towards the bear when it is near and in front.
class NPCLook : public Behaviour {
  BT_COMPONENT(NPCLook)
 public:
  Ref<Transform> head;

  static constexpr float kRange = 5;
  static constexpr float kMaxAngle = 70;
  static constexpr float kEyeHeight = 0.7f;

  void Start() override;
  void LateUpdate() override;

 private:
  Quaternion rest_;  // the head's own local turn, kept when nobody is near
  Ref<Transform> bear_;
};

// Runs each animator under it only while the main camera is within
// `distance` of that animator (checked a few times a second); farther away it
// holds its pose. A village of idling bears seen from across the valley then
// costs nothing. Put one on the group (the hub's "Bears").
class AnimateNearby : public Behaviour {
  BT_COMPONENT(AnimateNearby)
 public:
  float distance = 35;

  static constexpr float kCheckEvery = 0.25f;
  static constexpr float kHysteresis = 3;  // units past `distance` before a running animator stops

  void Start() override;
  void Update() override;
  // Animators under it running now.
  int animating() const;

 private:
  void Check();
  std::vector<Ref<Animator>> animators_;
  float wait_ = 0;
};

// Keeps a snow emitter ten units above where the bear will be in a second.
class SnowParticles : public Behaviour {
  BT_COMPONENT(SnowParticles)
 public:
  Ref<Rigidbody> playerBody;
  void Start() override;
  void Update() override;
};

// Editor-only objects (markers, helpers): switched off when play starts.
class DisableOnPlay : public Behaviour {
  BT_COMPONENT(DisableOnPlay)
 public:
  void Start() override;
};

// Gives each direct child with a body one random push at start.
class RandomForce : public Behaviour {
  BT_COMPONENT(RandomForce)
 public:
  float force = 0;
  void Start() override;
};

// Swaps the leaves of the scene's trees between plain (fast) and detailed
// (fancy) materials as the options' HD trees switch (SettingsService::hdTrees)
// says, also while playing. fastLeaves[i] and fancyLeaves[i] are one pair.
class TreesManager : public Behaviour {
  BT_COMPONENT(TreesManager)
 public:
  std::vector<std::shared_ptr<Material>> fastLeaves;
  std::vector<std::shared_ptr<Material>> fancyLeaves;

  void Start() override;
  void Update() override;
  // Leaves now drawn with one of the pairs' materials.
  int leafCount() const { return (int)leaves_.size(); }

 private:
  void Apply(bool fancy);
  struct Leaf {
    Ref<Renderer> renderer;
    int slot, pair;
  };
  std::vector<Leaf> leaves_;
  bool applied_ = false;
};

}  // namespace bt
