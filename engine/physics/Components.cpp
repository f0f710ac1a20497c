// Collider, rigid body and joint components; materials, layers and settings.
#include <algorithm>
#include <cmath>
#include <fstream>

#include "engine/core/JsonStrict.h"
#include "engine/core/App.h"
#include "engine/core/Engine.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/StaticReset.h"
#include "engine/core/Time.h"
#include "engine/physics/PhysicsConfig.h"
#include "engine/physics/PhysicsInternal.h"
#include "engine/core/Mesh.h"

namespace bt {

using physics_detail::BodyRec;
using physics_detail::ColliderRec;
using physics_detail::FromBt;
using physics_detail::MakeTr;
using physics_detail::ToBt;
using physics_detail::World;

namespace {
// Guards the setters below: on false the caller returns and the body keeps its former state. The
// log key joins component and quantity, so a value that is bad each frame does not flood the log.
bool CheckFinite(const Component* c, const Vector3& v, const char* what) {
  if (v.isFinite()) return true;
  Log::Once(LogLevel::Error, Cat("physics:nan:", c->DebugName(), ":", what),
            Cat("physics: ", c->DebugName(), ": ", what, " is not a number; ignored"));
  return false;
}
// Gives the Bullet body behind a component, or null when it has no record or still is not in the
// world. Callers then fall back on the transform or the pending velocities. Being const does not
// make it passive: it may add waiting bodies to the world.
btRigidBody* LiveBody(const Rigidbody* rb) {
  BodyRec* r = rb->rec_;
  // A body added this frame enters the world on first use, so forces given in
  // Start or the first FixedUpdate are not lost.
  if (r && !r->inWorld) {
    World::Get().EnsureStructure();
    // Read again, because EnsureStructure may have changed the record.
    r = rb->rec_;
  }
  return r && r->inWorld && r->body ? r->body.get() : nullptr;
}
}  // namespace

// When two materials disagree, the mode with the higher enum value wins, so the order of the
// enumerators is part of the behaviour. With the order ReadCombine uses, Average at 0.4 against
// Multiply at 0.5 is multiplied, giving 0.2.
float PhysicMaterial::Combine(float a, PhysicMaterialCombine ma, float b, PhysicMaterialCombine mb) {
  switch (std::max(ma, mb)) {
    case PhysicMaterialCombine::Average: return (a + b) * 0.5f;
    case PhysicMaterialCombine::Minimum: return std::min(a, b);
    case PhysicMaterialCombine::Multiply: return a * b;
    case PhysicMaterialCombine::Maximum: return std::max(a, b);
  }
  return (a + b) * 0.5f;
}

// ---------------- Collider ----------------

Collider::~Collider() {
  // IfExists keeps teardown from creating a new world just to remove something from it; the other
  // removal paths do the same.
  if (rec_ && World::IfExists()) World::Get().RemoveCollider(this);
}
void Collider::Awake() {}
void Collider::OnEnable() { World::Get().AddCollider(this); }
void Collider::OnDisable() {
  if (World::IfExists()) World::Get().RemoveCollider(this);
}
// Ignored pairs are dropped here and not in OnDisable, so they outlast switching a collider off
// and on. Erasing keeps the remaining pairs in order, which the binary searches in IgnoreCollision
// and GetIgnoreCollision need.
void Collider::OnDestroy() {
  if (auto* w = World::IfExists()) {
    w->RemoveCollider(this);
    uint64_t id = GetInstanceID();
    std::erase_if(w->ignoredPairs, [id](auto& p) { return p.first == id || p.second == id; });
  }
}

bool Collider::inWorld() const { return rec_ && rec_->inWorld && rec_->valid; }

// With a record, the answer is the body the physics world has attached, unless that body is
// already removed; without one, the hierarchy is searched.
Rigidbody* Collider::attachedRigidbody() const {
  if (rec_) return rec_->body && !rec_->body->removed ? rec_->body->rb : nullptr;
  return GetComponentInParent<Rigidbody>();
}

// World-space box of the shape. When the collider has no usable shape or pose, the result is a box
// of zero size at the transform's position, so callers cannot tell from the type that it failed.
Bounds Collider::bounds() const {
  Bounds out(transform()->position(), Vector3{});
  // Enabled this frame (a water volume read in Start): it enters the world now.
  if (rec_ && !rec_->inWorld) World::Get().EnsureStructure();
  if (!rec_ || !rec_->inWorld || !rec_->shape) return out;
  btTransform pose;
  // Triggers and colliders without a body have a collision object of their own, whose pose is used
  // directly. Others are part of their body, so their pose is the body's times the local offset.
  if (rec_->object && (!rec_->body || rec_->trigger)) pose = rec_->object->getWorldTransform();
  else if (rec_->body && rec_->body->body) pose = rec_->body->body->getWorldTransform() * rec_->local;
  else return out;
  btVector3 lo, hi;
  rec_->shape->getAabb(pose, lo, hi);
  out.SetMinMax(FromBt(lo), FromBt(hi));
  return out;
}

// Works from the transform's current pose, not the Bullet one. The point is brought into a frame
// that is rotated and centred but not scaled, so the scale goes into the shape's sizes instead. A
// point inside a box, sphere or capsule comes back as itself, apart from rounding in the box case.
Vector3 Collider::ClosestPoint(const Vector3& p) const {
  Transform* t = transform();
  Vector3 scale = t->lossyScale();
  Vector3 c = t->TransformPoint(center);
  Quaternion r = t->rotation();
  Vector3 local = r.inverse() * (p - c);
  if (auto* b = dynamic_cast<const BoxCollider*>(this)) {
    // Absolute values keep the half extents positive under mirrored scales: size 2 with scale -3
    // gives 3. std::clamp needs its lower bound not to exceed the upper.
    Vector3 he = Vector3::Scale(b->size, {std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)}) * 0.5f;
    Vector3 q{std::clamp(local.x, -he.x, he.x), std::clamp(local.y, -he.y, he.y), std::clamp(local.z, -he.z, he.z)};
    return c + r * q;
  }
  if (auto* s = dynamic_cast<const SphereCollider*>(this)) {
    // A sphere stays a sphere under uneven scale, by taking the largest axis.
    float rad = s->radius * std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
    if (local.magnitude() <= rad) return p;
    return c + r * (local.normalized() * rad);
  }
  if (auto* cap = dynamic_cast<const CapsuleCollider*>(this)) {
    int axis = std::clamp(cap->direction, 0, 2);
    float along = std::fabs(scale[axis]);
    float across = 0;
    for (int i = 0; i < 3; ++i)
      if (i != axis) across = std::max(across, std::fabs(scale[i]));
    float rad = cap->radius * across;
    // Half the length of the inner segment, without the caps. Height 2 and radius 0.5 at scale 1
    // give 0.5, so the segment runs from -0.5 to 0.5. A capsule shorter than its diameter gets 0
    // and behaves as a sphere.
    float half = std::max(0.0f, cap->height * along * 0.5f - rad);
    Vector3 seg;
    seg[axis] = std::clamp(local[axis], -half, half);
    Vector3 d = local - seg;
    if (d.magnitude() <= rad) return p;
    return c + r * (seg + d.normalized() * rad);
  }
  // Other shapes are approximated by their world-space box, so the result may lie off the real
  // surface.
  Bounds b = bounds();
  Vector3 lo = b.min(), hi = b.max();
  return {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y), std::clamp(p.z, lo.z, hi.z)};
}

// ---------------- Rigidbody ----------------

Rigidbody::~Rigidbody() {
  if (rec_ && World::IfExists()) World::Get().RemoveBody(this);
}
void Rigidbody::Awake() {}
void Rigidbody::OnEnable() { World::Get().AddBody(this); }
void Rigidbody::OnDisable() {
  if (World::IfExists()) World::Get().RemoveBody(this);
}
void Rigidbody::OnDestroy() {
  if (World::IfExists()) World::Get().RemoveBody(this);
}
// Unlike Collider::inWorld, this asks LiveBody and may itself bring the body into the world.
bool Rigidbody::inWorld() const { return LiveBody(this) != nullptr; }

Vector3 Rigidbody::velocity() const {
  if (auto* b = LiveBody(this)) return FromBt(b->getLinearVelocity());
  return pendingVelocity_;
}
// Without a live body the value waits in pendingVelocity_, where velocity() reads it back. A
// kinematic body ignores the call.
void Rigidbody::SetVelocity(const Vector3& v) {
  if (!CheckFinite(this, v, "velocity")) return;
  if (auto* b = LiveBody(this)) {
    if (rec_->kinematic) return;
    b->setLinearVelocity(ToBt(v));
    // A sleeping body is not moved by Bullet, so the new velocity would have no effect until
    // something else woke it.
    b->activate(true);
  } else {
    pendingVelocity_ = v;
  }
}
Vector3 Rigidbody::angularVelocity() const {
  if (auto* b = LiveBody(this)) return FromBt(b->getAngularVelocity());
  return pendingAngular_;
}
void Rigidbody::SetAngularVelocity(const Vector3& w) {
  if (!CheckFinite(this, w, "angular velocity")) return;
  if (auto* b = LiveBody(this)) {
    if (rec_->kinematic) return;
    b->setAngularVelocity(ToBt(w));
    b->activate(true);
  } else {
    pendingAngular_ = w;
  }
}
// Linear velocity plus the spin's share at that point. In the pending case, an angular velocity of
// (0, 2, 0) and a point 1 along x add (0, 0, -2).
Vector3 Rigidbody::GetPointVelocity(const Vector3& p) const {
  if (auto* b = LiveBody(this)) return FromBt(b->getVelocityInLocalPoint(ToBt(p) - b->getWorldTransform().getOrigin()));
  return pendingVelocity_ + Vector3::Cross(pendingAngular_, p - transform()->position());
}

Vector3 Rigidbody::position() const {
  if (auto* b = LiveBody(this)) return FromBt(b->getWorldTransform().getOrigin());
  return transform()->position();
}
Quaternion Rigidbody::rotation() const {
  if (auto* b = LiveBody(this)) return FromBt(b->getWorldTransform().getRotation());
  return transform()->rotation();
}

// Moves a body at once, with no travel in between. The caller must have got a live body from
// LiveBody first, since neither the record nor the body is tested here.
static void Teleport(Rigidbody* rb, const btTransform& tr) {
  BodyRec* r = rb->rec_;
  btRigidBody* b = r->body.get();
  b->setWorldTransform(tr);
  // Bullet keeps a second pose for interpolation; left at the old place, it would disagree with
  // the new one.
  b->setInterpolationWorldTransform(tr);
  b->activate(true);
  // A target left by MovePosition or MoveRotation is dropped, or it could pull the body away
  // again.
  r->hasMovePos = r->hasMoveRot = false;
  Vector3 p = FromBt(tr.getOrigin());
  Quaternion q = FromBt(tr.getRotation());
  // Making both poses equal leaves nothing to blend, so the body does not appear to slide from the
  // old place to the new.
  r->prevPos = r->curPos = p;
  r->prevRot = r->curRot = q;
  rb->transform()->SetPositionAndRotation(p, q);
  // Must follow the write to the transform, so that the stored version is the one this write
  // produced.
  r->tfVersion = rb->transform()->version();
  // Triggers have separate collision objects that do not follow the body by themselves, so they
  // are placed here.
  for (ColliderRec* c : r->triggers)
    if (c->inWorld) c->object->setWorldTransform(tr * c->local);
}

void Rigidbody::SetPosition(const Vector3& p) {
  if (!CheckFinite(this, p, "position")) return;
  if (auto* b = LiveBody(this)) {
    btTransform tr = b->getWorldTransform();
    tr.setOrigin(ToBt(p));
    Teleport(this, tr);
  } else {
    transform()->SetPosition(p);
  }
}
void Rigidbody::SetRotation(const Quaternion& q) {
  if (!q.isFinite()) {
    // The NaN vector is there to reuse CheckFinite's log message for a quaternion.
    CheckFinite(this, Vector3{NAN, 0, 0}, "rotation");
    return;
  }
  if (auto* b = LiveBody(this)) {
    btTransform tr = b->getWorldTransform();
    // Setting one half of the pose starts from the body's current transform, so a new rotation
    // keeps the position, and SetPosition likewise keeps the rotation.
    tr.setRotation(ToBt(q.normalized()));
    Teleport(this, tr);
  } else {
    transform()->SetRotation(q);
  }
}
// With a record, this only stores a target and leaves the body where it is; a second call before
// the target is used replaces the first. The record is enough, so LiveBody is not needed. Without
// a record the transform moves at once.
void Rigidbody::MovePosition(const Vector3& p) {
  if (!CheckFinite(this, p, "position")) return;
  if (rec_) {
    rec_->hasMovePos = true;
    rec_->movePos = p;
  } else {
    transform()->SetPosition(p);
  }
}
void Rigidbody::MoveRotation(const Quaternion& q) {
  if (!q.isFinite()) {
    CheckFinite(this, Vector3{NAN, 0, 0}, "rotation");
    return;
  }
  if (rec_) {
    rec_->hasMoveRot = true;
    rec_->moveRot = q.normalized();
  } else {
    transform()->SetRotation(q);
  }
}

// Before the body is live, just the modes that change velocity at once can be kept: an impulse of
// 10 on mass 2 adds 5 to the pending velocity. Force and Acceleration act over a step and are not
// stored.
void Rigidbody::AddForce(const Vector3& f, ForceMode mode) {
  if (!CheckFinite(this, f, "force")) return;
  btRigidBody* b = LiveBody(this);
  if (!b) {
    if (mode == ForceMode::Impulse && mass > 0) pendingVelocity_ += f / mass;
    else if (mode == ForceMode::VelocityChange) pendingVelocity_ += f;
    return;
  }
  if (rec_->kinematic) return;
  btVector3 v = ToBt(f);
  // Bullet takes forces and impulses and divides by mass, so the two modes that ignore mass
  // multiply by it first. With mass 2, an acceleration of 3 is applied as force 6, which gives 3
  // again.
  switch (mode) {
    case ForceMode::Force: b->applyCentralForce(v); break;
    case ForceMode::Acceleration: b->applyCentralForce(v * rec_->mass); break;
    case ForceMode::Impulse: b->applyCentralImpulse(v); break;
    case ForceMode::VelocityChange: b->applyCentralImpulse(v * rec_->mass); break;
  }
  b->activate(true);
}
void Rigidbody::AddRelativeForce(const Vector3& f, ForceMode mode) { AddForce(rotation() * f, mode); }

// The pending case keeps VelocityChange alone; turning an impulse into spin needs the inertia,
// which is known once the body exists.
void Rigidbody::AddTorque(const Vector3& t, ForceMode mode) {
  if (!CheckFinite(this, t, "torque")) return;
  btRigidBody* b = LiveBody(this);
  if (!b) {
    if (mode == ForceMode::VelocityChange) pendingAngular_ += t;
    return;
  }
  if (rec_->kinematic) return;
  btVector3 v = ToBt(t);
  switch (mode) {
    case ForceMode::Force: b->applyTorque(v); break;
    // Acceleration is turned into a change of spin for one fixed step: 10 at a step of 0.02 adds
    // 0.2. The angular factor is applied by hand because setAngularVelocity does not apply it, and
    // locked axes would start to turn.
    case ForceMode::Acceleration: b->setAngularVelocity(b->getAngularVelocity() + v * b->getAngularFactor() * Time::fixedDeltaTime); break;
    case ForceMode::Impulse: b->applyTorqueImpulse(v); break;
    case ForceMode::VelocityChange: b->setAngularVelocity(b->getAngularVelocity() + v * b->getAngularFactor()); break;
  }
  b->activate(true);
}

void Rigidbody::AddRelativeTorque(const Vector3& t, ForceMode mode) { AddTorque(rotation() * t, mode); }

void Rigidbody::AddForceAtPosition(const Vector3& f, const Vector3& p, ForceMode mode) {
  if (!CheckFinite(this, f, "force") || !CheckFinite(this, p, "force position")) return;
  btRigidBody* b = LiveBody(this);
  if (!b) {
    // Without a live body the point of attack is ignored: what AddForce can keep pending is kept,
    // and the turning effect is not.
    AddForce(f, mode);
    return;
  }
  if (rec_->kinematic) return;
  // Bullet wants the point as an offset from the body's centre along world axes, not as a world
  // position.
  btVector3 v = ToBt(f), rel = ToBt(p) - b->getWorldTransform().getOrigin();
  switch (mode) {
    case ForceMode::Force: b->applyForce(v, rel); break;
    case ForceMode::Acceleration: b->applyForce(v * rec_->mass, rel); break;
    case ForceMode::Impulse: b->applyImpulse(v, rel); break;
    case ForceMode::VelocityChange: b->applyImpulse(v * rec_->mass, rel); break;
  }
  b->activate(true);
}

// The push falls off linearly to nothing at the radius, and a radius of 0 or less means full
// strength at any distance. The modifier lowers the centre to lift bodies. With centre at the
// origin, modifier 3, radius 10, force 100 and a body at (4, 0, 0), the distance is 5, the scale
// 0.5 and the push (40, 30, 0).
void Rigidbody::AddExplosionForce(float force, const Vector3& center, float radius, float upwardsModifier, ForceMode mode) {
  if (!std::isfinite(force) || !std::isfinite(radius) || !std::isfinite(upwardsModifier) ||
      !CheckFinite(this, center, "explosion centre"))
    return;
  Vector3 from = center - Vector3::up() * upwardsModifier;
  Vector3 d = position() - from;
  float dist = d.magnitude();
  if (radius > 0 && dist > radius) return;
  float scale = radius > 0 ? 1.0f - dist / radius : 1.0f;
  // A body almost at the centre has no usable direction and would divide by nearly zero, so it is
  // pushed straight up.
  Vector3 dir = dist > 1e-5f ? d / dist : Vector3::up();
  AddForce(dir * (force * scale), mode);
}

// The velocities are cleared first, or the body would resume its old motion on waking. Kinematic
// bodies are left alone here and in WakeUp, and IsSleeping reports false for them.
void Rigidbody::Sleep() {
  if (auto* b = LiveBody(this); b && !rec_->kinematic) {
    b->setLinearVelocity(btVector3(0, 0, 0));
    b->setAngularVelocity(btVector3(0, 0, 0));
    b->setActivationState(ISLAND_SLEEPING);
  }
}
void Rigidbody::WakeUp() {
  if (auto* b = LiveBody(this); b && !rec_->kinematic) b->activate(true);
}
bool Rigidbody::IsSleeping() const {
  auto* b = LiveBody(this);
  return b && !rec_->kinematic && b->getActivationState() == ISLAND_SLEEPING;
}

// ---------------- joints ----------------

Joint::~Joint() {
  if (rec_ && World::IfExists()) World::Get().RemoveJoint(this);
}
void Joint::OnEnable() { World::Get().AddJoint(this); }
void Joint::OnDisable() {
  if (World::IfExists()) World::Get().RemoveJoint(this);
}

GameObject* RaycastHit::gameObject() const { return collider ? collider->gameObject() : nullptr; }

// ---------------- registration ----------------

BT_REGISTER(Collider, Component) {
  // The derived colliders below register just their own fields and name Collider as their base for
  // these.
  t.Field("isTrigger", &Collider::isTrigger);
  t.Field("material", &Collider::material);
  t.Field("center", &Collider::center);
}
BT_REGISTER(BoxCollider, Collider) { t.Field("size", &BoxCollider::size); }
BT_REGISTER(SphereCollider, Collider) { t.Field("radius", &SphereCollider::radius); }
BT_REGISTER(CapsuleCollider, Collider) {
  t.Field("radius", &CapsuleCollider::radius);
  t.Field("height", &CapsuleCollider::height);
  t.Field("direction", &CapsuleCollider::direction);
}
BT_REGISTER(MeshCollider, Collider) {
  // The registered name is "mesh" although the member is sharedMesh; the two need not match.
  t.Field("mesh", &MeshCollider::sharedMesh);
  t.Field("vertices", &MeshCollider::vertices);
  t.Field("triangles", &MeshCollider::triangles);
}
BT_ENUM_NAMES(RigidbodyInterpolation, None, Interpolate);

BT_REGISTER(TerrainCollider, Collider) {
  t.Field("countX", &TerrainCollider::countX);
  t.Field("countZ", &TerrainCollider::countZ);
  t.Field("cellSize", &TerrainCollider::cellSize);
  t.Field("heights", &TerrainCollider::heights);
}
BT_REGISTER(Rigidbody, Component) {
  t.Field("mass", &Rigidbody::mass);
  t.Field("drag", &Rigidbody::drag);
  t.Field("angularDrag", &Rigidbody::angularDrag);
  t.Field("useGravity", &Rigidbody::useGravity);
  t.Field("isKinematic", &Rigidbody::isKinematic);
  t.Field("interpolation", &Rigidbody::interpolation);
  t.Field("constraints", &Rigidbody::constraints);
  // Goes through the setter instead of a plain field, so loaded values get the finite check and
  // wait as pending velocity while no body is live.
  t.Property<Vector3>(
      "velocity", [](const Rigidbody& r) { return r.velocity(); }, [](Rigidbody& r, const Vector3& v) { r.SetVelocity(v); });
}
BT_REGISTER(Joint, Component) {
  t.Field("connectedBody", &Joint::connectedBody);
  t.Field("anchor", &Joint::anchor);
  t.Field("connectedAnchor", &Joint::connectedAnchor);
  t.Field("autoConfigureConnectedAnchor", &Joint::autoConfigureConnectedAnchor);
}
BT_REGISTER(SpringJoint, Joint) {
  t.Field("spring", &SpringJoint::spring);
  t.Field("damper", &SpringJoint::damper);
  t.Field("minDistance", &SpringJoint::minDistance);
  t.Field("maxDistance", &SpringJoint::maxDistance);
}
BT_REGISTER(FixedJoint, Joint) {}

// ---------------- settings files ----------------

namespace {
// Accepts a number from 0 to 3 or an exact, case-sensitive name. The index is cast to the enum, so
// the names must stay in the enum's order. On failure out is untouched.
bool ReadCombine(const Json& j, PhysicMaterialCombine& out) {
  static const char* names[] = {"Average", "Minimum", "Multiply", "Maximum"};
  if (j.is_number_integer() && j.get<int>() >= 0 && j.get<int>() <= 3) {
    out = (PhysicMaterialCombine)j.get<int>();
    return true;
  }
  if (j.is_string())
    for (int i = 0; i < 4; ++i)
      if (j.get<std::string>() == names[i]) {
        out = (PhysicMaterialCombine)i;
        return true;
      }
  return false;
}

// Strict about what is there, lenient about what is not: absent keys keep PhysicMaterial's
// defaults, while an unknown key or a bad value rejects the whole material. Errors name the place,
// as in "physics_materials/ice.json: /bounciness: bad value" and the value.
std::shared_ptr<PhysicMaterial> MaterialFromJson(const Json& j, const std::string& rel, std::string* error) {
  if (!j.is_object()) {
    if (error) *error = rel + ": expected an object";
    return nullptr;
  }
  auto m = std::make_shared<PhysicMaterial>();
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& k = it.key();
    const Json& v = it.value();
    bool ok = true;
    if (k == "dynamicFriction" || k == "staticFriction" || k == "bounciness") {
      ok = v.is_number() && std::isfinite(v.get<double>()) && v.get<double>() >= 0;
      // The nested choice yields the member itself, so the one assignment writes to whichever
      // field the key names.
      if (ok) (k == "dynamicFriction" ? m->dynamicFriction : k == "staticFriction" ? m->staticFriction : m->bounciness) = v.get<float>();
    } else if (k == "frictionCombine") {
      ok = ReadCombine(v, m->frictionCombine);
    } else if (k == "bounceCombine") {
      ok = ReadCombine(v, m->bounceCombine);
    } else {
      if (error) *error = rel + ": /" + k + ": unknown field";
      return nullptr;
    }
    if (!ok) {
      if (error) *error = rel + ": /" + k + ": bad value " + QuoteJson(v);
      return nullptr;
    }
  }
  return m;
}

// The asset loader registered below for PhysicMaterial. The name "ice" is read from
// physics_materials/ice.json and stored in the material, which FromJsonText does not do.
std::shared_ptr<PhysicMaterial> LoadMaterial(const std::string& name, std::string* error) {
  std::string rel = "physics_materials/" + name + ".json";
  Json j;
  std::string err;
  if (!ReadJsonFile(Assets::PathOf(rel), rel, j, &err)) {
    if (error) *error = err;
    return nullptr;
  }
  auto m = MaterialFromJson(j, rel, error);
  if (m) m->name = name;
  return m;
}

// Returns a layer from 0 to 31, or -1 when the number is out of range or the name unknown. Unnamed
// layers are skipped, and if two layers share a name the lower one wins.
int LayerFromJson(const Json& v, const physics_detail::PhysicsConfig& cfg) {
  if (v.is_number_integer()) {
    int l = v.get<int>();
    return l >= 0 && l < 32 ? l : -1;
  }
  if (v.is_string())
    for (int i = 0; i < 32; ++i)
      if (!cfg.layerNames[i].empty() && cfg.layerNames[i] == v.get<std::string>()) return i;
  return -1;
}

// Reads "ignore": [[a, b], ...] into (a, b) layer pairs.
bool ReadIgnorePairs(const Json& j, const physics_detail::PhysicsConfig& cfg, std::vector<std::pair<int, int>>& out,
                     std::string& why) {
  if (!j.is_array()) {
    why = "/ignore: expected a list of layer pairs";
    return false;
  }
  for (size_t i = 0; i < j.size(); ++i) {
    const Json& p = j[i];
    // An entry that is not a pair makes both sides -1, so one message below covers wrong shapes
    // and unknown layers alike.
    int a = p.is_array() && p.size() == 2 ? LayerFromJson(p[0], cfg) : -1;
    int b = p.is_array() && p.size() == 2 ? LayerFromJson(p[1], cfg) : -1;
    if (a < 0 || b < 0) {
      why = Cat("/ignore/", (int)i, ": expected two layer names or numbers 0..31, got ", p.dump());
      return false;
    }
    out.emplace_back(a, b);
  }
  return true;
}

// Changes cfg in place and stops at the first error, so after false it may be half filled;
// PhysicsConfig::Get then starts again from the defaults.
bool ParseConfig(const Json& j, physics_detail::PhysicsConfig& cfg, std::string& why) {
  if (!j.is_object()) {
    why = "expected an object";
    return false;
  }
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& k = it.key();
    const Json& v = it.value();
    if (k == "gravity") {
      if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number()) {
        why = "/gravity: expected 3 numbers";
        return false;
      }
      cfg.gravity = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
    } else if (k == "queriesHitTriggers") {
      if (!v.is_boolean()) {
        why = "/queriesHitTriggers: expected bool";
        return false;
      }
      cfg.queriesHitTriggers = v.get<bool>();
    } else if (k == "layers") {
      if (!v.is_array() || v.size() > 32) {
        why = "/layers: expected a list of at most 32 names";
        return false;
      }
      for (size_t i = 0; i < v.size(); ++i) {
        if (!v[i].is_string()) {
          why = Cat("/layers/", (int)i, ": expected a name");
          return false;
        }
        // Names replace the defaults by position, and layers past the end of the list keep theirs:
        // a list of three names leaves "Water" on layer 4.
        cfg.layerNames[i] = v[i].get<std::string>();
      }
    } else if (k != "ignore") {
      why = "/" + k + ": unknown field";
      return false;
    }
  }
  // Done after the loop because the pairs may use names from "layers", whichever key comes first.
  if (j.contains("ignore")) {
    std::vector<std::pair<int, int>> pairs;
    if (!ReadIgnorePairs(j["ignore"], cfg, pairs, why)) return false;
    for (auto [a, b] : pairs) {
      // A set bit means the layers collide, and both rows must agree. For the pair 4 and 0, row 4
      // becomes 0xfffffffe and row 0 becomes 0xffffffef.
      cfg.matrix[a] &= ~(1u << b);
      cfg.matrix[b] &= ~(1u << a);
    }
  }
  return true;
}

physics_detail::PhysicsConfig DefaultConfig() {
  physics_detail::PhysicsConfig c;
  for (auto& m : c.matrix) m = 0xffffffffu;
  c.layerNames[0] = "Default";
  c.layerNames[1] = "TransparentFX";
  c.layerNames[2] = "Ignore Raycast";
  c.layerNames[4] = "Water";
  c.layerNames[5] = "UI";
  return c;
}

// An empty pointer means the settings are not loaded yet. The static inside the function is
// created on first use, so start-up code elsewhere can reach it in whatever order it runs.
std::unique_ptr<physics_detail::PhysicsConfig>& ConfigSlot() {
  static std::unique_ptr<physics_detail::PhysicsConfig> c;
  return c;
}

bool LoadConfigFile(physics_detail::PhysicsConfig& cfg, std::string& why) {
  std::string path = Assets::PathOf("physics.json");
  std::ifstream probe(path);
  // A file that cannot be opened counts as absent and is no error; one that opens but does not
  // parse is.
  if (!probe) return true;  // no file: defaults
  Json j;
  std::string err;
  if (!ReadJsonFile(path, "physics.json", j, &err)) {
    why = err;
    return false;
  }
  if (!ParseConfig(j, cfg, why)) {
    why = "physics.json: " + why;
    return false;
  }
  return true;
}
}  // namespace

std::shared_ptr<PhysicMaterial> PhysicMaterial::FromJsonText(const std::string& text, const std::string& file,
                                                             std::string* error) {
  Json j;
  std::string err;
  if (!ParseJsonText(text, file, j, &err)) {
    if (error) *error = err;
    return nullptr;
  }
  return MaterialFromJson(j, file, error);
}

namespace physics_detail {
// Loads on first use and keeps the result. The reference holds until Reload, after which the next
// call reads the file again.
const PhysicsConfig& PhysicsConfig::Get() {
  auto& slot = ConfigSlot();
  if (!slot) {
    slot = std::make_unique<PhysicsConfig>(DefaultConfig());
    std::string why;
    if (!LoadConfigFile(*slot, why)) {
      Log::Error("physics: ", why, "; using default layers");
      *slot = DefaultConfig();
    }
  }
  return *slot;
}
void PhysicsConfig::Reload() { ConfigSlot().reset(); }
}  // namespace physics_detail

namespace LayerMask {
int NameToLayer(std::string_view name) {
  const auto& cfg = physics_detail::PhysicsConfig::Get();
  for (int i = 0; i < 32; ++i)
    if (!cfg.layerNames[i].empty() && cfg.layerNames[i] == name) return i;
  return -1;
}
std::string LayerToName(int layer) {
  if (layer < 0 || layer > 31) return {};
  return physics_detail::PhysicsConfig::Get().layerNames[layer];
}
// Unknown names add nothing, so a list of unknown names gives 0. With the default names, "Default"
// and "Water" give 1 | 16 = 17.
int GetMask(std::initializer_list<std::string_view> names) {
  int m = 0;
  for (auto n : names)
    if (int l = NameToLayer(n); l >= 0) m |= 1 << l;
  return m;
}
int GetMask(const std::vector<std::string>& names) {
  int m = 0;
  for (auto& n : names)
    if (int l = NameToLayer(n); l >= 0) m |= 1 << l;
  return m;
}
}  // namespace LayerMask

namespace Physics {
Vector3 gravity() { return World::Get().gravity; }
void SetGravity(const Vector3& g) { World::Get().SetGravity(g); }
bool queriesHitTriggers() { return World::Get().queriesHitTriggers; }
void SetQueriesHitTriggers(bool on) { World::Get().queriesHitTriggers = on; }
// The flag is inverted because the world stores which layers do collide.
void IgnoreLayerCollision(int a, int b, bool ignore) { World::Get().SetLayerCollision(a, b, !ignore); }
bool GetIgnoreLayerCollision(int a, int b) {
  // Layers out of range count as not ignored; the test also keeps the index and the shift within
  // bounds.
  if (a < 0 || a > 31 || b < 0 || b > 31) return false;
  return !(World::Get().matrix[a] & (1u << b));
}
// Pairs hold the smaller id first and stay sorted, so ids 9 and 4 are stored as (4, 9) in either
// argument order and can be found by binary search. Destroyed colliders, and a collider paired
// with itself, are refused.
void IgnoreCollision(Collider* a, Collider* b, bool ignore) {
  if (!a || a->IsDestroyed() || !b || b->IsDestroyed() || a == b) return;
  World& w = World::Get();
  uint64_t x = a->GetInstanceID(), y = b->GetInstanceID();
  auto p = std::make_pair(std::min(x, y), std::max(x, y));
  auto it = std::lower_bound(w.ignoredPairs.begin(), w.ignoredPairs.end(), p);
  bool has = it != w.ignoredPairs.end() && *it == p;
  if (ignore && !has) w.ignoredPairs.insert(it, p);
  else if (!ignore && has) w.ignoredPairs.erase(it);
  else return;
  w.filterDirty = true;
  w.dirtyFilterColliders.push_back(x);
  w.dirtyFilterColliders.push_back(y);
}
bool GetIgnoreCollision(Collider* a, Collider* b) {
  if (!a || a->IsDestroyed() || !b || b->IsDestroyed()) return false;
  World& w = World::Get();
  uint64_t x = a->GetInstanceID(), y = b->GetInstanceID();
  return std::binary_search(w.ignoredPairs.begin(), w.ignoredPairs.end(), std::make_pair(std::min(x, y), std::max(x, y)));
}
void SyncTransforms() {
  World& w = World::Get();
  w.Sync(Time::fixedDeltaTime);
}
void Simulate(float dt) { World::Get().Step(dt); }
// Counts bodies that have entered the world, not those still waiting, and does not create a world
// just to report 0.
int BodyCount() {
  int n = 0;
  if (auto* w = World::IfExists())
    for (auto& b : w->bodies) n += b->inWorld;
  return n;
}
int ColliderCount() {
  int n = 0;
  if (auto* w = World::IfExists())
    for (auto& c : w->colliders) n += c->inWorld && c->valid;
  return n;
}
}  // namespace Physics

// ---------------- the engine system ----------------

namespace {
// Ties the world to the engine loop: fixed steps advance the simulation, and after the update the
// poses are written out blended by the fraction of a step that has passed. The unloading pointer
// is set when a scene begins to unload and cleared by the next scene load or fixed step, so it is
// not kept for longer than that.
class PhysicsSystem final : public EngineSystem {
 public:
  const char* Name() const override { return "physics"; }
  void FixedStep(float dt) override {
    World& w = World::Get();
    w.unloading = nullptr;
    w.Step(dt);
  }
  void AfterUpdate() override {
    if (auto* w = World::IfExists()) w->WriteInterpolated(Engine::FixedAlpha());
  }
  void OnSceneUnloading(Scene& s) override {
    if (auto* w = World::IfExists()) w->unloading = &s;
  }
  void OnSceneLoaded(Scene&) override {
    if (auto* w = World::IfExists()) w->unloading = nullptr;
  }
};

// The lambda runs during static initialisation and is there for its registrations; the bool just
// gives it something to initialise.
[[maybe_unused]] const bool kRegistered = [] {
  SystemRegistry::Register("physics", 300, [](const AppOptions&, std::string*) -> std::unique_ptr<EngineSystem> {
    return std::make_unique<PhysicsSystem>();
  });
  Assets::RegisterLoader<PhysicMaterial>("physic material", LoadMaterial);
  // Per-scene settings: {"physics": {"gravity": [x, y, z], "ignore": [["Water", "Platform"]], "killHeight": -1000}}
  SceneLoader::RegisterSettingsHandler("physics", [](const Json& v, LoadContext& ctx, Scene* scene) {
    if (!v.is_object()) {
      ctx.Error("expected an object");
      return;
    }
    const auto& cfg = physics_detail::PhysicsConfig::Get();
    Vector3 g = cfg.gravity;
    bool hasGravity = false;
    // Applied even when the block does not name it, so a height set by an earlier scene's block
    // does not carry over into this one.
    float killHeight = World::kDefaultKillHeight;
    std::vector<std::pair<int, int>> pairs;
    for (auto it = v.begin(); it != v.end(); ++it) {
      LoadContext::Scope s(ctx, it.key());
      if (it.key() == "gravity") {
        float f[3];
        if (ReadFloats(it.value(), f, 3, 3, ctx, "vector of 3 numbers")) {
          g = {f[0], f[1], f[2]};
          hasGravity = true;
        }
      } else if (it.key() == "killHeight") {
        if (!it.value().is_number() || !std::isfinite(it.value().get<double>())) ctx.Error("expected a number");
        else killHeight = it.value().get<float>();
      } else if (it.key() == "ignore") {
        std::string why;
        if (!ReadIgnorePairs(it.value(), cfg, pairs, why)) ctx.Error(why);
      } else {
        ctx.Error("unknown field '" + it.key() + "'");
      }
    }
    if (!scene) return;
    if (hasGravity) Physics::SetGravity(g);
    World::Get().killHeight = killHeight;
    for (auto [a, b] : pairs) Physics::IgnoreLayerCollision(a, b, true);
  });
  SceneLoader::RegisterValidator([](std::vector<std::string>& errors) {
    // Checks the file against a copy of its own, so validation neither uses nor disturbs the
    // settings held by PhysicsConfig::Get.
    auto cfg = DefaultConfig();
    std::string why;
    if (!LoadConfigFile(cfg, why)) errors.push_back(why);
  });
  StaticReset::Add([] { physics_detail::PhysicsConfig::Reload(); });
  SceneLoader::SetLayerNames([](std::string_view name) { return LayerMask::NameToLayer(name); });
  return true;
}();
}  // namespace

}  // namespace bt
