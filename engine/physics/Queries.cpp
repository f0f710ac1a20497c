// Scene queries: rays, sweeps and overlaps. Bullet's ray and sweep tests
// ignore the pair filter, so layer masks and triggers are checked here, per
// collider (the solid colliders of one body share a collision object).
#include <algorithm>
#include <cmath>

#include "engine/physics/PhysicsInternal.h"

namespace bt {

using namespace physics_detail;

namespace {
constexpr float kLongest = 100000.0f;  // "infinite" queries stop here
// A contact just at the end of a sweep is not a hit, as with Bullet's casts
// (a bear standing exactly at its ground check's reach is not yet grounded).
constexpr float kEndSlack = 1e-4f;

// The layer mask here belongs to the query and is tested against the collider's own layer; the
// world's layer collision matrix plays no part.
struct QueryFilter {
  int mask;
  bool hitTriggers;
  bool Accept(const ColliderRec* c) const {
    // Tests run cheapest first and the null check must lead, since no record may be found for a
    // hit. Removed records can still be around until the next step, so they are turned away
    // explicitly.
    if (!c || c->removed || !c->inWorld || !c->valid) return false;
    // One bit per layer: mask 5 (binary 101) accepts layers 0 and 2. A collider on layer 1 gives 1
    // << 1 = 2, and 5 & 2 is 0, so it is skipped.
    if (!(mask & (1 << c->layer))) return false;
    if (c->trigger && !hitTriggers) return false;
    return true;
  }
};

QueryFilter MakeFilter(int mask, QueryTriggerInteraction q) {
  World& w = World::Get();
  // UseGlobal is resolved when the query starts, so a change to queriesHitTriggers counts from the
  // next query on.
  bool hit = q == QueryTriggerInteraction::Collide || (q == QueryTriggerInteraction::UseGlobal && w.queriesHitTriggers);
  return {mask, hit};
}

// Replaces Bullet's group and mask test in the callbacks below. It lets through just the objects
// whose user index marks them as a collider or a body, because HitCollider reads the user pointer
// according to that index.
bool Ours(const btBroadphaseProxy* p) {
  auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
  int k = o->getUserIndex();
  return k == (int)ObjKind::Collider || k == (int)ObjKind::Body;
}

// The collider a ray or sweep hit on `obj` means. Bullet names the child of
// a compound body by its index, except on a mesh child, where it gives the
// triangle instead: that child is then the mesh whose box holds the point.
ColliderRec* HitCollider(const btCollisionObject* obj, const btCollisionWorld::LocalShapeInfo* info, const btVector3& point) {
  World& w = World::Get();
  // A shape part of 0 or more means the index is a triangle; for a plain compound child Bullet
  // leaves the part at -1 and gives the child index.
  if (info && info->m_shapePart >= 0 && obj->getUserIndex() == (int)ObjKind::Body) {
    auto* b = static_cast<const BodyRec*>(obj->getUserPointer());
    if (b->compound) {
      ColliderRec* best = nullptr;
      float bestDist = 1e30f;
      for (ColliderRec* c : b->solids) {
        if (c->key.type != ShapeType::Mesh) continue;
        btVector3 lo, hi;
        c->shape->getAabb(obj->getWorldTransform() * c->local, lo, hi);
        // The small padding keeps a hit on a flat mesh inside its box: a floor with half height 0
        // still accepts points up to 0.001 above or below it.
        btVector3 centre = (lo + hi) * 0.5f, half = (hi - lo) * 0.5f + btVector3(1e-3f, 1e-3f, 1e-3f);
        btVector3 d = point - centre;
        bool inside = std::fabs(d.x()) <= half.x() && std::fabs(d.y()) <= half.y() && std::fabs(d.z()) <= half.z();
        // Where the boxes of several mesh children hold the point, the one with the nearest centre
        // is taken.
        if (inside && d.length2() < bestDist) {
          bestDist = d.length2();
          best = c;
        }
      }
      if (best) return best;
    }
  }
  return w.ColliderOf(obj, info ? info->m_triangleIndex : -1);
}

// Expects a collider that passed QueryFilter::Accept, as it reads the component without checking.
// The distance is taken as given, already in world units.
RaycastHit MakeHit(ColliderRec* c, const Vector3& point, const Vector3& normal, float distance) {
  RaycastHit h;
  h.point = point;
  h.normal = normal.normalized();
  h.distance = distance;
  h.collider = c->col;
  // A collider can still point to a body record that has been removed; such a hit is reported as
  // having no rigidbody, and its transform is then the collider's own.
  h.rigidbody = c->body && !c->body->removed ? c->body->rb : nullptr;
  h.transform = h.rigidbody ? h.rigidbody->transform() : c->col->transform();
  return h;
}

// Serves both ray queries. With `all` unset, hits holds at most one entry, the nearest so far;
// with it set, each accepted hit is appended in the order Bullet finds them, so the caller has to
// sort.
struct RayCallback : btCollisionWorld::RayResultCallback {
  QueryFilter filter;
  bool all = false;
  btVector3 from, to;
  float length = 0;
  std::vector<RaycastHit> hits;
  bool needsCollision(btBroadphaseProxy* p) const override { return Ours(p); }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    const btVector3 at = from.lerp(to, r.m_hitFraction);
    ColliderRec* c = HitCollider(r.m_collisionObject, r.m_localShapeInfo, at);
    // Returning the fraction unchanged leaves the ray at its present length, so a filtered
    // collider does not hide the ones behind it.
    if (!filter.Accept(c)) return m_closestHitFraction;
    // A local normal needs only the rotation of the object; its position must not be added to a
    // direction.
    btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    Vector3 point = FromBt(at);
    RaycastHit h = MakeHit(c, point, FromBt(n), r.m_hitFraction * length);
    if (all) {
      hits.push_back(h);
      m_collisionObject = r.m_collisionObject;
      return m_closestHitFraction;  // keep looking along the whole ray
    }
    // Bullet passes on only hits nearer than m_closestHitFraction, so a later accepted hit can
    // simply replace the earlier one.
    if (hits.empty()) hits.push_back(h);
    else hits[0] = h;
    m_closestHitFraction = r.m_hitFraction;
    m_collisionObject = r.m_collisionObject;
    return r.m_hitFraction;
  }
};

// Earliest distance along O + D t (D of unit length, 0 < t <= L) at which a
// sphere of radius r first touches the triangle; false when it misses it or
// already overlaps it at the start (a sweep reports nothing it starts in, as
// Bullet's casts do). Exact, where Bullet's general cast steps towards the
// contact with a distance query per step.
bool SweepSphereTriangle(const btVector3& O, const btVector3& D, float L, float r, const btVector3* tri, float& tOut,
                         btVector3& normal, btVector3& point) {
  const btVector3 &A = tri[0], &B = tri[1], &C = tri[2];
  const float r2 = r * r;
  // Closest point of the triangle to the start (Ericson's region test).
  auto closest = [&](const btVector3& p) {
    const btVector3 ab = B - A, ac = C - A, ap = p - A;
    const float d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0 && d2 <= 0) return A;
    const btVector3 bp = p - B;
    const float d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3) return B;
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return A + ab * (d1 / (d1 - d3));
    const btVector3 cp = p - C;
    const float d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6) return C;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return A + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return B + (C - B) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const float denom = 1 / (va + vb + vc);
    return A + ab * (vb * denom) + ac * (vc * denom);
  };
  if ((O - closest(O)).length2() < r2) return false;

  btVector3 n = (B - A).cross(C - A);
  const float nl = n.length();
  if (nl > 1e-12f) {
    n /= nl;
    float s = (O - A).dot(n);
    if (s < 0) {
      n = -n;
      s = -s;
    }
    const float toward = -D.dot(n);
    if (toward > 1e-9f && s >= r) {
      const float t = (s - r) / toward;
      if (t > L) return false;  // the plane is out of reach, so is all of the triangle
      const btVector3 q = O + D * t - n * r;
      // Inside the triangle: the face is met first.
      const btVector3 c0 = (B - A).cross(q - A), c1 = (C - B).cross(q - B), c2 = (A - C).cross(q - C);
      if (c0.dot(n) >= 0 && c1.dot(n) >= 0 && c2.dot(n) >= 0) {
        tOut = t;
        normal = n;
        point = q;
        return true;
      }
    }
  }
  // Otherwise the first contact is on an edge or a corner.
  bool found = false;
  float best = L;
  auto take = [&](float t, const btVector3& at) {
    if (t > 0 && t <= best) {
      best = t;
      point = at;
      normal = (O + D * t - at) / r;
      found = true;
    }
  };
  for (int i = 0; i < 3; ++i) {
    const btVector3& P = tri[i];
    const btVector3& Q = tri[(i + 1) % 3];
    // The corner: a sphere of radius r round it.
    {
      const btVector3 m = O - P;
      const float b = m.dot(D), c = m.length2() - r2;
      const float disc = b * b - c;
      if (disc >= 0) take(-b - std::sqrt(disc), P);
    }
    // The edge: a cylinder of radius r round it, between its ends.
    const btVector3 e = Q - P;
    const float ee = e.length2();
    if (ee < 1e-12f) continue;
    const btVector3 m = O - P;
    const float md = m.dot(e), nd = D.dot(e);
    const btVector3 Dp = D - e * (nd / ee), Mp = m - e * (md / ee);
    const float a = Dp.length2();
    if (a < 1e-12f) continue;  // moving along the edge: its ends decide
    const float b = Mp.dot(Dp), c = Mp.length2() - r2;
    const float disc = b * b - a * c;
    if (disc < 0) continue;
    const float t = (-b - std::sqrt(disc)) / a;
    const float along = (md + nd * t) / ee;
    if (along >= 0 && along <= 1) take(t, P + e * along);
  }
  if (found) tOut = best;
  return found;
}

// The triangles of a height field under a sphere's path, swept one by one.
struct SphereSweepTriangles : btTriangleCallback {
  btVector3 from, dir;
  float length = 0, radius = 0;
  bool found = false;
  float distance = 0;
  btVector3 normal, point;
  void processTriangle(btVector3* tri, int, int) override {
    float t;
    btVector3 n, p;
    if (SweepSphereTriangle(from, dir, found ? distance : length, radius, tri, t, n, p) && (!found || t < distance)) {
      found = true;
      distance = t;
      normal = n;
      point = p;
    }
  }
};

struct SweepCallback : btCollisionWorld::ConvexResultCallback {
  QueryFilter filter;
  float length = 0;
  bool found = false;
  RaycastHit hit;
  // A sphere's cast leaves the height fields it passes to SweepHeightFields.
  bool sphere = false;
  mutable std::vector<const btCollisionObject*> heightFields;
  bool needsCollision(btBroadphaseProxy* p) const override {
    if (!Ours(p)) return false;
    auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
    if (sphere && o->getUserIndex() == (int)ObjKind::Collider && o->getCollisionShape()->getShapeType() == TERRAIN_SHAPE_PROXYTYPE) {
      heightFields.push_back(o);
      return false;
    }
    return true;
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    if (r.m_hitFraction <= 0) return m_closestHitFraction;  // overlapping at the start
    ColliderRec* c = HitCollider(r.m_hitCollisionObject, r.m_localShapeInfo, r.m_hitPointLocal);  // a world point, despite the name
    if (!filter.Accept(c)) return m_closestHitFraction;
    btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    hit = MakeHit(c, FromBt(r.m_hitPointLocal), FromBt(n), r.m_hitFraction * length);
    found = true;
    m_closestHitFraction = r.m_hitFraction;
    return r.m_hitFraction;
  }
};

struct OverlapCallback : btCollisionWorld::ContactResultCallback {
  QueryFilter filter;
  const btCollisionObject* self = nullptr;
  std::vector<ColliderRec*> found;
  bool needsCollision(btBroadphaseProxy* p) const override { return Ours(p); }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                           const btCollisionObjectWrapper* w1, int, int index1) override {
    // Bullet may pass the probe as either object of the pair, so the collider is taken from
    // whichever side is not the probe.
    bool firstIsSelf = w0->getCollisionObject() == self;
    ColliderRec* c = firstIsSelf ? World::ColliderOfWrapper(w1, index1) : World::ColliderOfWrapper(w0, index0);
    // A pair can yield several contact points, and each would otherwise add the same collider
    // again.
    if (filter.Accept(c) && std::find(found.begin(), found.end(), c) == found.end()) found.push_back(c);
    return 0;
  }
};

// Gives a unit vector, which lets a hit fraction times the length be a world distance. On false,
// `out` is left unwritten.
bool ValidDirection(const Vector3& d, Vector3& out) {
  if (!d.isFinite()) return false;
  float m = d.magnitude();
  if (m < 1e-6f) return false;
  out = d / m;
  return true;
}

// Infinity and 250000 both become 100000, while NaN and minus infinity become -1. Finite negative
// values pass through, so callers must still test for a length above 0.
float ClampDistance(float d) { return std::isfinite(d) ? std::min(d, kLongest) : (d > 0 ? kLongest : -1.0f); }

bool Sweep(const btConvexShape& shape, const Vector3& from, const Quaternion& rot, const Vector3& dir, float maxDistance,
           RaycastHit* hit, int mask, QueryTriggerInteraction q) {
  Vector3 d;
  if (!from.isFinite() || !rot.isFinite() || !ValidDirection(dir, d)) return false;
  float len = ClampDistance(maxDistance);
  if (!(len > 0)) return false;
  World& w = World::Get();
  w.EnsureStructure();
  SweepCallback cb;
  cb.filter = MakeFilter(mask, q);
  cb.length = len;
  btQuaternion r = ToBt(rot.normalized());
  cb.sphere = shape.getShapeType() == SPHERE_SHAPE_PROXYTYPE;
  w.dyn().convexSweepTest(&shape, btTransform(r, ToBt(from)), btTransform(r, ToBt(from + d * len)), cb, 0);
  // Terrain under a sphere (the bear's ground checks, several a step) is swept
  // exactly, triangle by triangle, in the field's own frame.
  for (const btCollisionObject* o : cb.heightFields) {
    auto* c = static_cast<ColliderRec*>(o->getUserPointer());
    if (!cb.filter.Accept(c)) continue;
    const btTransform& pose = o->getWorldTransform();
    const float reach = cb.found ? cb.hit.distance : len;
    SphereSweepTriangles tris;
    tris.from = pose.invXform(ToBt(from));
    tris.dir = pose.getBasis().transpose() * ToBt(d);
    tris.length = reach - kEndSlack;
    tris.radius = static_cast<const btSphereShape&>(shape).getRadius();
    btVector3 lo = tris.from, hi = tris.from;
    lo.setMin(tris.from + tris.dir * reach);
    hi.setMax(tris.from + tris.dir * reach);
    const btVector3 pad(tris.radius + 1e-3f, tris.radius + 1e-3f, tris.radius + 1e-3f);
    static_cast<const btConcaveShape*>(o->getCollisionShape())->processAllTriangles(&tris, lo - pad, hi + pad);
    if (tris.found && (!cb.found || tris.distance < cb.hit.distance)) {
      cb.hit = MakeHit(c, FromBt(pose * tris.point), FromBt(pose.getBasis() * tris.normal), tris.distance);
      cb.found = true;
    }
  }
  if (cb.found && hit) *hit = cb.hit;
  return cb.found;
}

std::vector<Collider*> Overlap(btCollisionShape& shape, const Vector3& center, const Quaternion& rot, int mask,
                               QueryTriggerInteraction q) {
  std::vector<Collider*> out;
  if (!center.isFinite() || !rot.isFinite()) return out;
  World& w = World::Get();
  w.EnsureStructure();
  // The probe is never added to the world; it and the borrowed shape only need to live through
  // contactTest.
  btCollisionObject probe;
  probe.setCollisionShape(&shape);
  probe.setWorldTransform(btTransform(ToBt(rot.normalized()), ToBt(center)));
  OverlapCallback cb;
  cb.filter = MakeFilter(mask, q);
  cb.self = &probe;
  w.dyn().contactTest(&probe, cb);
  // Contacts arrive in broadphase order; sorting by serial gives callers an order that does not
  // depend on it.
  std::sort(cb.found.begin(), cb.found.end(), [](auto* a, auto* b) { return a->serial < b->serial; });
  for (ColliderRec* c : cb.found) out.push_back(c->col);
  return out;
}
}  // namespace

namespace Physics {

// On a miss or bad input `hit` keeps its old contents, so callers must go by the return value.
bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit* hit, float maxDistance, int layerMask,
             QueryTriggerInteraction q) {
  Vector3 d;
  if (!origin.isFinite() || !ValidDirection(direction, d)) return false;
  float len = ClampDistance(maxDistance);
  if (!(len > 0)) return false;
  World& w = World::Get();
  w.EnsureStructure();
  RayCallback cb;
  cb.filter = MakeFilter(layerMask, q);
  cb.from = ToBt(origin);
  cb.to = ToBt(origin + d * len);
  cb.length = len;
  w.dyn().rayTest(cb.from, cb.to, cb);
  if (cb.hits.empty()) return false;
  if (hit) *hit = cb.hits[0];
  return true;
}

bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance, int layerMask,
             QueryTriggerInteraction q) {
  return Raycast(origin, direction, &hit, maxDistance, layerMask, q);
}

std::vector<RaycastHit> RaycastAll(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask,
                                   QueryTriggerInteraction q) {
  Vector3 d;
  if (!origin.isFinite() || !ValidDirection(direction, d)) return {};
  float len = ClampDistance(maxDistance);
  if (!(len > 0)) return {};
  World& w = World::Get();
  w.EnsureStructure();
  RayCallback cb;
  cb.all = true;
  cb.filter = MakeFilter(layerMask, q);
  cb.from = ToBt(origin);
  cb.to = ToBt(origin + d * len);
  cb.length = len;
  w.dyn().rayTest(cb.from, cb.to, cb);
  // Stable, so hits at equal distance stay in the order Bullet reported them.
  std::stable_sort(cb.hits.begin(), cb.hits.end(), [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
  // One hit per collider, the nearest: a mesh reports every triangle the ray crosses.
  std::vector<RaycastHit> out;
  // Relies on the sort above: the first hit seen for a collider is its nearest. A mesh crossed at
  // 3 and 5 keeps the hit at 3. Two colliders of one body stay separate entries.
  for (const RaycastHit& h : cb.hits)
    if (std::none_of(out.begin(), out.end(), [&](const RaycastHit& o) { return o.collider == h.collider; })) out.push_back(h);
  return out;
}

// Raycast normalises d itself, so the raw difference can be passed on with its length as the
// limit. Equal end points give length 0 and no hit.
bool Linecast(const Vector3& start, const Vector3& end, RaycastHit* hit, int layerMask, QueryTriggerInteraction q) {
  Vector3 d = end - start;
  float len = d.magnitude();
  if (!(len > 0)) return false;
  return Raycast(start, d, hit, len, layerMask, q);
}

bool SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit* hit, float maxDistance,
                int layerMask, QueryTriggerInteraction q) {
  // Written as !(radius > 0) so that NaN is refused along with zero and negative values.
  if (!(radius > 0) || !std::isfinite(radius)) return false;
  btSphereShape s(radius);
  return Sweep(s, origin, Quaternion::identity(), direction, maxDistance, hit, layerMask, q);
}

// p1 and p2 are the centres of the end spheres. Bullet's capsule height leaves out the caps:
// points (0,0,0) and (0,2,0) with radius 0.5 give h = 2, a centre at (0,1,0) and a total length of
// 3.
bool CapsuleCast(const Vector3& p1, const Vector3& p2, float radius, const Vector3& direction, RaycastHit* hit,
                 float maxDistance, int layerMask, QueryTriggerInteraction q) {
  if (!(radius > 0) || !std::isfinite(radius) || !p1.isFinite() || !p2.isFinite()) return false;
  Vector3 axis = p2 - p1;
  float h = axis.magnitude();
  // Bullet's capsule lies along Y, so up is turned onto the axis. With the points together there
  // is no axis to divide by h, and the capsule is in effect a sphere.
  Quaternion rot = h > 1e-6f ? Quaternion::FromToRotation(Vector3::up(), axis / h) : Quaternion::identity();
  btCapsuleShape s(radius, h);
  return Sweep(s, (p1 + p2) * 0.5f, rot, direction, maxDistance, hit, layerMask, q);
}

bool BoxCast(const Vector3& center, const Vector3& halfExtents, const Vector3& direction, RaycastHit* hit,
             const Quaternion& orientation, float maxDistance, int layerMask, QueryTriggerInteraction q) {
  // Each half extent must be above zero, so a flat box finds nothing. Half extents of 0.5 make a
  // cube with sides of 1.
  if (!halfExtents.isFinite() || !(halfExtents.x > 0 && halfExtents.y > 0 && halfExtents.z > 0)) return false;
  btBoxShape s(ToBt(halfExtents));
  return Sweep(s, center, orientation, direction, maxDistance, hit, layerMask, q);
}

std::vector<Collider*> OverlapSphere(const Vector3& position, float radius, int layerMask, QueryTriggerInteraction q) {
  if (!(radius > 0) || !std::isfinite(radius)) return {};
  btSphereShape s(radius);
  return Overlap(s, position, Quaternion::identity(), layerMask, q);
}

std::vector<Collider*> OverlapBox(const Vector3& center, const Vector3& halfExtents, const Quaternion& orientation,
                                  int layerMask, QueryTriggerInteraction q) {
  if (!halfExtents.isFinite() || !(halfExtents.x > 0 && halfExtents.y > 0 && halfExtents.z > 0)) return {};
  btBoxShape s(ToBt(halfExtents));
  return Overlap(s, center, orientation, layerMask, q);
}

// Builds the whole overlap list first, so it costs as much as OverlapSphere. An invalid radius
// gives false.
bool CheckSphere(const Vector3& position, float radius, int layerMask, QueryTriggerInteraction q) {
  return !OverlapSphere(position, radius, layerMask, q).empty();
}

}  // namespace Physics
}  // namespace bt
