/*
 * Loads the named scene on a key press or through the "Load" action, if the build order contains
 * it.
 */
#include "game/core/SceneLink.h"

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"

namespace bt {

BT_REGISTER(SceneLink, Behaviour) {
  t.Field("scene", &SceneLink::scene);
  t.Field("key", &SceneLink::key);
  t.Action("Load", &SceneLink::Load);
}

void SceneLink::Update() {
  if (!key.empty() && Input::GetKeyDown(key)) Load();
}

void SceneLink::Load() {
  if (scene.empty()) return;
  if (SceneManager::BuildIndexOf(scene) < 0) {
    // The scene name is part of the log key, so each missing scene is reported once.
    Log::Once(LogLevel::Error, "scenelink:" + scene, Cat(DebugName(), ": scene '", scene, "' is not in the build order"));
    return;
  }
  SceneManager::LoadScene(scene);
}

}  // namespace bt
