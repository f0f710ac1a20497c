/*
 * Simulates particles on the CPU and turns particles, lines and text into world-space triangles
 * for drawing. Enabled particle systems sit in a list of their own, and once per frame the engine
 * system at the end steps the active ones. A step ages and moves particles, then emits new ones,
 * then refreshes the cached culling box. The BuildDynamic methods only read that state and fill
 * vertex and index buffers from the camera position and axes. Lines and text have no simulation
 * and rebuild their geometry from their fields on each call.
 */
#include "engine/render/ParticleSystem.h"

#include "engine/core/App.h"
#include "engine/core/Engine.h"
#include "engine/core/Fields.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/render/Font.h"
#include "engine/render/Material.h"
#include "engine/render/RenderInternal.h"
#include "engine/render/Texture.h"

namespace bt {

using render_internal::DynVertex;

BT_ENUM_NAMES(ParticleSystem::Shape, Sphere, Cone, Box);
BT_ENUM_NAMES(ParticleSystem::SimulationSpace, Local, World);
BT_ENUM_NAMES(TextMesh::Anchor, UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft,
              LowerCenter, LowerRight);
BT_ENUM_NAMES(TextMesh::Alignment, Left, Center, Right);

BT_REGISTER(ParticleSystem, Renderer) {
  t.Field("duration", &ParticleSystem::duration);
  t.Field("loop", &ParticleSystem::loop);
  t.Field("playOnAwake", &ParticleSystem::playOnAwake);
  t.Field("startLifetime", &ParticleSystem::startLifetime);
  t.Field("startSpeed", &ParticleSystem::startSpeed);
  t.Field("startSize", &ParticleSystem::startSize);
  t.Field("startColor", &ParticleSystem::startColor);
  t.Field("endColor", &ParticleSystem::endColor);
  t.Field("endSize", &ParticleSystem::endSize);
  t.Field("gravityModifier", &ParticleSystem::gravityModifier);
  t.Field("simulationSpace", &ParticleSystem::simulationSpace);
  t.Field("maxParticles", &ParticleSystem::maxParticles);
  t.Field("rateOverTime", &ParticleSystem::rateOverTime);
  t.Field("bursts", &ParticleSystem::bursts);
  t.Field("shape", &ParticleSystem::shape);
  t.Field("radius", &ParticleSystem::radius);
  t.Field("angle", &ParticleSystem::angle);
  t.Field("boxSize", &ParticleSystem::boxSize);
  t.Action("Play", [](ParticleSystem& p) { p.Play(); });
  t.Action("Stop", [](ParticleSystem& p) { p.Stop(); });
  t.Action("Clear", [](ParticleSystem& p) { p.Clear(); });
}

BT_REGISTER(LineRenderer, Renderer) {
  t.Field("positions", &LineRenderer::positions);
  t.Field("startWidth", &LineRenderer::startWidth);
  t.Field("endWidth", &LineRenderer::endWidth);
  t.Field("startColor", &LineRenderer::startColor);
  t.Field("endColor", &LineRenderer::endColor);
  t.Field("useWorldSpace", &LineRenderer::useWorldSpace);
  t.Field("loop", &LineRenderer::loop);
}

BT_REGISTER(TextMesh, Renderer) {
  t.Field("text", &TextMesh::text);
  t.Field("color", &TextMesh::color);
  t.Field("characterSize", &TextMesh::characterSize);
  t.Field("fontSize", &TextMesh::fontSize);
  t.Field("lineSpacing", &TextMesh::lineSpacing);
  t.Field("anchor", &TextMesh::anchor);
  t.Field("alignment", &TextMesh::alignment);
}

namespace {
std::vector<ParticleSystem*>& Systems() {
  static std::vector<ParticleSystem*> s;
  return s;
}
// Goes up with each Awake, so systems woken under the same game seed still get different random
// streams.
uint64_t g_seedCounter = 0;

uint8_t B(float f) { return (uint8_t)std::lround(Mathf::Clamp01(f) * 255); }

// `right` and `up` are half sizes, measured from the centre to the edges. Indices start at the
// current vertex count, so many quads can share one buffer.
void Quad(std::vector<DynVertex>& v, std::vector<uint32_t>& idx, const Vector3& c, const Vector3& right, const Vector3& up,
          const Color& col) {
  uint32_t s = (uint32_t)v.size();
  uint8_t r = B(col.r), g = B(col.g), b = B(col.b), a = B(col.a);
  Vector3 p0 = c - right - up, p1 = c - right + up, p2 = c + right + up, p3 = c + right - up;
  v.push_back({p0.x, p0.y, p0.z, 0, 0, r, g, b, a});
  v.push_back({p1.x, p1.y, p1.z, 0, 1, r, g, b, a});
  v.push_back({p2.x, p2.y, p2.z, 1, 1, r, g, b, a});
  v.push_back({p3.x, p3.y, p3.z, 1, 0, r, g, b, a});
  idx.insert(idx.end(), {s, s + 1, s + 2, s, s + 2, s + 3});
}

std::shared_ptr<Texture2D> SoftDot() {
  static std::shared_ptr<Texture2D> t = Assets::Load<Texture2D>("builtin/soft_dot");
  return t;
}
}  // namespace

const std::vector<ParticleSystem*>& ParticleSystem::All() { return Systems(); }

float ParticleSystem::Rand01() {
  // xorshift64*: each system has its own stream, so effects never disturb
  // the game's seeded random sequence.
  rng_ ^= rng_ >> 12;
  rng_ ^= rng_ << 25;
  rng_ ^= rng_ >> 27;
  // The shift keeps the top 24 bits, which a float holds exactly, so the result is at least 0 and
  // strictly below 1.
  return (float)((rng_ * 2685821657736338717ull) >> 40) / (float)(1ull << 24);
}

void ParticleSystem::Awake() {
  rng_ = (Random::seed() * 0x9E3779B97F4A7C15ull) ^ (++g_seedCounter * 0xBF58476D1CE4E5B9ull);
  // Zero is the one state xorshift cannot leave; it would return 0 forever. OnEnable also reads
  // zero as "not seeded yet".
  if (!rng_) rng_ = 1;
}

void ParticleSystem::OnEnable() {
  Renderer::OnEnable();
  if (index_ < 0) {
    index_ = (int)Systems().size();
    Systems().push_back(this);
  }
  // Runs on the first enable only, so disabling and enabling again neither restarts the effect nor
  // plays it anew. Living particles are kept in between.
  if (!awoke_) {
    awoke_ = true;
    if (!rng_) Awake();
    if (playOnAwake) Play();
  }
}

void ParticleSystem::OnDisable() {
  Renderer::OnDisable();
  if (index_ >= 0) {
    auto& s = Systems();
    // Same swap removal as the renderer registry: the last system takes the gap and learns its new
    // index, and our own index is cleared afterwards.
    if (index_ < (int)s.size() && s[index_] == this) {
      s[index_] = s.back();
      s[index_]->index_ = index_;
      s.pop_back();
    }
    index_ = -1;
  }
}

// A clone starts as a fresh system. Clearing awoke_ lets playOnAwake act again, a zero rng_ makes
// OnEnable seed a new stream, and index_ of -1 makes it register itself instead of claiming the
// source's place.
void ParticleSystem::OnCloned(const Component& source) {
  Renderer::OnCloned(source);
  parts_.clear();
  playing_ = stopped_ = awoke_ = false;
  time_ = emitAcc_ = 0;
  rng_ = 0;
  index_ = -1;
}

// Two flags give three states: idle, emitting, and draining (playing_ and stopped_ both set, while
// old particles die). Starting from idle resets the clock; resuming from draining keeps the clock
// and the emission remainder.
void ParticleSystem::Play() {
  if (!playing_ || stopped_) {
    if (!playing_) {
      time_ = 0;
      emitAcc_ = 0;
    }
    playing_ = true;
    stopped_ = false;
  }
}

// Ends emission only; living particles play out unless `clear` is set. With none left the system
// goes idle at once, otherwise Simulate does that when the last one dies.
void ParticleSystem::Stop(bool clear) {
  stopped_ = true;
  if (clear) Clear();
  if (parts_.empty()) playing_ = false;
}

void ParticleSystem::Clear() { parts_.clear(); }

// Stops at the smaller of maxParticles and kParticleLimit; whatever does not fit is dropped, not
// queued.
void ParticleSystem::Emit(int count) {
  for (int i = 0; i < count && (int)parts_.size() < std::min(maxParticles, kParticleLimit); ++i) SpawnOne();
  if (count > 0 && !playing_) {
    // Emitting by hand keeps the system alive until its particles die.
    playing_ = true;
    stopped_ = true;
  }
}

// Does not check the particle cap; callers must do so before each call. Position and velocity are
// built in local space and, for World simulation, converted once at birth, so moving the object
// later leaves those particles behind.
void ParticleSystem::SpawnOne() {
  P p{};
  Vector3 dir(0, 0, 1), pos;
  switch (shape) {
    case Shape::Sphere: {
      Vector3 d;
      // Picks points in a cube and rejects those outside the unit sphere, which makes all
      // directions equally likely; normalising raw cube points would favour the corners. Near-zero
      // vectors are rejected because they have no usable direction.
      do {
        d = Vector3(Rand01() * 2 - 1, Rand01() * 2 - 1, Rand01() * 2 - 1);
      } while (d.sqrMagnitude() > 1 || d.sqrMagnitude() < 1e-6f);
      dir = d.normalized();
      // The distance is uniform along the radius, so particles are denser near the centre.
      pos = dir * (radius * Rand01());
      break;
    }
    case Shape::Cone: {
      // Emits along local +Z from a disc of `radius`, spreading by `angle`.
      float a = Rand01() * 2 * kPI, r = std::sqrt(Rand01());
      // The square root above spreads points evenly over the disc: a random 0.25 gives radius 0.5,
      // and that inner circle holds a quarter of the area.
      Vector3 onDisc(std::cos(a) * r, std::sin(a) * r, 0);
      pos = onDisc * radius;
      // The limit of 89 degrees keeps the tangent finite. Tilt grows from the centre outwards: at
      // angle 25 a rim particle gets about 0.466 sideways for 1 forward, which is 25 degrees,
      // while a central one goes straight. The disc radius does not affect this.
      float spread = std::tan(Mathf::Clamp(angle, 0.0f, 89.0f) * kDeg2Rad);
      dir = Vector3(onDisc.x * spread, onDisc.y * spread, 1).normalized();
      break;
    }
    case Shape::Box:
      pos = Vector3((Rand01() - 0.5f) * boxSize.x, (Rand01() - 0.5f) * boxSize.y, (Rand01() - 0.5f) * boxSize.z);
      dir = Vector3(0, 0, 1);
      break;
  }
  float speed = Mathf::LerpUnclamped(startSpeed.x, startSpeed.y, Rand01());
  p.vel = dir * speed;
  p.pos = pos;
  if (simulationSpace == SimulationSpace::World && transform()) {
    p.pos = transform()->TransformPoint(pos);
    p.vel = transform()->TransformDirection(p.vel);
  }
  // The lower bound keeps the age / life division in BuildDynamic away from zero.
  p.life = std::max(0.01f, Mathf::LerpUnclamped(startLifetime.x, startLifetime.y, Rand01()));
  p.size = Mathf::LerpUnclamped(startSize.x, startSize.y, Rand01());
  parts_.push_back(p);
}

// Existing particles move before new ones are emitted, so a newborn is first drawn at its spawn
// point with age 0.
void ParticleSystem::Simulate(float dt) {
  if (dt < 0) dt = 0;
  // Age and move what exists.
  Vector3 g(0, -9.81f * gravityModifier * dt, 0);
  // Local particles are stored in the object's axes, so world-down gravity is turned into them;
  // otherwise a tilted emitter would make its particles fall sideways.
  if (simulationSpace == SimulationSpace::Local && transform()) g = transform()->InverseTransformDirection(g);
  size_t w = 0;
  for (size_t i = 0; i < parts_.size(); ++i) {
    P p = parts_[i];
    p.age += dt;
    if (p.age >= p.life) continue;
    // Velocity is updated before position, so the new speed already counts in this step.
    p.vel += g;
    p.pos += p.vel * dt;
    // Survivors are packed towards the front in their old order. `w` never passes `i`, so no
    // unread particle is overwritten.
    parts_[w++] = p;
  }
  parts_.resize(w);
  if (playing_ && !stopped_) {
    float prev = time_;
    time_ += dt;
    // A zero duration would break the division below and leave the cycle loop without progress.
    float dur = std::max(0.01f, duration);
    // Bursts whose time falls inside (prev, time_] of any cycle.
    for (const Vector2& b : bursts) {
      // Starts at the cycle that held the previous time, so a step across the boundary sees both
      // cycles. With duration 5, a step from 4.9 to 5.1 and a burst at 0.05, cycle 0 gives 0.05
      // (already past) and cycle 5 gives 5.05, which fires.
      float cycleStart = std::floor(prev / dur) * dur;
      for (float c = cycleStart; c <= time_; c += dur) {
        float bt = c + b.x;
        // The start of the range is excluded so that a burst landing exactly on a step's end does
        // not fire again in the next step. The very first step includes 0, or a burst at time 0
        // would be missed.
        bool inRange = (prev == 0 && c == 0) ? (bt >= 0 && bt <= time_) : (bt > prev && bt <= time_);
        // A burst count is clamped before it becomes an int (a damaged file's 1e19 would overflow).
        if (inRange && (loop || c == 0)) Emit(b.y > 0 ? (int)std::min(b.y, (float)kParticleLimit) : 0);
        if (!loop) break;
      }
    }
    if (rateOverTime > 0) {
      // The fraction carries over between steps: at rate 10 and dt 0.016 each step adds 0.16, so
      // the seventh reaches 1.12, spawns one and keeps 0.12. The negated comparison below also
      // catches NaN, which fails every ordinary comparison.
      emitAcc_ += rateOverTime * dt;
      // More than the limit could never be spawned; holding the debt there
      // also keeps a damaged file's huge rate from overflowing the int.
      if (!(emitAcc_ < (float)kParticleLimit)) emitAcc_ = (float)kParticleLimit;
      int n = (int)emitAcc_;
      emitAcc_ -= n;
      // Spawns that find the system full are lost, since they were already taken off emitAcc_; no
      // backlog bursts out when room appears.
      for (int i = 0; i < n && (int)parts_.size() < std::min(maxParticles, kParticleLimit); ++i) SpawnOne();
    }
    // Checked after emission, so the step that reaches the end still releases its bursts and
    // particles.
    if (!loop && time_ >= dur) stopped_ = true;
  }
  if (stopped_ && parts_.empty()) playing_ = false;
  // Bounds for culling.
  if (parts_.empty()) {
    bounds_ = Bounds(transform() ? transform()->position() : Vector3(), Vector3());
  } else {
    // The box starts inside out, so the first particle sets both corners.
    Vector3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
    float maxSize = 0;
    for (auto& p : parts_) {
      Vector3 wp = simulationSpace == SimulationSpace::Local && transform() ? transform()->TransformPoint(p.pos) : p.pos;
      lo = Vector3::Min(lo, wp);
      hi = Vector3::Max(hi, wp);
      // Size runs linearly from `size` to `size * endSize`, so the larger end covers the whole
      // life. Padding by the full size is enough: a quad's corner lies only about 0.71 of its size
      // from the centre.
      maxSize = std::max(maxSize, p.size * std::max(1.0f, endSize));
    }
    Vector3 pad(maxSize, maxSize, maxSize);
    bounds_.SetMinMax(lo - pad, hi + pad);
  }
}

// Returns the box from the last Simulate; moving the object does not change it until the next
// step.
Bounds ParticleSystem::bounds() const { return bounds_; }

bool ParticleSystem::BuildDynamic(const render_internal::CameraBasis& cam, std::vector<DynVertex>& v,
                                  std::vector<uint32_t>& idx, Texture2D** texture) {
  if (parts_.empty()) return false;
  auto m = sharedMaterial();
  // `*texture` is written only when the material has no main texture. The static pointer in
  // SoftDot keeps the texture alive behind this raw one.
  if (!m || !m->mainTexture()) *texture = SoftDot().get();
  bool local = simulationSpace == SimulationSpace::Local && transform();
  Matrix4x4 M = local ? transform()->localToWorldMatrix() : Matrix4x4();
  // Far ones first, for alpha blending inside the system.
  std::vector<std::pair<float, int>> order(parts_.size());
  for (size_t i = 0; i < parts_.size(); ++i) {
    Vector3 wp = local ? M.MultiplyPoint3x4(parts_[i].pos) : parts_[i].pos;
    // Depth is measured along the view direction, not as distance to the camera. Sorting these
    // pairs leaves the particles themselves in place.
    order[i] = {Vector3::Dot(wp - cam.position, cam.forward), (int)i};
  }
  std::sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first > b.first; });
  v.reserve(parts_.size() * 4);
  idx.reserve(parts_.size() * 6);
  for (auto& [d, i] : order) {
    const P& p = parts_[i];
    float t = Mathf::Clamp01(p.age / p.life);
    Vector3 wp = local ? M.MultiplyPoint3x4(p.pos) : p.pos;
    // Half the edge length, as Quad expects: size 0.3 with endSize 2 at mid-life gives 0.3 * 1.5 *
    // 0.5 = 0.225.
    float s = p.size * Mathf::LerpUnclamped(1, endSize, t) * 0.5f;
    // endColor is a multiplier that fades in from white, so a particle is born with exactly
    // startColor and the default endColor only fades its alpha.
    Color c = startColor * Color::Lerp(Color::white(), endColor, t);
    Quad(v, idx, wp, cam.right * s, cam.up * s, c);
  }
  return true;
}

// ---- lines ----

Bounds LineRenderer::bounds() const {
  if (positions.empty()) return Renderer::bounds();
  Bounds b;
  bool first = true;
  for (const Vector3& p : positions) {
    Vector3 w = useWorldSpace || !transform() ? p : transform()->TransformPoint(p);
    if (first) b = Bounds(w, Vector3());
    else b.Encapsulate(w);
    first = false;
  }
  // The strip reaches half its width to either side, so padding by the larger full width leaves
  // room to spare.
  float wmax = std::max(startWidth, endWidth);
  b.extents += Vector3(wmax, wmax, wmax);
  return b;
}

bool LineRenderer::BuildDynamic(const render_internal::CameraBasis& cam, std::vector<DynVertex>& v,
                                std::vector<uint32_t>& idx, Texture2D** texture) {
  size_t n = positions.size();
  // A single point has no direction, and the division by m - 1 below needs at least two points.
  if (n < 2) return false;
  std::vector<Vector3> pts(n);
  for (size_t i = 0; i < n; ++i)
    pts[i] = useWorldSpace || !transform() ? positions[i] : transform()->TransformPoint(positions[i]);
  // The closing point is a second copy of the first, so the last segment gets its own vertex pair
  // with t = 1 instead of jumping back to t = 0.
  if (loop) pts.push_back(pts[0]);
  size_t m = pts.size();
  for (size_t i = 0; i < m; ++i) {
    // In a loop the first and last entries are the same point, so the neighbour search skips the
    // duplicate. For A, B, C the list is A, B, C, A: the first A looks back to C and the last
    // looks on to B, which gives both the same tangent. The ends of an open line use themselves
    // and so get a one-sided tangent.
    Vector3 prev = i > 0 ? pts[i - 1] : (loop ? pts[m - 2] : pts[i]);
    Vector3 next = i + 1 < m ? pts[i + 1] : (loop ? pts[1] : pts[i]);
    Vector3 tangent = (next - prev).normalized();
    Vector3 toCam = (cam.position - pts[i]).normalized();
    Vector3 side = Vector3::Cross(tangent, toCam).normalized();
    // The cross product vanishes when the line points straight at the camera or neighbouring
    // points coincide; the camera's right axis then still gives the strip a width.
    if (side.sqrMagnitude() < 1e-6f) side = cam.right;
    // Width, colour and texture run by point index, not by length, so unevenly spaced points
    // stretch the gradient.
    float t = (float)i / (float)(m - 1);
    float w = Mathf::LerpUnclamped(startWidth, endWidth, t) * 0.5f;
    Color c = Color::Lerp(startColor, endColor, t);
    Vector3 a = pts[i] - side * w, b = pts[i] + side * w;
    v.push_back({a.x, a.y, a.z, t, 0, B(c.r), B(c.g), B(c.b), B(c.a)});
    v.push_back({b.x, b.y, b.z, t, 1, B(c.r), B(c.g), B(c.b), B(c.a)});
    if (i > 0) {
      // Joins the previous point's vertex pair to this one: i = 2 uses vertices 2, 3, 5 and 2, 5,
      // 4. The numbering starts at 0, so `v` must be empty on entry.
      uint32_t s = (uint32_t)(i - 1) * 2;
      idx.insert(idx.end(), {s, s + 1, s + 3, s, s + 3, s + 2});
    }
  }
  auto mat = sharedMaterial();
  if (!mat || !mat->mainTexture()) *texture = Texture2D::White().get();
  return true;
}

// ---- text ----

Bounds TextMesh::bounds() const {
  // An estimate from the string length that avoids a layout pass: "EXIT" at size 0.5 gives 4 * 0.5
  // * 0.6 = 1.2. Bytes are counted, so line breaks and multi-byte characters only make it larger.
  float r = characterSize * std::max<size_t>(1, text.size()) * 0.6f;
  Vector3 s = transform() ? transform()->lossyScale() : Vector3::one();
  // The largest axis scale is applied in all directions, so the box holds under any rotation.
  float k = std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
  return Bounds(transform() ? transform()->position() : Vector3(), Vector3(r, r, r) * 2 * k);
}

bool TextMesh::BuildDynamic(const render_internal::CameraBasis&, std::vector<DynVertex>& v, std::vector<uint32_t>& idx,
                            Texture2D** texture) {
  if (text.empty() || !transform()) return false;
  std::vector<render_internal::GlyphQuad> quads;
  float w = 0, h = 0, lh = 0;
  if (!render_internal::LayoutText(text, std::clamp(fontSize, 8, 128), (int)alignment, lineSpacing, quads, w, h, lh) || lh <= 0)
    return false;
  // Depends on the enum order, three columns by three rows from the top: MiddleRight is 5, so ax =
  // 2 and ay = 1, which shifts the text left by its full width and down by half its height.
  int ax = (int)anchor % 3, ay = (int)anchor / 3;
  float ox = -w * 0.5f * ax, oy = -h * 0.5f * (2 - ay);
  // Converts layout units to world units. Dividing by the line height cancels the font size, so
  // fontSize changes the sharpness and not the size: a line height of 60 at characterSize 0.5
  // gives 1/120 per unit.
  float k = characterSize / lh;
  Matrix4x4 M = transform()->localToWorldMatrix();
  uint8_t r = B(color.r), g = B(color.g), b = B(color.b), a = B(color.a);
  for (auto& q : quads) {
    auto P = [&](float x, float y) { return M.MultiplyPoint3x4(Vector3((ox + x) * k, (oy + y) * k, 0)); };
    Vector3 p0 = P(q.x0, q.y0), p1 = P(q.x0, q.y1), p2 = P(q.x1, q.y1), p3 = P(q.x1, q.y0);
    uint32_t s = (uint32_t)v.size();
    v.push_back({p0.x, p0.y, p0.z, q.u0, q.v0, r, g, b, a});
    v.push_back({p1.x, p1.y, p1.z, q.u0, q.v1, r, g, b, a});
    v.push_back({p2.x, p2.y, p2.z, q.u1, q.v1, r, g, b, a});
    v.push_back({p3.x, p3.y, p3.z, q.u1, q.v0, r, g, b, a});
    idx.insert(idx.end(), {s, s + 1, s + 2, s, s + 2, s + 3});
  }
  *texture = render_internal::GlyphTexture().get();
  return !idx.empty();
}

// ---- the particles system: simulation every frame, headless too ----
namespace {
class ParticlesSystem final : public EngineSystem {
 public:
  const char* Name() const override { return "particles"; }
  void PostLateUpdate() override {
    float dt = Time::deltaTime;
    auto list = ParticleSystem::All();  // a copy: callbacks may add systems
    // Disabled systems are skipped but keep their particles, so they freeze and later carry on
    // from there.
    for (ParticleSystem* p : list)
      if (p->isActiveAndEnabled()) p->Simulate(dt);
  }
};
// Initialising this constant is what registers the system; its value is never read.
[[maybe_unused]] const bool kRegistered = [] {
  SystemRegistry::Register("particles", 850, [](const AppOptions&, std::string*) -> std::unique_ptr<EngineSystem> {
    return std::make_unique<ParticlesSystem>();
  });
  return true;
}();
}  // namespace

}  // namespace bt
