/*
 * Builds triangle meshes and keeps what is derived from them in step. Shapes made in code gather
 * vertices and indices in a Builder, most of them by revolving an outline in Lathe, and reach a
 * Mesh through the same setters that scripts use. Those setters raise version_ and drop the coarse
 * copy, so flags such as closed and the coarse copies themselves have to be set after the
 * geometry. Loading by name tries the built-in shapes first, then a parts list, then an OBJ file,
 * and ends in a magenta cube when none of them works. The loader and a check over the OBJ files
 * register themselves during static initialisation.
 */
#include "engine/core/Mesh.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/core/SceneLoader.h"

namespace bt {

// The buffers are freed through a function pointer, which stays null when no renderer has set it.
// A mesh that was never uploaded has three zero names and skips the call. The generation goes
// along because the names mean something only in the GL context that made them.
Mesh::~Mesh() {
  if (releaseGpu && (vao || vbo || ibo)) releaseGpu(vao, vbo, ibo, gpuGeneration);
}

// New positions can open a closed solid, so closed is cleared until a caller who knows the shape
// sets it again. The triangles are kept as they are: after a shorter list some indices may point
// past the end until SetTriangles follows, which is the state Valid() reports.
void Mesh::SetVertices(std::vector<Vector3> v) {
  coarseMesh.reset();
  closed = false;
  vertices_ = std::move(v);
  RecalculateBounds();
  ++version_;
}
// Any write leaves the coarse copy behind (a water grid whose UVs move).
void Mesh::SetNormals(std::vector<Vector3> n) { coarseMesh.reset(); normals_ = std::move(n); ++version_; }
void Mesh::SetUVs(std::vector<Vector2> uv) { coarseMesh.reset(); uv_ = std::move(uv); ++version_; }
void Mesh::SetColors(std::vector<Color> c) { coarseMesh.reset(); colors_ = std::move(c); ++version_; }
// Bounds are not recomputed here because they depend on the vertices alone, whether or not a
// triangle uses them.
void Mesh::SetTriangles(std::vector<uint32_t> t) {
  coarseMesh.reset(); closed = false; triangles_ = std::move(t); ++version_; }
void Mesh::Clear() {
  coarseMesh.reset();
  closed = false;
  vertices_.clear();
  normals_.clear();
  uv_.clear();
  colors_.clear();
  triangles_.clear();
  bounds_ = {};
  ++version_;
}

void Mesh::RecalculateBounds() {
  if (vertices_.empty()) {
    bounds_ = {};
    return;
  }
  // Starts from the first vertex, not from zero, so that a mesh lying away from the origin does
  // not get the origin in its box. A single vertex at (5, 5, 5) gives a box of no size at that
  // point.
  Vector3 lo = vertices_[0], hi = vertices_[0];
  for (auto& v : vertices_) {
    lo = Vector3::Min(lo, v);
    hi = Vector3::Max(hi, v);
  }
  bounds_.SetMinMax(lo, hi);
}

// Smooth normals by summing face normals at each corner. The cross product is twice the triangle's
// area long and is added unnormalised, so large faces pull harder: one of area 2 counts four times
// as much as one of area 0.5. Triangles with an index out of range and a trailing incomplete
// triple are skipped. A vertex whose sum is zero, such as one that no triangle uses, gets the up
// vector, since a zero vector has no direction to normalise.
void Mesh::RecalculateNormals() {
  std::vector<Vector3> n(vertices_.size());
  for (size_t i = 0; i + 2 < triangles_.size(); i += 3) {
    uint32_t a = triangles_[i], b = triangles_[i + 1], c = triangles_[i + 2];
    if (a >= n.size() || b >= n.size() || c >= n.size()) continue;
    Vector3 f = Vector3::Cross(vertices_[b] - vertices_[a], vertices_[c] - vertices_[a]);
    n[a] += f;
    n[b] += f;
    n[c] += f;
  }
  for (auto& v : n) v = v.sqrMagnitude() > 0 ? v.normalized() : Vector3::up();
  normals_ = std::move(n);
  ++version_;
}

bool Mesh::Valid() const {
  for (uint32_t i : triangles_)
    if (i >= vertices_.size()) return false;
  return triangles_.size() % 3 == 0;
}

// ---- primitives ----
namespace {

// Collects vertices with all their attributes at once, so v, n and uv stay the same length and one
// index serves all three.
struct Builder {
  std::vector<Vector3> v, n;
  std::vector<Vector2> uv;
  std::vector<uint32_t> t;
  uint32_t Add(Vector3 p, Vector3 nn, Vector2 u) {
    v.push_back(p);
    n.push_back(nn);
    uv.push_back(u);
    return (uint32_t)v.size() - 1;
  }
  // Front faces wind clockwise seen from outside (left-handed world); the
  // order is fixed from the vertex normals so generators need not care.
  void Tri(uint32_t a, uint32_t b, uint32_t c) {
    Vector3 f = Vector3::Cross(v[b] - v[a], v[c] - v[a]);
    // Drops triangles whose cross product is shorter than 1e-7. They cover no visible area, and
    // their direction is too uncertain to choose a winding from.
    if (f.sqrMagnitude() < 1e-14f) return;
    Vector3 avg = n[a] + n[b] + n[c];
    // The cross product has to point the same way as the corner normals. If the two disagree,
    // swapping two corners reverses the winding.
    if (Vector3::Dot(f, avg) < 0) std::swap(b, c);
    t.insert(t.end(), {a, b, c});
  }
  void QuadIdx(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    Tri(a, b, c);
    Tri(a, c, d);
  }
  // Moves the arrays out, so a Builder makes one mesh. The setters clear closed and coarseMesh,
  // which is why callers fill those in on the result.
  std::shared_ptr<Mesh> Make(const std::string& name) {
    auto m = std::make_shared<Mesh>();
    m->name = name;
    m->SetVertices(std::move(v));
    m->SetNormals(std::move(n));
    m->SetUVs(std::move(uv));
    m->SetTriangles(std::move(t));
    return m;
  }
};

// One point of an outline: distance from the Y axis, height, and the normal in that plane. The
// normal need not have unit length, as Lathe normalises it.
struct ProfilePoint {
  float r, y, nr, ny;
};

// Revolves a profile around the Y axis.
void Lathe(Builder& b, const std::vector<ProfilePoint>& prof, int segs) {
  std::vector<uint32_t> first(prof.size());
  // Length along the profile for V.
  std::vector<float> len(prof.size(), 0);
  for (size_t i = 1; i < prof.size(); ++i)
    len[i] = len[i - 1] + std::hypot(prof[i].r - prof[i - 1].r, prof[i].y - prof[i - 1].y);
  float total = std::max(len.back(), 1e-6f);
  for (size_t i = 0; i < prof.size(); ++i) {
    // Each ring has segs + 1 vertices. The last lies on top of the first but has U = 1 where the
    // first has U = 0; sharing one vertex would squeeze the whole texture backwards into the last
    // segment.
    first[i] = (uint32_t)b.v.size();
    for (int j = 0; j <= segs; ++j) {
      float a = (float)j / segs * 2 * kPI;
      float c = std::cos(a), s = std::sin(a);
      const auto& p = prof[i];
      b.Add({p.r * c, p.y, p.r * s}, Vector3(p.nr * c, p.ny, p.nr * s).normalized(), {(float)j / segs, len[i] / total});
    }
  }
  for (size_t i = 0; i + 1 < prof.size(); ++i) {
    // Two outline points at the same place with different normals make a hard edge. There is
    // nothing to join between them, so no faces are made.
    if (prof[i].r == prof[i + 1].r && prof[i].y == prof[i + 1].y) continue;
    for (int j = 0; j < segs; ++j) {
      uint32_t a = first[i] + j, bb = first[i] + j + 1, c = first[i + 1] + j + 1, d = first[i + 1] + j;
      // At a pole the ring is one point: one triangle per segment, not a
      // quad with a collapsed edge.
      if (prof[i].r == 0) b.Tri(a, c, d);
      else if (prof[i + 1].r == 0) b.Tri(a, bb, c);
      else b.QuadIdx(a, bb, c, d);
    }
  }
}

// Appends rings + 1 points, always going upwards, so that a bottom and a top half can follow each
// other in one outline. With r = 0.5, rings = 2 and top set, the angles are 0, 45 and 90 degrees,
// giving radii 0.5, 0.354 and 0 at heights yc, yc + 0.354 and yc + 0.5.
void AddHemisphere(std::vector<ProfilePoint>& p, float yc, float r, bool top, int rings) {
  for (int i = 0; i <= rings; ++i) {
    float t = (float)i / rings * (kPI / 2);
    // bottom: from the pole up to the equator; top: from the equator up to the pole
    float ang = top ? t : (kPI / 2 - t);
    float c = std::cos(ang), s = std::sin(ang);
    p.push_back({r * c, yc + (top ? r * s : -r * s), c, top ? s : -s});
  }
}

// Each face has its own four corners, 24 in all, because a corner shared by three faces could hold
// only one normal and the edges would shade round.
std::shared_ptr<Mesh> MakeCube() {
  Builder b;
  const Vector3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (auto nn : normals) {
    // Two axes spanning the face.
    Vector3 u = std::fabs(nn.y) > 0.5f ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
    // For the face (1, 0, 0), u is (0, 1, 0) and w is (0, 0, 1), so its first corner is (0.5,
    // -0.5, -0.5).
    Vector3 w = Vector3::Cross(nn, u);
    Vector3 c = nn * 0.5f;
    uint32_t i0 = b.Add(c - u * 0.5f - w * 0.5f, nn, {0, 0});
    uint32_t i1 = b.Add(c + u * 0.5f - w * 0.5f, nn, {1, 0});
    uint32_t i2 = b.Add(c + u * 0.5f + w * 0.5f, nn, {1, 1});
    uint32_t i3 = b.Add(c - u * 0.5f + w * 0.5f, nn, {0, 1});
    b.QuadIdx(i0, i1, i2, i3);
  }
  return b.Make("cube");
}

std::shared_ptr<Mesh> MakeGrid(const std::string& name, float size, int div, bool quad) {
  Builder b;
  Vector3 nn = quad ? Vector3(0, 0, -1) : Vector3(0, 1, 0);
  for (int y = 0; y <= div; ++y)
    for (int x = 0; x <= div; ++x) {
      float u = (float)x / div, v = (float)y / div;
      Vector3 p = quad ? Vector3((u - 0.5f) * size, (v - 0.5f) * size, 0) : Vector3((u - 0.5f) * size, 0, (v - 0.5f) * size);
      b.Add(p, nn, {u, v});
    }
  for (int y = 0; y < div; ++y)
    for (int x = 0; x < div; ++x) {
      // A row holds div + 1 vertices, so adding div + 1 steps to the same column in the next row.
      // With div = 10, the cell x = 2, y = 1 has the corners 13, 14, 25 and 24.
      uint32_t a = y * (div + 1) + x;
      b.QuadIdx(a, a + 1, a + div + 2, a + div + 1);
    }
  return b.Make(name);
}

}  // namespace

std::vector<std::string> Mesh::PrimitiveNames() {
  return {"cube", "sphere", "capsule", "cylinder", "plane", "quad", "cone", "torus"};
}

namespace {
// Level 0 is the shape as seen near; 1 the coarse copy (shadows, small on
// screen); 2 the far one, for a copy a few pixels across.
std::shared_ptr<Mesh> Revolved(const std::string& name, int level) {
  // Low-poly, smooth-shaded: the look, and cheap on software GL.
  const int segs = level == 0 ? 16 : level == 1 ? 8 : 6;
  const int hemi = level == 0 ? 6 : level == 1 ? 3 : 2, capsuleHemi = level == 0 ? 4 : level == 1 ? 2 : 1;
  Builder b;
  std::vector<ProfilePoint> p;
  if (name == "sphere") {
    AddHemisphere(p, 0, 0.5f, false, hemi);
    // Both halves contain the equator, so one copy is taken out.
    p.pop_back();
    AddHemisphere(p, 0, 0.5f, true, hemi);
  } else if (name == "capsule") {
    // Here the two equators lie at y = -0.5 and y = 0.5. Both stay, and Lathe joins them into the
    // straight side, for a total height of 2.
    AddHemisphere(p, -0.5f, 0.5f, false, capsuleHemi);
    AddHemisphere(p, 0.5f, 0.5f, true, capsuleHemi);
  } else if (name == "cylinder") {
    // The rim points appear twice, once with the cap's normal and once with the side's, which
    // keeps the edges sharp.
    p = {{0, -1, 0, -1}, {0.5f, -1, 0, -1}, {0.5f, -1, 1, 0}, {0.5f, 1, 1, 0}, {0.5f, 1, 0, 1}, {0, 1, 0, 1}};
  } else if (name == "cone") {
    // Side normal tilts up by the slope (radius 0.5 over height 1).
    float ny = 0.5f, nr = 1.0f;
    // The side runs from radius 0.5 to almost 0 while rising by 1, a direction of (-0.5, 1). The
    // normal (1, 0.5) is at right angles to it: -0.5 + 0.5 = 0.
    p = {{0, -0.5f, 0, -1}, {0.5f, -0.5f, 0, -1}, {0.5f, -0.5f, nr, ny}, {0.0001f, 0.5f, nr, ny}};
  } else if (name == "torus") {
    const float R = 0.4f, r = 0.15f;
    const int rings = level == 0 ? 10 : level == 1 ? 6 : 4;
    // The last point repeats the first, which closes the tube. The ring reaches from radius 0.25
    // to 0.55 and is 0.3 high.
    for (int i = 0; i <= rings; ++i) {
      float t = (float)i / rings * 2 * kPI;
      p.push_back({R + r * std::cos(t), r * std::sin(t), std::cos(t), std::sin(t)});
    }
  } else {
    return nullptr;
  }
  Lathe(b, p, segs);
  return b.Make(name);
}
}  // namespace

std::shared_ptr<Mesh> Mesh::Primitive(const std::string& name) {
  if (name == "plane") {
    // The grid is there for scripts that move its vertices; drawn as it is,
    // two triangles give the same picture at any size.
    auto m = MakeGrid("plane", 10, 10, false);
    m->coarseMesh = MakeGrid("plane", 10, 1, false);
    m->coarseIsExact = true;
    return m;
  }
  if (name == "quad") return MakeGrid("quad", 1, 1, true);
  if (name == "cube") {
    auto m = MakeCube();
    m->closed = true;
    return m;
  }
  // An unknown name gives null, and LoadMesh relies on that to go on to files. The name test does
  // not depend on the level, so once level 0 succeeds the two coarser ones exist as well.
  auto m = Revolved(name, 0);
  if (m) {
    m->coarseMesh = Revolved(name, 1);
    m->coarseMesh->coarseMesh = Revolved(name, 2);
    m->closed = m->coarseMesh->closed = m->coarseMesh->coarseMesh->closed = true;
  }
  return m;
}

// ---- OBJ ----
namespace {
// Turns an OBJ index into a zero-based one. Positive indices count from 1 and negative ones back
// from the newest element: with count 4, both 4 and -1 give 3, while 0, 5 and -5 are refused. The
// count is taken when the face is read, so a face can only name elements above it.
bool ParseIndex(std::string_view s, int count, int& out) {
  if (s.empty()) return false;
  int v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || v == 0) return false;
  out = v > 0 ? v - 1 : count + v;
  return out >= 0 && out < count;
}
}  // namespace

std::shared_ptr<Mesh> Mesh::FromOBJ(const std::string& text, std::string* error) {
  std::vector<Vector3> pos, nor;
  std::vector<Vector2> tex;
  Builder b;
  std::map<std::string, uint32_t> seen;
  bool anyNormal = false;
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  // Returns a null pointer so that a caller can report and leave in one statement. The error text
  // may be absent.
  auto fail = [&](const std::string& m) {
    if (error) *error = "line " + std::to_string(lineNo) + ": " + m;
    return nullptr;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream ls(line);
    std::string tag;
    ls >> tag;
    if (tag == "v") {
      Vector3 v;
      if (!(ls >> v.x >> v.y >> v.z)) return fail("bad vertex");
      pos.push_back({v.x, v.y, -v.z});  // files are right-handed
    } else if (tag == "vn") {
      Vector3 v;
      if (!(ls >> v.x >> v.y >> v.z)) return fail("bad normal");
      nor.push_back(Vector3(v.x, v.y, -v.z).normalized());
    } else if (tag == "vt") {
      Vector2 v;
      if (!(ls >> v.x >> v.y)) return fail("bad texture coordinate");
      tex.push_back(v);
    } else if (tag == "f") {
      std::vector<uint32_t> face;
      std::string tok;
      while (ls >> tok) {
        auto it = seen.find(tok);
        if (it != seen.end()) {
          face.push_back(it->second);
          continue;
        }
        std::string_view s(tok);
        size_t s1 = s.find('/');
        int pi = -1, ti = -1, ni = -1;
        if (!ParseIndex(s.substr(0, s1), (int)pos.size(), pi)) return fail("bad face index '" + tok + "'");
        if (s1 != std::string_view::npos) {
          std::string_view rest = s.substr(s1 + 1);
          size_t s2 = rest.find('/');
          std::string_view ts = rest.substr(0, s2);
          // The texture part may be empty, as in 3//7, which leaves ti at -1 and gives the vertex
          // default coordinates.
          if (!ts.empty() && !ParseIndex(ts, (int)tex.size(), ti)) return fail("bad texture index '" + tok + "'");
          if (s2 != std::string_view::npos && !ParseIndex(rest.substr(s2 + 1), (int)nor.size(), ni))
            return fail("bad normal index '" + tok + "'");
        }
        if (ni >= 0) anyNormal = true;
        uint32_t id = b.Add(pos[pi], ni >= 0 ? nor[ni] : Vector3(), ti >= 0 ? tex[ti] : Vector2());
        seen[tok] = id;
        face.push_back(id);
      }
      if (face.size() < 3) return fail("face with fewer than 3 corners");
      // Mirroring z flips the winding back to clockwise-front.
      for (size_t i = 1; i + 1 < face.size(); ++i) b.t.insert(b.t.end(), {face[0], face[i + 1], face[i]});
    }
  }
  if (b.t.empty()) {
    if (error) *error = "no faces";
    return nullptr;
  }
  auto m = std::make_shared<Mesh>();
  m->SetVertices(std::move(b.v));
  m->SetUVs(std::move(b.uv));
  m->SetTriangles(std::move(b.t));
  // Normals are computed only when no corner named one. That step reads the vertices and
  // triangles, so both must already be in the mesh.
  if (anyNormal) m->SetNormals(std::move(b.n));
  else m->RecalculateNormals();
  return m;
}

namespace {
// A missing or damaged mesh file still loads: a magenta cube is drawn in its
// place, and each scene field naming it reports it with its place.
std::shared_ptr<Mesh> Placeholder(const std::string& name, const std::string& why) {
  // Primitive builds a new cube on each call, so renaming and marking this one touches no other
  // mesh.
  auto m = Mesh::Primitive("cube");
  m->name = name;
  m->placeholder = true;
  m->problem = why + "; drawing a placeholder";
  return m;
}

// Never returns null: a failure comes back as a placeholder whose problem text says why, and error
// is not written. A built-in name wins over a file of the same name. The mesh keeps the name as it
// was asked for, prefix included.
std::shared_ptr<Mesh> LoadMesh(const std::string& name, std::string* error) {
  std::string prim = name.rfind("builtin/", 0) == 0 ? name.substr(8) : name;
  if (auto m = Mesh::Primitive(prim)) {
    m->name = name;
    return m;
  }
  std::string rel = name.rfind("meshes/", 0) == 0 ? name : "meshes/" + name;
  const bool hasExt = rel.size() >= 4 && (rel.substr(rel.size() - 4) == ".obj" || (rel.size() >= 5 && rel.substr(rel.size() - 5) == ".json"));
  if (!hasExt) {
    std::ifstream parts(Assets::PathOf(rel + ".json"), std::ios::binary);
    // Without an extension a parts list is preferred: rock becomes meshes/rock.json if that opens,
    // otherwise meshes/rock.obj.
    rel += parts ? ".json" : ".obj";
  }
  // The path begins with the seven characters of meshes/, so taking five off its size cannot wrap
  // below zero.
  if (rel.substr(rel.size() - 5) == ".json") {
    std::ifstream f(Assets::PathOf(rel), std::ios::binary);
    if (!f) return Placeholder(name, "no file " + rel);
    std::stringstream ss;
    ss << f.rdbuf();
    std::string err;
    auto m = Mesh::FromParts(ss.str(), &err);
    if (!m) return Placeholder(name, rel + ": " + err);
    m->name = name;
    return m;
  }
  std::ifstream f(Assets::PathOf(rel), std::ios::binary);
  if (!f) return Placeholder(name, "no primitive or file " + rel);
  std::stringstream ss;
  ss << f.rdbuf();
  std::string err;
  auto m = Mesh::FromOBJ(ss.str(), &err);
  if (!m) return Placeholder(name, rel + ": " + err);
  m->name = name;
  return m;
}
// The constant exists for its initialiser, which does the registering before the program needs a
// mesh.
[[maybe_unused]] const bool kMeshLoader = [] {
  Assets::RegisterLoader<Mesh>("mesh", LoadMesh);
  // Every mesh file parses, whether or not a scene uses it yet.
  SceneLoader::RegisterValidator([](std::vector<std::string>& errors) {
    std::error_code ec;
    // The error_code overloads keep a missing folder from throwing; the walk then simply ends.
    for (auto it = std::filesystem::recursive_directory_iterator(Assets::PathOf("meshes"), ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->path().extension() != ".obj") continue;
      std::ifstream f(it->path(), std::ios::binary);
      std::stringstream ss;
      ss << f.rdbuf();
      std::string err;
      std::string rel = "assets/" + std::filesystem::relative(it->path(), Assets::PathOf("")).string();
      if (!f || !Mesh::FromOBJ(ss.str(), &err)) errors.push_back(rel + ": " + (err.empty() ? "cannot be read" : err));
    }
  });
  return true;
}();
}  // namespace

}  // namespace bt
