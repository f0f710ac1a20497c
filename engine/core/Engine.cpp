/*
 * Advances the clocks, runs the fixed steps that are due, then takes scenes and systems through
 * update, render and clean-up. Systems and clocks live in one static State, which Frame,
 * FixedAlpha and Shutdown share. A quit request only sets a flag there; the loop that calls Frame
 * has to ask for it. Services sit apart in numbered slots and are torn down newest first.
 */
#include "engine/core/Engine.h"

#include <algorithm>
#include <memory>

#include "engine/core/Assets.h"
#include "engine/core/Log.h"
#include "engine/core/Report.h"
#include "engine/core/RoutineScheduler.h"
#include "engine/core/Scene.h"
#include "engine/core/Services.h"
#include "engine/core/StaticReset.h"
#include "engine/core/Time.h"

namespace bt {

void NoteFixedStep();  // Routine.cpp

namespace Engine {
namespace {
// The pointer is not owned: a system must be removed before it is deleted, or the next hook calls
// into freed memory.
struct SystemEntry {
  EngineSystem* system;
  int order;
};
struct State {
  std::vector<SystemEntry> entries;
  // Derived from entries by Rebuild; change entries, not this list.
  std::vector<EngineSystem*> systems;
  float accumulator = 0;
  double unscaled = 0, time = 0, fixedTime = 0;
  int stepsLastFrame = 0;
  bool quit = false;
  bool headless = false;
};
State& S() {
  static State s;
  return s;
}
void Rebuild() {
  auto& s = S();
  // Stable, so systems of equal order run in the order they were added.
  std::stable_sort(s.entries.begin(), s.entries.end(), [](auto& a, auto& b) { return a.order < b.order; });
  s.systems.clear();
  for (auto& e : s.entries) s.systems.push_back(e.system);
}
template <class F> void ForSystems(F&& f) {
  // A copy, because a hook may add or remove systems. One added during a hook joins at the next
  // hook; one removed may still be called in this pass.
  auto systems = S().systems;
  for (EngineSystem* sys : systems) {
    try {
      f(sys);
    } catch (const std::exception& e) {
      // One failing system does not stop the others from getting the hook.
      Log::Once(LogLevel::Error, std::string("system:") + sys->Name(), Cat("system ", sys->Name(), " failed: ", e.what()));
    }
  }
}
template <class F> void ForScenes(F&& f) {
  for (Scene* s : SceneManager::LoadedScenes()) f(*s);
}
}  // namespace

void AddSystem(EngineSystem* system, int order) {
  S().entries.push_back({system, order});
  Rebuild();
}
void RemoveSystem(EngineSystem* system) {
  std::erase_if(S().entries, [&](auto& e) { return e.system == system; });
  Rebuild();
}
const std::vector<EngineSystem*>& Systems() { return S().systems; }
void NotifySceneLoaded(Scene& sc) { ForSystems([&](EngineSystem* s) { s->OnSceneLoaded(sc); }); }
void NotifySceneUnloading(Scene& sc) { ForSystems([&](EngineSystem* s) { s->OnSceneUnloading(sc); }); }

void Frame(float dt, bool render) {
  auto& st = S();
  // Written as a negation so that NaN becomes 0 too, not just negative times.
  if (!(dt >= 0)) dt = 0;
  // Clocks accumulate in double so that long runs and exact waits do not drift.
  ++Time::frameCount;
  Time::unscaledDeltaTime = dt;
  st.unscaled += dt;
  Time::unscaledTime = (float)st.unscaled;
  Time::realtimeSinceStartup = Time::unscaledTime;
  // The cap applies before the scale and to game time only: with a cap of 0.1 and a scale of 0.5,
  // a dt of 0.25 adds 0.05 to Time::time but 0.25 to unscaledTime.
  float scaled = std::min(dt, Time::maximumDeltaTime) * std::max(0.0f, Time::timeScale);
  Time::deltaTime = scaled;
  st.time += scaled;
  Time::time = (float)st.time;
  float frameTime = Time::time;

  ForSystems([](EngineSystem* s) { s->BeginFrame(); });
  ForSystems([](EngineSystem* s) { s->PreUpdate(); });

  // Fixed steps.
  st.accumulator += scaled;
  int steps = 0;
  const float fixed = Time::fixedDeltaTime;
  // The tolerance lets a step run when rounding leaves the accumulator a hair short. With steps of
  // 0.02, a frame of 0.05 runs two and leaves 0.01, so FixedAlpha gives 0.5. A step length of 0 or
  // less turns fixed steps off.
  while (fixed > 0 && st.accumulator >= fixed - 1e-6f && steps < Time::maxFixedStepsPerFrame) {
    Time::inFixedStep = true;
    st.fixedTime += fixed;
    Time::fixedTime = (float)st.fixedTime;
    // Code inside a step reads the fixed clock through the ordinary time and deltaTime; both are
    // put back after the loop.
    Time::time = Time::fixedTime;
    Time::deltaTime = fixed;
    ForScenes([](Scene& s) { s.RunStarts(); });
    ForScenes([](Scene& s) { s.RunFixedUpdate(); });
    ForSystems([&](EngineSystem* s) { s->FixedStep(fixed); });
    NoteFixedStep();
    ForScenes([](Scene& s) { s.routines().Resume(RoutineScheduler::Phase::Fixed); });
    st.accumulator -= fixed;
    ++steps;
  }
  // Keeps one step owed, so after a long stall the game falls behind real time instead of running
  // the limit frame after frame.
  if (steps == Time::maxFixedStepsPerFrame && st.accumulator > fixed) st.accumulator = fixed;  // drop the backlog
  st.stepsLastFrame = steps;
  Time::inFixedStep = false;
  Time::time = frameTime;
  Time::deltaTime = scaled;

  // Needed again after the loop: a frame may run no fixed step, and steps may create objects.
  ForScenes([](Scene& s) { s.RunStarts(); });
  ForScenes([](Scene& s) { s.RunUpdate(); });
  ForScenes([](Scene& s) { s.routines().Resume(RoutineScheduler::Phase::Update); });
  ForScenes([](Scene& s) { s.RunInvokes(); });
  ForSystems([](EngineSystem* s) { s->AfterUpdate(); });
  ForScenes([](Scene& s) { s.RunLateUpdate(); });
  ForSystems([](EngineSystem* s) { s->PostLateUpdate(); });
  if (render) {
    ForScenes([](Scene& s) { s.RunBeforeRender(); });
    ForSystems([](EngineSystem* s) { s->Render(); });
  }
  ForScenes([](Scene& s) { s.routines().Resume(RoutineScheduler::Phase::EndOfFrame); });
  ForSystems([](EngineSystem* s) { s->EndFrame(); });
  // Destroys and the scene change come last, so the hooks above all work on the same loaded
  // scenes.
  ForScenes([](Scene& s) { s.FlushDestroys(); });
  if (SceneManager::HasPendingLoad()) SceneManager::ApplyPendingLoad();
}

float FixedAlpha() {
  float f = Time::fixedDeltaTime;
  return f > 0 ? std::clamp(S().accumulator / f, 0.0f, 1.0f) : 0.0f;
}
int FixedStepsLastFrame() { return S().stepsLastFrame; }

void RequestQuit() { S().quit = true; }
bool QuitRequested() { return S().quit; }

void Shutdown() {
  ForScenes([](Scene& s) { s.SendApplicationQuit(); });
  // Scenes go while the systems are still up; the systems then stop in reverse order, so each can
  // still rely on those that run before it.
  SceneManager::UnloadAll();
  auto systems = S().systems;
  for (auto it = systems.rbegin(); it != systems.rend(); ++it) (*it)->Shutdown();
}

bool IsHeadless() { return S().headless; }
void SetHeadless(bool h) { S().headless = h; }

// Registered systems and the headless flag are kept.
void ResetForTests() {
  SceneManager::UnloadAll();
  Time::Reset();
  S().accumulator = 0;
  S().unscaled = S().time = S().fixedTime = 0;
  S().quit = false;
  Report::Clear();
  StaticReset::RunAll();
  ClearServices();
}

namespace detail {
namespace {
std::vector<std::unique_ptr<Service>>& ServiceSlots() {
  static std::vector<std::unique_ptr<Service>> slots;
  return slots;
}
// Slots in the order services were made, for teardown newest first.
std::vector<size_t>& MadeOrder() {
  static std::vector<size_t> order;
  return order;
}
}  // namespace
size_t NewServiceSlot() {
  // Numbers are not reused, even after ClearServices, so a slot number stays valid for the whole
  // run.
  static size_t next = 0;
  return next++;
}
Service* ServiceAt(size_t slot) {
  auto& v = ServiceSlots();
  return slot < v.size() ? v[slot].get() : nullptr;
}
Service& PutService(size_t slot, std::unique_ptr<Service> s) {
  auto& v = ServiceSlots();
  if (slot >= v.size()) v.resize(slot + 1);
  // The replaced service is destroyed on return, when the new one is already in place. It keeps
  // its old position in the teardown order. The new service must not be null.
  std::unique_ptr<Service> old = std::move(v[slot]);
  v[slot] = std::move(s);
  if (!old) MadeOrder().push_back(slot);
  return *v[slot];
}
}  // namespace detail

void ClearServices() {
  auto& order = detail::MadeOrder();
  auto& v = detail::ServiceSlots();
  // A service's teardown may ask for another one: take them out one by one.
  while (!order.empty()) {
    size_t slot = order.back();
    order.pop_back();
    // The slot is emptied before the destructor runs, so ServiceAt gives null for a service being
    // torn down. One created meanwhile is added to the order and taken by this same loop.
    std::unique_ptr<Service> s = std::move(v[slot]);
    s.reset();
  }
}
}  // namespace Engine

}  // namespace bt
