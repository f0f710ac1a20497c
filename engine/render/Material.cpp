/*
 * Turns a name or a JSON text into a Material and keeps its properties reachable by string. The
 * loader registered at the bottom tries a name as an inline colour first, then reads a file and
 * passes its text to FromJsonText, which fills the material through the same setters game code
 * calls. A few property names lead to dedicated members and the rest go into maps keyed by name.
 * Each setter raises version_, so a holder can compare numbers to notice a change; writing the
 * public `shader` field does not.
 */
#include "engine/io/Paths.h"
#include "engine/render/Material.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/SceneLoader.h"
#include "engine/render/Texture.h"

namespace bt {

namespace {
struct ShaderEntry {
  const char* name;
  ShaderKind kind;
};
// Order matters: ShaderName returns the first entry of a kind, so the engine's own names must stay
// above the aliases. Lit comes back as "lit", though "Standard" maps to it too.
const ShaderEntry kShaders[] = {
    {"lit", ShaderKind::Lit},
    {"unlit", ShaderKind::Unlit},
    {"transparent", ShaderKind::Transparent},
    {"unlit_transparent", ShaderKind::UnlitTransparent},
    {"particles", ShaderKind::Particles},
    {"particles_additive", ShaderKind::ParticlesAdditive},
    {"sky", ShaderKind::Sky},
    // Names content made for the usual engines tends to carry.
    {"Standard", ShaderKind::Lit},
    {"Unlit/Color", ShaderKind::Unlit},
    {"Unlit/Texture", ShaderKind::Unlit},
    {"Unlit/Transparent", ShaderKind::UnlitTransparent},
    {"Skybox/Procedural", ShaderKind::Sky},
    {"Skybox/Panoramic", ShaderKind::Sky},
};
}  // namespace

const char* ShaderName(ShaderKind k) {
  for (auto& e : kShaders)
    if (e.kind == k) return e.name;
  return "lit";
}

// Matches exactly, case included. `out` is written only on a match, so a failed lookup leaves the
// caller's value alone.
bool ShaderFromName(const std::string& name, ShaderKind& out) {
  for (auto& e : kShaders)
    if (name == e.name) {
      out = e.kind;
      return true;
    }
  return false;
}

Material::Material(ShaderKind s, Color c) : shader(s), color_(c) {}
// Starts from the default members and assigns over them, so a fresh copy has version 2 (1 from the
// initialiser, plus one) whatever the source's version was.
Material::Material(const Material& o) : Asset() { *this = o; }
// Textures are shared with the source, since only the pointers are copied. A new member has to be
// added to this list by hand, or copies, including the ones renderers make, would lose it.
Material& Material::operator=(const Material& o) {
  if (this == &o) return *this;
  name = o.name;
  shader = o.shader;
  color_ = o.color_;
  emission_ = o.emission_;
  smoothness_ = o.smoothness_;
  rotation_ = o.rotation_;
  mainTex_ = o.mainTex_;
  texOffset_ = o.texOffset_;
  texScale_ = o.texScale_;
  colors_ = o.colors_;
  floats_ = o.floats_;
  textures_ = o.textures_;
  // The version moves on from this object's own count instead of taking the source's. With 7 here
  // and 3 in `o` the result is 8; copying could land on a number a holder has already seen.
  ++version_;
  return *this;
}

// Decided by the shader alone: a Lit material whose colour has alpha 0.5 still counts as opaque.
bool Material::transparent() const {
  return shader == ShaderKind::Transparent || shader == ShaderKind::UnlitTransparent ||
         shader == ShaderKind::Particles || shader == ShaderKind::ParticlesAdditive;
}

// The three names share one member, so a value set as "_BaseColor" is read back as "_Color".
// GetColor must test the same names, or a value would be stored in one place and looked up in
// another.
void Material::SetColor(const std::string& p, const Color& c) {
  if (p == "_Color" || p == "_TintColor" || p == "_BaseColor") color_ = c;
  else if (p == "_EmissionColor") emission_ = c;
  else colors_[p] = c;
  ++version_;
}

// An unset property reads as black, just like one set to black; HasProperty tells the two apart.
Color Material::GetColor(const std::string& p) const {
  if (p == "_Color" || p == "_TintColor" || p == "_BaseColor") return color_;
  if (p == "_EmissionColor") return emission_;
  auto it = colors_.find(p);
  return it == colors_.end() ? Color::black() : it->second;
}

void Material::SetFloat(const std::string& p, float v) {
  if (p == "_Glossiness" || p == "_Smoothness") smoothness_ = v;
  else if (p == "_Rotation") rotation_ = v;
  else floats_[p] = v;
  ++version_;
}

float Material::GetFloat(const std::string& p) const {
  if (p == "_Glossiness" || p == "_Smoothness") return smoothness_;
  if (p == "_Rotation") return rotation_;
  auto it = floats_.find(p);
  return it == floats_.end() ? 0.0f : it->second;
}

// Only the slot's texture is replaced, so an offset or scale set earlier survives. A null texture
// still creates the slot, and HasProperty then reports it.
void Material::SetTexture(const std::string& p, std::shared_ptr<Texture2D> t) {
  if (p == "_MainTex" || p == "_BaseMap") mainTex_ = std::move(t);
  else textures_[p].tex = std::move(t);
  ++version_;
}

std::shared_ptr<Texture2D> Material::GetTexture(const std::string& p) const {
  if (p == "_MainTex" || p == "_BaseMap") return mainTex_;
  auto it = textures_.find(p);
  return it == textures_.end() ? nullptr : it->second.tex;
}

// May come before the texture is set: the slot is created with no texture and scale (1, 1).
void Material::SetTextureOffset(const std::string& p, const Vector2& o) {
  if (p == "_MainTex" || p == "_BaseMap") texOffset_ = o;
  else textures_[p].offset = o;
  ++version_;
}
void Material::SetTextureScale(const std::string& p, const Vector2& s) {
  if (p == "_MainTex" || p == "_BaseMap") texScale_ = s;
  else textures_[p].scale = s;
  ++version_;
}
Vector2 Material::GetTextureOffset(const std::string& p) const {
  if (p == "_MainTex" || p == "_BaseMap") return texOffset_;
  auto it = textures_.find(p);
  return it == textures_.end() ? Vector2() : it->second.offset;
}
// The fallback for an absent slot has to equal TexSlot's default scale, so a slot made by setting
// just the texture reads the same as none.
Vector2 Material::GetTextureScale(const std::string& p) const {
  if (p == "_MainTex" || p == "_BaseMap") return texScale_;
  auto it = textures_.find(p);
  return it == textures_.end() ? Vector2(1, 1) : it->second.scale;
}

// The fixed names are present on every material, even when "_MainTex" holds no texture. Other
// names exist once a setter has stored them.
bool Material::HasProperty(const std::string& p) const {
  static const char* kFixed[] = {"_Color", "_EmissionColor", "_MainTex", "_Glossiness", "_Rotation"};
  for (auto* f : kFixed)
    if (p == f) return true;
  return colors_.count(p) || floats_.count(p) || textures_.count(p);
}

// One instance for the whole program, built on first use. It is not const, so a change would show
// on everything that holds it; Renderer::material() copies it before handing it out.
std::shared_ptr<Material> Material::Default() {
  static std::shared_ptr<Material> m = [] {
    auto d = std::make_shared<Material>(ShaderKind::Lit, Color(0.85f, 0.85f, 0.85f, 1));
    d->name = "default";
    return d;
  }();
  return m;
}

namespace {

// ParseColor reports into the context's error list, so a local list is lent to it and its first
// entry becomes the message, prefixed with the key that held the colour.
bool ReadColorValue(const Json& j, Color& out, std::string* error, const std::string& key) {
  LoadContext ctx;
  std::vector<std::string> errs;
  ctx.errors = &errs;
  ParseColor(j, out, ctx);
  if (!errs.empty()) {
    if (error) *error = key + ": " + errs[0];
    return false;
  }
  return true;
}

bool ReadVec2(const Json& j, Vector2& out) {
  if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) return false;
  out = {j[0].get<float>(), j[1].get<float>()};
  return true;
}

// A missing texture does not fail the material. The log key holds just the texture name, so
// several materials lacking the same texture share one key.
std::shared_ptr<Texture2D> LoadTextureOrPlaceholder(const std::string& texName, const std::string& matName) {
  std::string err;
  auto t = Assets::Load<Texture2D>(texName, &err);
  if (t) return t;
  Log::Once(LogLevel::Warning, "missing texture " + texName,
            Cat("material ", matName, ": missing texture '", texName, "' (", err, "); drawing a placeholder"));
  return Texture2D::Placeholder();
}

}  // namespace

// Strict: an unknown key or a value of the wrong type drops the half-filled material and returns
// null with a message. Absent keys keep the member defaults. When "color" and "_Color" under
// "colors" are both given, the one visited later wins.
std::shared_ptr<Material> Material::FromJsonText(const std::string& text, const std::string& name, std::string* error) {
  Json j;
  std::string perr;
  if (!ParseJsonText(text, name, j, &perr)) {
    if (error) *error = perr;
    return nullptr;
  }
  if (!j.is_object()) {
    if (error) *error = "expected an object";
    return nullptr;
  }
  auto m = std::make_shared<Material>();
  m->name = name;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& k = it.key();
    const Json& v = it.value();
    if (k == "shader") {
      if (!v.is_string() || !ShaderFromName(v.get<std::string>(), m->shader)) {
        if (error) *error = "unknown shader " + v.dump();
        return nullptr;
      }
    } else if (k == "color" || k == "emission") {
      Color c;
      if (!ReadColorValue(v, c, error, k)) return nullptr;
      m->SetColor(k == "color" ? "_Color" : "_EmissionColor", c);
    } else if (k == "texture") {
      if (!v.is_string()) {
        if (error) *error = "texture: expected a texture name";
        return nullptr;
      }
      m->SetMainTexture(LoadTextureOrPlaceholder(v.get<std::string>(), name));
    } else if (k == "tiling" || k == "offset") {
      Vector2 t;
      if (!ReadVec2(v, t)) {
        if (error) *error = k + ": expected [x, y]";
        return nullptr;
      }
      if (k == "tiling") m->SetMainTextureScale(t);
      else m->SetMainTextureOffset(t);
    } else if (k == "smoothness" || k == "rotation") {
      if (!v.is_number()) {
        if (error) *error = k + ": expected a number";
        return nullptr;
      }
      m->SetFloat(k == "smoothness" ? "_Glossiness" : "_Rotation", v.get<float>());
    } else if (k == "colors" || k == "floats") {
      if (!v.is_object()) {
        if (error) *error = k + ": expected an object of properties";
        return nullptr;
      }
      // These go through the named setters, so "_Glossiness" under "floats" ends up in
      // smoothness_, exactly as the "smoothness" key does.
      for (auto p = v.begin(); p != v.end(); ++p) {
        if (k == "floats") {
          if (!p.value().is_number()) {
            if (error) *error = k + "/" + p.key() + ": expected a number";
            return nullptr;
          }
          m->SetFloat(p.key(), p.value().get<float>());
        } else {
          Color c;
          if (!ReadColorValue(p.value(), c, error, k + "/" + p.key())) return nullptr;
          m->SetColor(p.key(), c);
        }
      }
    } else {
      if (error) *error = "unknown key '" + k + "'";
      return nullptr;
    }
  }
  return m;
}

// Null has two meanings that LoadMaterial relies on: with `error` untouched the text is no inline
// material, with `error` set it is one but a bad one. "unlit:#FF0000" splits at index 5 into
// shader "unlit" and colour "#FF0000"; "grass" has no '#' and returns null silently.
std::shared_ptr<Material> Material::FromInline(const std::string& spec, std::string* error) {
  std::string shader = "lit", col = spec;
  size_t colon = spec.find(':');
  if (colon != std::string::npos) {
    shader = spec.substr(0, colon);
    col = spec.substr(colon + 1);
  }
  // Must come before the shader lookup, otherwise a plain name containing a colon would be
  // reported as an unknown shader instead of being tried as a file.
  if (col.empty() || col[0] != '#') return nullptr;
  auto m = std::make_shared<Material>();
  m->name = spec;
  if (!ShaderFromName(shader, m->shader)) {
    if (error) *error = "unknown shader '" + shader + "'";
    return nullptr;
  }
  Color c;
  if (!ReadColorValue(Json(col), c, error, "colour")) return nullptr;
  m->SetColor(c);
  return m;
}

namespace {
std::shared_ptr<Material> LoadMaterial(const std::string& name, std::string* error) {
  std::string err;
  if (auto m = Material::FromInline(name, &err)) return m;
  // A malformed inline material stops here, so its own message is kept and no file of that name is
  // looked for.
  if (!err.empty()) {
    if (error) *error = err;
    return nullptr;
  }
  // "grass", "materials/grass" and "grass.json" all lead to "materials/grass.json".
  std::string rel = name.rfind("materials/", 0) == 0 ? name : "materials/" + name;
  if (rel.size() < 5 || rel.substr(rel.size() - 5) != ".json") rel += ".json";
  std::string text, why;
  constexpr size_t kMaxBytes = size_t(1) << 20;  // a material is a few lines
  Paths::ReadStatus status = Paths::ReadFileStatus(Assets::PathOf(rel), text, &why, kMaxBytes);
  if (status != Paths::ReadStatus::Ok) {
    if (error) *error = status == Paths::ReadStatus::Missing ? "no file " + rel : rel + ": cannot be read (" + why + ")";
    return nullptr;
  }
  auto m = Material::FromJsonText(text, name, &err);
  if (!m && error) *error = rel + ": " + err;
  return m;
}
// The constant exists so that its initialiser runs the registrations during static initialisation.
// The order between source files is not fixed there, so both registries must be usable that early.
[[maybe_unused]] const bool kMaterialLoader = [] {
  Assets::RegisterLoader<Material>("material", LoadMaterial);
  // Every material file is checked, used or not.
  SceneLoader::RegisterValidator([](std::vector<std::string>& errors) {
    std::error_code ec;
    // With an error code passed in, a materials folder that cannot be opened yields an empty
    // range, so the check adds no errors.
    for (auto& e : std::filesystem::directory_iterator(Assets::PathOf("materials"), ec)) {
      if (e.path().extension() != ".json") continue;
      std::ifstream f(e.path(), std::ios::binary);
      std::stringstream ss;
      ss << f.rdbuf();
      std::string err;
      // The material is thrown away and just the message is kept. A missing texture is not an
      // error here, since the parser substitutes the placeholder.
      if (!Material::FromJsonText(ss.str(), e.path().stem().string(), &err))
        errors.push_back("assets/materials/" + e.path().filename().string() + ": " + err);
    }
  });
  return true;
}();
}  // namespace

}  // namespace bt
