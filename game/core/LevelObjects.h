#pragma once
// The well-known objects of a level ("Cages", "Coin Door", "Key Helper") are
// root objects in levels; test grounds keep them inside one group. This finds
// the root object of that name first, else the first object of that name
// anywhere in the scene.
#include <string_view>

#include "engine/core/Scene.h"
#include "game/player/BearView.h"

namespace bt {

inline GameObject* FindLevelObject(const Scene* scene, std::string_view name) {
  if (!scene) return nullptr;
  if (GameObject* go = scene->Find(name)) return go;
  for (GameObject* go : scene->allObjects())
    if (!go->IsDestroyed() && go->name() == name) return go;
  return nullptr;
}

// The bear's body: the scene's bear, else whatever is tagged "Player" (a
// stand-in body in a test ground). Callers keep it in a Ref.
inline Transform* FindBear(const Scene* scene) {
  if (BearView* bear = BearView::In(scene)) return bear->BearTransform();
  GameObject* go = scene ? scene->FindWithTag("Player") : nullptr;
  return go ? go->transform() : nullptr;
}

}  // namespace bt
