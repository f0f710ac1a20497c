#pragma once
// The animation system: advances every enabled Animator and Animation once a
// frame, after Update and before LateUpdate, by the scaled frame time (time
// scale 0 pauses them) or the unscaled one where a component asks, and writes
// their poses onto the animated transforms. Works headless.
#include <memory>
#include <string>

#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace bt {

class EngineSystem;

// Base of the components the system advances.
class AnimatedComponent : public Component {
 public:
  ~AnimatedComponent() override;
  // Advances by the frame's time and writes the pose (called by the system).
  virtual void Tick(float scaledDt, float unscaledDt) = 0;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend struct AnimationRegistryAccess;
  int registryIndex_ = -1;
};

namespace AnimationSystem {
// The engine system (SystemRegistry makes one per run; tests may add their own).
std::unique_ptr<EngineSystem> Create();
// Advances every registered component (what the system's AfterUpdate does).
void UpdateAll(float scaledDt, float unscaledDt);
int registeredCount();
}  // namespace AnimationSystem

// How colour curves reach materials. By default they go to the object's
// renderer (Renderer::SetAnimatedColor); tests may install their own.
namespace AnimationHooks {
using ColorWriter = void (*)(GameObject* go, const std::string& property, const Color& c);
// Reads the colour a material has now; false when the object has none.
using ColorReader = bool (*)(GameObject* go, const std::string& property, Color* out);
void SetColorHooks(ColorWriter writer, ColorReader reader);
void ResetColorHooks();
void WriteColor(GameObject* go, const std::string& property, const Color& c);
bool ReadColor(GameObject* go, const std::string& property, Color* out);
}  // namespace AnimationHooks

}  // namespace bt
