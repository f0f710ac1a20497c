#include "engine/render/Glsl.h"

namespace bt::Glsl {

namespace {
constexpr std::string_view kDesktop = "#version 330 core";
// highp everywhere: the desktop shaders assume full float precision (world
// positions, shadow depths), and WebGL 2 always has highp in fragments.
constexpr std::string_view kES =
    "#version 300 es\n"
    "precision highp float;\n"
    "precision highp int;\n"
    "precision highp sampler2D;\n"
    "precision highp sampler2DShadow;";
bool g_es = false;
}  // namespace

std::string ForContext(std::string_view source, bool es) {
  if (!es || source.substr(0, kDesktop.size()) != kDesktop) return std::string(source);
  std::string out(kES);
  out.append(source.substr(kDesktop.size()));
  return out;
}

bool ContextIsES() { return g_es; }
void SetContextIsES(bool es) { g_es = es; }

}  // namespace bt::Glsl
