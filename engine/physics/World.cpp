// The simulation: records of components, syncing with transforms, the step,
// and contact pairs turned into enter/stay/exit events.
#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/StaticReset.h"
#include "engine/physics/PhysicsConfig.h"
#include "engine/physics/PhysicsInternal.h"
#include "engine/core/Mesh.h"

namespace bt::physics_detail {

namespace {
// Solid contacts count while the surfaces are this close: resting bodies
// hover around zero, and a small allowance keeps stay events from flickering.
constexpr float kSolidSlop = 0.01f;

// Holds the single World. The pointer is null until Get fills it and again after Destroy, so code
// that may run without a world, such as the Bullet callbacks here, goes through IfExists and tests
// for null.
std::unique_ptr<World>& Instance() {
  static std::unique_ptr<World> w;
  return w;
}

const PhysicMaterial& DefaultMaterial() {
  static PhysicMaterial m;
  return m;
}

// The step being taken, for the contact callback.
float gStepDt = 0.02f;

// Velocity of a point fixed to the collider's body as the solver will first
// see it this step, and the part of it that this step's forces and gravity add.
struct PointMotion {
  btVector3 velocity{0, 0, 0}, fromForces{0, 0, 0};
};
// The point p is in world space. A collider without a body, or whose body is out of the world,
// yields zero motion. Bullet has added gravity to the total force by the time contacts are made,
// so for a body of mass 2 at rest under gravity 9.81 with a step of 0.02 the force part is 19.62 *
// 0.5 * 0.02 = 0.196 units/s downwards.
PointMotion PresolveMotion(const ColliderRec* c, const btVector3& p) {
  PointMotion m;
  if (!c->body || !c->body->inWorld || !c->body->body) return m;
  const btRigidBody* b = c->body->body.get();
  const btVector3 r = p - b->getCenterOfMassPosition();
  if (!b->isStaticOrKinematicObject()) {
    btVector3 dv = b->getTotalForce() * (b->getInvMass() * gStepDt);
    btVector3 dw = b->getInvInertiaTensorWorld() * b->getTotalTorque() * gStepDt;
    m.fromForces = dv + dw.cross(r);
  }
  // The spin term adds the turning of the body at the lever arm r. Kinematic bodies skip the force
  // part above, as forces do not move them, and contribute just their current velocity.
  m.velocity = b->getLinearVelocity() + b->getAngularVelocity().cross(r) + m.fromForces;
  return m;
}

// The children of a compound body share one broadphase object, so an
// IgnoreCollision between one child and another collider is kept here.
bool ChildPairAllowed(const btCollisionShape* s0, const btCollisionShape* s1) {
  // This runs inside Bullet's compound collision code for each pair of child shapes, hence the
  // quick way out when nothing is ignored. The user pointers are the ones BuildShape stores; a
  // shape without one cannot be matched to a collider, so its pair is allowed.
  World* w = World::IfExists();
  if (!w || w->ignoredPairs.empty()) return true;
  auto* a = static_cast<const ColliderRec*>(s0->getUserPointer());
  auto* b = static_cast<const ColliderRec*>(s1->getUserPointer());
  return !(a && b && w->IsIgnored(a, b));
}

// Marks contact points that gripped with static friction in the last step.
char kGripped;
// Bullet clears a point's mark through this when it drops the point.
bool ForgetContact(void*) { return true; }

// Contacts below this tangential speed count as resting even without any push
// into the surface.
constexpr float kRestSpeed = 1e-3f;

// Called by Bullet for every contact point it adds or refreshes, once per
// step. Bullet keeps one friction per object; here each point gets the
// materials of the two colliders actually touching (children of a compound
// keep their own), and static or dynamic friction by whether static friction
// can hold the contact this step: the tangential speed it must stop against
// the speed pressing the surfaces together (for a body resting on a slope the
// ratio is the slope's tangent, the textbook rule). Bullet's own normal
// impulse then limits what either friction can do.
bool ContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0, const btCollisionObjectWrapper* w1, int,
                  int index1) {
  ColliderRec* a = World::ColliderOfWrapper(w0, index0);
  ColliderRec* b = World::ColliderOfWrapper(w1, index1);
  if (!a || !b) return false;
  // Events map contact points to colliders by child index.
  if (a->body && a->childIndex >= 0) cp.m_index0 = a->childIndex;
  if (b->body && b->childIndex >= 0) cp.m_index1 = b->childIndex;
  // Triggers need no friction or bounce, but they leave after the child indices were written
  // above: CollectAndDeliverEvents uses those indices for trigger pairs as well.
  if (a->trigger || b->trigger) return false;
  const PhysicMaterial& ma = MaterialOf(a);
  const PhysicMaterial& mb = MaterialOf(b);
  const btVector3 p = cp.getPositionWorldOnB();
  const PointMotion pa = PresolveMotion(a, p), pb = PresolveMotion(b, p);
  const btVector3 rel = pa.velocity - pb.velocity;
  const btVector3& n = cp.m_normalWorldOnB;  // from B towards A
  // As n points from B towards A, a positive value means the surfaces are parting and a negative
  // one means they are closing, which is why the pressing speed below takes it with its sign
  // turned.
  const float along = rel.dot(n);
  // Pressed together at least by gravity and forces: right after a landing
  // Bullet may still be pushing the bodies apart out of the overlap.
  const float pressing = std::max({0.0f, -along, -(pa.fromForces - pb.fromForces).dot(n)});
  const float sliding = (rel - n * along).length();
  const float stat = PhysicMaterial::Combine(ma.staticFriction, ma.frictionCombine, mb.staticFriction, mb.frictionCombine);
  // A point that gripped with static friction last step and stayed inside its
  // cone goes on gripping: a box on a mesh starts on a point or two and rocks
  // a little before it settles. The mark lives in the point, which Bullet
  // carries from step to step.
  const float lateral = std::sqrt(cp.m_appliedImpulseLateral1 * cp.m_appliedImpulseLateral1 +
                                  cp.m_appliedImpulseLateral2 * cp.m_appliedImpulseLateral2);
  // The lateral and normal impulses are those left in the point by the last step. With a static
  // friction of 0.6 and a normal impulse of 10 the point stays stuck while its lateral impulse is
  // under 0.95 * 0.6 * 10 = 5.7; the 5 percent margin releases a point that is at the edge of its
  // cone.
  const bool stuck = cp.m_userPersistentData == &kGripped && cp.m_appliedImpulse > 0 &&
                     lateral < 0.95f * stat * cp.m_appliedImpulse;
  // On a 30 degree slope a resting body gains 0.098 units/s along the surface and 0.170 into it in
  // a step of 0.02. Static friction 0.6 allows 0.6 * 0.170 + 0.001 = 0.103, so it holds; friction
  // 0.5 allows 0.086, so the dynamic value is used and it slides.
  const bool holds = stuck || sliding <= stat * pressing + kRestSpeed;
  // The address of kGripped is the mark and its value is not used. Clearing the pointer matters as
  // much as setting it, because Bullet keeps the field with the point into the next step.
  cp.m_userPersistentData = holds ? &kGripped : nullptr;
  cp.m_combinedFriction =
      holds ? stat : PhysicMaterial::Combine(ma.dynamicFriction, ma.frictionCombine, mb.dynamicFriction, mb.frictionCombine);
  cp.m_combinedRestitution = PhysicMaterial::Combine(ma.bounciness, ma.bounceCombine, mb.bounciness, mb.bounceCombine);
  return true;
}

bool Finite(const btTransform& t) {
  const btVector3& p = t.getOrigin();
  btQuaternion q = t.getRotation();
  return std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z()) && std::isfinite(q.x()) &&
         std::isfinite(q.y()) && std::isfinite(q.z()) && std::isfinite(q.w());
}

// Positions count as equal within 1e-5 units (the limit is on the squared length). The absolute
// value of the dot product is taken because q and -q are the same rotation.
bool NearlySame(const btTransform& a, const btTransform& b) {
  if ((a.getOrigin() - b.getOrigin()).length2() > 1e-10f) return false;
  btQuaternion qa = a.getRotation(), qb = b.getRotation();
  return std::fabs(std::fabs(qa.dot(qb)) - 1.0f) < 1e-7f;
}

bool IsIdentity(const btTransform& t) {
  return t.getOrigin().length2() < 1e-12f && std::fabs(std::fabs(t.getRotation().w()) - 1.0f) < 1e-7f;
}

// Unity-style drag (v *= 1 / (1 + drag dt) each step) as Bullet's damping
// (v *= (1 - d)^dt).
float DampingFor(float drag, float dt) {
  // Example: drag 1 with a step of 0.02 gives f = 1 / 1.02 = 0.9804, and f to the power 50 is
  // 0.3715, so the damping is 0.6285; Bullet then scales by 0.3715 to the power 0.02, which is
  // 0.9804 again. The negated tests also turn a drag or step that is not a number into no damping.
  if (!(drag > 0) || !(dt > 0)) return 0;
  double f = 1.0 / (1.0 + (double)drag * dt);
  return (float)std::clamp(1.0 - std::pow(f, 1.0 / dt), 0.0, 1.0);
}

// Runs one behaviour callback under a SenderScope for that behaviour. A standard exception ends
// here as a log line, so one failing script does not keep the remaining receivers and events from
// being delivered.
template <class F> void Guard(Behaviour* b, const char* what, F&& f) {
  SenderScope running(b);
  try {
    f();
  } catch (const std::exception& e) {
    Log::Error(b->DebugName(), ": ", what, " failed: ", e.what());
  }
}
}  // namespace

// The anchor is tested before c->col is read, since the record can outlive its component. A null
// record is allowed: RebuildBody passes one for a body without solid colliders and gets the
// default material.
const PhysicMaterial& MaterialOf(const ColliderRec* c) {
  if (c && c->anchor && c->anchor->ptr && c->col->material) return *c->col->material;
  return DefaultMaterial();
}

// Which pairs the broadphase keeps: the layer matrix (group/mask), then the
// rules of who can touch whom.
struct World::Filter : btOverlapFilterCallback {
  World* w = nullptr;
  struct Info {
    bool ours = false, trigger = false, hasBody = false, dynamic = false, placeholder = false;
    const BodyRec* body = nullptr;
    const ColliderRec* col = nullptr;
  };
  // Reads what the pair rules need from either kind of object. A trigger counts as not dynamic
  // even on a dynamic body. An object whose user index is neither kind comes back with ours false,
  // and the filter then leaves it to the layer test alone.
  static Info InfoOf(const btCollisionObject* o) {
    Info i;
    if (o->getUserIndex() == (int)ObjKind::Collider) {
      auto* c = static_cast<const ColliderRec*>(o->getUserPointer());
      i.ours = true;
      i.col = c;
      i.trigger = c->trigger;
      i.body = c->body;
      i.hasBody = c->body != nullptr;
      i.dynamic = c->body && c->body->dynamic() && !c->trigger;
    } else if (o->getUserIndex() == (int)ObjKind::Body) {
      auto* b = static_cast<const BodyRec*>(o->getUserPointer());
      i.ours = true;
      i.body = b;
      i.hasBody = true;
      i.dynamic = b->dynamic();
      i.placeholder = b->solids.empty();
      // Only a body with a single solid can be matched against the ignore list as a whole. With
      // several solids one child may be ignored while its siblings still collide, so the object
      // pair is kept and ChildPairAllowed decides child by child.
      i.col = b->solids.size() == 1 ? b->solids[0] : nullptr;
    }
    return i;
  }
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) || !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
      return false;
    auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
    auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
    Info a = InfoOf(o0), b = InfoOf(o1);
    if (!a.ours || !b.ours) return true;
    if (a.placeholder || b.placeholder) return false;
    if (!a.hasBody && !b.hasBody) return false;  // static against static
    if (a.body && a.body == b.body) return false;
    // Pairs with a trigger pass this test, so a kinematic body moving through a trigger is noticed
    // although neither side reacts to forces.
    if (!a.trigger && !b.trigger && !a.dynamic && !b.dynamic) return false;  // kinematic against static
    if (!w->ignoredPairs.empty() && a.col && b.col && w->IsIgnored(a.col, b.col)) return false;
    return true;
  }
};

// Sets up Bullet with our collision rules and takes the layer matrix, the trigger setting and
// gravity from the physics configuration. The matrix is copied, so SetLayerCollision changes this
// world and not the configuration.
World::World() {
  config_ = std::make_unique<btDefaultCollisionConfiguration>();
  dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
  // A box meets a mesh one triangle point at a time and rocks until its
  // contact patch fills; perturbed extra points give the patch at once, so
  // a crate stands still on a sloped mesh. (Capsules and spheres keep the
  // plain test: perturbing them sinks them into the mesh.)
  boxTriangle_ = std::make_unique<btConvexConvexAlgorithm::CreateFunc>(&penetration_);
  boxTriangle_->m_numPerturbationIterations = 3;
  boxTriangle_->m_minimumPointsPerturbationThreshold = 3;
  // Bullet looks the algorithm up by the ordered pair of shape types, so both orders are
  // registered. boxTriangle_ is owned by the world because the dispatcher keeps just a raw pointer
  // to it.
  dispatcher_->registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, TRIANGLE_SHAPE_PROXYTYPE, boxTriangle_.get());
  dispatcher_->registerCollisionCreateFunc(TRIANGLE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, boxTriangle_.get());
  broadphase_ = std::make_unique<btDbvtBroadphase>();
  solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
  world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(), config_.get());
  // Bullet then refreshes the boxes of active objects only. AddColliderObject relies on this when
  // it puts static colliders to sleep, and SyncCollider updates their boxes itself.
  world_->setForceUpdateAllAabbs(false);
  filter_ = std::make_unique<Filter>();
  filter_->w = this;
  world_->getPairCache()->setOverlapFilterCallback(filter_.get());
  // These three hooks are globals in Bullet and carry no world pointer, so the functions behind
  // them reach the world through IfExists or through the records stored on the objects.
  gContactAddedCallback = &ContactAdded;
  gContactDestroyedCallback = &ForgetContact;
  gCompoundChildShapePairCallback = &ChildPairAllowed;

  const PhysicsConfig& cfg = PhysicsConfig::Get();
  for (int i = 0; i < 32; ++i) matrix[i] = cfg.matrix[i];
  queriesHitTriggers = cfg.queriesHitTriggers;
  SetGravity(cfg.gravity);
}

World::~World() {
  // Things leave Bullet in the order of their dependence: constraints, then bodies, then collider
  // objects. A component's rec_ is cleared just where the anchor shows that it still exists, so
  // that no component is left pointing at a freed record.
  for (auto& j : joints) {
    if (j->constraint) world_->removeConstraint(j->constraint.get());
    if (j->anchor && j->anchor->ptr) j->joint->rec_ = nullptr;
  }
  for (auto* list : {&bodies, &deadBodies_})
    for (auto& b : *list) {
      if (b->body && b->inWorld) world_->removeRigidBody(b->body.get());
      // A removed record no longer owns the link: RemoveBody has cleared rec_ already, and the
      // component may have been registered again with a newer record.
      if (!b->removed && b->anchor && b->anchor->ptr) b->rb->rec_ = nullptr;
    }
  for (auto* list : {&colliders, &deadColliders_})
    for (auto& c : *list) {
      if (c->object && c->object->getBroadphaseHandle()) world_->removeCollisionObject(c->object.get());
      if (!c->removed && c->anchor && c->anchor->ptr) c->col->rec_ = nullptr;
    }
  joints.clear();
  bodies.clear();
  deadBodies_.clear();
  colliders.clear();
  deadColliders_.clear();
  // The Bullet world goes before the members it holds raw pointers to: dispatcher, broadphase,
  // solver and configuration.
  world_.reset();
}

World& World::Get() {
  auto& w = Instance();
  if (!w) w = std::make_unique<World>();
  return *w;
}
World* World::IfExists() { return Instance().get(); }
void World::Destroy() { Instance().reset(); }

void World::ReportOnce(const std::string& key, const std::string& msg) { Log::Once(LogLevel::Error, "physics:" + key, msg); }

// Keeps its own copy beside Bullet's because SyncBody needs the value when a body has its gravity
// switched back on. A vector that is not finite is refused and the old one stays in force.
void World::SetGravity(const Vector3& g) {
  if (!g.isFinite()) {
    ReportOnce("gravity", "physics: gravity must be finite; kept the old value");
    return;
  }
  gravity = g;
  world_->setGravity(ToBt(g));
}

void World::SetLayerCollision(int a, int b, bool collide) {
  if (a < 0 || a > 31 || b < 0 || b > 31) {
    ReportOnce(Cat("layer", a, ":", b), Cat("physics: layer out of range 0..31: ", a, ", ", b));
    return;
  }
  // The matrix is kept symmetric, since the broadphase filter demands the bit from both sides. For
  // layers 3 and 5, row 3 gets bit 5 and row 5 gets bit 3, and dirtyLayers gains bits 3 and 5.
  uint32_t ma = matrix[a], mb = matrix[b];
  if (collide) {
    matrix[a] |= 1u << b;
    matrix[b] |= 1u << a;
  } else {
    matrix[a] &= ~(1u << b);
    matrix[b] &= ~(1u << a);
  }
  // Setting a pair to the value it already has marks nothing, so repeated calls cost no proxy
  // refresh and wake no bodies.
  if (ma != matrix[a] || mb != matrix[b]) {
    filterDirty = true;
    dirtyLayers |= (1u << a) | (1u << b);
  }
}

// The binary search needs ignoredPairs sorted, with the smaller instance ID first in each pair;
// whoever changes the list must keep both. If either component is gone its ID cannot be read, and
// the pair counts as not ignored.
bool World::IsIgnored(const ColliderRec* a, const ColliderRec* b) const {
  if (!a->anchor || !a->anchor->ptr || !b->anchor || !b->anchor->ptr) return false;
  uint64_t x = a->col->GetInstanceID(), y = b->col->GetInstanceID();
  auto p = std::make_pair(std::min(x, y), std::max(x, y));
  return std::binary_search(ignoredPairs.begin(), ignoredPairs.end(), p);
}

ColliderRec* World::ColliderOfWrapper(const btCollisionObjectWrapper* w, int index) {
  // Each collider's own shape leads back to it, also below a compound child
  // (a mesh's triangles are wrappers under the mesh's).
  for (const btCollisionObjectWrapper* p = w; p; p = p->m_parent)
    if (void* rec = p->getCollisionShape()->getUserPointer()) return static_cast<ColliderRec*>(rec);
  // No shape up the chain carried a record, so the object itself and the child index have to do. A
  // world that is gone gives null.
  World* world = IfExists();
  return world ? world->ColliderOf(w->getCollisionObject(), index) : nullptr;
}

// The child index is meaningful for a compound body only, where it equals the position in solids
// because RebuildBody adds the children in that order. An index outside the range, such as -1,
// falls back to the first solid; a body without solids gives null.
ColliderRec* World::ColliderOf(const btCollisionObject* obj, int childIndex) const {
  if (!obj) return nullptr;
  if (obj->getUserIndex() == (int)ObjKind::Collider) return static_cast<ColliderRec*>(obj->getUserPointer());
  if (obj->getUserIndex() == (int)ObjKind::Body) {
    auto* b = static_cast<BodyRec*>(obj->getUserPointer());
    if (b->solids.empty()) return nullptr;
    if (b->compound && childIndex >= 0 && childIndex < (int)b->solids.size()) return b->solids[childIndex];
    return b->solids[0];
  }
  return nullptr;
}

// ---------------- registration ----------------

void World::AddCollider(Collider* c) {
  // Registering twice has no effect. The record starts without a shape or Bullet object: the next
  // Sync finds its body, builds the shape and places it.
  if (c->rec_) return;
  auto r = std::make_unique<ColliderRec>();
  r->col = c;
  r->pose = c->transform();
  r->owner = c->gameObject();
  r->anchor = c->Anchor();
  // Serials rise with registration and colliders are appended, so the list stays in serial order.
  // That order decides which side of a pair is A and in what order a body's children are built,
  // which keeps runs repeatable.
  r->serial = nextSerial_++;
  c->rec_ = r.get();
  colliders.push_back(std::move(r));
  structureDirty_ = true;
}

void World::AddBody(Rigidbody* rb) {
  if (rb->rec_) return;
  auto r = std::make_unique<BodyRec>();
  r->rb = rb;
  r->anchor = rb->Anchor();
  r->serial = nextSerial_++;
  rb->rec_ = r.get();
  bodies.push_back(std::move(r));
  structureDirty_ = true;
}

// Unlike colliders and bodies, a joint does not mark the structure dirty: SyncJoints walks the
// whole list in each Sync and picks the new record up there.
void World::AddJoint(Joint* j) {
  if (j->rec_) return;
  auto r = std::make_unique<JointRec>();
  r->joint = j;
  r->anchor = j->Anchor();
  j->rec_ = r.get();
  joints.push_back(std::move(r));
}

void World::RemoveJoint(Joint* j) {
  JointRec* r = j->rec_;
  if (!r) return;
  j->rec_ = nullptr;
  // The constraint must leave the Bullet world before the record that owns it is erased below, or
  // the world would keep a dangling pointer.
  if (r->constraint) world_->removeConstraint(r->constraint.get());
  for (size_t i = 0; i < joints.size(); ++i)
    if (joints[i].get() == r) {
      joints.erase(joints.begin() + (long)i);
      break;
    }
}

// Takes out the collider's own Bullet object, if it has one in the world. A solid on a body lives
// inside the body's shape instead, so its inWorld flag is left alone here, and callers that detach
// it clear the flag themselves.
void World::RemoveColliderObject(ColliderRec& c) {
  if (c.object && c.object->getBroadphaseHandle()) world_->removeCollisionObject(c.object.get());
  if (!c.body || c.trigger) c.inWorld = false;
}

void World::RemoveCollider(Collider* col) {
  ColliderRec* rec = col->rec_;
  if (!rec) return;
  col->rec_ = nullptr;
  // The body's shape still refers to this collider's shape. Marking it dirty makes the next Sync
  // rebuild it without the collider; until then the record stays in deadColliders_, so that the
  // shape remains allocated.
  if (rec->body) rec->body->dirty = true;
  RemoveColliderObject(*rec);
  rec->inWorld = false;
  rec->removed = true;
  structureDirty_ = true;

  // Pairs it was in end now, while both colliders still exist.
  std::vector<PendingEvent> exits;
  // Pairs are erased in place, which keeps the list sorted by key as Deliver's search needs. An
  // exit goes just to the sides that were told of the enter, so a side that never got one is not
  // sent an exit.
  for (size_t i = 0; i < pairs_.size();) {
    PairState& p = pairs_[i];
    if (p.a == rec || p.b == rec) {
      PendingEvent e{EventType::Exit, p.trigger, p.key, p.a, p.b};
      e.toA = p.enteredA;
      e.toB = p.enteredB;
      e.leaving = rec;
      if (e.toA || e.toB) exits.push_back(e);
      pairs_.erase(pairs_.begin() + (long)i);
    } else {
      ++i;
    }
  }
  for (size_t i = 0; i < colliders.size(); ++i)
    if (colliders[i].get() == rec) {
      deadColliders_.push_back(std::move(colliders[i]));
      colliders.erase(colliders.begin() + (long)i);
      break;
    }
  // While a scene is being unloaded its colliders go without exit events. In the normal case the
  // handlers run last, when the lists are consistent again, so a handler may itself remove or add
  // colliders.
  GameObject* go = col->gameObject();
  bool quiet = unloading && go && go->scene() == unloading;
  if (!exits.empty() && !quiet) Deliver(exits);
}

// A Bullet constraint holds references to its two bodies, so it has to go before either body is
// removed or rebuilt. The joint record stays with its saved frames, and SyncJoints makes a new
// constraint when both ends are back.
void World::DropConstraintsOf(BodyRec* b) {
  for (auto& j : joints)
    if ((j->a == b || j->b == b) && j->constraint) {
      world_->removeConstraint(j->constraint.get());
      j->constraint.reset();
    }
}

// Takes the body, its triggers and its constraints out of Bullet but frees neither the body nor
// the shapes; RebuildBody or the graveyard does that later. It may be called for a body that is
// already out.
void World::RemoveBodyFromWorld(BodyRec& b) {
  DropConstraintsOf(&b);
  if (b.body && b.inWorld) world_->removeRigidBody(b.body.get());
  for (ColliderRec* t : b.triggers) {
    if (t->object && t->object->getBroadphaseHandle()) world_->removeCollisionObject(t->object.get());
    t->inWorld = false;
  }
  for (ColliderRec* s : b.solids) s->inWorld = false;
  b.inWorld = false;
}

// The velocity is saved on the component before the body goes, and RebuildBody starts from it, so
// a dynamic body that is switched off and on again carries on at its old speed.
void World::RemoveBody(Rigidbody* rb) {
  BodyRec* rec = rb->rec_;
  if (!rec) return;
  if (rec->body && rec->inWorld && !rec->kinematic) {
    rb->pendingVelocity_ = FromBt(rec->body->getLinearVelocity());
    rb->pendingAngular_ = FromBt(rec->body->getAngularVelocity());
  }
  rb->rec_ = nullptr;
  RemoveBodyFromWorld(*rec);
  rec->removed = true;
  // The body's colliders live on without an owner. The version ~0u forces their pose to be worked
  // out afresh, and the dirty structure lets ResolveOwners attach them to a body further up, or
  // leaves them as static colliders.
  for (auto& c : colliders)
    if (c->body == rec) {
      c->body = nullptr;
      c->tfVersion = ~0u;
      c->inWorld = false;
    }
  for (auto& j : joints) {
    if (j->a == rec) j->a = nullptr;
    if (j->b == rec) j->b = nullptr;
  }
  for (size_t i = 0; i < bodies.size(); ++i)
    if (bodies[i].get() == rec) {
      deadBodies_.push_back(std::move(bodies[i]));
      bodies.erase(bodies.begin() + (long)i);
      break;
    }
  structureDirty_ = true;
}

// Events being delivered hold raw pointers to records. A handler can make a query that runs Sync
// and so ends up here; freeing the dead records then would pull them from under Deliver, so they
// wait for a later Sync.
void World::PurgeGraveyard() {
  if (delivering_ > 0) return;
  deadColliders_.clear();
  deadBodies_.clear();
}

// ---------------- structure ----------------

void World::ResolveOwners() {
  structureDirty_ = false;
  for (auto& cp : colliders) {
    ColliderRec& c = *cp;
    c.parent = c.col->transform()->parent();
    BodyRec* owner = nullptr;
    // Climbs from the collider's own object to the nearest Rigidbody that has a record. A
    // Rigidbody without one is passed over and the search goes on at the parent.
    for (Transform* t = c.col->transform(); t && !owner; t = t->parent())
      for (auto& comp : t->gameObject()->components())  // by type record: a cast per component adds up over a level
        if (comp->Type().IsA(Rigidbody::StaticType()) && !comp->IsDestroyed()) {
          if (BodyRec* r = static_cast<Rigidbody*>(comp.get())->rec_) owner = r;
          break;
        }
    // A change of owner touches both bodies: the old one must lose the child shape and the new one
    // must gain it. The forced version makes SyncCollider recompute the offset, which is relative
    // to the owner.
    if (owner == c.body) continue;
    if (c.body) c.body->dirty = true;
    RemoveColliderObject(c);
    c.inWorld = false;
    c.body = owner;
    c.tfVersion = ~0u;
    if (owner) owner->dirty = true;
  }
  // Member lists in registration order, so a rebuild is repeatable; one pass
  // over the colliders for all bodies.
  for (auto& b : bodies) {
    b->scratchSolids.clear();
    b->scratchTriggers.clear();
  }
  for (auto& c : colliders)
    if (c->body) (c->trigger ? c->body->scratchTriggers : c->body->scratchSolids).push_back(c.get());
  // The fresh lists are compared with the ones in use, so a structural change elsewhere in the
  // scene does not rebuild this body.
  for (auto& b : bodies)
    if (b->scratchSolids != b->solids || b->scratchTriggers != b->triggers) b->dirty = true;
}

// Builds the shape that c.key describes, so the key must be set first. On bad input it reports the
// reason, once per object and reason, and returns false; SyncCollider then keeps the collider out.
bool World::BuildShape(ColliderRec& c) {
  // The shape goes first because a mesh shape points at meshArray, which points at the vertex and
  // index lists, and a height field points at heightData.
  c.shape.reset();
  c.meshArray.reset();
  c.meshVerts.clear();
  c.meshIdx.clear();
  c.heightData.clear();
  Collider* col = c.col;
  const std::string path = col->gameObject()->Path();
  const ShapeKey& k = c.key;
  // Mirrored objects have negative scales but sizes must be positive: a box of size 2 under a
  // scale of -3 gets a half extent of 2 * 3 * 0.5 = 3. The mesh case below uses the signed scale
  // instead, so its vertices really are mirrored.
  Vector3 s{std::fabs(k.scale.x), std::fabs(k.scale.y), std::fabs(k.scale.z)};
  auto bad = [&](const std::string& why) {
    ReportOnce(Cat(path, ":", col->Type().name, ":", why), Cat("physics: ", col->DebugName(), ": ", why, "; kept out of the simulation"));
    return false;
  };
  if (!k.center.isFinite() || !k.dims.isFinite() || !k.scale.isFinite()) return bad("size is not a number");
  if (s.x <= 0 || s.y <= 0 || s.z <= 0) return bad("zero scale");
  switch (k.type) {
    case ShapeType::Box: {
      if (k.dims.x <= 0 || k.dims.y <= 0 || k.dims.z <= 0) return bad("zero or negative size");
      Vector3 he = Vector3::Scale(k.dims, s) * 0.5f;
      c.shape = std::make_unique<btBoxShape>(ToBt(he));
      break;
    }
    case ShapeType::Sphere: {
      if (k.dims.x <= 0) return bad("zero or negative radius");
      // A Bullet sphere cannot be stretched, so the largest axis counts: radius 0.5 under a scale
      // of (1, 2, 1) becomes 1.
      float r = k.dims.x * std::max({s.x, s.y, s.z});
      c.shape = std::make_unique<btSphereShape>(r);
      break;
    }
    case ShapeType::Capsule: {
      float radius = k.dims.x, height = k.dims.y;
      if (radius <= 0 || height < 0) return bad("zero or negative radius or height");
      int axis = std::clamp(k.direction, 0, 2);
      // The height follows the scale along the axis and the radius the larger of the other two.
      // Radius 0.5 and height 2 along y under a scale of (1, 2, 1) give r = 0.5 and a cylinder of
      // 2 * 2 - 2 * 0.5 = 3, as Bullet's length excludes the round caps. A height below two radii
      // gives 0, which is a sphere.
      float along = s[axis];
      float across = axis == 0 ? std::max(s.y, s.z) : axis == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y);
      float r = radius * across;
      float cyl = std::max(0.0f, height * along - 2 * r);
      if (axis == 0) c.shape = std::make_unique<btCapsuleShapeX>(r, cyl);
      else if (axis == 1) c.shape = std::make_unique<btCapsuleShape>(r, cyl);
      else c.shape = std::make_unique<btCapsuleShapeZ>(r, cyl);
      break;
    }
    case ShapeType::Mesh: {
      auto* mc = static_cast<MeshCollider*>(col);
      const size_t nv = mc->sharedMesh ? mc->sharedMesh->vertices().size() : mc->vertices.size();
      for (size_t i = 0; i < nv; ++i) {
        Vector3 v = mc->sharedMesh ? mc->sharedMesh->vertices()[i] : mc->vertices[i];
        if (!v.isFinite()) return bad("vertex is not a number");
        c.meshVerts.emplace_back(v.x * k.scale.x, v.y * k.scale.y, v.z * k.scale.z);
      }
      auto addTri = [&](long a, long b, long d) {
        // A triangle with an index outside the vertex list is dropped without failing the whole
        // mesh, as are triangles with next to no area. The collider is refused only if nothing is
        // left.
        if (a < 0 || b < 0 || d < 0 || a >= (long)nv || b >= (long)nv || d >= (long)nv) return;
        btVector3 e = (c.meshVerts[b] - c.meshVerts[a]).cross(c.meshVerts[d] - c.meshVerts[a]);
        if (e.length2() <= 1e-14f) return;  // degenerate
        c.meshIdx.push_back((int)a);
        c.meshIdx.push_back((int)b);
        c.meshIdx.push_back((int)d);
      };
      if (mc->sharedMesh) {
        const auto& t = mc->sharedMesh->triangles();
        for (size_t i = 0; i + 2 < t.size(); i += 3) addTri(t[i], t[i + 1], t[i + 2]);
      } else {
        const auto& t = mc->triangles;
        for (size_t i = 0; i + 2 < t.size(); i += 3) addTri(t[i], t[i + 1], t[i + 2]);
      }
      if (c.meshIdx.empty()) return bad("mesh has no triangles");
      // Bullet reads the vertices and indices through these pointers and makes no copy. Both lists
      // must therefore not be resized while the shape exists, which is why they are members of the
      // record.
      c.meshArray = std::make_unique<btTriangleIndexVertexArray>((int)(c.meshIdx.size() / 3), c.meshIdx.data(), 3 * (int)sizeof(int),
                                                                 (int)c.meshVerts.size(), &c.meshVerts[0][0], (int)sizeof(btVector3));
      c.shape = std::make_unique<btBvhTriangleMeshShape>(c.meshArray.get(), true);
      break;
    }
    case ShapeType::HeightField: {
      auto* tc = static_cast<TerrainCollider*>(col);
      if (tc->countX < 2 || tc->countZ < 2) return bad("a height field needs at least 2 x 2 samples");
      // The checks stand in this order so that negative counts are refused before they are
      // converted to an unsigned size here.
      if ((size_t)tc->countX * (size_t)tc->countZ != tc->heights.size()) return bad("height count is not countX x countZ");
      if (!(tc->cellSize > 0) || !std::isfinite(tc->cellSize)) return bad("cell size must be positive");
      float lo = 1e30f, hi = -1e30f;
      for (float h : tc->heights) {
        if (!std::isfinite(h)) return bad("height is not a number");
        lo = std::min(lo, h);
        hi = std::max(hi, h);
      }
      // KeyFor widens its bounds by the same amount. The two must agree, because Bullet centres
      // the field between these limits and KeyFor uses the middle of its own to place it.
      if (hi - lo < 1e-3f) hi = lo + 1e-3f;  // a flat field still needs a box
      // The shape keeps a pointer to the samples, so it gets a copy owned by the record; the
      // component's own list can then be edited or reallocated without disturbing a shape in use.
      c.heightData = tc->heights;
      auto hf = std::make_unique<btHeightfieldTerrainShape>(tc->countX, tc->countZ, c.heightData.data(), lo, hi, 1, false);
      hf->setLocalScaling(btVector3(tc->cellSize * s.x, s.y, tc->cellSize * s.z));
      c.shape = std::move(hf);
      break;
    }
  }
  // This pointer is how contacts, ignored child pairs and mesh triangles find their way back to
  // the collider, also below a compound.
  c.shape->setUserPointer(&c);
  return true;
}

// What kind of collider a component is, found once: the step reads every
// collider's key and a cast per kind per step adds up.
static int KindOf(Collider* col) {
  if (dynamic_cast<BoxCollider*>(col)) return (int)ShapeType::Box;
  if (dynamic_cast<SphereCollider*>(col)) return (int)ShapeType::Sphere;
  if (dynamic_cast<CapsuleCollider*>(col)) return (int)ShapeType::Capsule;
  if (dynamic_cast<MeshCollider*>(col)) return (int)ShapeType::Mesh;
  if (dynamic_cast<TerrainCollider*>(col)) return (int)ShapeType::HeightField;
  return -1;  // a bare collider: a box of no size, reported as such
}

// Collects what the shape depends on. SyncCollider rebuilds only when this key differs from the
// stored one, so a new shape property has to be added here too or changes to it would go
// unnoticed.
static ShapeKey KeyFor(ColliderRec& rec, int kind, const Vector3& scale) {
  Collider* col = rec.col;
  ShapeKey k;
  k.center = col->center;
  k.scale = scale;
  switch (kind) {
    case (int)ShapeType::Box:
      k.type = ShapeType::Box;
      k.dims = static_cast<BoxCollider*>(col)->size;
      break;
    case (int)ShapeType::Sphere:
      k.type = ShapeType::Sphere;
      k.dims = {static_cast<SphereCollider*>(col)->radius, 0, 0};
      break;
    case (int)ShapeType::Capsule: {
      auto* c = static_cast<CapsuleCollider*>(col);
      k.type = ShapeType::Capsule;
      k.dims = {c->radius, c->height, 0};
      k.direction = c->direction;
      break;
    }
    case (int)ShapeType::Mesh: {
      auto* m = static_cast<MeshCollider*>(col);
      k.type = ShapeType::Mesh;
      k.center = {};
      if (m->sharedMesh) {
        k.mesh = m->sharedMesh.get();
        k.meshVersion = m->sharedMesh->version();
      } else {
        // A mesh given as plain lists has no version object, so its dataVersion is mixed with the
        // two list sizes. A changed size is thus noticed even where the version was not bumped;
        // the unsigned arithmetic may wrap.
        k.meshVersion = m->dataVersion * 2654435761u + (uint32_t)m->vertices.size() * 31u + (uint32_t)m->triangles.size();
      }
      break;
    }
    case (int)ShapeType::HeightField: {
      auto* h = static_cast<TerrainCollider*>(col);
      k.type = ShapeType::HeightField;
      // Bullet centres the field on its box: the collider sits half the
      // grid over, so sample 0 lands on the object's origin.
      // Heights edited in place bump dataVersion, so the bounds are found again only then.
      ColliderRec::HeightBounds& hb = rec.heightBounds;
      if (hb.version != h->dataVersion || hb.data != h->heights.data() || hb.count != h->heights.size()) {
        hb = {h->dataVersion, h->heights.data(), h->heights.size(), 0, 0};
        if (!h->heights.empty()) {
          auto [mn, mx] = std::minmax_element(h->heights.begin(), h->heights.end());
          hb.lo = *mn;
          hb.hi = std::max(*mx, *mn + 1e-3f);
        }
      }
      // Example: 5 x 5 samples with a cell size of 2 and heights from 1 to 3 give a centre of (4,
      // 2, 4). The object's scale is not applied here, as TransformPoint does that in
      // SyncCollider.
      const float lo = hb.lo, hi = hb.hi;
      // In float: a damaged count (INT_MIN) must not overflow here; the shape itself refuses it.
      k.center = {((float)h->countX - 1) * h->cellSize * 0.5f, (lo + hi) * 0.5f, ((float)h->countZ - 1) * h->cellSize * 0.5f};
      k.dims = {(float)h->countX, (float)h->countZ, h->cellSize};
      k.meshVersion = h->dataVersion * 2654435761u + (uint32_t)h->heights.size();
      break;
    }
    default: break;
  }
  return k;
}

// Puts a static collider or a trigger into Bullet as an object of its own. Solids of a body do not
// come this way, as they are part of the body's shape. A trigger on a body needs that body built
// already, since its pose is read below.
void World::AddColliderObject(ColliderRec& c) {
  if (!c.shape) return;
  if (!c.object) c.object = std::make_unique<btCollisionObject>();
  btCollisionObject* o = c.object.get();
  // Taking the object out first lets callers use this for a change of layer: the object gets a new
  // proxy with the new group and mask, and its pairs are found again.
  if (o->getBroadphaseHandle()) world_->removeCollisionObject(o);
  o->setCollisionShape(c.shape.get());
  o->setUserPointer(&c);
  o->setUserIndex((int)ObjKind::Collider);
  const PhysicMaterial& m = MaterialOf(&c);
  o->setFriction(m.dynamicFriction);
  o->setRestitution(m.bounciness);
  int layer = c.layer;
  if (c.trigger) {
    // Not flagged static, so kinematic bodies passing through still count.
    o->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
    // A trigger stays awake so that Bullet refreshes its box at each step; UpdateTriggerPoses sets
    // just the transform and counts on this.
    o->setActivationState(DISABLE_DEACTIVATION);
  } else {
    o->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    // Asleep, Bullet leaves its box alone each step (a level has hundreds of
    // trees, walls and rocks); SyncCollider moves the box when the collider
    // moves. Awake bodies still collide with it.
    o->setActivationState(ISLAND_SLEEPING);
  }
  if (c.body) {
    o->setWorldTransform(c.body->body->getWorldTransform() * c.local);
  } else {
    o->setWorldTransform(c.local);
  }
  world_->addCollisionObject(o, Group(layer), Mask(layer));
  c.inWorld = true;
}

// Brings one record in line with its component. Nothing announces changed fields, so they are
// compared with the stored ones in each Sync, and most calls end at the early return below.
void World::SyncCollider(ColliderRec& c) {
  Collider* col = c.col;
  GameObject* go = col->gameObject();
  Transform* t = col->transform();
  uint32_t v = t->version();
  bool poseChanged = v != c.tfVersion;
  if (poseChanged && t->parent() != c.parent) {
    // Moved to another parent: it may belong to another body now.
    structureDirty_ = true;
    ResolveOwners();
  }
  // The value -2 means that the kind has not been looked up yet; -1 is a valid answer for a
  // collider of no known kind.
  if (c.kind == -2) c.kind = KindOf(col);
  ShapeKey key = KeyFor(c, c.kind, poseChanged || !c.keySet ? t->lossyScale() : c.key.scale);
  bool trig = col->isTrigger;
  int layer = go->layer();
  bool shapeChanged = !c.keySet || !(key == c.key) || trig != c.trigger;
  bool layerChanged = layer != c.layer;
  // A valid collider without a body that is not in the world must go on even when nothing changed,
  // as the code below is what adds it. With a body, getting into the world is the body's rebuild's
  // task.
  if (!shapeChanged && !layerChanged && !poseChanged && (c.inWorld || !c.valid || c.body)) return;

  if (shapeChanged) {
    if (c.body) c.body->dirty = true;
    if (trig != c.trigger && c.body) structureDirty_ = true;  // moves between the body's solids and triggers
    // The object leaves the world before BuildShape frees the shape it points at. A body holding
    // the old shape as a child was marked dirty just above and is rebuilt later in the same Sync,
    // before the step.
    RemoveColliderObject(c);
    c.key = key;
    c.keySet = true;
    c.trigger = trig;
    c.valid = BuildShape(c);
  }
  c.layer = layer;
  if (!c.valid) {
    RemoveColliderObject(c);
    c.tfVersion = v;
    return;
  }
  Vector3 wc = t->TransformPoint(c.key.center);
  Quaternion wr = t->rotation();
  if (!wc.isFinite() || !wr.isFinite()) {
    ReportOnce("pose:" + go->Path(), Cat("physics: ", col->DebugName(), ": position or rotation is not a number; kept out of the simulation"));
    RemoveColliderObject(c);
    if (c.body) c.body->dirty = true;
    c.tfVersion = v;
    return;
  }
  btTransform world = MakeTr(wc, wr);
  // The offset is taken between two transforms, not against the simulated pose. An interpolated
  // body transform trails the simulation, but its children trail with it, so the offset comes out
  // the same and NearlySame filters out the rounding.
  if (c.body) {
    Transform* bt = c.body->rb->transform();
    btTransform bodyPose = MakeTr(bt->position(), bt->rotation());
    btTransform local = bodyPose.inverse() * world;
    if (!NearlySame(local, c.local)) {
      c.local = local;
      if (!c.trigger && c.body->inWorld) {
        // A body marked for rebuilding may hold a child shape that was just
        // replaced (freed): the rebuild places every child anyway.
        if (!c.body->dirty) {
          if (c.body->compound && c.childIndex >= 0) c.body->compound->updateChildTransform(c.childIndex, local, true);
          else c.body->dirty = true;  // needs a compound now
        }
      }
    }
    // Only triggers react to a layer change here: a body's solids share one Bullet object, which
    // takes its layer from the body's own object.
    if (layerChanged && c.trigger && c.inWorld) AddColliderObject(c);
  } else {
    c.local = world;
    if (!c.inWorld || layerChanged) {
      AddColliderObject(c);
    } else if (poseChanged) {
      btBroadphaseProxy* h = c.object->getBroadphaseHandle();
      // The box is remembered before the move so that the wake-up below covers the old place as
      // well as the new: a body resting where the collider used to be must start to fall.
      btVector3 lo = h->m_aabbMin, hi = h->m_aabbMax;
      c.object->setWorldTransform(world);
      // A turn that leaves the box as it was (a spinning coin's sphere) keeps
      // the broadphase as it is: an update moves the proxy into its set of
      // moving things, which every step pays for, and a level spins hundreds.
      btVector3 nlo, nhi;
      c.object->getCollisionShape()->getAabb(world, nlo, nhi);
      const btVector3 margin(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
      // Bullet stores boxes widened by this threshold, so the new box needs the same margin to be
      // comparable with the old one.
      nlo -= margin;
      nhi += margin;
      if ((nlo - lo).length2() > 1e-12f || (nhi - hi).length2() > 1e-12f) world_->updateSingleAabb(c.object.get());
      if (!c.trigger) {
        lo.setMin(h->m_aabbMin);
        hi.setMax(h->m_aabbMax);
        WakeBodiesIn(lo, hi);
      }
    }
  }
  c.tfVersion = v;
}

// Builds the Bullet body anew from the component and its valid colliders, carrying over pose,
// velocity and sleep. Each early return leaves the body out of the world with dirty cleared, so it
// waits until a change marks it again.
void World::RebuildBody(BodyRec& b) {
  Rigidbody* rb = b.rb;
  GameObject* go = rb->gameObject();
  Transform* t = rb->transform();
  Vector3 linVel = rb->pendingVelocity_, angVel = rb->pendingAngular_;
  bool hadBody = b.body && b.inWorld;
  // A live dynamic body is the best source for the velocity; otherwise the pending values count,
  // set for instance by RemoveBody.
  if (hadBody && !b.kinematic) {
    linVel = FromBt(b.body->getLinearVelocity());
    angVel = FromBt(b.body->getAngularVelocity());
  }
  bool wasSleeping = hadBody && b.body->getActivationState() == ISLAND_SLEEPING;
  // The body keeps its simulated pose unless game code moved the transform:
  // an interpolated transform shows a pose up to a step behind.
  uint32_t tv = t->version();
  bool keepPose = hadBody && (tv == b.tfVersion || tv == b.interpWrittenVersion);
  btTransform simPose = hadBody ? b.body->getWorldTransform() : btTransform::getIdentity();
  RemoveBodyFromWorld(b);
  b.dirty = false;
  b.outForPose = false;
  // The body goes first, since it points at the compound or placeholder shape freed after it.
  b.body.reset();
  b.compound.reset();
  b.placeholder.reset();
  b.kinematic = rb->isKinematic;
  b.mass = rb->mass;
  b.layer = go->layer();
  b.tfVersion = t->version();

  // Member lists in registration order.
  b.solids.clear();
  b.triggers.clear();
  int total = 0;
  for (auto& c : colliders) {
    if (c->body != &b) continue;
    ++total;
    if (!c->valid) continue;
    // A collider that just changed owner has an offset to its old one or to the world. It is
    // synced now because the shape below is put together from the offsets; that can also find it
    // invalid, hence the second check.
    if (c->tfVersion == ~0u) SyncCollider(*c);
    if (!c->valid) continue;
    if (c->trigger) {
      b.triggers.push_back(c.get());
    } else if ((c->key.type == ShapeType::Mesh || c->key.type == ShapeType::HeightField) && !b.kinematic) {
      ReportOnce("dynmesh:" + c->col->gameObject()->Path(),
                 Cat("physics: ", c->col->DebugName(), ": mesh colliders move only on kinematic bodies; kept out of the simulation"));
    } else {
      b.solids.push_back(c.get());
    }
  }
  const std::string path = go->Path();
  if (total == 0) {
    // Colliders switched off at run time (a bear in a vehicle) are fine; a body
    // that never had one is a mistake in the scene.
    if (go->GetComponentsInChildren<Collider>(true).empty())
      ReportOnce("nocollider:" + path, Cat("physics: ", rb->DebugName(), ": body has no collider; kept out of the simulation"));
    return;
  }
  if (b.solids.empty() && b.triggers.empty()) return;  // its colliders were reported
  if (!(rb->mass > 0) || !std::isfinite(rb->mass)) {
    ReportOnce("mass:" + path, Cat("physics: ", rb->DebugName(), ": mass must be positive; kept out of the simulation"));
    return;
  }
  Vector3 p = keepPose ? FromBt(simPose.getOrigin()) : t->position();
  Quaternion q = keepPose ? FromBt(simPose.getRotation()) : t->rotation();
  if (!p.isFinite() || !q.isFinite()) {
    ReportOnce("pose:" + path, Cat("physics: ", rb->DebugName(), ": position or rotation is not a number; kept out of the simulation"));
    b.outForPose = true;
    return;
  }
  btTransform pose = MakeTr(p, q);

  btCollisionShape* shape = nullptr;
  // A lone collider sitting exactly on the body's origin can be the body's shape directly, which
  // saves a compound. Its child index is then -1, so ContactAdded leaves the point's indices
  // alone.
  if (b.solids.size() == 1 && IsIdentity(b.solids[0]->local)) {
    shape = b.solids[0]->shape.get();
    b.solids[0]->childIndex = -1;
  } else if (!b.solids.empty()) {
    b.compound = std::make_unique<btCompoundShape>(true, (int)b.solids.size());
    for (size_t i = 0; i < b.solids.size(); ++i) {
      b.compound->addChildShape(b.solids[i]->local, b.solids[i]->shape.get());
      b.solids[i]->childIndex = (int)i;
    }
    shape = b.compound.get();
  } else {
    b.placeholder = std::make_unique<btSphereShape>(0.05f);
    shape = b.placeholder.get();
  }
  float mass = b.kinematic ? 0.0f : rb->mass;
  btVector3 inertia(0, 0, 0);
  if (!b.kinematic) {
    // This is 2/5 m r^2 for a solid sphere of radius 0.5: a mass of 10 gives 0.4 * 10 * 0.25 = 1
    // about each axis. The placeholder's own tiny radius would give an inertia a hundred times
    // smaller and let it spin up at the slightest torque.
    if (b.placeholder) inertia = btVector3(1, 1, 1) * (0.4f * mass * 0.25f);
    else shape->calculateLocalInertia(mass, inertia);
  }
  // No motion state is given: poses go in through setWorldTransform and come back in AfterStep.
  btRigidBody::btRigidBodyConstructionInfo ci(mass, nullptr, shape, inertia);
  ci.m_startWorldTransform = pose;
  // One material for the whole body is just the starting value; ContactAdded sets friction and
  // bounce for each contact point from the colliders that touch.
  const PhysicMaterial& m = MaterialOf(b.solids.empty() ? nullptr : b.solids[0]);
  ci.m_friction = m.dynamicFriction;
  ci.m_restitution = m.bounciness;
  b.body = std::make_unique<btRigidBody>(ci);
  btRigidBody* body = b.body.get();
  body->setUserPointer(&b);
  body->setUserIndex((int)ObjKind::Body);
  body->setSleepingThresholds(0.1f, 0.1f);
  body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
  if (b.kinematic) {
    body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    body->setActivationState(DISABLE_DEACTIVATION);
  }
  // Values that cannot match ordinary settings, so that SyncBody, which calls this, applies
  // damping, constraints and gravity to the new body right afterwards.
  b.drag = b.angularDrag = -1;
  b.constraints = -1;
  b.useGravity = !rb->useGravity;  // forces the settings below
  world_->addRigidBody(body, Group(b.layer), Mask(b.layer));
  b.inWorld = true;
  for (ColliderRec* s : b.solids) s->inWorld = true;
  if (!b.kinematic) {
    if (linVel.isFinite()) body->setLinearVelocity(ToBt(linVel));
    if (angVel.isFinite()) body->setAngularVelocity(ToBt(angVel));
    // A rebuilt body starts awake in Bullet. Putting a sleeper back to sleep keeps a mere change
    // of settings from stirring up a resting pile.
    if (wasSleeping) body->setActivationState(ISLAND_SLEEPING);
  }
  rb->pendingVelocity_ = {};
  rb->pendingAngular_ = {};
  if (!keepPose) {  // a new pose: nothing to interpolate from
    b.prevPos = p;
    b.prevRot = q;
  }
  b.curPos = p;
  b.curRot = q;
  // Triggers come last because AddColliderObject places them from the pose of the new body.
  for (ColliderRec* tr : b.triggers) AddColliderObject(*tr);
}

void World::SyncBody(BodyRec& b, float dt) {
  Rigidbody* rb = b.rb;
  GameObject* go = rb->gameObject();
  // A body kept out for a bad pose tries again once its transform changes
  // (one waiting for a collider, like the bear in a vehicle, waits for that).
  if (!b.inWorld && b.outForPose && rb->transform()->version() != b.tfVersion) b.dirty = true;
  if (b.dirty || rb->isKinematic != b.kinematic || rb->mass != b.mass || go->layer() != b.layer) {
    RebuildBody(b);
  }
  b.moving = false;
  if (!b.inWorld) return;
  btRigidBody* body = b.body.get();
  // Damping is recomputed for a new step length too, since DampingFor depends on dt.
  if (rb->drag != b.drag || rb->angularDrag != b.angularDrag || dt != lastDt_) {
    b.drag = rb->drag;
    b.angularDrag = rb->angularDrag;
    body->setDamping(DampingFor(rb->drag, dt), DampingFor(rb->angularDrag, dt));
  }
  if (rb->useGravity != b.useGravity) {
    b.useGravity = rb->useGravity;
    if (rb->useGravity) {
      body->setFlags(body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
      body->setGravity(ToBt(gravity));
    } else {
      body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
      body->setGravity(btVector3(0, 0, 0));
    }
  }
  if (rb->constraints != b.constraints) {
    b.constraints = rb->constraints;
    int c = rb->constraints;
    using namespace RigidbodyConstraints;
    // A factor of 0 stops the solver and forces from changing the velocity along that world axis,
    // and 1 leaves it free.
    body->setLinearFactor(btVector3(c & FreezePositionX ? 0 : 1, c & FreezePositionY ? 0 : 1, c & FreezePositionZ ? 0 : 1));
    body->setAngularFactor(btVector3(c & FreezeRotationX ? 0 : 1, c & FreezeRotationY ? 0 : 1, c & FreezeRotationZ ? 0 : 1));
  }

  Transform* t = rb->transform();
  uint32_t v = t->version();
  btTransform target = body->getWorldTransform();
  bool moved = false;
  // Both versions are ones that this code wrote or has already seen. A transform with another
  // version was moved by game code, and its pose becomes the body's new pose.
  if (v != b.tfVersion && v != b.interpWrittenVersion) {
    Vector3 p = t->position();
    Quaternion q = t->rotation();
    if (!p.isFinite() || !q.isFinite()) {
      ReportOnce("pose:" + go->Path(), Cat("physics: ", rb->DebugName(), ": position or rotation is not a number; kept out of the simulation"));
      RemoveBodyFromWorld(b);
      b.dirty = true;
      return;
    }
    target = MakeTr(p, q);
    moved = true;
    b.movedByCall = false;
  }
  b.tfVersion = v;
  // A requested move overrides the transform, but part by part: a position alone keeps the
  // rotation found above. The request is used up here, and movedByCall tells AfterStep to write a
  // kinematic body's pose back to its transform.
  if (b.hasMovePos || b.hasMoveRot) {
    if (b.hasMovePos) target.setOrigin(ToBt(b.movePos));
    if (b.hasMoveRot) target.setRotation(ToBt(b.moveRot));
    b.hasMovePos = b.hasMoveRot = false;
    moved = true;
    b.movedByCall = true;
  }
  if (moved) {
    if (b.kinematic) {
      // Bullet derives the velocity from the previous pose during the step.
      body->setWorldTransform(target);
      b.moving = true;
    } else {
      // For a dynamic body this is a teleport. Previous and current pose are set alike, so that
      // WriteInterpolated does not draw the body gliding between the two places.
      body->setWorldTransform(target);
      body->setInterpolationWorldTransform(target);
      body->activate(true);
      b.prevPos = b.curPos = FromBt(target.getOrigin());
      b.prevRot = b.curRot = FromBt(target.getRotation());
    }
  }
  if (!b.kinematic) LimitSpeed(b, dt);
  // Kept from before the solver runs, because events report the speed at which things met and the
  // solver has changed it by the time they are sent.
  b.preStepVelocity = FromBt(body->getLinearVelocity());
}

// Speeds no game object reaches (a fall of 1000 s gives 10,000 units/s): a
// body set or pushed beyond them would throw its neighbours to absurd places
// in the same step, and on to infinity. It is held to the limit instead.
void World::LimitSpeed(BodyRec& b, float dt) {
  constexpr float kMaxSpeed = 1e4f, kMaxSpin = 1e3f;
  btRigidBody* body = b.body.get();
  // The check is on the speed the body would reach with the forces applied so far, not just the
  // speed it has: mass 1 at rest with a force of 1e6 and a step of 0.02 would reach 20,000 and is
  // held to 10,000.
  btVector3 v = body->getLinearVelocity() + body->getTotalForce() * (body->getInvMass() * dt);
  btVector3 w = body->getAngularVelocity() + body->getInvInertiaTensorWorld() * body->getTotalTorque() * dt;
  // Written as a negated comparison so that a speed that is not a number counts as too fast.
  bool fast = !(v.length2() <= kMaxSpeed * kMaxSpeed), spinning = !(w.length2() <= kMaxSpin * kMaxSpin);
  if (!fast && !spinning) return;
  ReportOnce("speed:" + b.rb->gameObject()->Path(),
             Cat("physics: ", b.rb->DebugName(), ": speed beyond ", kMaxSpeed, " units/s or spin beyond ", kMaxSpin,
                 " rad/s; held to that"));
  auto clamp = [](const btVector3& x, float limit) {
    float m = std::max({std::fabs(x.x()), std::fabs(x.y()), std::fabs(x.z())});  // scaled first: x.length() may overflow
    if (!std::isfinite(m) || !(m > 0)) return btVector3(0, 0, 0);
    // Example: (30000, 40000, 0) with limit 10000 is divided by 40000 to (0.75, 1, 0) of length
    // 1.25, and becomes (6000, 8000, 0): the direction stays and the length is the limit.
    btVector3 u = x / m;
    return u * (limit / u.length());
  };
  // The forces are already part of v and w, so they are cleared; left in place they would be added
  // a second time in the step.
  body->clearForces();
  body->setLinearVelocity(fast ? clamp(v, kMaxSpeed) : v);
  body->setAngularVelocity(spinning ? clamp(w, kMaxSpin) : w);
}

// A body's triggers are separate Bullet objects that do not move with it by themselves. This puts
// them at its pose before each step; their boxes follow in Bullet's own update.
void World::UpdateTriggerPoses() {
  for (auto& b : bodies) {
    if (!b->inWorld || b->triggers.empty()) continue;
    const btTransform& bp = b->body->getWorldTransform();
    for (ColliderRec* t : b->triggers)
      if (t->inWorld) t->object->setWorldTransform(bp * t->local);
  }
}

void World::SyncJoints(float dt) {
  for (auto& jp : joints) {
    JointRec& j = *jp;
    Joint* jt = j.joint;
    Rigidbody* own = jt->GetComponent<Rigidbody>();
    BodyRec* a = own && own->rec_ && own->rec_->inWorld ? own->rec_ : nullptr;
    BodyRec* b = nullptr;
    bool connectedMissing = false;
    if (Rigidbody* cb = jt->connectedBody) {
      j.target = cb->Anchor();
      if (cb->rec_ && cb->rec_->inWorld) b = cb->rec_;
      else connectedMissing = true;
    } else if (j.target && !j.target->ptr) {
      connectedMissing = true;  // its body was destroyed: let go rather than pin it to the world
    } else {
      j.target.reset();
    }
    // An end that vanished, came back or was swapped makes the old constraint point at the wrong
    // body, so it is dropped and may be built again below.
    if ((j.a != a || j.b != b) && j.constraint) {
      world_->removeConstraint(j.constraint.get());
      j.constraint.reset();
    }
    j.a = a;
    j.b = b;
    if (!a || connectedMissing) continue;
    const btTransform& pa = a->body->getWorldTransform();
    // The connected anchor is worked out once, from the pose at the time both ends are first
    // ready: the joint's anchor goes to world space and then into the other body's space, or stays
    // in world space without one. Later moves must not shift it.
    if (!j.configured) {
      j.configured = true;
      if (jt->autoConfigureConnectedAnchor) {
        btVector3 wa = pa * ToBt(jt->anchor);
        jt->connectedAnchor = FromBt(b ? b->body->getWorldTransform().inverse() * wa : wa);
      }
    }
    if (auto* sj = dynamic_cast<SpringJoint*>(jt)) {
      btVector3 wa = pa * ToBt(sj->anchor);
      btVector3 wb = b ? b->body->getWorldTransform() * ToBt(sj->connectedAnchor) : ToBt(sj->connectedAnchor);
      btVector3 d = wb - wa;
      float len = d.length();
      float lo = std::min(sj->minDistance, sj->maxDistance), hi = std::max(sj->minDistance, sj->maxDistance);
      // With limits 1 and 3, a length of 5 gives 2, a length of 0.5 gives -0.5, and anything
      // between the limits gives 0, where the spring is slack and the damper is skipped too.
      float stretch = len > hi ? len - hi : (len < lo ? len - lo : 0.0f);
      if (stretch == 0 || len < 1e-6f) continue;
      btVector3 dir = d / len;
      btVector3 va = a->body->getVelocityInLocalPoint(wa - pa.getOrigin());
      btVector3 vb = b ? b->body->getVelocityInLocalPoint(wb - b->body->getWorldTransform().getOrigin()) : btVector3(0, 0, 0);
      // Positive when the two ends move apart, as dir runs from this body's anchor to the other
      // one. A stretch of 2 with spring 10, damper 1 and ends nearing at 3 gives a force of 10 * 2
      // - 3 = 17 along dir.
      float closing = (vb - va).dot(dir);
      btVector3 f = dir * (sj->spring * stretch + sj->damper * closing);
      if (!f.fuzzyZero() && std::isfinite(f.x()) && std::isfinite(f.y()) && std::isfinite(f.z())) {
        if (!a->kinematic) {
          a->body->applyForce(f, wa - pa.getOrigin());
          a->body->activate();
        }
        if (b && !b->kinematic) {
          b->body->applyForce(-f, wb - b->body->getWorldTransform().getOrigin());
          b->body->activate();
        }
      }
    } else if (dynamic_cast<FixedJoint*>(jt) && !j.constraint) {
      btRigidBody& rbA = *a->body;
      btRigidBody& rbB = b ? *b->body : btTypedConstraint::getFixedBody();
      // The relative pose is saved when the joint is first built. A constraint made again after a
      // rebuild uses the same frames, so the bodies return to their original arrangement and small
      // errors do not pile up.
      if (!j.framesSet) {
        j.frameA = btTransform::getIdentity();
        j.frameB = b ? b->body->getWorldTransform().inverse() * pa : pa;
        j.framesSet = true;
      }
      j.constraint = std::make_unique<btFixedConstraint>(rbA, rbB, j.frameA, j.frameB);
      // The true switches off collisions between the two joined bodies, which would otherwise push
      // against the joint where they overlap.
      world_->addConstraint(j.constraint.get(), true);
    }
  }
  (void)dt;
}

// Only objects on changed layers, or whose colliders had an ignore added or
// lifted, get new broadphase proxies (which drops and finds their pairs
// again): the bear's hurt window switches a layer pair twice per hit and must
// not wake the whole level.
void World::RefreshFilters() {
  filterDirty = false;
  // Sorted once so that listed can use a binary search for each collider.
  std::sort(dirtyFilterColliders.begin(), dirtyFilterColliders.end());
  auto listed = [&](const ColliderRec* c) {
    return !dirtyFilterColliders.empty() && c->anchor && c->anchor->ptr &&
           std::binary_search(dirtyFilterColliders.begin(), dirtyFilterColliders.end(), c->col->GetInstanceID());
  };
  auto refresh = [&](btCollisionObject* o, int layer) {
    btBroadphaseProxy* h = o->getBroadphaseHandle();
    if (!h) return;
    h->m_collisionFilterGroup = Group(layer);
    h->m_collisionFilterMask = Mask(layer);
    // Bullet creates the new proxy from the group and mask stored in the old one, so both must be
    // written before this call.
    world_->refreshBroadphaseProxy(o);
  };
  for (auto& c : colliders)
    if (c->object && c->inWorld && ((dirtyLayers >> c->layer & 1u) || listed(c.get()))) refresh(c->object.get(), c->layer);
  for (auto& b : bodies) {
    if (!b->body || !b->inWorld) continue;
    bool hit = dirtyLayers >> b->layer & 1u;
    for (ColliderRec* s : b->solids) hit = hit || listed(s);
    if (!hit) continue;
    refresh(b->body.get(), b->layer);
    // A sleeping body would not notice that its support no longer collides with it, so it is woken
    // to fall or settle again.
    b->body->activate();
  }
  dirtyLayers = 0;
  dirtyFilterColliders.clear();
}

// Queries call this first, so that colliders and bodies added or removed since the last step are
// seen. A transform that merely moved does not trigger it and shows up at the next Sync. The last
// step length is passed so that damping is left as it is.
void World::EnsureStructure() {
  if (structureDirty_ || filterDirty) Sync(lastDt_);
}

void World::Sync(float dt) {
  // The order below matters: owners before colliders, whose offsets are relative to them;
  // colliders before bodies, which are assembled from their shapes; bodies before trigger poses
  // and joints, which read body poses; and the purge last, when rebuilt bodies no longer point at
  // dead shapes.
  if (structureDirty_) ResolveOwners();
  // Most colliders stand still: the check is a few reads from four places in
  // memory per collider, so those are fetched a few colliders ahead.
  const size_t n = colliders.size();
  for (size_t i = 0; i < n; ++i) {
    if (i + 4 < n) {
      const ColliderRec& ahead = *colliders[i + 4];
      __builtin_prefetch(ahead.col);
      __builtin_prefetch(ahead.pose);
      __builtin_prefetch(ahead.owner);
    }
    if (i + 8 < n) __builtin_prefetch(colliders[i + 8].get());
    SyncCollider(*colliders[i]);
  }
  if (filterDirty) RefreshFilters();
  for (auto& b : bodies) SyncBody(*b, dt);
  lastDt_ = dt;
  UpdateTriggerPoses();
  SyncJoints(dt);
  PurgeGraveyard();
}

// A collider without a body moved by animation or code: bodies asleep on it
// or in its way wake, or they would hang in the air or be sunk into.
void World::WakeBodiesIn(const btVector3& lo, const btVector3& hi) {
  struct Waker : btBroadphaseAabbCallback {
    bool process(const btBroadphaseProxy* p) override {
      auto* o = static_cast<btCollisionObject*>(p->m_clientObject);
      if (o->getUserIndex() == (int)ObjKind::Body && !o->isStaticOrKinematicObject() && !o->isActive()) o->activate();
      return true;
    }
  } waker;
  // The box is widened a little, so that bodies resting just above the surface are found too.
  const btVector3 slop(0.05f, 0.05f, 0.05f);
  broadphase_->aabbTest(lo - slop, hi + slop, waker);
}

// Goes by the contacts left from the last step, which show what was resting on a kinematic body
// before it moves. A sleeping rider would otherwise stay behind in the air when its platform
// leaves.
void World::WakeRidersOfMovingKinematics() {
  bool any = false;
  for (auto& b : bodies) any = any || b->moving;
  if (!any) return;
  int n = dispatcher_->getNumManifolds();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
    const btCollisionObject* o[2] = {m->getBody0(), m->getBody1()};
    for (int s = 0; s < 2; ++s) {
      if (o[s]->getUserIndex() != (int)ObjKind::Body) continue;
      auto* b = static_cast<const BodyRec*>(o[s]->getUserPointer());
      if (b->moving && !o[1 - s]->isActive() && !o[1 - s]->isStaticOrKinematicObject())
        const_cast<btCollisionObject*>(o[1 - s])->activate();
    }
  }
}

// The whole step in order: components into Bullet, the simulation, poses back to the transforms,
// then events, so that handlers see the poses after the step. A step length that is zero, negative
// or not a number does nothing.
void World::Step(float dt) {
  if (!(dt > 0)) return;
  Sync(dt);
  WakeRidersOfMovingKinematics();
  gStepDt = dt;
  // With 0 as the number of substeps Bullet takes one step of exactly dt and gathers no time of
  // its own.
  world_->stepSimulation(dt, 0, dt);
  AfterStep();
  CollectAndDeliverEvents();
}

void World::AfterStep() {
  // Gathered first and switched off after the loop, because disabling a Rigidbody can take it out
  // of the list being walked.
  std::vector<Rigidbody*> fallen;
  for (auto& bp : bodies) {
    BodyRec& b = *bp;
    if (!b.inWorld) continue;
    btRigidBody* body = b.body.get();
    const btTransform& tr = body->getWorldTransform();
    Transform* t = b.rb->transform();
    if (!Finite(tr) || !std::isfinite(body->getLinearVelocity().x()) || !std::isfinite(body->getLinearVelocity().y()) ||
        !std::isfinite(body->getLinearVelocity().z())) {
      ReportOnce("blowup:" + b.rb->gameObject()->Path(),
                 Cat("physics: ", b.rb->DebugName(), ": the simulation gave a position that is not a number; body put back at its last pose"));
      // curPos and curRot still hold the last good pose, since they are updated further down,
      // after this check. The body is put there at rest.
      body->setWorldTransform(MakeTr(b.curPos, b.curRot));
      body->setInterpolationWorldTransform(body->getWorldTransform());
      body->setLinearVelocity(btVector3(0, 0, 0));
      body->setAngularVelocity(btVector3(0, 0, 0));
      continue;
    }
    if (!b.kinematic && tr.getOrigin().y() < killHeight) fallen.push_back(b.rb);
    b.prevPos = b.curPos;
    b.prevRot = b.curRot;
    b.curPos = FromBt(tr.getOrigin());
    b.curRot = FromBt(tr.getRotation());
    // A kinematic body is normally led by its transform, so it is written back only after a
    // requested move. A dynamic one is written while awake, or if it moved in the very step in
    // which it fell asleep.
    bool write = b.kinematic ? b.movedByCall : body->isActive() || b.prevPos != b.curPos;
    if (write && (t->position() != b.curPos || t->rotation() != b.curRot)) {
      t->SetPositionAndRotation(b.curPos, b.curRot);
      // The version is taken after the write, or the next SyncBody would take this pose for a
      // teleport by game code. The colliders below get the same treatment, as their transforms
      // moved along with the body.
      b.tfVersion = t->version();
      for (ColliderRec* c : b.solids) c->tfVersion = c->col->transform()->version();
      for (ColliderRec* c : b.triggers) c->tfVersion = c->col->transform()->version();
    }
    b.movedByCall = false;
  }
  for (Rigidbody* rb : fallen) {
    Log::Once(LogLevel::Warning, "physics:fell:" + rb->gameObject()->Path(),
              Cat("physics: ", rb->DebugName(), " fell below the world (y < ", killHeight, "); its body is switched off"));
    rb->SetEnabled(false);
  }
}

// Shows interpolating bodies between their last two simulated poses; alpha 0 is the earlier and 1
// the later, so from 0 to 4 an alpha of 0.25 shows 1. The simulation itself is not touched.
void World::WriteInterpolated(float alpha) {
  for (auto& bp : bodies) {
    BodyRec& b = *bp;
    if (!b.inWorld || b.kinematic || b.rb->interpolation != RigidbodyInterpolation::Interpolate) continue;
    Transform* t = b.rb->transform();
    uint32_t v = t->version();
    if (v != b.tfVersion && v != b.interpWrittenVersion) continue;  // game code moved it: a teleport for the next step
    Vector3 p = Vector3::LerpUnclamped(b.prevPos, b.curPos, alpha);
    Quaternion q = Quaternion::Slerp(b.prevRot, b.curRot, alpha);
    if (p == t->position() && q == t->rotation()) continue;
    t->SetPositionAndRotation(p, q);
    // Kept apart from tfVersion: SyncBody and RebuildBody learn from it that the transform shows
    // an in-between pose, and go on from the simulated one.
    b.interpWrittenVersion = t->version();
  }
}

// ---------------- events ----------------

namespace {
// One touching collider pair in one manifold. Sorting by key puts the manifolds of a pair side by
// side, and the manifold index as second criterion fixes the order of its contacts.
struct CurEntry {
  uint64_t key;
  int manifold;
  ColliderRec* a;
  ColliderRec* b;
  bool trigger;
  bool operator<(const CurEntry& o) const { return key != o.key ? key < o.key : manifold < o.manifold; }
};
}  // namespace

// Turns Bullet's contact points into collider pairs, compares them with the pairs of the last step
// and sends the difference as enter, stay and exit events.
void World::CollectAndDeliverEvents() {
  static thread_local std::vector<CurEntry> cur;
  cur.clear();
  contacts_.clear();
  int n = dispatcher_->getNumManifolds();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
    int nc = m->getNumContacts();
    if (nc == 0) continue;
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    if (o0->getUserIndex() < 1 || o1->getUserIndex() < 1) continue;
    uint64_t lastKey = 0;
    for (int j = 0; j < nc; ++j) {
      const btManifoldPoint& pt = m->getContactPoint(j);
      ColliderRec* c0 = ColliderOf(o0, pt.m_index0);
      ColliderRec* c1 = ColliderOf(o1, pt.m_index1);
      if (!c0 || !c1 || c0 == c1 || c0->removed || c1->removed) continue;
      bool trig = c0->trigger || c1->trigger;
      if (pt.getDistance() > (trig ? 0.0f : kSolidSlop)) continue;
      // The collider registered first is side A whichever way round Bullet has them, so a pair has
      // the same key in every step. Serials 3 and 7 give 3 in the upper half of the key and 7 in
      // the lower.
      ColliderRec* a = c0->serial < c1->serial ? c0 : c1;
      ColliderRec* b = a == c0 ? c1 : c0;
      uint64_t key = ((uint64_t)a->serial << 32) | b->serial;
      if (key == lastKey) continue;
      lastKey = key;
      cur.push_back({key, i, a, b, trig});
    }
  }
  std::sort(cur.begin(), cur.end());

  std::vector<PendingEvent> events;
  std::vector<PairState> next;
  next.reserve(cur.size());
  events.reserve(cur.size() + pairs_.size() / 8);
  auto gatherContacts = [&](PendingEvent& e, size_t from, size_t to) {
    // An event stores a range of contacts_ rather than its own list, so the list must stay
    // unchanged until the events are delivered.
    e.firstContact = (int)contacts_.size();
    for (size_t k = from; k < to; ++k) {
      btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(cur[k].manifold);
      const btCollisionObject* o0 = m->getBody0();
      for (int j = 0; j < m->getNumContacts(); ++j) {
        const btManifoldPoint& pt = m->getContactPoint(j);
        ColliderRec* c0 = ColliderOf(o0, pt.m_index0);
        ColliderRec* c1 = ColliderOf(m->getBody1(), pt.m_index1);
        if (!((c0 == e.a && c1 == e.b) || (c0 == e.b && c1 == e.a))) continue;
        if (pt.getDistance() > kSolidSlop) continue;
        // Bullet's normal points from body 1 to body 0; ours points towards side A.
        Vector3 nrm = FromBt(pt.m_normalWorldOnB);
        if (c0 != e.a) nrm = -nrm;
        ContactData cd;
        cd.point = FromBt((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f);
        cd.normal = nrm;
        cd.separation = pt.getDistance();
        cd.impulse = pt.getAppliedImpulse();
        contacts_.push_back(cd);
      }
    }
    e.contactCount = (int)contacts_.size() - e.firstContact;
  };
  auto velocityOf = [](ColliderRec* c) -> Vector3 {
    return c->body && c->body->inWorld ? c->body->preStepVelocity : Vector3{};
  };

  // Both lists are sorted by key and are walked together; a list that has run out counts as the
  // largest key. Old pairs {5, 9} against new ones {9, 12} give an exit for 5, a stay for 9 and an
  // enter for 12.
  size_t oi = 0, ci = 0;
  while (oi < pairs_.size() || ci < cur.size()) {
    uint64_t ok = oi < pairs_.size() ? pairs_[oi].key : ~0ull;
    uint64_t ck = ci < cur.size() ? cur[ci].key : ~0ull;
    if (ok < ck) {
      PairState& p = pairs_[oi++];
      PendingEvent e{EventType::Exit, p.trigger, p.key, p.a, p.b};
      e.toA = p.enteredA;
      e.toB = p.enteredB;
      if (e.toA || e.toB) events.push_back(e);
      continue;
    }
    size_t end = ci + 1;
    while (end < cur.size() && cur[end].key == ck) ++end;
    const CurEntry& c = cur[ci];
    PairState ns;
    ns.key = ck;
    ns.a = c.a;
    ns.b = c.b;
    ns.trigger = c.trigger;
    EventType type = EventType::Enter;
    if (ok == ck) {
      PairState& p = pairs_[oi++];
      if (p.trigger == c.trigger) {
        ns.enteredA = p.enteredA;
        ns.enteredB = p.enteredB;
        type = EventType::Stay;
      } else {
        // The pair still touches but changed between solid and trigger. The old kind of contact
        // ends first, and the new one starts as an enter with its entered flags unset.
        PendingEvent x{EventType::Exit, p.trigger, p.key, p.a, p.b};
        x.toA = p.enteredA;
        x.toB = p.enteredB;
        events.push_back(x);
      }
    }
    PendingEvent e{type, c.trigger, ck, c.a, c.b};
    if (!c.trigger) {
      e.relVelA = velocityOf(c.b) - velocityOf(c.a);
      gatherContacts(e, ci, end);
    }
    events.push_back(e);
    next.push_back(ns);
    ci = end;
  }
  // Done before delivery, because Deliver keeps the entered flags in pairs_ and a handler that
  // removes a collider erases its pairs there. The merge produced the new list in key order, as
  // the search needs.
  pairs_.swap(next);
  Deliver(events);
}

void World::Deliver(std::vector<PendingEvent>& events) {
  ++delivering_;
  // Handlers can erase pairs, which moves the entries, so a pointer from here is valid just until
  // the next handler runs; the loop looks the pair up again after each one.
  auto find = [&](uint64_t key) -> PairState* {
    auto it = std::lower_bound(pairs_.begin(), pairs_.end(), key, [](const PairState& p, uint64_t k) { return p.key < k; });
    return it != pairs_.end() && it->key == key ? &*it : nullptr;
  };
  for (const PendingEvent& e : events) {
    if (e.type == EventType::Exit) {
      if (e.toA) DeliverSide(e, true);
      if (e.toB) DeliverSide(e, false);
      continue;
    }
    PairState* p = find(e.key);
    if (!p || p->trigger != e.trigger) continue;
    if (e.type == EventType::Enter) {
      if (!e.a->removed) {
        // Set before the handler runs: if the handler removes either collider, RemoveCollider sees
        // the flag and sends this side its matching exit.
        p->enteredA = true;
        DeliverSide(e, true);
      }
      p = find(e.key);
      if (!p || e.b->removed) continue;
      p->enteredB = true;
      DeliverSide(e, false);
    } else {
      // A side that never had its enter gets no stay either.
      if (p->enteredA && !e.a->removed) DeliverSide(e, true);
      p = find(e.key);
      if (p && p->enteredB && !e.b->removed) DeliverSide(e, false);
    }
  }
  --delivering_;
}

// Sends an event to the behaviours on one side's object and on its body's object, seen from that
// side: normals, impulse and relative velocity are turned round for side B.
void World::DeliverSide(const PendingEvent& e, bool sideA) {
  ColliderRec* self = sideA ? e.a : e.b;
  ColliderRec* other = sideA ? e.b : e.a;
  if (!self->anchor || !self->anchor->ptr) return;
  GameObject* go = self->col->gameObject();
  if (!go) return;
  HookBits hook;
  if (e.trigger) hook = e.type == EventType::Enter ? kHookTriggerEnter : e.type == EventType::Stay ? kHookTriggerStay : kHookTriggerExit;
  else hook = e.type == EventType::Enter ? kHookCollisionEnter : e.type == EventType::Stay ? kHookCollisionStay : kHookCollisionExit;

  // Receivers: the collider's object, and the body's object for child colliders.
  // A collider that is leaving the world tells its own behaviours even while
  // their object goes inactive (they are still enabled and not destroyed).
  const bool leaving = e.type == EventType::Exit && e.leaving == self;
  auto receives = [leaving](const Behaviour* b) {
    return b->isActiveAndEnabled() || (leaving && b->enabled() && !b->IsDestroyed());
  };
  // Receivers are listed before the first call, because a handler may add or destroy components.
  // The shared anchor tells afterwards whether a behaviour still exists, and it is tested before
  // each call.
  struct Target {
    Behaviour* b;
    std::shared_ptr<ObjectAnchor> anchor;
  };
  std::vector<Target> targets;
  auto collect = [&](GameObject* g) {
    for (auto& c : g->components()) {
      // The transform and physics components are never behaviours; skipping
      // them spares a failing cast (name compares) per component and event.
      const TypeInfo& type = c->Type();
      if (c.get() == g->transform() || type.IsA(Collider::StaticType()) || type.IsA(Rigidbody::StaticType())) continue;
      auto* b = dynamic_cast<Behaviour*>(c.get());
      if (b && b->WantsHook(hook) && receives(b)) targets.push_back({b, b->Anchor()});
    }
  };
  collect(go);
  Rigidbody* body = self->body && self->body->anchor && self->body->anchor->ptr ? self->body->rb : nullptr;
  // The record may have lost its body already, for example when the body was removed first; the
  // component is then asked instead. The test below keeps a behaviour on the same object from
  // being called twice.
  if (!body) body = self->col->attachedRigidbody();
  if (body && body->gameObject() != go) collect(body->gameObject());
  if (targets.empty()) return;

  // Null when the other component is already destroyed, so handlers have to expect a null
  // collider, and in a Collision also a null object.
  Collider* otherCol = other->anchor && other->anchor->ptr ? other->col : nullptr;
  if (e.trigger) {
    for (auto& t : targets) {
      if (!t.anchor->ptr || !receives(t.b)) continue;
      if (hook == kHookTriggerEnter) Guard(t.b, "OnTriggerEnter", [&] { t.b->OnTriggerEnter(otherCol); });
      else if (hook == kHookTriggerStay) Guard(t.b, "OnTriggerStay", [&] { t.b->OnTriggerStay(otherCol); });
      else Guard(t.b, "OnTriggerExit", [&] { t.b->OnTriggerExit(otherCol); });
    }
    return;
  }
  Collision col;
  col.collider = otherCol;
  if (otherCol) {
    col.gameObject = otherCol->gameObject();
    col.rigidbody = otherCol->attachedRigidbody();
    col.transform = col.rigidbody ? col.rigidbody->transform() : otherCol->transform();
  }
  col.relativeVelocity = sideA ? e.relVelA : -e.relVelA;
  Vector3 impulse;
  for (int i = 0; i < e.contactCount; ++i) {
    const ContactData& cd = contacts_[e.firstContact + i];
    ContactPoint cp;
    cp.point = cd.point;
    cp.normal = sideA ? cd.normal : -cd.normal;
    cp.separation = cd.separation;
    // Each contact pushes along its normal, which points towards this side, so the sum is the push
    // this side received: two contacts with upward normals and impulses 3 and 4 give (0, 7, 0).
    impulse += cp.normal * cd.impulse;
    col.contacts.push_back(cp);
  }
  col.impulse = impulse;
  for (auto& t : targets) {
    if (!t.anchor->ptr || !receives(t.b)) continue;
    if (hook == kHookCollisionEnter) Guard(t.b, "OnCollisionEnter", [&] { t.b->OnCollisionEnter(col); });
    else if (hook == kHookCollisionStay) Guard(t.b, "OnCollisionStay", [&] { t.b->OnCollisionStay(col); });
    else Guard(t.b, "OnCollisionExit", [&] { t.b->OnCollisionExit(col); });
  }
}

namespace {
// Registers at load time that a static reset destroys the world. The next World::Get then builds a
// new one and reads the configuration afresh, so layer changes and ignored pairs do not carry
// over.
[[maybe_unused]] const bool kReset = [] {
  StaticReset::Add([] { World::Destroy(); });
  return true;
}();
}  // namespace

}  // namespace bt::physics_detail
