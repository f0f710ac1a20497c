#pragma once
// The engine systems a headless run has (physics, input, audio, ...), made
// for one benchmark and taken down after it, as tests do with their fixture.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/App.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"

namespace bt::bench {

struct HeadlessSystems {
  std::vector<std::unique_ptr<EngineSystem>> systems;
  std::string error;  // empty when every system came up
  // mixAudio: sound mixed through the silent loopback device, as the sound
  // tests have it; otherwise sounds keep time without being decoded.
  explicit HeadlessSystems(bool mixAudio = false) {
    Engine::SetHeadless(true);
    Engine::ResetForTests();
    AppOptions o;
    o.headless = true;
    o.mixHeadlessAudio = mixAudio;
    App::SetOptions(o);
    SystemRegistry::CreateAll(o, systems, &error);
  }
  ~HeadlessSystems() {
    SceneManager::UnloadAll();
    for (auto& s : systems) {
      s->Shutdown();
      Engine::RemoveSystem(s.get());
    }
    Engine::ResetForTests();
  }
  HeadlessSystems(const HeadlessSystems&) = delete;
  HeadlessSystems& operator=(const HeadlessSystems&) = delete;
};

}  // namespace bt::bench
