#pragma once
// Goes to another scene when its button is clicked (the "Load" action) or
// when its key goes down: links between the engine's test scenes.
#include <string>

#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class SceneLink : public Behaviour {
  BT_COMPONENT(SceneLink)
 public:
  std::string scene;
  std::string key;  // key name ("escape"); empty for buttons only
  void Update() override;
  void Load();
};

}  // namespace bt
