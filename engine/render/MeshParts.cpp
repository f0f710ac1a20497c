// Meshes assembled from built-in shapes: a JSON file under assets/meshes/
// lists the parts, each a shape with a pose, a size and a vertex colour that
// the material's colour multiplies (white keeps it). Small props (hats, masks,
// signs) are made this way without a modelling tool.
#include <nlohmann/json.hpp>

#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Mesh.h"

namespace bt {

namespace {

// Values go into a local array first, so `out` keeps its old contents when any element fails. The
// finite check comes after the narrowing to float: 1e39 is a valid JSON number but becomes
// infinity as a float, and one such coordinate would spoil the mesh.
bool ReadVec3(const nlohmann::json& j, Vector3& out) {
  if (!j.is_array() || j.size() != 3) return false;
  float v[3];
  for (int i = 0; i < 3; ++i) {
    if (!j[i].is_number()) return false;
    v[i] = j[i].get<float>();
    if (!std::isfinite(v[i])) return false;
  }
  out = {v[0], v[1], v[2]};
  return true;
}

// Accepts "#RRGGBB" or an array of three numbers. The array form is not clamped and gets alpha 1.
// On failure `out` is left as it was.
bool ReadColor(const nlohmann::json& j, Color& out) {
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    if (s.size() != 7 || s[0] != '#') return false;
    // std::stoul alone is too lenient: it skips leading spaces, takes a sign, stops quietly at the
    // first bad character and throws when it finds no digits. Checking all six characters first
    // rules these out.
    for (size_t i = 1; i < 7; ++i)
      if (!std::isxdigit((unsigned char)s[i])) return false;
    out = Color::FromHex((uint32_t)std::stoul(s.substr(1), nullptr, 16));
    return true;
  }
  Vector3 v;
  if (!ReadVec3(j, v)) return false;
  out = {v.x, v.y, v.z, 1};
  return true;
}

}  // namespace

std::shared_ptr<Mesh> Mesh::FromParts(const std::string& text, std::string* error) {
  auto fail = [&](const std::string& m) -> std::shared_ptr<Mesh> {
    if (error) *error = m;
    return nullptr;
  };
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded()) return fail("not valid JSON");
  if (!doc.is_object() || !doc.contains("parts") || !doc["parts"].is_array() || doc["parts"].empty())
    return fail("expected {\"parts\": [ ... ]} with at least one part");
  for (auto it = doc.begin(); it != doc.end(); ++it)
    if (it.key() != "parts" && it.key() != "comment") return fail("unknown field '" + it.key() + "'");

  // The mesh and its coarser copies, made from the shapes' own: the coarse one
  // draws the shadow map and copies small on screen, the far one copies a
  // few pixels across.
  struct Level {
    std::vector<Vector3> verts, normals;
    std::vector<Vector2> uvs;
    std::vector<Color> colors;
    std::vector<uint32_t> tris;
    std::shared_ptr<Mesh> Make() {
      auto m = std::make_shared<Mesh>();
      m->SetVertices(std::move(verts));
      m->SetNormals(std::move(normals));
      m->SetUVs(std::move(uvs));
      m->SetColors(std::move(colors));
      m->SetTriangles(std::move(tris));
      return m;
    }
  };
  Level levels[3];
  bool coarser = false, closed = true;
  const auto& parts = doc["parts"];
  for (size_t i = 0; i < parts.size(); ++i) {
    const auto& p = parts[i];
    const std::string where = "/parts/" + std::to_string(i);
    if (!p.is_object() || !p.contains("shape") || !p["shape"].is_string())
      return fail(where + ": expected {\"shape\": name, ...}");
    Vector3 pos{0, 0, 0}, euler{0, 0, 0}, scale{1, 1, 1};
    Color color = Color::white();
    bool mirror = false;
    bool inside = false;  // faces inward: the lining of a room seen from within
    for (auto it = p.begin(); it != p.end(); ++it) {
      const std::string& k = it.key();
      bool ok = true;
      if (k == "shape" || k == "comment") continue;
      if (k == "position") ok = ReadVec3(*it, pos);
      else if (k == "rotation") ok = ReadVec3(*it, euler);
      else if (k == "scale") ok = ReadVec3(*it, scale);
      else if (k == "color") ok = ReadColor(*it, color);
      else if (k == "mirrorX") ok = it->is_boolean() && (mirror = it->get<bool>(), true);
      else if (k == "inside") ok = it->is_boolean() && (inside = it->get<bool>(), true);
      else return fail(where + ": unknown field '" + k + "'");
      if (!ok) return fail(where + "/" + k + ": bad value");
    }
    const std::string shape = p["shape"].get<std::string>();
    std::shared_ptr<Mesh> prim = shape == "plane" || shape == "quad" ? nullptr : Primitive(shape);
    if (!prim) return fail(where + "/shape: no solid built-in shape '" + shape + "'");
    // Outward-facing solids, none turned inside out, make a closed whole:
    // the shadow pass may skip the faces turned from the light.
    closed = closed && prim->closed && !inside && scale.x * scale.y * scale.z > 0;
    coarser = coarser || prim->coarseMesh;
    const Quaternion rot = Quaternion::Euler(euler);
    const Vector3 inv{scale.x != 0 ? 1 / scale.x : 0, scale.y != 0 ? 1 / scale.y : 0, scale.z != 0 ? 1 / scale.z : 0};
    const Mesh* shapeLevel = prim.get();
    for (Level& out : levels) {
      const Mesh& sm = *shapeLevel;
      for (int copy = 0; copy < (mirror ? 2 : 1); ++copy) {
        const bool flip = copy == 1;
        const uint32_t base = (uint32_t)out.verts.size();
        const auto& pv = sm.vertices();
        const auto& pn = sm.normals();
        for (size_t v = 0; v < pv.size(); ++v) {
          Vector3 w = rot * Vector3(pv[v].x * scale.x, pv[v].y * scale.y, pv[v].z * scale.z) + pos;
          Vector3 n = (rot * Vector3(pn[v].x * inv.x, pn[v].y * inv.y, pn[v].z * inv.z)).normalized();
          if (flip) {
            w.x = -w.x;
            n.x = -n.x;
          }
          if (inside) n = -n;
          out.verts.push_back(w);
          out.normals.push_back(n);
          out.uvs.push_back(v < sm.uv().size() ? sm.uv()[v] : Vector2(0, 0));
          out.colors.push_back(color);
        }
        const auto& pt = sm.triangles();
        // A mirrored copy winds the other way to keep its facing; an inside
        // part winds the other way to face in.
        const bool reverse = flip != inside;
        for (size_t t = 0; t + 2 < pt.size(); t += 3) {
          out.tris.push_back(base + pt[t]);
          out.tris.push_back(base + pt[t + (reverse ? 2 : 1)]);
          out.tris.push_back(base + pt[t + (reverse ? 1 : 2)]);
        }
      }
      if (shapeLevel->coarseMesh) shapeLevel = shapeLevel->coarseMesh.get();
    }
  }
  auto m = levels[0].Make();
  if (coarser) {
    // Set after the geometry: writing vertices drops a coarse copy.
    m->coarseMesh = levels[1].Make();
    m->coarseMesh->coarseMesh = levels[2].Make();
    m->coarseMesh->closed = m->coarseMesh->coarseMesh->closed = closed;
  }
  m->closed = closed;
  return m;
}

}  // namespace bt
