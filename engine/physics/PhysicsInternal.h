#pragma once
// The Bullet side of the physics layer. Included only by engine/physics/*.cpp.
//
// Ownership: every collider and body component has a record here. Static
// colliders and triggers have their own collision object; the solid colliders
// of a rigid body share its btRigidBody (directly, or as children of a
// compound when there are several or one is offset). Records of removed
// components wait in a graveyard until the next step, so events being
// delivered never touch freed memory.
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <btBulletDynamicsCommon.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/physics/Physics.h"

namespace bt::physics_detail {

inline btVector3 ToBt(const Vector3& v) { return {v.x, v.y, v.z}; }
inline Vector3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(const Quaternion& q) { return {q.x, q.y, q.z, q.w}; }
inline Quaternion FromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
inline btTransform MakeTr(const Vector3& p, const Quaternion& q) { return btTransform(ToBt(q), ToBt(p)); }

enum class ShapeType : uint8_t { Box, Sphere, Capsule, Mesh, HeightField };

// Everything the collision shape depends on; a change rebuilds the shape.
struct ShapeKey {
  ShapeType type = ShapeType::Box;
  Vector3 center, dims, scale;
  int direction = 1;
  const void* mesh = nullptr;
  uint32_t meshVersion = 0;
  bool operator==(const ShapeKey&) const = default;
};

struct BodyRec;

// What a collision object's user pointer leads to.
enum class ObjKind : int { Collider = 1, Body = 2 };

struct ColliderRec {
  Collider* col = nullptr;
  // Where the step's check of this collider reads (its transform and object),
  // fetched ahead while earlier colliders are checked; only ever prefetched,
  // never read through, so an out-of-date one costs nothing.
  const void* pose = nullptr;
  const void* owner = nullptr;
  std::shared_ptr<ObjectAnchor> anchor;  // reads null once the component is freed
  uint32_t serial = 0;
  bool removed = false;
  bool trigger = false;
  bool valid = false;      // shape built from sane input
  bool inWorld = false;    // own object added, or part of an in-world body
  int layer = 0;
  BodyRec* body = nullptr;  // the rigid body it moves with
  Transform* parent = nullptr;  // when the collider is moved to another parent, the owner is looked up again
  ShapeKey key;
  bool keySet = false;
  int kind = -2;  // ShapeType of the component once known, -1 for none
  uint32_t tfVersion = ~0u;
  std::unique_ptr<btCollisionShape> shape;
  std::vector<btVector3> meshVerts;
  std::vector<int> meshIdx;
  std::unique_ptr<btTriangleIndexVertexArray> meshArray;
  std::vector<float> heightData;  // a height field's samples (the shape reads them in place)
  // A height field's lowest and highest sample, kept for the data they were
  // found in: every step reads the key, and a terrain has thousands of samples.
  struct HeightBounds {
    uint32_t version = ~0u;
    const float* data = nullptr;
    size_t count = 0;
    float lo = 0, hi = 0;
  } heightBounds;
  std::unique_ptr<btCollisionObject> object;  // statics and triggers
  btTransform local = btTransform::getIdentity();  // shape pose relative to the body (or collider pose for statics)
  int childIndex = -1;                              // in the body's compound

  GameObject* go() const { return anchor && anchor->ptr ? col->gameObject() : nullptr; }
  Collider* alive() const { return anchor && anchor->ptr && !removed ? col : nullptr; }
};

struct BodyRec {
  Rigidbody* rb = nullptr;
  std::shared_ptr<ObjectAnchor> anchor;
  uint32_t serial = 0;
  bool removed = false;
  bool inWorld = false;
  bool dirty = true;  // rebuild shape and body at the next sync
  bool outForPose = false;  // kept out for a position or rotation that is not a number
  bool kinematic = false;
  int layer = 0;
  float mass = 1;
  std::vector<ColliderRec*> solids;    // in compound child order
  std::vector<ColliderRec*> triggers;  // own objects that follow the body
  std::vector<ColliderRec*> scratchSolids, scratchTriggers;  // lists being rebuilt
  std::unique_ptr<btRigidBody> body;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btCollisionShape> placeholder;  // a body with only triggers
  uint32_t tfVersion = ~0u;
  // Cached settings, to notice scene code changing them.
  float drag = -1, angularDrag = -1;
  bool useGravity = true;
  int constraints = -1;
  // Moves requested for the next step.
  bool hasMovePos = false, hasMoveRot = false;
  Vector3 movePos;
  Quaternion moveRot;
  // Poses around the last step (interpolated drawing) and the velocity before it (impacts).
  Vector3 prevPos, curPos;
  Quaternion prevRot, curRot;
  uint32_t interpWrittenVersion = ~0u;
  Vector3 preStepVelocity;
  bool moving = false;  // kinematic body moved this step
  bool movedByCall = false;  // MovePosition/MoveRotation: write the pose back to the transform

  Rigidbody* alive() const { return anchor && anchor->ptr && !removed ? rb : nullptr; }
  bool dynamic() const { return !kinematic; }
};

struct JointRec {
  Joint* joint = nullptr;
  std::shared_ptr<ObjectAnchor> anchor;
  bool removed = false;
  bool configured = false;
  BodyRec* a = nullptr;
  BodyRec* b = nullptr;
  std::shared_ptr<ObjectAnchor> target;  // the connected body last seen, to tell "destroyed" from "none"
  std::unique_ptr<btTypedConstraint> constraint;
  btTransform frameA, frameB;
  bool framesSet = false;
};

// A pair of colliders in contact (or overlapping, for triggers).
struct PairState {
  uint64_t key = 0;
  ColliderRec* a = nullptr;  // lower serial
  ColliderRec* b = nullptr;
  bool trigger = false;
  bool enteredA = false, enteredB = false;  // the enter reached that side
};

struct ContactData {
  Vector3 point;
  Vector3 normal;  // towards side A
  float separation = 0;
  float impulse = 0;
};

enum class EventType : uint8_t { Enter, Stay, Exit };

struct PendingEvent {
  EventType type;
  bool trigger;
  uint64_t key;
  ColliderRec* a;
  ColliderRec* b;
  bool toA = true, toB = true;  // exits: only sides that saw the enter
  Vector3 relVelA;              // velocity of B relative to A before the step
  int firstContact = 0, contactCount = 0;
  // An exit because this collider left the world (disabled, its object
  // switched off or destroyed): its own behaviours hear it too, though their
  // object is going inactive, so what they track inside ends with it.
  const ColliderRec* leaving = nullptr;
};

class World {
 public:
  World();
  ~World();
  static World& Get();
  static World* IfExists();
  static void Destroy();

  void AddCollider(Collider* c);
  void RemoveCollider(Collider* c);
  void AddBody(Rigidbody* rb);
  void RemoveBody(Rigidbody* rb);
  void AddJoint(Joint* j);
  void RemoveJoint(Joint* j);

  // Brings Bullet up to date with components and transforms.
  void Sync(float dt);
  void Step(float dt);
  void WriteInterpolated(float alpha);

  // Dynamic bodies below this height have left the world for good: they
  // are switched off instead of falling for ever. Scenes may set it.
  static constexpr float kDefaultKillHeight = -1000;
  float killHeight = kDefaultKillHeight;

  // Layers
  uint32_t matrix[32];
  void SetLayerCollision(int a, int b, bool collide);
  bool filterDirty = false;
  uint32_t dirtyLayers = 0;                  // rows of the matrix changed since the last refresh
  std::vector<uint64_t> dirtyFilterColliders;  // collider instance ids whose ignore list changed
  std::vector<std::pair<uint64_t, uint64_t>> ignoredPairs;  // collider instance ids, sorted pair
  bool IsIgnored(const ColliderRec* a, const ColliderRec* b) const;

  Vector3 gravity{0, -9.81f, 0};
  void SetGravity(const Vector3& g);
  bool queriesHitTriggers = true;
  Scene* unloading = nullptr;  // scene being torn down: no exits for its objects

  btDiscreteDynamicsWorld& dyn() { return *world_; }
  // The collider a hit on `obj` means (child index for compound bodies).
  ColliderRec* ColliderOf(const btCollisionObject* obj, int childIndex) const;
  // The collider a contact or overlap callback's wrapper means.
  static ColliderRec* ColliderOfWrapper(const btCollisionObjectWrapper* w, int index);
  // Queries first take in colliders added since the last step.
  void EnsureStructure();

  std::vector<std::unique_ptr<ColliderRec>> colliders;
  std::vector<std::unique_ptr<BodyRec>> bodies;
  std::vector<std::unique_ptr<JointRec>> joints;

 private:
  struct Filter;
  void ResolveOwners();
  void SyncCollider(ColliderRec& c);
  void SyncBody(BodyRec& b, float dt);
  void LimitSpeed(BodyRec& b, float dt);
  void RebuildBody(BodyRec& b);
  void RemoveBodyFromWorld(BodyRec& b);
  void RemoveColliderObject(ColliderRec& c);
  void AddColliderObject(ColliderRec& c);
  bool BuildShape(ColliderRec& c);
  void UpdateTriggerPoses();
  void SyncJoints(float dt);
  void DropConstraintsOf(BodyRec* b);
  void AfterStep();
  void CollectAndDeliverEvents();
  void Deliver(std::vector<PendingEvent>& events);
  void DeliverSide(const PendingEvent& e, bool sideA);
  void RefreshFilters();
  void PurgeGraveyard();
  void WakeRidersOfMovingKinematics();
  void WakeBodiesIn(const btVector3& lo, const btVector3& hi);
  void ReportOnce(const std::string& key, const std::string& msg);
  int Group(int layer) const { return 1 << layer; }
  int Mask(int layer) const { return (int)matrix[layer]; }

  btGjkEpaPenetrationDepthSolver penetration_;  // outlives the dispatcher that uses it
  std::unique_ptr<btConvexConvexAlgorithm::CreateFunc> boxTriangle_;
  std::unique_ptr<btDefaultCollisionConfiguration> config_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<btDbvtBroadphase> broadphase_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  std::unique_ptr<btDiscreteDynamicsWorld> world_;
  std::unique_ptr<Filter> filter_;
  bool structureDirty_ = false;
  uint32_t nextSerial_ = 1;
  std::vector<PairState> pairs_;  // sorted by key
  std::vector<ContactData> contacts_;
  std::vector<std::unique_ptr<ColliderRec>> deadColliders_;
  std::vector<std::unique_ptr<BodyRec>> deadBodies_;
  int delivering_ = 0;
  float lastDt_ = 0.02f;
};

// Friction and bounciness of an object's surface.
const PhysicMaterial& MaterialOf(const ColliderRec* c);

}  // namespace bt::physics_detail
