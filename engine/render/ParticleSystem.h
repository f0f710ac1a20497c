#pragma once
// Particle emitters drawn as camera-facing quads, one draw call per system.
// Simulated every frame (headless too) by the particles system.
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/MeshRenderer.h"

namespace bt {


class ParticleSystem : public Renderer {
  BT_COMPONENT(ParticleSystem)
 public:
  enum class Shape { Sphere = 0, Cone = 1, Box = 2 };
  enum class SimulationSpace { Local = 0, World = 1 };

  // Main
  float duration = 5;
  bool loop = true;
  bool playOnAwake = true;
  Vector2 startLifetime{1, 1};  // min, max seconds
  Vector2 startSpeed{2, 2};
  Vector2 startSize{0.3f, 0.3f};
  Color startColor = Color::white();
  Color endColor{1, 1, 1, 0};  // colour at the end of life (times startColor)
  float endSize = 1;           // size multiplier at the end of life
  float gravityModifier = 0;
  SimulationSpace simulationSpace = SimulationSpace::Local;
  int maxParticles = 1000;  // held to kParticleLimit whatever a file asks
  static constexpr int kParticleLimit = 20000;
  // Emission
  float rateOverTime = 10;
  std::vector<Vector2> bursts;  // (time in cycle, count)
  // Shape
  Shape shape = Shape::Cone;
  float radius = 0.5f;
  float angle = 25;  // cone half angle, degrees
  Vector3 boxSize{1, 1, 1};

  void Play();
  void Stop(bool clear = false);
  void Clear();
  void Emit(int count);
  bool isPlaying() const { return playing_; }
  bool isEmitting() const { return playing_ && !stopped_; }
  int particleCount() const { return (int)parts_.size(); }
  float time() const { return time_; }
  // Advances the simulation (the particles system calls it every frame).
  void Simulate(float dt);

  bool isDynamic() const override { return true; }
  bool BuildDynamic(const render_internal::CameraBasis& cam, std::vector<render_internal::DynVertex>& verts,
                    std::vector<uint32_t>& indices, Texture2D** texture) override;
  Bounds bounds() const override;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnCloned(const Component& source) override;

  static const std::vector<ParticleSystem*>& All();

 private:
  struct P {
    Vector3 pos, vel;
    float age, life, size;
  };
  float Rand01();
  void SpawnOne();
  std::vector<P> parts_;
  bool playing_ = false, stopped_ = false, awoke_ = false;
  float time_ = 0, emitAcc_ = 0;
  uint64_t rng_ = 0;
  int index_ = -1;
  Bounds bounds_;
};

// Polyline drawn as a camera-facing strip.
class LineRenderer : public Renderer {
  BT_COMPONENT(LineRenderer)
 public:
  std::vector<Vector3> positions;
  float startWidth = 0.1f, endWidth = 0.1f;
  Color startColor = Color::white(), endColor = Color::white();
  bool useWorldSpace = true;
  bool loop = false;

  int positionCount() const { return (int)positions.size(); }
  void SetPositionCount(int n) { positions.resize(std::max(0, n)); }
  void SetPosition(int i, const Vector3& p) {
    if (i >= 0 && i < (int)positions.size()) positions[i] = p;
  }
  Vector3 GetPosition(int i) const { return i >= 0 && i < (int)positions.size() ? positions[i] : Vector3(); }
  void SetPositions(std::vector<Vector3> p) { positions = std::move(p); }

  bool isDynamic() const override { return true; }
  bool BuildDynamic(const render_internal::CameraBasis& cam, std::vector<render_internal::DynVertex>& verts,
                    std::vector<uint32_t>& indices, Texture2D** texture) override;
  Bounds bounds() const override;
};

// Text in the world, on the object's XY plane, readable from -Z.
class TextMesh : public Renderer {
  BT_COMPONENT(TextMesh)
 public:
  enum class Anchor { UpperLeft = 0, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };
  enum class Alignment { Left = 0, Center = 1, Right = 2 };
  std::string text;
  Color color = Color::white();
  float characterSize = 0.5f;  // height of one line in world units
  int fontSize = 48;           // atlas pixel size (sharpness)
  float lineSpacing = 1;
  Anchor anchor = Anchor::MiddleCenter;
  Alignment alignment = Alignment::Center;

  bool isDynamic() const override { return true; }
  bool BuildDynamic(const render_internal::CameraBasis& cam, std::vector<render_internal::DynVertex>& verts,
                    std::vector<uint32_t>& indices, Texture2D** texture) override;
  Bounds bounds() const override;
};

}  // namespace bt
