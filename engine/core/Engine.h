#pragma once
// The frame function shared by the windowed and the headless loop, and the
// hooks through which subsystems (physics, render, audio, input, UI,
// animation) take part in it. One frame:
//   BeginFrame (input state) -> PreUpdate (UI pointer events) ->
//   0..n fixed steps [Start, FixedUpdate, FixedStep (physics + events)] ->
//   Start, Update, routines, delayed calls -> AfterUpdate (animation) ->
//   LateUpdate -> PostLateUpdate (audio) -> OnBeforeRender, Render ->
//   end-of-frame routines, destroys, scene load.
#include <string>
#include <vector>

namespace bt {

class Scene;

class EngineSystem {
 public:
  virtual ~EngineSystem() = default;
  virtual const char* Name() const = 0;
  virtual void BeginFrame() {}
  virtual void PreUpdate() {}
  virtual void FixedStep(float dt) {}
  virtual void AfterUpdate() {}
  virtual void PostLateUpdate() {}
  virtual void Render() {}
  virtual void EndFrame() {}
  virtual void OnSceneUnloading(Scene& scene) {}
  virtual void OnSceneLoaded(Scene& scene) {}
  virtual void Shutdown() {}
};

namespace Engine {
// Systems run in the order of `order` (lower first) within each hook.
void AddSystem(EngineSystem* system, int order);
void RemoveSystem(EngineSystem* system);
const std::vector<EngineSystem*>& Systems();
void NotifySceneLoaded(Scene& s);
void NotifySceneUnloading(Scene& s);

// Runs one frame of `unscaledDt` seconds. `render` is false headless.
void Frame(float unscaledDt, bool render);
// Fraction of a fixed step since the last one (for interpolated drawing).
float FixedAlpha();
int FixedStepsLastFrame();

void RequestQuit();
bool QuitRequested();
// Calls OnApplicationQuit everywhere and shuts the systems down.
void Shutdown();
// Headless runs; lets systems skip devices and windows.
bool IsHeadless();
void SetHeadless(bool headless);
// Resets time, scenes and static state (tests).
void ResetForTests();
}  // namespace Engine

}  // namespace bt
