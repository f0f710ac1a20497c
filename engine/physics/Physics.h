#pragma once
// Rigid-body physics for game code: bodies, colliders, materials, joints,
// layers and scene queries. The simulation itself (Bullet) stays behind this
// header; game code sees only these types.
//
// The physics system steps the world once per fixed step, after every
// FixedUpdate: it reads transforms that game code or animation moved (a moved
// transform is a teleport for dynamic bodies and a move with velocity for
// kinematic ones), steps, writes dynamic bodies back to their transforms and
// then delivers trigger and collision enter/stay/exit to behaviours.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Assets.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class Mesh;

namespace physics_detail {
struct ColliderRec;
struct BodyRec;
struct JointRec;
}  // namespace physics_detail

enum class ForceMode { Force = 0, Acceleration = 1, Impulse = 2, VelocityChange = 3 };
enum class QueryTriggerInteraction { UseGlobal = 0, Ignore = 1, Collide = 2 };
enum class RigidbodyInterpolation { None = 0, Interpolate = 1 };
enum class PhysicMaterialCombine { Average = 0, Minimum = 1, Multiply = 2, Maximum = 3 };

// Freeze flags, combinable: RigidbodyConstraints::FreezeRotation | FreezePositionY.
namespace RigidbodyConstraints {
enum : int {
  None = 0,
  FreezePositionX = 2,
  FreezePositionY = 4,
  FreezePositionZ = 8,
  FreezeRotationX = 16,
  FreezeRotationY = 32,
  FreezeRotationZ = 64,
  FreezePosition = 14,
  FreezeRotation = 112,
  FreezeAll = 126,
};
}

// Surface response. Asset files live in assets/physics_materials/NAME.json;
// code may also make one with std::make_shared<PhysicMaterial>().
class PhysicMaterial : public Asset {
 public:
  // Reads a physics_materials/*.json text; null and a message naming `file`
  // and the member when it is not one.
  static std::shared_ptr<PhysicMaterial> FromJsonText(const std::string& text, const std::string& file,
                                                      std::string* error);
  float dynamicFriction = 0.6f;
  float staticFriction = 0.6f;
  float bounciness = 0;
  PhysicMaterialCombine frictionCombine = PhysicMaterialCombine::Average;
  PhysicMaterialCombine bounceCombine = PhysicMaterialCombine::Average;

  // How two surfaces combine: the mode of higher priority wins
  // (Average < Minimum < Multiply < Maximum).
  static float Combine(float a, PhysicMaterialCombine modeA, float b, PhysicMaterialCombine modeB);
};

class Rigidbody;

class Collider : public Component {
 public:
  BT_COMPONENT(Collider)
  ~Collider() override;

  bool isTrigger = false;
  std::shared_ptr<PhysicMaterial> material;  // null: the default material
  Vector3 center;                             // in the object's space

  // The body this collider moves with (on its object or a parent), or null for static colliders.
  Rigidbody* attachedRigidbody() const;
  // World-space box around the collider as the simulation last placed it
  // (empty, at the transform, while the collider is out of the world).
  Bounds bounds() const;
  // The closest point on the collider to `p` (p itself when inside).
  Vector3 ClosestPoint(const Vector3& p) const;
  // Whether the collider is in the simulation (enabled, active and valid).
  bool inWorld() const;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  physics_detail::ColliderRec* rec_ = nullptr;  // engine side
};

class BoxCollider : public Collider {
 public:
  BT_COMPONENT(BoxCollider)
  Vector3 size{1, 1, 1};
};

class SphereCollider : public Collider {
 public:
  BT_COMPONENT(SphereCollider)
  float radius = 0.5f;
};

class CapsuleCollider : public Collider {
 public:
  BT_COMPONENT(CapsuleCollider)
  float radius = 0.5f;
  float height = 2;  // end to end, including the caps
  int direction = 1;  // axis: 0 X, 1 Y, 2 Z
};

// A static triangle mesh: the floor and walls of levels. Also allowed on
// kinematic bodies (moving platforms); never on dynamic ones.
class MeshCollider : public Collider {
 public:
  BT_COMPONENT(MeshCollider)
  std::shared_ptr<Mesh> sharedMesh;  // a mesh asset ("plane", "meshes/rock")
  // Triangle data given in code (or scene data), used when there is no mesh.
  std::vector<Vector3> vertices;
  std::vector<int> triangles;
  void SetTriangles(std::vector<Vector3> verts, std::vector<int> tris) {
    vertices = std::move(verts);
    triangles = std::move(tris);
    ++dataVersion;
  }
  uint32_t dataVersion = 0;  // bump after editing vertices/triangles in place
};

// A static grid of heights: the ground of outdoor levels, cheaper to build
// and to query than the same surface as triangles. The grid's first sample
// sits at the object's origin; sample (x, z) is heights[z * countX + x] at
// (x * cellSize, height, z * cellSize) in the object's space. Filled in code
// (the Terrain component does it); never on a moving body.
class TerrainCollider : public Collider {
 public:
  BT_COMPONENT(TerrainCollider)
  int countX = 0, countZ = 0;  // samples along x and z (at least 2 each)
  float cellSize = 1;
  std::vector<float> heights;
  void SetHeights(int nx, int nz, float cell, std::vector<float> h) {
    countX = nx;
    countZ = nz;
    cellSize = cell;
    heights = std::move(h);
    ++dataVersion;
  }
  uint32_t dataVersion = 0;  // bump after editing heights in place
};

class Rigidbody : public Component {
 public:
  BT_COMPONENT(Rigidbody)
  ~Rigidbody() override;

  // Scene-set state. Changes are picked up at the next step.
  float mass = 1;
  float drag = 0;
  float angularDrag = 0.05f;
  bool useGravity = true;
  bool isKinematic = false;
  RigidbodyInterpolation interpolation = RigidbodyInterpolation::None;
  int constraints = RigidbodyConstraints::None;

  Vector3 velocity() const;
  void SetVelocity(const Vector3& v);
  Vector3 angularVelocity() const;  // radians per second
  void SetAngularVelocity(const Vector3& w);
  // Velocity of a world point fixed to the body (for riding moving platforms).
  Vector3 GetPointVelocity(const Vector3& worldPoint) const;
  Vector3 worldCenterOfMass() const { return position(); }

  // The body's pose in the simulation (the transform may show an interpolated pose).
  Vector3 position() const;
  Quaternion rotation() const;
  // Teleports the body (and its transform) now.
  void SetPosition(const Vector3& p);
  void SetRotation(const Quaternion& q);
  // Moves the body to this pose during the next step; kinematic bodies get the
  // velocity of the move, so what stands on them is carried along.
  void MovePosition(const Vector3& p);
  void MoveRotation(const Quaternion& q);

  void AddForce(const Vector3& f, ForceMode mode = ForceMode::Force);
  void AddRelativeForce(const Vector3& f, ForceMode mode = ForceMode::Force);
  void AddTorque(const Vector3& t, ForceMode mode = ForceMode::Force);
  void AddRelativeTorque(const Vector3& t, ForceMode mode = ForceMode::Force);  // about the body's own axes
  void AddForceAtPosition(const Vector3& f, const Vector3& worldPoint, ForceMode mode = ForceMode::Force);
  void AddExplosionForce(float force, const Vector3& center, float radius, float upwardsModifier = 0,
                         ForceMode mode = ForceMode::Force);

  void Sleep();
  void WakeUp();
  bool IsSleeping() const;
  bool inWorld() const;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  physics_detail::BodyRec* rec_ = nullptr;  // engine side
  // Values set while the body is out of the world, applied when it enters (engine side).
  Vector3 pendingVelocity_;
  Vector3 pendingAngular_;
};

class Joint : public Component {
 public:
  BT_COMPONENT(Joint)
  ~Joint() override;
  Ref<Rigidbody> connectedBody;  // null: fixed to the world; reads null once that body is destroyed
  Vector3 anchor;                       // in this body's space
  Vector3 connectedAnchor;              // in the connected body's space (world space without one)
  bool autoConfigureConnectedAnchor = true;

  void OnEnable() override;
  void OnDisable() override;
  physics_detail::JointRec* rec_ = nullptr;  // engine side
};

// Pulls the two anchors together with a spring once their distance leaves
// [minDistance, maxDistance].
class SpringJoint : public Joint {
 public:
  BT_COMPONENT(SpringJoint)
  float spring = 10;
  float damper = 0.2f;
  float minDistance = 0;
  float maxDistance = 0;
};

// Holds the two bodies at their relative pose of when the joint was made.
class FixedJoint : public Joint {
 public:
  BT_COMPONENT(FixedJoint)
};

struct RaycastHit {
  Vector3 point;
  Vector3 normal;
  float distance = 0;
  Collider* collider = nullptr;
  Rigidbody* rigidbody = nullptr;
  Transform* transform = nullptr;  // the body's transform, else the collider's
  GameObject* gameObject() const;
};

namespace LayerMask {
// Layer index of a configured name (assets/physics.json), or -1.
int NameToLayer(std::string_view name);
std::string LayerToName(int layer);
int GetMask(std::initializer_list<std::string_view> names);
int GetMask(const std::vector<std::string>& names);
}  // namespace LayerMask

namespace Physics {
inline constexpr int kIgnoreRaycastLayer = 2;
inline constexpr int AllLayers = -1;
inline constexpr int DefaultRaycastLayers = ~(1 << kIgnoreRaycastLayer);
inline constexpr float Infinity = 1e30f;

Vector3 gravity();
void SetGravity(const Vector3& g);
// What UseGlobal means for queries (true: queries hit triggers).
bool queriesHitTriggers();
void SetQueriesHitTriggers(bool on);

void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
bool GetIgnoreLayerCollision(int layerA, int layerB);
void IgnoreCollision(Collider* a, Collider* b, bool ignore = true);
bool GetIgnoreCollision(Collider* a, Collider* b);

bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit* hit = nullptr, float maxDistance = Infinity,
             int layerMask = DefaultRaycastLayers, QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance = Infinity,
             int layerMask = DefaultRaycastLayers, QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
// Every hit along the ray, nearest first.
std::vector<RaycastHit> RaycastAll(const Vector3& origin, const Vector3& direction, float maxDistance = Infinity,
                                   int layerMask = DefaultRaycastLayers,
                                   QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
bool Linecast(const Vector3& start, const Vector3& end, RaycastHit* hit = nullptr, int layerMask = DefaultRaycastLayers,
              QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
// Sweeps: colliders that already overlap the shape at its start are not hit.
bool SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit* hit = nullptr,
                float maxDistance = Infinity, int layerMask = DefaultRaycastLayers,
                QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
bool CapsuleCast(const Vector3& point1, const Vector3& point2, float radius, const Vector3& direction,
                 RaycastHit* hit = nullptr, float maxDistance = Infinity, int layerMask = DefaultRaycastLayers,
                 QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
bool BoxCast(const Vector3& center, const Vector3& halfExtents, const Vector3& direction, RaycastHit* hit = nullptr,
             const Quaternion& orientation = Quaternion::identity(), float maxDistance = Infinity,
             int layerMask = DefaultRaycastLayers, QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
std::vector<Collider*> OverlapSphere(const Vector3& position, float radius, int layerMask = AllLayers,
                                     QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
std::vector<Collider*> OverlapBox(const Vector3& center, const Vector3& halfExtents,
                                  const Quaternion& orientation = Quaternion::identity(), int layerMask = AllLayers,
                                  QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
bool CheckSphere(const Vector3& position, float radius, int layerMask = DefaultRaycastLayers,
                 QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);

// Brings the simulation up to date with moved transforms now (queries
// otherwise see the poses of the last step).
void SyncTransforms();
// One step of the world with events, as the physics system runs it.
void Simulate(float dt);
// Number of bodies and colliders in the simulation (for tests and the overlay).
int BodyCount();
int ColliderCount();
}  // namespace Physics

}  // namespace bt
