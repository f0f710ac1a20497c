#pragma once
// Triangle meshes: built-in primitives, OBJ files, parts lists of built-in
// shapes, or data built in code.
// Writable at run time; a change reaches the GPU on the next draw.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Assets.h"
#include "engine/core/Math.h"

namespace bt {

class Mesh : public Asset {
 public:
  Mesh() = default;
  ~Mesh() override;

  const std::vector<Vector3>& vertices() const { return vertices_; }
  const std::vector<Vector3>& normals() const { return normals_; }
  const std::vector<Vector2>& uv() const { return uv_; }
  const std::vector<Color>& colors() const { return colors_; }
  const std::vector<uint32_t>& triangles() const { return triangles_; }
  int vertexCount() const { return (int)vertices_.size(); }

  // Setters mark the mesh for upload. Normals, UVs and colours are optional:
  // missing normals are computed, missing UVs read (0, 0), missing colours white.
  void SetVertices(std::vector<Vector3> v);
  void SetNormals(std::vector<Vector3> n);
  void SetUVs(std::vector<Vector2> uv);
  void SetColors(std::vector<Color> c);
  void SetTriangles(std::vector<uint32_t> t);
  void Clear();
  void RecalculateNormals();
  void RecalculateBounds();
  const Bounds& bounds() const { return bounds_; }
  uint32_t version() const { return version_; }
  // Indices that point past the vertex list are dropped at upload (with a warning).
  bool Valid() const;

  // Built-in shapes by name: cube, sphere, capsule, cylinder, plane, quad, cone, torus.
  static std::shared_ptr<Mesh> Primitive(const std::string& name);
  static std::vector<std::string> PrimitiveNames();
  // Wavefront OBJ text (v, vt, vn, f with polygons; groups ignored).
  static std::shared_ptr<Mesh> FromOBJ(const std::string& text, std::string* error);
  // Built-in shapes joined into one mesh, from a JSON parts list
  // (assets/meshes/NAME.json): {"parts": [{"shape": "sphere", "position":
  // [x, y, z], "rotation": [ex, ey, ez], "scale": [sx, sy, sz], "color":
  // "#RRGGBB", "mirrorX": true}]}. The colours become vertex colours.
  static std::shared_ptr<Mesh> FromParts(const std::string& text, std::string* error);

  // A coarser copy (built-in shapes), drawn into the shadow map and for copies
  // small on screen, where the difference cannot be seen; dropped when the
  // geometry is rewritten.
  std::shared_ptr<Mesh> coarseMesh;
  // The coarse copy draws exactly the same picture at any size (a flat
  // grid), so it is drawn whenever the mesh is unchanged.
  bool coarseIsExact = false;
  // When positive, the coarse copy is drawn whenever the nearest point of the
  // mesh is farther than this from the camera (terrain chunks: large, so
  // never small on screen, but their far samples are lost in the distance).
  float coarseBeyond = 0;
  // A closed, outward-facing solid (built-in shapes): the shadow pass draws
  // only its faces towards the light, which are the ones that win the depth
  // test anyway. Other meshes may be open (a plane, a sign) and draw both.
  bool closed = false;
  // Stands in for a mesh that could not be loaded (drawn magenta).
  bool placeholder = false;

  // GPU side (renderer only). The renderer sets releaseGpu, which frees a
  // mesh's buffers when the mesh goes; the data itself lives here, below both
  // the renderer and the physics that reads it. The names belong to the GL
  // context of `gpuGeneration`: a mesh cached across a window's end is
  // uploaded again into the next one, never drawn from names of a dead one.
  uint32_t vao = 0, vbo = 0, ibo = 0;
  uint32_t gpuGeneration = 0;
  static inline void (*releaseGpu)(uint32_t vao, uint32_t vbo, uint32_t ibo, uint32_t generation) = nullptr;
  uint32_t uploadedVersion = 0;
  int uploadedIndexCount = 0;

 private:
  std::vector<Vector3> vertices_, normals_;
  std::vector<Vector2> uv_;
  std::vector<Color> colors_;
  std::vector<uint32_t> triangles_;
  Bounds bounds_;
  uint32_t version_ = 1;
};

}  // namespace bt
