#pragma once
// Materials: a shader and named properties, as the game addresses them
// ("_Color", "_MainTex", "_EmissionColor", "_Rotation", "_Glossiness").
// Files: assets/materials/NAME.json, e.g.
//   {"shader": "lit", "color": "#7CC95A", "texture": "builtin/grass",
//    "tiling": [4, 4], "offset": [0, 0], "emission": "#000000", "smoothness": 0.2}
// Shaders: lit, unlit, transparent (lit, alpha blended), unlit_transparent,
// particles (alpha blended, vertex colour), particles_additive, sky.
// Inline materials in scene data: "#RRGGBB" (lit) or "unlit:#RRGGBB",
// "transparent:#RRGGBBAA", ... give a shared material of that colour.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/core/Assets.h"
#include "engine/core/Math.h"

namespace bt {

class Texture2D;

enum class ShaderKind { Lit = 0, Unlit = 1, Transparent = 2, UnlitTransparent = 3, Particles = 4, ParticlesAdditive = 5, Sky = 6 };
const char* ShaderName(ShaderKind k);
bool ShaderFromName(const std::string& name, ShaderKind& out);

class Material : public Asset {
 public:
  Material() = default;
  explicit Material(ShaderKind shader, Color color = Color::white());
  Material(const Material& o);
  Material& operator=(const Material& o);

  ShaderKind shader = ShaderKind::Lit;
  bool transparent() const;

  void SetColor(const std::string& property, const Color& c);
  Color GetColor(const std::string& property) const;
  void SetFloat(const std::string& property, float v);
  float GetFloat(const std::string& property) const;
  void SetTexture(const std::string& property, std::shared_ptr<Texture2D> t);
  std::shared_ptr<Texture2D> GetTexture(const std::string& property) const;
  void SetTextureOffset(const std::string& property, const Vector2& o);
  void SetTextureScale(const std::string& property, const Vector2& s);
  Vector2 GetTextureOffset(const std::string& property) const;
  Vector2 GetTextureScale(const std::string& property) const;
  bool HasProperty(const std::string& property) const;

  // Shorthands for the main properties.
  Color color() const { return color_; }
  void SetColor(const Color& c) { color_ = c; ++version_; }
  std::shared_ptr<Texture2D> mainTexture() const { return mainTex_; }
  void SetMainTexture(std::shared_ptr<Texture2D> t) { mainTex_ = std::move(t); ++version_; }
  Vector2 mainTextureOffset() const { return texOffset_; }
  void SetMainTextureOffset(const Vector2& o) { texOffset_ = o; ++version_; }
  Vector2 mainTextureScale() const { return texScale_; }
  void SetMainTextureScale(const Vector2& s) { texScale_ = s; ++version_; }
  Color emissionColor() const { return emission_; }
  float smoothness() const { return smoothness_; }
  float rotation() const { return rotation_; }  // sky rotation, degrees
  uint32_t version() const { return version_; }

  // Parses a material file's JSON text.
  static std::shared_ptr<Material> FromJsonText(const std::string& text, const std::string& name, std::string* error);
  // "#RRGGBB", "unlit:#RRGGBB"...; null when `spec` is not of that form.
  static std::shared_ptr<Material> FromInline(const std::string& spec, std::string* error);
  static std::shared_ptr<Material> Default();  // plain white lit

 private:
  Color color_ = Color::white();
  Color emission_ = Color::black();
  float smoothness_ = 0.2f;
  float rotation_ = 0;
  std::shared_ptr<Texture2D> mainTex_;
  Vector2 texOffset_{0, 0}, texScale_{1, 1};
  std::map<std::string, Color> colors_;
  std::map<std::string, float> floats_;
  struct TexSlot {
    std::shared_ptr<Texture2D> tex;
    Vector2 offset{0, 0}, scale{1, 1};
  };
  std::map<std::string, TexSlot> textures_;
  uint32_t version_ = 1;
};

}  // namespace bt
