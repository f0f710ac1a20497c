#include "engine/render/RenderSystem.h"

#include "engine/render/GLInternal.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#include <cstdlib>
#endif

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstring>
#include <unordered_map>

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/core/StaticReset.h"
#include "engine/core/Time.h"
#include "engine/io/Paths.h"
#include "engine/render/Camera.h"
#include "engine/render/Draw2D.h"
#include "engine/render/Font.h"
#include "engine/render/Glsl.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/core/Mesh.h"
#include "engine/render/RenderHooks.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderInternal.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/TextLayout.h"
#include "engine/render/Texture.h"

namespace bt {

#include "engine/render/Shaders.inc"

namespace {

RenderSystem* g_instance = nullptr;
bool g_glAlive = false;
// Bumped at each Init: GL names cached in meshes and textures (which outlive
// a renderer in the asset cache) are valid only in the context that made them.
uint32_t g_contextGeneration = 0;
// Vertex and index buffers share one list, since GL deletes both kinds with the same call.
std::vector<GLuint> g_delVao, g_delBuf, g_delTex;

// Runs at the start of a frame, before new draws are issued, and once more in Shutdown while the
// context still exists.
void FlushDeletes() {
  if (!g_delVao.empty()) glDeleteVertexArrays((GLsizei)g_delVao.size(), g_delVao.data());
  if (!g_delBuf.empty()) glDeleteBuffers((GLsizei)g_delBuf.size(), g_delBuf.data());
  if (!g_delTex.empty()) glDeleteTextures((GLsizei)g_delTex.size(), g_delTex.data());
  g_delVao.clear();
  g_delBuf.clear();
  g_delTex.clear();
}

// Remembers uniform locations by name, including the -1 of a name the shader lacks, so GL is asked
// once per name. The cache belongs to id: linking another program into the same struct would need
// locs emptied first.
struct Program {
  GLuint id = 0;
  std::unordered_map<std::string, GLint> locs;
  GLint U(const char* name) {
    auto it = locs.find(name);
    if (it != locs.end()) return it->second;
    GLint l = glGetUniformLocation(id, name);
    locs.emplace(name, l);
    return l;
  }
};

GLuint CompileStage(GLenum type, const char* source, std::string* error) {
  const std::string text = Glsl::ForContext(source, Glsl::ContextIsES());
  const char* src = text.c_str();
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    if (error) *error = std::string("shader compile failed: ") + log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

bool Link(Program& p, const char* vs, const char* fs, std::string* error) {
  p.id = ::bt::LinkProgram(vs, fs, error);
  return p.id != 0;
}

// Per-instance data: model matrix, colour, emission + smoothness, tiling/offset.
struct InstData {
  // Column-major, read by the shader as four vec4 attributes at locations 4 to 7; colour, emission
  // and tiling follow at 8, 9 and 10.
  float m[16];
  float color[4];
  float emit[4];
  float st[4];
};
// 28 floats without padding. BindInstanceAttribs reads the record as seven vec4s 16 bytes apart,
// so a new field needs a new attribute there as well.
static_assert(sizeof(InstData) == 112);

struct Item {
  Renderer* r;
  Mesh* mesh;
  // What the shadow map draws: the coarse copy where there is one, whichever
  // level of detail the camera picked, so the cached map does not change
  // as the camera moves.
  Mesh* shadowMesh;
  Material* mat;
  Texture2D* tex;
  Matrix4x4 world;
  Bounds bounds;
  float dist;
  bool lit, receive, cast, transparent, additive, dynamic;
  bool points;  // within reach of a point light (else the cheaper variant)
  bool mirrored;  // negative scale: the triangles wind the other way
  bool tiny;      // too small on screen to draw (still casts its shadow)
};

}  // namespace

namespace render_internal {
uint32_t ContextGeneration() { return g_contextGeneration; }
void QueueDeleteMesh(uint32_t vao, uint32_t vbo, uint32_t ibo, uint32_t generation) {
  if (!g_glAlive || generation != g_contextGeneration) return;
  if (vao) g_delVao.push_back(vao);
  if (vbo) g_delBuf.push_back(vbo);
  if (ibo) g_delBuf.push_back(ibo);
}
void QueueDeleteTexture(uint32_t tex, uint32_t generation) {
  if (g_glAlive && tex && generation == g_contextGeneration) g_delTex.push_back(tex);
}
}  // namespace render_internal

namespace {
// Meshes live below the renderer; their buffers go back through this queue.
[[maybe_unused]] const bool kMeshRelease = (Mesh::releaseGpu = &render_internal::QueueDeleteMesh, true);
}  // namespace

Bounds TransformBounds(const Bounds& local, const Matrix4x4& m);  // MeshRenderer.cpp

struct RenderSystem::Impl {
  Program depth, sky, skyTex, upscale;
  // Mesh shader variants, compiled when first asked for (see Shaders.inc).
  static constexpr int kVariants = 2 * 3 * 4 * 5 * 2 * 2;
  std::array<Program, kVariants> meshVariants;
  std::array<uint8_t, kVariants> variantState{};  // 0 untried, 1 ready, 2 failed
  std::array<uint32_t, kVariants> variantPass{};  // pass whose uniforms it holds
  uint32_t passId = 0;
  // Values shared by every mesh draw of the current camera pass.
  struct Pass {
    Matrix4x4 vp;
    Vector3 camPos, sunDir;
    Color sunColor, ambSky, ambEq, ambGround;
    int fogMode = 0, points = 0;
    // Four vec4s each: position with the range in w, and colour times intensity with w left at 0.
    float pointPos[16] = {}, pointColor[16] = {};
  } pass;
  // The frame goes straight to the window (framebuffer 0); a capture after
  // the frame was shown draws it again into this full-size target.
  GLuint captureFbo = 0, captureColor = 0, captureDepth = 0;
  int captureW = 0, captureH = 0;
  GLuint target = 0;  // where this frame ends up: the window or the capture
  int fbW = 0, fbH = 0;
  bool windowHasDepth = true;
  // The 3D pass target: the frame itself, or a smaller one (render scale).
  GLuint lowFbo = 0, lowColor = 0, lowDepth = 0;
  int lowW = 0, lowH = 0;
  GLuint sceneFbo = 0;
  int sceneW = 0, sceneH = 0;
  // The shadow map sampled this frame: the cached map of the static casters
  // alone, or a copy of it with the moving casters drawn over.
  GLuint shadowFbo = 0, shadowTex = 0, staticShadowFbo = 0, staticShadowTex = 0;
  GLuint activeShadowTex = 0;
  int shadowRes = 0;
  uint64_t staticShadowKey = 0;
  int staticShadowRedraws = 0;
  bool shadowBoxValid = false;
  Frustum shadowFrustum;
  // Where the cached map stands: its centre in the light's space (on the
  // box's step grid), the light's turn and the box size it was made for.
  Vector3 cacheCentre;
  Quaternion cacheRotation;
  float cacheBoxRadius = 0;
  bool cacheValid = false;
  float sceneScale = 1;
  GLuint instVbo = 0;
  GLuint dynVao = 0, dynVbo = 0, dynIbo = 0;
  GLuint emptyVao = 0;
  int drawCalls = 0, objects = 0, triangles = 0;
  double cpuMs = 0, frameMsSmooth = 16.7;
  std::chrono::steady_clock::time_point lastFrame = std::chrono::steady_clock::now();
  std::shared_ptr<Material> defaultSky;
  std::shared_ptr<Texture2D> cloudNoise;
  bool haveFrame = false;
  bool shown = false;  // the window's back buffer no longer holds the frame
  bool capturing = false, captureValid = false;

  // Kept between frames so the storage is reused. The pointer lists below point into this vector,
  // so it must not grow once they are filled.
  std::vector<Item> items;
  std::vector<Item*> opaque, transparent, casters, movingCasters;
  // Instance records of the current camera, in this order: shadow casters, opaque items,
  // transparent items.
  std::vector<InstData> inst;
  std::vector<render_internal::DynVertex> dynV;
  std::vector<uint32_t> dynI;

  // Sun shadow state for the frame.
  Matrix4x4 lightVP;
  int shadowTaps = 0;
  float shadowStrength = 0;

  bool Init(std::string* error);
  void EnsureTarget(int w, int h);
  void Frame(bool capture);
  void EnsureMesh(Mesh& m);
  static GLuint TexId(Texture2D* t) { return render_internal::TextureId(t); }
  void RenderCamera(Camera& cam, bool first);
  void RenderShadows(Light* sun, Camera& cam);
  void DrawBatches(std::vector<Item*>& list, bool depthOnly, size_t& instBase);
  void DrawSky(Camera& cam, Light* sun);
  void DrawDynamic(Item& it, const render_internal::CameraBasis& basis);
  // Consecutive generated items with one material: one buffer, one call per texture.
  void DrawDynamicRun(Item** items, size_t n, const render_internal::CameraBasis& basis);
  void SubmitDynamic(Item& it, Texture2D* tex);
  std::vector<render_internal::DynVertex> scratchV;
  std::vector<uint32_t> scratchI;
  void DrawDebugOverlay(int w, int h);
  void BeginPass(Camera& cam, Light* sun, const Matrix4x4& vp);
  Program* MeshVariant(bool lit, int taps, int fog, int points, bool tex, bool vcol, std::string* error);
  Program& UseMesh(bool lit, int taps, bool points, bool tex, bool vcol);
  void Upscale();
  void ApplyPassUniforms(Program& p);
  void BindInstanceAttribs(size_t firstInstance);
};

namespace {
// Marks a mesh flagged as a placeholder in bright magenta. The static pointer keeps the material
// alive, so an Item can hold it raw.
Material* PlaceholderMaterial() {
  static std::shared_ptr<Material> m = std::make_shared<Material>(ShaderKind::Unlit, Color::magenta());
  return m.get();
}
// Light choices shared by the passes of one frame.
Light* FindSun() {
  Light* best = nullptr;
  for (Light* l : Light::All()) {
    if (!l->isActiveAndEnabled() || l->type != Light::LightType::Directional) continue;
    // The comparison is strict, so of two equally strong suns the first in the list stays.
    if (!best || l->intensity > best->intensity) best = l;
  }
  return best;
}
}  // namespace

bool RenderSystem::Impl::Init(std::string* error) {
  // The plain variants are built now, so a driver that cannot compile the
  // mesh shader fails here with its message rather than during a frame.
  if (!MeshVariant(false, 0, 0, 0, true, true, error) || !MeshVariant(true, 0, 0, 0, true, true, error)) return false;
  if (!Link(depth, kDepthVS, kDepthFS, error)) return false;
  if (!Link(sky, kSkyVS, (std::string("#version 330 core\n#define SKY_TEX 0\n") + kSkyFS).c_str(), error)) return false;
  if (!Link(skyTex, kSkyVS, (std::string("#version 330 core\n#define SKY_TEX 1\n") + kSkyFS).c_str(), error)) return false;
  if (!Link(upscale, kUpscaleVS, kUpscaleFS, error)) return false;
  glGenBuffers(1, &instVbo);
  glGenVertexArrays(1, &dynVao);
  glGenBuffers(1, &dynVbo);
  glGenBuffers(1, &dynIbo);
  glBindVertexArray(dynVao);
  glBindBuffer(GL_ARRAY_BUFFER, dynVbo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, dynIbo);
  using DV = render_internal::DynVertex;
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(DV), (void*)offsetof(DV, x));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(DV), (void*)offsetof(DV, u));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(DV), (void*)offsetof(DV, r));
  glBindVertexArray(0);
  glGenVertexArrays(1, &emptyVao);
  defaultSky = std::make_shared<Material>(ShaderKind::Sky);
  defaultSky->name = "default sky";
  cloudNoise = Assets::Load<Texture2D>("builtin/clouds");
  return true;
}

// Creates the three objects on the first call. Later calls keep their names and give them storage
// of the new size, so whoever holds a name need not be told of a resize.
static void MakeTarget(GLuint& fbo, GLuint& colorTex, GLuint& depthRb, int w, int h) {
  if (!fbo) {
    glGenFramebuffers(1, &fbo);
    glGenTextures(1, &colorTex);
    glGenRenderbuffers(1, &depthRb);
  }
  glBindTexture(GL_TEXTURE_2D, colorTex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindRenderbuffer(GL_RENDERBUFFER, depthRb);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTex, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthRb);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    Log::Once(LogLevel::Error, "render target", "render: the frame buffer is incomplete");
}

void RenderSystem::Impl::EnsureTarget(int w, int h) {
  w = std::max(1, w);
  h = std::max(1, h);
  if (w != fbW || h != fbH) haveFrame = false;
  fbW = w;
  fbH = h;
  if (capturing && (!captureFbo || w != captureW || h != captureH)) {
    MakeTarget(captureFbo, captureColor, captureDepth, w, h);
    captureW = w;
    captureH = h;
  }
  target = capturing ? captureFbo : 0;
  float scale = QualitySettings::CurrentRenderScale();
  sceneScale = scale;
  int lw = std::max(1, (int)std::lround(w * scale)), lh = std::max(1, (int)std::lround(h * scale));
  // At full size the 3D pass draws into the frame itself, when it has a
  // depth buffer (a window made without one gets the smaller target's path).
  if (lw == w && lh == h && (target || windowHasDepth)) {
    sceneFbo = target;
    sceneW = w;
    sceneH = h;
    return;
  }
  if (!lowFbo || lw != lowW || lh != lowH) {
    MakeTarget(lowFbo, lowColor, lowDepth, lw, lh);
    lowW = lw;
    lowH = lh;
  }
  sceneFbo = lowFbo;
  sceneW = lw;
  sceneH = lh;
}

void RenderSystem::Impl::EnsureMesh(Mesh& m) {
  if (m.gpuGeneration != g_contextGeneration) {
    m.vao = m.vbo = m.ibo = 0;  // made in a context that has ended: gone with it
    m.uploadedIndexCount = 0;
    m.gpuGeneration = g_contextGeneration;
  }
  if (m.vao && m.uploadedVersion == m.version()) return;
  const auto& v = m.vertices();
  const auto& n = m.normals();
  const auto& uv = m.uv();
  const auto& col = m.colors();
  std::vector<Vector3> computed;
  if (n.size() != v.size()) {
    computed.assign(v.size(), Vector3());
    const auto& t = m.triangles();
    for (size_t i = 0; i + 2 < t.size(); i += 3) {
      if (t[i] >= v.size() || t[i + 1] >= v.size() || t[i + 2] >= v.size()) continue;
      Vector3 f = Vector3::Cross(v[t[i + 1]] - v[t[i]], v[t[i + 2]] - v[t[i]]);
      computed[t[i]] += f;
      computed[t[i + 1]] += f;
      computed[t[i + 2]] += f;
    }
    for (auto& c : computed) c = c.sqrMagnitude() > 0 ? c.normalized() : Vector3::up();
  }
  const auto& nn = n.size() == v.size() ? n : computed;
  struct V {
    float p[3], n[3], uv[2];
    uint8_t c[4];
  };
  std::vector<V> data(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    V& d = data[i];
    d.p[0] = v[i].x;
    d.p[1] = v[i].y;
    d.p[2] = v[i].z;
    d.n[0] = nn[i].x;
    d.n[1] = nn[i].y;
    d.n[2] = nn[i].z;
    Vector2 t = i < uv.size() ? uv[i] : Vector2();
    d.uv[0] = t.x;
    d.uv[1] = t.y;
    Color c = i < col.size() ? col[i] : Color::white();
    d.c[0] = (uint8_t)std::lround(Mathf::Clamp01(c.r) * 255);
    d.c[1] = (uint8_t)std::lround(Mathf::Clamp01(c.g) * 255);
    d.c[2] = (uint8_t)std::lround(Mathf::Clamp01(c.b) * 255);
    d.c[3] = (uint8_t)std::lround(Mathf::Clamp01(c.a) * 255);
  }
  std::vector<uint32_t> idx;
  idx.reserve(m.triangles().size());
  const auto& t = m.triangles();
  bool dropped = false;
  for (size_t i = 0; i + 2 < t.size(); i += 3) {
    if (t[i] >= v.size() || t[i + 1] >= v.size() || t[i + 2] >= v.size()) {
      dropped = true;
      continue;
    }
    idx.insert(idx.end(), {t[i], t[i + 1], t[i + 2]});
  }
  if (dropped || t.size() % 3)
    Log::Once(LogLevel::Warning, "mesh indices " + m.name, Cat("mesh '", m.name, "': triangles with indices past the vertex list were dropped"));
  if (!m.vao) {
    glGenVertexArrays(1, &m.vao);
    glGenBuffers(1, &m.vbo);
    glGenBuffers(1, &m.ibo);
  }
  glBindVertexArray(m.vao);
  glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
  glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(data.size() * sizeof(V)), data.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(idx.size() * 4), idx.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(V), (void*)offsetof(V, p));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(V), (void*)offsetof(V, n));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(V), (void*)offsetof(V, uv));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(V), (void*)offsetof(V, c));
  glBindVertexArray(0);
  m.uploadedIndexCount = (int)idx.size();
  m.uploadedVersion = m.version();
}

namespace render_internal {
unsigned TextureId(Texture2D* t) {
  if (!t) t = Texture2D::White().get();
  if (t->gpuGeneration != g_contextGeneration) {
    t->glId = 0;
    t->gpuGeneration = g_contextGeneration;
  }
  if (t->glId && t->uploadedVersion == t->version()) return t->glId;
  if (!t->glId) glGenTextures(1, &t->glId);
  glBindTexture(GL_TEXTURE_2D, t->glId);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (t->width() > 0 && t->height() > 0)
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->width(), t->height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, t->pixels().data());
  bool point = t->filterMode == Texture2D::Filter::Point;
  bool mips = t->mipmaps && !point;
  if (mips) glGenerateMipmap(GL_TEXTURE_2D);
  // Bilinear as the usual engines mean it: within the nearest mip level.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, point ? GL_NEAREST : (mips ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, point ? GL_NEAREST : GL_LINEAR);
  GLint wrap = t->wrapMode == Texture2D::Wrap::Clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  t->uploadedVersion = t->version();
  return t->glId;
}
}  // namespace render_internal

// Expects the mesh's vertex array object to be bound, since that is where the pointers are
// recorded. OpenGL 3.3 has no base instance for a draw, so the start of the batch goes into the
// attribute offsets instead.
void RenderSystem::Impl::BindInstanceAttribs(size_t first) {
  glBindBuffer(GL_ARRAY_BUFFER, instVbo);
  for (int i = 0; i < 7; ++i) {
    GLuint loc = 4 + i;
    glEnableVertexAttribArray(loc);
    // With first = 3, the vec4 at i = 5 (emission) starts at 3 * 112 + 80 = 416 bytes.
    glVertexAttribPointer(loc, 4, GL_FLOAT, GL_FALSE, sizeof(InstData), (void*)(first * sizeof(InstData) + i * 16));
    // A divisor of 1 moves on once per instance instead of once per vertex.
    glVertexAttribDivisor(loc, 1);
  }
}

// Returns the program for a set of options, building it on first request, or null if it does not
// build. A failure is remembered in variantState, so a broken variant costs one compile and one
// log line, not one per frame.
Program* RenderSystem::Impl::MeshVariant(bool lit, int taps, int fog, int points, bool tex, bool vcol, std::string* error) {
  // Unlit shading uses neither, so the different requests end up in one variant.
  if (!lit) taps = points = 0;
  // Rounds the tap count down to a supported one: 5 taps become 1.
  int tapIdx = taps >= 9 ? 2 : taps >= 1 ? 1 : 0;
  static constexpr int kTaps[] = {0, 1, 9};
  fog = std::clamp(fog, 0, 3);
  points = std::clamp(points, 0, 4);
  // Each option is one digit of a mixed-radix number, and the clamps above keep the digits in
  // range. Lit, one tap, no fog, no point lights, textured, no vertex colour: 1 * 3 + 1 = 4, * 4 =
  // 16, * 5 = 80, * 2 + 1 = 161, * 2 = 322.
  int key = (((((lit ? 1 : 0) * 3 + tapIdx) * 4 + fog) * 5 + points) * 2 + (tex ? 1 : 0)) * 2 + (vcol ? 1 : 0);
  Program& p = meshVariants[key];
  if (variantState[key] == 1) return &p;
  if (variantState[key] == 2) return nullptr;
  std::string defs = Cat("#version 330 core\n#define LIT ", lit ? 1 : 0, "\n#define SHADOW_TAPS ", kTaps[tapIdx],
                         "\n#define FOG_MODE ", fog, "\n#define POINT_LIGHTS ", points, "\n#define HAS_TEX ", tex ? 1 : 0, "\n#define VERTEX_COLOR ", vcol ? 1 : 0, "\n");
  std::string err;
  if (!Link(p, (defs + kMeshVS).c_str(), (defs + kMeshFS).c_str(), &err)) {
    variantState[key] = 2;
    Log::Once(LogLevel::Error, Cat("mesh variant ", key), Cat("render: a mesh shader variant failed: ", err));
    if (error) *error = err;
    return nullptr;
  }
  variantState[key] = 1;
  // Sampler units are stored in the program object, so setting them once after linking is enough.
  // Unit 0 holds the surface texture and unit 1 the shadow map.
  glUseProgram(p.id);
  glUniform1i(p.U("uTex"), 0);
  glUniform1i(p.U("uShadowMap"), 1);
  return &p;
}

// Picks the variant for a draw and gives it this pass's values if it has not
// had them yet. A variant that would not build falls back to the plain one.
Program& RenderSystem::Impl::UseMesh(bool lit, int taps, bool points, bool tex, bool vcol) {
  // The fog mode comes from the pass, not from the item, so the draws of one pass agree on it.
  Program* p = MeshVariant(lit, taps, pass.fogMode, points ? pass.points : 0, tex, vcol, nullptr);
  if (!p) p = MeshVariant(lit, 0, 0, 0, true, true, nullptr);
  // Init fails unless both plain variants build, so one of these fallbacks yields a program.
  if (!p) p = MeshVariant(false, 0, 0, 0, true, true, nullptr);
  glUseProgram(p->id);
  // The returned pointer lies inside meshVariants, so subtracting the array's start gives back the
  // key.
  size_t key = (size_t)(p - meshVariants.data());
  // Uniforms stay in a program between draws, so a variant needs the shared values once per pass,
  // however many batches use it.
  if (variantPass[key] != passId) {
    variantPass[key] = passId;
    ApplyPassUniforms(*p);
  }
  return *p;
}

// Collects the values shared by the mesh draws of one camera. Raising passId marks the uniforms of
// the variants as stale; UseMesh then uploads the new values on first use.
void RenderSystem::Impl::BeginPass(Camera& cam, Light* sun, const Matrix4x4& vp) {
  ++passId;
  pass.vp = vp;
  // Forward is the way the light travels, so the negation points towards the sun. With no sun the
  // colour is black, and the up vector keeps the direction well defined.
  pass.sunDir = sun ? -sun->transform()->forward() : Vector3(0, 1, 0);
  pass.sunColor = sun ? sun->color * sun->intensity : Color::black();
  float ai = RenderSettings::ambientIntensity;
  pass.ambSky = RenderSettings::ambientSkyColor * ai;
  pass.ambEq = RenderSettings::ambientEquatorColor * ai;
  pass.ambGround = RenderSettings::ambientGroundColor * ai;
  Vector3 cp = cam.transform()->position();
  pass.camPos = cp;
  // Relies on FogMode starting at 1, because 0 selects the variant without fog.
  pass.fogMode = RenderSettings::fog ? (int)RenderSettings::fogMode : 0;
  // The nearest few point lights.
  struct PL {
    Light* l;
    float d;
  };
  std::vector<PL> pls;
  for (Light* l : Light::All()) {
    if (!l->isActiveAndEnabled() || l->type == Light::LightType::Directional || l->intensity <= 0) continue;
    // Squared distances sort the same as distances and save the root.
    pls.push_back({l, (l->transform()->position() - cp).sqrMagnitude()});
  }
  std::sort(pls.begin(), pls.end(), [](const PL& a, const PL& b) { return a.d < b.d; });
  int n = std::min<int>(4, (int)pls.size());
  pass.points = n;
  // ApplyPassUniforms uploads four slots whatever the count, so the unused ones must not keep the
  // lights of an earlier pass.
  std::fill(std::begin(pass.pointPos), std::end(pass.pointPos), 0.0f);
  std::fill(std::begin(pass.pointColor), std::end(pass.pointColor), 0.0f);
  for (int i = 0; i < n; ++i) {
    Vector3 lp = pls[i].l->transform()->position();
    pass.pointPos[i * 4 + 0] = lp.x;
    pass.pointPos[i * 4 + 1] = lp.y;
    pass.pointPos[i * 4 + 2] = lp.z;
    // Raises a zero or negative range. RenderCamera squares this value for its reach test, where a
    // negative one would count as positive.
    pass.pointPos[i * 4 + 3] = std::max(0.01f, pls[i].l->range);
    Color c = pls[i].l->color * pls[i].l->intensity;
    pass.pointColor[i * 4 + 0] = c.r;
    pass.pointColor[i * 4 + 1] = c.g;
    pass.pointColor[i * 4 + 2] = c.b;
  }
}

// Uniforms a variant does not declare have location -1, which GL ignores.
void RenderSystem::Impl::ApplyPassUniforms(Program& p) {
  // The uniform calls act on the bound program, so p must be in use already; UseMesh sees to that.
  // The matrices are column-major as GL wants them, hence no transpose.
  glUniformMatrix4fv(p.U("uViewProj"), 1, GL_FALSE, pass.vp.data());
  glUniformMatrix4fv(p.U("uLightVP"), 1, GL_FALSE, lightVP.data());
  glUniform3f(p.U("uSunDir"), pass.sunDir.x, pass.sunDir.y, pass.sunDir.z);
  glUniform3f(p.U("uSunColor"), pass.sunColor.r, pass.sunColor.g, pass.sunColor.b);
  glUniform3f(p.U("uAmbSky"), pass.ambSky.r, pass.ambSky.g, pass.ambSky.b);
  glUniform3f(p.U("uAmbEq"), pass.ambEq.r, pass.ambEq.g, pass.ambEq.b);
  glUniform3f(p.U("uAmbGround"), pass.ambGround.r, pass.ambGround.g, pass.ambGround.b);
  glUniform3f(p.U("uCamPos"), pass.camPos.x, pass.camPos.y, pass.camPos.z);
  glUniform3f(p.U("uFogParams"), RenderSettings::fogStartDistance, RenderSettings::fogEndDistance, RenderSettings::fogDensity);
  Color fc = RenderSettings::fogColor;
  glUniform3f(p.U("uFogColor"), fc.r, fc.g, fc.b);
  // Size of one texel in shadow map coordinates. The size is 0 until the first map is made, and
  // the test avoids dividing by it.
  glUniform2f(p.U("uShadowTexel"), shadowRes ? 1.0f / shadowRes : 0.0f, shadowRes ? 1.0f / shadowRes : 0.0f);
  glUniform1f(p.U("uShadowStrength"), shadowStrength);
  glUniform4fv(p.U("uPointPos"), 4, pass.pointPos);
  glUniform4fv(p.U("uPointColor"), 4, pass.pointColor);
}

// Material values travel with the instance instead of as uniforms, which lets items of different
// colour or tiling share one draw call.
static void FillInstance(InstData& d, const Item& it) {
  std::memcpy(d.m, it.world.data(), sizeof d.m);
  Material* m = it.mat;
  Color c = m->color();
  d.color[0] = c.r;
  d.color[1] = c.g;
  d.color[2] = c.b;
  d.color[3] = c.a;
  Color e = m->emissionColor();
  d.emit[0] = e.r;
  d.emit[1] = e.g;
  d.emit[2] = e.b;
  // The smoothness rides in the spare fourth component.
  d.emit[3] = m->smoothness();
  Vector2 s = m->mainTextureScale(), o = m->mainTextureOffset();
  d.st[0] = s.x;
  d.st[1] = s.y;
  d.st[2] = o.x;
  d.st[3] = o.y;
}

// Draws runs of items sharing mesh, texture and state as instanced calls.
// The instance data of `list` has already been written at instBase.
void RenderSystem::Impl::DrawBatches(std::vector<Item*>& list, bool depthOnly, size_t& instBase) {
  size_t i = 0;
  while (i < list.size()) {
    Item* a = list[i];
    size_t j = i + 1;
    while (j < list.size()) {
      Item* b = list[j];
      if ((depthOnly ? b->shadowMesh != a->shadowMesh : b->mesh != a->mesh) || b->mirrored != a->mirrored) break;
      if (!depthOnly && (b->tex != a->tex || b->lit != a->lit || b->receive != a->receive || b->points != a->points || a->transparent)) break;
      ++j;
    }
    Mesh* m = depthOnly ? a->shadowMesh : a->mesh;
    EnsureMesh(*m);
    if (m->uploadedIndexCount > 0) {
      glBindVertexArray(m->vao);
      BindInstanceAttribs(instBase + i);
      glFrontFace(a->mirrored ? GL_CCW : GL_CW);
      if (depthOnly) {
        // Half the triangles of a solid face away from the light.
        if (m->closed) glEnable(GL_CULL_FACE);
        else glDisable(GL_CULL_FACE);
      } else {
        // Without a texture the variant skips the (white) texture read.
        UseMesh(a->lit, a->receive ? shadowTaps : 0, a->points, a->tex != nullptr, !m->colors().empty());
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, TexId(a->tex));
      }
      glDrawElementsInstanced(GL_TRIANGLES, m->uploadedIndexCount, GL_UNSIGNED_INT, nullptr, (GLsizei)(j - i));
      ++drawCalls;
      triangles += m->uploadedIndexCount / 3 * (int)(j - i);
    }
    i = j;
  }
  glFrontFace(GL_CW);
  instBase += list.size();
}

namespace {
void MakeShadowMap(GLuint& tex, GLuint& fbo, int res) {
  if (!tex) {
    glGenTextures(1, &tex);
    glGenFramebuffers(1, &fbo);
  }
  glBindTexture(GL_TEXTURE_2D, tex);
  // (Unsigned ints are the one depth upload type both GL and GL ES accept.)
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, res, res, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, tex, 0);
  const GLenum none = GL_NONE;
  glDrawBuffers(1, &none);
  glReadBuffer(GL_NONE);
}

// FNV-1a over raw bytes: the identity of the static shadow map's content.
void HashBytes(uint64_t& h, const void* data, size_t n) {
  // Continues from the value in h, so calls can be chained. The caller starts h with the FNV
  // offset basis.
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
}
}  // namespace

void RenderSystem::Impl::RenderShadows(Light* sun, Camera& cam) {
  shadowTaps = 0;
  shadowStrength = 0;
  shadowBoxValid = false;
  activeShadowTex = 0;
  lightVP = Matrix4x4();
  int q = QualitySettings::shadowQuality;
  int res = QualitySettings::ShadowMapSize();
  if (!sun || sun->shadows == Light::Shadows::None || q <= 0 || res <= 0) return;
  // The cached map of the static casters covers twice the box's width at the
  // same texel size (up to a 2048 map), so the box moves inside it for a
  // while before the cache must be drawn again around it.
  const int margin = res <= 1024 ? 2 : 1;
  if (shadowRes != res) {
    MakeShadowMap(shadowTex, shadowFbo, res);
    MakeShadowMap(staticShadowTex, staticShadowFbo, res * margin);
    shadowRes = res;
    staticShadowKey = 0;
    cacheValid = false;
  }
  // A box around the part of the view near the camera. Its centre moves in
  // steps of an eighth of its size (the box is that much larger), on whole
  // texels, so shadows do not shimmer.
  float dist = std::min(QualitySettings::shadowDistance, cam.farClipPlane);
  float step = dist * 0.55f / 8;
  float radius = dist * 0.55f + step;
  Transform* ct = cam.transform();
  Vector3 centre = ct->position() + ct->forward() * (dist * 0.45f);
  Quaternion lr = sun->transform()->rotation();
  Vector3 lc = lr.inverse() * centre;
  float texel = 2 * radius / res;
  step = std::max(texel, std::round(step / texel) * texel);
  lc.x = std::floor(lc.x / step) * step;
  lc.y = std::floor(lc.y / step) * step;
  lc.z = std::floor(lc.z / step) * step;
  // The cache's centre stays while the box fits inside it (and the light,
  // the box's size and the depth range allow); else it moves to the box.
  const float cacheRadius = radius * (float)margin;
  const bool sameLight = cacheValid && cacheRotation == lr && cacheBoxRadius == radius;
  if (!sameLight || std::fabs(lc.x - cacheCentre.x) + radius > cacheRadius + texel * 0.5f ||
      std::fabs(lc.y - cacheCentre.y) + radius > cacheRadius + texel * 0.5f || std::fabs(lc.z - cacheCentre.z) > radius) {
    cacheCentre = lc;
    cacheRotation = lr;
    cacheBoxRadius = radius;
    cacheValid = true;
  }
  // Both maps share the cache's view and depth range, so the cached depth is
  // copied into this frame's map as it is.
  Matrix4x4 view = Matrix4x4::View(lr * cacheCentre, lr);
  const float zNear = -radius * 5, zFar = radius * 3;
  const float dx = lc.x - cacheCentre.x, dy = lc.y - cacheCentre.y;
  lightVP = Matrix4x4::Ortho(dx - radius, dx + radius, dy - radius, dy + radius, zNear, zFar) * view;
  const Matrix4x4 cacheVP = Matrix4x4::Ortho(-cacheRadius, cacheRadius, -cacheRadius, cacheRadius, zNear, zFar) * view;
  shadowFrustum = Frustum::FromMatrix(lightVP);
  shadowBoxValid = true;
  const Frustum cacheFrustum = Frustum::FromMatrix(cacheVP);
  const int cacheRes = res * margin;
  // This frame's box within the cache, in its texels.
  const int ox = (int)std::lround((dx - radius + cacheRadius) / texel), oy = (int)std::lround((dy - radius + cacheRadius) / texel);

  // Static casters go into the cached map; what moves is drawn each frame.
  uint64_t key = 14695981039346656037ull;
  HashBytes(key, &res, sizeof res);
  HashBytes(key, cacheVP.data(), sizeof(float) * 16);
  casters.clear();
  movingCasters.clear();
  for (Item& it : items) {
    if (!it.cast || it.dynamic || it.transparent || !cacheFrustum.Intersects(it.bounds)) continue;
    GameObject* go = it.r->gameObject();
    if (go->isStatic) {
      casters.push_back(&it);
      const void* ids[2] = {it.r, it.shadowMesh};
      HashBytes(key, ids, sizeof ids);
      HashBytes(key, it.world.data(), sizeof(float) * 16);
    } else if (shadowFrustum.Intersects(it.bounds)) {
      movingCasters.push_back(&it);
    }
  }
  auto byMesh = [](Item* a, Item* b) {
    if (a->shadowMesh != b->shadowMesh) return a->shadowMesh < b->shadowMesh;
    return a->mirrored < b->mirrored;
  };

  auto beginDepth = [&](GLuint target, int size, const Matrix4x4& vp) {
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, size, size);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2.0f, 4.0f);
    glUseProgram(depth.id);
    glUniformMatrix4fv(depth.U("uViewProj"), 1, GL_FALSE, vp.data());
  };
  auto drawCasters = [&](std::vector<Item*>& list) {
    std::sort(list.begin(), list.end(), byMesh);
    size_t base = inst.size();
    for (Item* it : list) {
      InstData d;
      FillInstance(d, *it);
      inst.push_back(d);
    }
    glBindBuffer(GL_ARRAY_BUFFER, instVbo);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(inst.size() * sizeof(InstData)), inst.data(), GL_STREAM_DRAW);
    DrawBatches(list, true, base);
  };

  if (key != staticShadowKey) {
    beginDepth(staticShadowFbo, cacheRes, cacheVP);
    glClear(GL_DEPTH_BUFFER_BIT);
    drawCasters(casters);
    staticShadowKey = key;
    ++staticShadowRedraws;
  }
  // This frame's part of the cached static depth, then the moving casters.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, staticShadowFbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, shadowFbo);
  glBlitFramebuffer(ox, oy, ox + res, oy + res, 0, 0, res, res, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
  activeShadowTex = shadowTex;
  if (!movingCasters.empty()) {
    beginDepth(shadowFbo, res, lightVP);
    drawCasters(movingCasters);
  }
  glDisable(GL_POLYGON_OFFSET_FILL);

  Light::Shadows kind = sun->shadows;
  // One hardware-filtered tap (2x2 comparisons) up to the default quality:
  // four taps cost software GL a fifth of the frame for slightly softer
  // edges. The highest quality keeps the wide soft filter.
  shadowTaps = (kind == Light::Shadows::Hard || q <= 2) ? 1 : 9;
  shadowStrength = Mathf::Clamp01(sun->shadowStrength);
}

// Fills what the opaque pass left open. It runs after that pass, so the depth test rejects covered
// pixels before they are shaded. The material gives the colours, and properties it lacks fall back
// to the defaults here.
void RenderSystem::Impl::DrawSky(Camera& cam, Light* sun) {
  Material* m = RenderSettings::skybox ? RenderSettings::skybox.get() : defaultSky.get();
  Texture2D* t = m->mainTexture().get();
  Program& p = t ? skyTex : sky;
  glUseProgram(p.id);
  Matrix4x4 vp = cam.projectionMatrix() * cam.worldToCameraMatrix();
  Matrix4x4 inv = vp.inverse();
  glUniformMatrix4fv(p.U("uInvViewProj"), 1, GL_FALSE, inv.data());
  Vector3 cp = cam.transform()->position();
  glUniform3f(p.U("uCamPos"), cp.x, cp.y, cp.z);
  auto colorOr = [&](const char* name, Color d) { return m->HasProperty(name) ? m->GetColor(name) : d; };
  auto floatOr = [&](const char* name, float d) { return m->HasProperty(name) ? m->GetFloat(name) : d; };
  Color top = colorOr("_SkyTint", Color::FromHex(0x5EA8F0));
  // With fog on, the horizon defaults to the fog colour, so fully fogged scenery runs into the sky
  // without an edge.
  Color hor = colorOr("_HorizonColor", RenderSettings::fog ? RenderSettings::fogColor : Color::FromHex(0xCFE8FF));
  Color gnd = colorOr("_GroundColor", Color::FromHex(0xB9C4A8));
  glUniform3f(p.U("uTop"), top.r, top.g, top.b);
  glUniform3f(p.U("uHorizon"), hor.r, hor.g, hor.b);
  glUniform3f(p.U("uGround"), gnd.r, gnd.g, gnd.b);
  Vector3 sd = sun ? -sun->transform()->forward() : Vector3(0, 1, 0);
  Color sc = sun ? sun->color * sun->intensity : Color::black();
  glUniform3f(p.U("uSunDir"), sd.x, sd.y, sd.z);
  glUniform3f(p.U("uSunColor"), sc.r, sc.g, sc.b);
  glUniform1f(p.U("uRotation"), m->rotation() * kDeg2Rad);
  glUniform1f(p.U("uClouds"), floatOr("_CloudAmount", 0.45f));
  glUniform1f(p.U("uExposure"), floatOr("_Exposure", 1.0f));
  glUniform1i(p.U("uTex"), 0);
  Color tint = m->color();
  glUniform4f(p.U("uTint"), tint.r, tint.g, tint.b, tint.a);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, TexId(t));
  glUniform1i(p.U("uNoise"), 2);
  // The clouds use unit 2, because unit 1 still holds the shadow map that transparent objects read
  // after the sky.
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, TexId(cloudNoise.get()));
  glActiveTexture(GL_TEXTURE0);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  // The sky must not write depth, or it could hide transparent objects drawn later.
  glDepthMask(GL_FALSE);
  glBindVertexArray(emptyVao);
  // No vertex data is bound: the vertex shader gets just the three vertex numbers of one triangle.
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++drawCalls;
  glDepthMask(GL_TRUE);
}

void RenderSystem::Impl::DrawDynamic(Item& it, const render_internal::CameraBasis& basis) {
  Item* one = &it;
  DrawDynamicRun(&one, 1, basis);
}

void RenderSystem::Impl::DrawDynamicRun(Item** items, size_t n, const render_internal::CameraBasis& basis) {
  // A level's coins each carry a glint: drawn one by one they cost a call
  // each. Items next to each other in the back-to-front order keep their
  // order inside the shared buffer, so the blend is the same.
  dynV.clear();
  dynI.clear();
  Item* first = nullptr;
  Texture2D* runTex = nullptr;
  // Draws what has been gathered and starts over. It does nothing when no item is pending, so the
  // final call after the loop is harmless on an empty run.
  auto flush = [&] {
    if (first && !dynI.empty()) SubmitDynamic(*first, runTex);
    dynV.clear();
    dynI.clear();
    first = nullptr;
  };
  for (size_t k = 0; k < n; ++k) {
    Item& it = *items[k];
    scratchV.clear();
    scratchI.clear();
    Texture2D* tex = it.tex;
    // BuildDynamic is given the address of tex and can put another texture there, so the
    // comparison with the run's texture comes after the call. An item that yields no triangles is
    // skipped without ending the run.
    if (!it.r->BuildDynamic(basis, scratchV, scratchI, &tex) || scratchI.empty()) continue;
    if (first && tex != runTex) flush();
    if (!first) {
      first = &it;
      runTex = tex;
    }
    // An item's indices count from its own first vertex. After a first quad of 4 vertices, the
    // second quad's index 0 becomes 4.
    const uint32_t base = (uint32_t)dynV.size();
    dynV.insert(dynV.end(), scratchV.begin(), scratchV.end());
    for (uint32_t i : scratchI) dynI.push_back(i + base);
  }
  flush();
}

// Draws dynV and dynI with one texture. Colour and emission come from the given item, which stands
// for the whole run because RenderCamera groups items by material.
void RenderSystem::Impl::SubmitDynamic(Item& it, Texture2D* tex) {
  glBindVertexArray(dynVao);
  glBindBuffer(GL_ARRAY_BUFFER, dynVbo);
  glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(dynV.size() * sizeof(dynV[0])), dynV.data(), GL_STREAM_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, dynIbo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(dynI.size() * 4), dynI.data(), GL_STREAM_DRAW);
  // Constant per-draw values through disabled attribute arrays.
  glDisableVertexAttribArray(1);
  glVertexAttrib3f(1, 0, 1, 0);
  for (int i = 0; i < 7; ++i) glDisableVertexAttribArray(4 + i);
  // Attributes 4 to 7 carry the model matrix. The vertices are already in world space, so it is
  // the identity.
  glVertexAttrib4f(4, 1, 0, 0, 0);
  glVertexAttrib4f(5, 0, 1, 0, 0);
  glVertexAttrib4f(6, 0, 0, 1, 0);
  glVertexAttrib4f(7, 0, 0, 0, 1);
  Color c = it.mat->color();
  glVertexAttrib4f(8, c.r, c.g, c.b, c.a);
  Color e = it.mat->emissionColor();
  glVertexAttrib4f(9, e.r, e.g, e.b, 0);
  // Tiling 1 and offset 0 leave the texture coordinates as they were built.
  glVertexAttrib4f(10, 1, 1, 0, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, TexId(tex));
  UseMesh(false, 0, false, true, true);
  // Generated geometry shows from both sides. RenderCamera turns culling on again before the next
  // mesh.
  glDisable(GL_CULL_FACE);
  glDrawElements(GL_TRIANGLES, (GLsizei)dynI.size(), GL_UNSIGNED_INT, nullptr);
  ++drawCalls;
  triangles += (int)dynI.size() / 3;
}

void RenderSystem::Impl::RenderCamera(Camera& cam, bool first) {
  int W = sceneW, H = sceneH;
  int vx = (int)std::lround(cam.rect.x * W), vy = (int)std::lround(cam.rect.y * H);
  int vw = std::max(1, (int)std::lround(cam.rect.z * W)), vh = std::max(1, (int)std::lround(cam.rect.w * H));
  Matrix4x4 view = cam.worldToCameraMatrix();
  Matrix4x4 vp = cam.projectionMatrix() * view;
  Frustum fr = Frustum::FromMatrix(vp);
  Transform* ct = cam.transform();
  Vector3 cp = ct->position(), fwd = ct->forward();
  render_internal::CameraBasis basis{cp, ct->right(), ct->up(), fwd};
  // Pixels covered per unit of radius at distance one, for the level of detail.
  const float lodScale = vh / std::tan(cam.fieldOfView * 0.5f * kDeg2Rad);
  // On-screen diameters in the 3D pass's pixels: below the first the coarse
  // copy, below the second the far one (a built-in shape a few pixels
  // across), below the last nothing is drawn.
  constexpr float kCoarseBelowPixels = 40, kFarBelowPixels = 12, kTinyBelowPixels = 1.5f;

  // Gather what this camera may draw.
  items.clear();
  for (Renderer* r : RendererRegistry::All()) {
    GameObject* go = r->gameObject();
    if (!r->enabled() || !go || !go->activeInHierarchy()) continue;
    if (!(cam.cullingMask & (1 << go->layer()))) continue;
    Item it{};
    it.r = r;
    auto sm = r->sharedMaterial();
    it.mat = sm ? sm.get() : Material::Default().get();
    it.tex = it.mat->mainTexture().get();
    ShaderKind k = it.mat->shader;
    if (k == ShaderKind::Sky) continue;
    it.lit = k == ShaderKind::Lit || k == ShaderKind::Transparent;
    it.transparent = it.mat->transparent();
    it.additive = k == ShaderKind::ParticlesAdditive;
    it.receive = r->receiveShadows;
    it.cast = r->castShadows;
    if (r->isDynamic()) {
      it.dynamic = true;
      it.bounds = r->bounds();
      if (!fr.Intersects(it.bounds)) continue;
      it.dist = Vector3::Dot(it.bounds.center - cp, fwd);
      it.transparent = true;
      items.push_back(it);
      continue;
    }
    MeshRenderer* mr = r->asMeshRenderer();
    if (!mr) continue;
    std::shared_ptr<Mesh> mesh = mr->sharedMesh();
    if (!mesh || mesh->vertexCount() == 0) continue;
    it.mesh = mesh.get();
    if (mesh->placeholder) {
      it.mat = PlaceholderMaterial();
      it.tex = nullptr;
      it.lit = false;
      it.transparent = false;
    }
    it.world = go->transform()->localToWorldMatrix();
    {
      const float* w = it.world.data();  // column-major: columns at 0, 4, 8
      float det = w[0] * (w[5] * w[10] - w[9] * w[6]) - w[4] * (w[1] * w[10] - w[9] * w[2]) + w[8] * (w[1] * w[6] - w[5] * w[2]);
      it.mirrored = det < 0;
    }
    it.bounds = TransformBounds(mesh->bounds(), it.world);
    it.dist = Vector3::Dot(it.bounds.center - cp, fwd);
    it.shadowMesh = mesh->coarseMesh ? mesh->coarseMesh.get() : it.mesh;
    const float pixels = it.bounds.extents.magnitude() * lodScale / std::max(it.dist, 0.01f);
    it.tiny = pixels < kTinyBelowPixels;
    // Small on screen: the coarse version looks the same there for a
    // quarter of the triangles, the far one for a few pixels.
    if (mesh->coarseMesh && (mesh->coarseIsExact || pixels < kCoarseBelowPixels)) {
      it.mesh = mesh->coarseMesh.get();
      if (it.mesh->coarseMesh && pixels < kFarBelowPixels) it.mesh = it.mesh->coarseMesh.get();
    } else if (mesh->coarseMesh && mesh->coarseBeyond > 0) {
      Vector3 d = it.bounds.center - cp;
      Vector3 out{std::max(std::fabs(d.x) - it.bounds.extents.x, 0.0f), std::max(std::fabs(d.y) - it.bounds.extents.y, 0.0f),
                  std::max(std::fabs(d.z) - it.bounds.extents.z, 0.0f)};
      if (out.sqrMagnitude() > mesh->coarseBeyond * mesh->coarseBeyond) it.mesh = mesh->coarseMesh.get();
    }
    items.push_back(it);
  }

  Light* sun = FindSun();
  inst.clear();
  if (first) RenderShadows(sun, cam);
  size_t base = inst.size();
  BeginPass(cam, sun, vp);

  opaque.clear();
  transparent.clear();
  for (Item& it : items) {
    if (!it.dynamic && (it.tiny || !fr.Intersects(it.bounds))) continue;
    // Cheaper variants where an effect cannot reach: no shadow lookups
    // outside the shadow box (the distant scenery), no point-light loop
    // beyond the lights' ranges.
    it.points = false;
    for (int i = 0; i < pass.points && !it.points; ++i) {
      Vector3 lp(pass.pointPos[i * 4], pass.pointPos[i * 4 + 1], pass.pointPos[i * 4 + 2]);
      Vector3 near = Vector3::Max(it.bounds.min(), Vector3::Min(lp, it.bounds.max()));
      it.points = (near - lp).sqrMagnitude() < pass.pointPos[i * 4 + 3] * pass.pointPos[i * 4 + 3];
    }
    if (it.receive && !it.dynamic && (!shadowBoxValid || !shadowFrustum.Intersects(it.bounds))) it.receive = false;
    (it.transparent ? transparent : opaque).push_back(&it);
  }
  objects += (int)(opaque.size() + transparent.size());
  // Batch by state, front to back inside a batch (cheap depth rejection).
  std::sort(opaque.begin(), opaque.end(), [](Item* a, Item* b) {
    if (a->mesh != b->mesh) return a->mesh < b->mesh;
    if (a->tex != b->tex) return a->tex < b->tex;
    if (a->lit != b->lit) return a->lit < b->lit;
    if (a->receive != b->receive) return a->receive < b->receive;
    if (a->points != b->points) return a->points < b->points;
    if (a->mirrored != b->mirrored) return a->mirrored < b->mirrored;
    return a->dist < b->dist;
  });
  {
    // Batches whose nearest member is closest go first, so large things
    // behind (the ground) are drawn last and mostly rejected by depth.
    struct Run {
      size_t begin, end;
      float nearest;
    };
    std::vector<Run> runs;
    for (size_t i = 0; i < opaque.size();) {
      size_t j = i + 1;
      while (j < opaque.size() && opaque[j]->mesh == opaque[i]->mesh && opaque[j]->tex == opaque[i]->tex &&
             opaque[j]->lit == opaque[i]->lit && opaque[j]->receive == opaque[i]->receive && opaque[j]->points == opaque[i]->points &&
             opaque[j]->mirrored == opaque[i]->mirrored)
        ++j;
      runs.push_back({i, j, opaque[i]->dist});  // members are sorted near to far
      i = j;
    }
    std::stable_sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.nearest < b.nearest; });
    std::vector<Item*> ordered;
    ordered.reserve(opaque.size());
    for (const Run& r : runs) ordered.insert(ordered.end(), opaque.begin() + (long)r.begin, opaque.begin() + (long)r.end);
    opaque.swap(ordered);
  }
  std::stable_sort(transparent.begin(), transparent.end(), [](Item* a, Item* b) {
    if (a->r->sortingOrder != b->r->sortingOrder) return a->r->sortingOrder < b->r->sortingOrder;
    return a->dist > b->dist;
  });
  for (Item* it : opaque) {
    InstData d;
    FillInstance(d, *it);
    inst.push_back(d);
  }
  size_t transBase = inst.size();
  for (Item* it : transparent) {
    InstData d{};
    if (!it->dynamic) FillInstance(d, *it);
    inst.push_back(d);
  }
  glBindBuffer(GL_ARRAY_BUFFER, instVbo);
  glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(inst.size() * sizeof(InstData)), inst.data(), GL_STREAM_DRAW);

  glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
  glViewport(vx, vy, vw, vh);
  glEnable(GL_SCISSOR_TEST);
  glScissor(vx, vy, vw, vh);
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  Color bg = cam.backgroundColor;
  switch (cam.clearFlags) {
    case Camera::ClearFlags::Skybox:
      // The sky covers every pixel the scene leaves; clear only for safety.
      glClearColor(bg.r, bg.g, bg.b, 1);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      break;
    case Camera::ClearFlags::SolidColor:
      glClearColor(bg.r, bg.g, bg.b, bg.a);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      break;
    case Camera::ClearFlags::Depth: glClear(GL_DEPTH_BUFFER_BIT); break;
    case Camera::ClearFlags::Nothing: break;
  }

  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, activeShadowTex);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);
  glDisable(GL_BLEND);
  DrawBatches(opaque, false, base);

  if (cam.clearFlags == Camera::ClearFlags::Skybox) {
    DrawSky(cam, sun);
  }

  // Transparent things back to front, one at a time.
  glEnable(GL_BLEND);
  glDepthMask(GL_FALSE);
  for (size_t i = 0; i < transparent.size(); ++i) {
    Item* it = transparent[i];
    if (it->additive) glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    else glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (it->dynamic) {
      size_t j = i + 1;
      while (j < transparent.size() && transparent[j]->dynamic && transparent[j]->mat == it->mat &&
             transparent[j]->additive == it->additive)
        ++j;
      DrawDynamicRun(&transparent[i], j - i, basis);
      i = j - 1;
    } else {
      glEnable(GL_CULL_FACE);
      std::vector<Item*> one{it};
      size_t b = transBase + i;
      DrawBatches(one, false, b);
    }
  }
  if (&cam == Camera::main()) {
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    drawCalls += render_internal::RunWorldPasses(vp, vw, vh);
    glBindVertexArray(0);
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE0);
  }
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);
}

void RenderSystem::Impl::Upscale() {
  glBindFramebuffer(GL_FRAMEBUFFER, target);
  glViewport(0, 0, fbW, fbH);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glUseProgram(upscale.id);
  glUniform1i(upscale.U("uTex"), 0);
  glUniform2f(upscale.U("uSize"), (float)sceneW, (float)sceneH);
  // A blend band of about one output pixel: crisp edges without the
  // stair steps of a nearest-texel stretch.
  const float band = 1.25f;
  glUniform2f(upscale.U("uSharp"), std::max(1.0f, (float)fbW / sceneW / band), std::max(1.0f, (float)fbH / sceneH / band));
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, lowColor);
  glBindVertexArray(emptyVao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++drawCalls;
}

void RenderSystem::Impl::DrawDebugOverlay(int w, int h) {
  if (!capturing) {
    auto now = std::chrono::steady_clock::now();
    double ms = std::chrono::duration<double, std::milli>(now - lastFrame).count();
    lastFrame = now;
    frameMsSmooth = frameMsSmooth * 0.9 + ms * 0.1;
  }
  if (!DebugOverlay::visible) return;
  size_t objs = 0;
  for (Scene* s : SceneManager::LoadedScenes()) objs += s->objectCount();
  // Draw calls of the whole frame: the scene's and the overlays' (UI) so far.
  // The 3D pass's scale and the shadow map share lines with the frame time
  // and the draw calls, so the panel stays small on a small window.
  std::string text = Cat("frame ", (int)std::lround(frameMsSmooth * 10) / 10.0, " ms (", (int)std::lround(1000.0 / std::max(0.1, frameMsSmooth)),
                         " fps)  scale ", (int)std::lround(sceneScale * 100), " %", QualitySettings::AutomaticScale() ? " auto" : "",
                         "\nrender cpu ", (int)std::lround(cpuMs * 10) / 10.0, " ms  shadows ",
                         activeShadowTex ? Cat(shadowRes, " (", staticShadowRedraws, " static redraws)") : std::string("off"),
                         "\ndraw calls ", std::max(drawCalls, FrameStats::drawCalls),
                         "\ntriangles ", triangles,
                         "\nobjects ", (int)objs, " (drawn ", objects, ")");
  std::vector<render_internal::GlyphQuad> quads;
  float tw = 0, th = 0, lh = 0;
  // Sized in window points, so it reads the same on a high-DPI screen.
  const float ppp = std::clamp(Screen::pixelsPerPoint, 1.0f, 4.0f);
  if (!render_internal::LayoutText(text, (int)std::lround(16 * ppp), 0, 1, quads, tw, th, lh)) return;
  std::vector<Vertex2D> v;
  std::vector<uint32_t> idx;
  // y up from the bottom of the frame; the panel hangs from the top left.
  auto quad = [&](float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, uint32_t rgba) {
    uint32_t s = (uint32_t)v.size();
    v.push_back({x0, y0, u0, v0, rgba});
    v.push_back({x1, y0, u1, v0, rgba});
    v.push_back({x1, y1, u1, v1, rgba});
    v.push_back({x0, y1, u0, v1, rgba});
    idx.insert(idx.end(), {s, s + 1, s + 2, s, s + 2, s + 3});
  };
  const float ox = 12 * ppp, top = (float)h - 12 * ppp, bottom = top - th;
  float wu = 0, wv = 0;
  GlyphAtlas::WhiteUV(wu, wv);
  // The backing first, from the atlas's white texel: one batch, one call.
  quad(ox - 8 * ppp, bottom - 6 * ppp, ox + tw + 8 * ppp, top + 6 * ppp, wu, wv, wu, wv, 0xAA0C1014u);
  for (auto& q : quads) quad(ox + q.x0, bottom + q.y0, ox + q.x1, bottom + q.y1, q.u0, q.v0, q.u1, q.v1, 0xFFE5F6FFu);
  Batch2D all;
  all.count = (uint32_t)idx.size();
  glBindFramebuffer(GL_FRAMEBUFFER, target);
  Draw2D::Screen({v.data(), v.size(), idx.data(), idx.size(), &all, 1}, w, h);
}

// ---- RenderSystem ----

RenderSystem::RenderSystem() : impl_(std::make_unique<Impl>()) {}
RenderSystem::~RenderSystem() {
  if (g_instance == this) {
    Shutdown();
  }
}
RenderSystem* RenderSystem::Instance() { return g_instance; }

#ifdef __EMSCRIPTEN__
// WebGL names itself "WebKit WebGL"; the driver underneath (SwiftShader on a
// machine without a graphics card) is behind an extension most browsers give.
EM_JS(char*, bt_webgl_renderer, (), {
  var gl = GL.currentContext && GL.currentContext.GLctx;
  var ext = gl && gl.getExtension("WEBGL_debug_renderer_info");
  var name = (ext && gl.getParameter(ext.UNMASKED_RENDERER_WEBGL)) || "";
  return allocateUTF8(String(name));
});
#endif

bool RenderSystem::Init(std::string* error) {
#ifdef __EMSCRIPTEN__
  Glsl::SetContextIsES(true);  // WebGL 2: the page has checked for it
#else
  Glsl::SetContextIsES(!epoxy_is_desktop_gl());
  if (epoxy_gl_version() < (Glsl::ContextIsES() ? 30 : 33)) {
    const char* ver = (const char*)glGetString(GL_VERSION);
    if (error) *error = Cat("OpenGL 3.3 or OpenGL ES 3.0 is needed; this driver offers ", ver ? ver : "no OpenGL");
    return false;
  }
#endif
  if (!impl_->Init(error)) return false;
  {
    // The 3D pass draws straight into the window when its framebuffer has depth.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GLint type = GL_NONE, bits = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    if (type != GL_NONE) glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &bits);
    while (glGetError() != GL_NO_ERROR) {
    }
    impl_->windowHasDepth = bits >= 16;
  }
  {
    // Mesa's llvmpipe and softpipe, SwiftShader, the old swrast: every pixel
    // is paid for on the CPU, so the render scale follows the frame time.
    std::string renderer = (const char*)glGetString(GL_RENDERER) ? (const char*)glGetString(GL_RENDERER) : "";
#ifdef __EMSCRIPTEN__
    if (char* real = bt_webgl_renderer()) {
      if (*real) renderer = real;
      std::free(real);
    }
#endif
    QualitySettings::softwareRenderer = IsSoftwareRenderer(renderer);
    const char* version = (const char*)glGetString(GL_VERSION);
    Log::Write(LogLevel::Debug, Cat("render: GL renderer '", renderer, "'", QualitySettings::softwareRenderer ? " (software)" : "",
                                    ", version '", version ? version : "", "'"));
  }
  g_instance = this;
  g_glAlive = true;
  ++g_contextGeneration;
  Screenshot::SetHandler([](const std::string& path, std::string* err) { return ScreenCapture::CaptureScreenshot(path, err); });
  return true;
}

void RenderSystem::Shutdown() {
  if (g_instance != this) return;
  FlushDeletes();
  Draw2D::ReleaseGL();
  g_glAlive = false;
  g_instance = nullptr;
  Screenshot::SetHandler(nullptr);
}

void RenderSystem::Render() {
  impl_->Frame(false);
  impl_->shown = impl_->captureValid = false;
}

void RenderSystem::FramePresented() { impl_->shown = true; }

void RenderSystem::Impl::Frame(bool capture) {
  auto t0 = std::chrono::steady_clock::now();
  capturing = capture;
  FlushDeletes();
  drawCalls = 0;
  objects = 0;
  triangles = 0;
  EnsureTarget(Screen::width, Screen::height);
  auto cams = Camera::allCameras();
  if (cams.empty()) {
    glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
    glViewport(0, 0, sceneW, sceneH);
    glClearColor(0.08f, 0.08f, 0.1f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  bool first = true;
  for (Camera* c : cams) {
    RenderCamera(*c, first);
    first = false;
  }
  // A scaled 3D pass is stretched into the frame, then the overlays are
  // drawn over it at the full size: one pass over the window each.
  if (sceneFbo != target) Upscale();
  // Known state for overlay passes (the UI).
  glBindFramebuffer(GL_FRAMEBUFFER, target);
  glViewport(0, 0, fbW, fbH);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(0);
  glBindVertexArray(0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  // Overlay passes add their own draw calls to the frame's count.
  FrameStats::drawCalls = drawCalls;
  render_internal::RunOverlayPasses(fbW, fbH);
  // The F3 panel goes over everything, the HUD included, so it stays readable.
  DrawDebugOverlay(fbW, fbH);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  haveFrame = true;
  FrameStats::triangles = triangles;
  if (!capture) cpuMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The window's back buffer holds the frame until it is shown; after that
// (a screenshot at exit, Print Screen, the share button) the frame is drawn
// once more into a target of its own and read from there.
uint32_t RenderSystem::FrameForReading() {
  Impl& I = *impl_;
  if (!I.haveFrame || !I.shown) return 0;
  if (!I.captureValid) {
    I.Frame(true);
    I.captureValid = true;
  }
  return I.captureFbo;
}

bool RenderSystem::ReadPixels(std::vector<uint8_t>& rgba, int& w, int& h) {
  Impl& I = *impl_;
  if (!I.haveFrame) return false;
  GLuint from = FrameForReading();
  w = I.fbW;
  h = I.fbH;
  rgba.resize((size_t)w * h * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // The picture is opaque even where the clear colour had alpha.
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  return true;
}

bool RenderSystem::ReadPixel(int x, int y, uint8_t out[4]) {
  Impl& I = *impl_;
  if (!I.haveFrame || x < 0 || y < 0 || x >= I.fbW || y >= I.fbH) return false;
  GLuint from = FrameForReading();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return true;
}

int RenderSystem::drawCallsLastFrame() const { return impl_->drawCalls; }
float RenderSystem::renderScaleLastFrame() const { return impl_->sceneScale; }
int RenderSystem::shadowMapSizeLastFrame() const { return impl_->activeShadowTex ? impl_->shadowRes : 0; }
int RenderSystem::staticShadowRedraws() const { return impl_->staticShadowRedraws; }

bool IsSoftwareRenderer(const std::string& glRenderer) {
  std::string r = glRenderer;
  // The cast to unsigned char matters, since tolower is undefined for negative values.
  std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return (char)std::tolower(c); });
  for (const char* name : {"llvmpipe", "softpipe", "swiftshader", "software rasterizer", "swrast"})
    if (r.find(name) != std::string::npos) return true;
  return false;
}
int RenderSystem::objectsDrawnLastFrame() const { return impl_->objects; }
double RenderSystem::cpuMsLastFrame() const { return impl_->cpuMs; }

// ---- capture ----
namespace ScreenCapture {

// Keeps GL's bottom-up row order, unlike CaptureScreenshot, which turns the rows round for the
// file.
std::shared_ptr<Texture2D> CaptureScreenshotAsTexture() {
  RenderSystem* rs = RenderSystem::Instance();
  if (!rs) return nullptr;
  auto t = std::make_shared<Texture2D>();
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  if (!rs->ReadPixels(px, w, h)) return nullptr;
  t->Resize(w, h);
  t->mutablePixels() = std::move(px);
  t->Apply();
  t->name = "screen capture";
  return t;
}

bool CaptureScreenshot(const std::string& path, std::string* error) {
  RenderSystem* rs = RenderSystem::Instance();
  if (!rs) {
    if (error) *error = "no renderer (screenshots need a window; run without --headless)";
    return false;
  }
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  if (!rs->ReadPixels(px, w, h)) {
    if (error) *error = "no frame has been rendered yet";
    return false;
  }
  // GL rows come bottom-up; PNG wants the top row first.
  size_t row = (size_t)w * 4;
  std::vector<uint8_t> top(px.size());
  // With a height of 4, output row 0 is copied from row 3 and output row 3 from row 0.
  for (int y = 0; y < h; ++y) std::memcpy(&top[(size_t)y * row], &px[(size_t)(h - 1 - y) * row], row);
  if (!WritePNGFile(path, w, h, top.data(), error)) return false;
  return true;
}

bool SaveToPictures(std::string* savedPath, std::string* error) {
  std::string dir = Paths::PicturesDir();
  if (!dir.empty() && dir.back() != '/') dir += '/';
  Paths::MakeDirs(dir);
  const std::string path = Paths::DatedPictureName(dir, "brambleton");
  if (!CaptureScreenshot(path, error)) return false;
  if (savedPath) *savedPath = path;
  return true;
}

}  // namespace ScreenCapture

namespace {
// Draws the present state once without a window. It opens a platform and a renderer just for this
// picture and closes both again, so nothing of it stays alive afterwards.
bool HeadlessCapture(const std::string& path, std::string* error) {
  // The last argument keeps a value the user has already set.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  int w = Screen::width, h = Screen::height;
  std::unique_ptr<Platform> platform = PlatformRegistry::Create();
  AppOptions o = App::Options();
  o.width = w;
  o.height = h;
  std::string err;
  if (!platform || !platform->Init(o, &err)) {
    if (error) *error = "headless capture needs an offscreen GL context: " + (platform ? err : std::string("no window backend"));
    return false;
  }
  bool ok = false;
  {
    // The inner block ends the renderer's life before the platform takes the GL context away.
    RenderSystem rs;
    if (rs.Init(&err)) {
      // Starting the platform may have changed the screen size, so the wanted one is set again
      // before drawing and once more after the shutdown.
      Screen::width = w;
      Screen::height = h;
      rs.Render();
      ok = ScreenCapture::CaptureScreenshot(path, &err);
      rs.Shutdown();
    }
  }
  platform->Shutdown();
  Screen::width = w;
  Screen::height = h;
  if (!ok && error) *error = err;
  return ok;
}

[[maybe_unused]] const bool kRegistered = [] {
  SystemRegistry::Register("render", 900, [](const AppOptions& o, std::string* error) -> std::unique_ptr<EngineSystem> {
    if (o.headless) {
      // No window and no GL context while running; a --screenshot draws the
      // final state once into an offscreen context at exit.
      if (!o.screenshotFile.empty()) Screenshot::SetHandler(HeadlessCapture);
      // Running without a window is not a failure, so null is returned here with no error text.
      return nullptr;
    }
    auto rs = std::make_unique<RenderSystem>();
    if (!rs->Init(error)) return nullptr;
    return rs;
  });
  StaticReset::Add([] { DebugOverlay::visible = false; });
  return true;
}();
}  // namespace

// The caller owns the returned program. The failure paths delete the shaders and the program, so
// nothing leaks when 0 is returned.
unsigned LinkProgram(const char* vertexSource, const char* fragmentSource, std::string* error) {
  GLuint v = CompileStage(GL_VERTEX_SHADER, vertexSource, error);
  if (!v) return 0;
  GLuint f = CompileStage(GL_FRAGMENT_SHADER, fragmentSource, error);
  if (!f) {
    glDeleteShader(v);
    return 0;
  }
  GLuint id = glCreateProgram();
  glAttachShader(id, v);
  glAttachShader(id, f);
  glLinkProgram(id);
  // GL only marks an attached shader for deletion; it goes away together with the program.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(id, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetProgramInfoLog(id, sizeof log, nullptr, log);
    if (error) *error = std::string("shader link failed: ") + log;
    glDeleteProgram(id);
    return 0;
  }
  return id;
}

}  // namespace bt
