#pragma once
// The walkable cube of the engine's test scene: moves with the named axes
// (keys, game pad) or a finger/mouse dragged from where it went down, plays
// footsteps while it moves, and toggles the underwater sound on a key.
#include <memory>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class AudioClip;
class AudioSource;

class DemoWalker : public Behaviour {
  BT_COMPONENT(DemoWalker)
 public:
  float speed = 4;
  float dragRadius = 90;        // pixels of drag for full speed
  float footstepInterval = 0.33f;
  std::vector<std::shared_ptr<AudioClip>> footsteps;
  Ref<AudioSource> voice;
  float bound = 9;              // stays on the floor
  bool underwater = false;

  void Update() override;
  void ToggleUnderwater();

 private:
  Vector2 pressPos_;
  bool dragging_ = false;
  float stepTimer_ = 0;
  int stepIndex_ = 0;
};

}  // namespace bt
