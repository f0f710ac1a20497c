#pragma once
// The cinematic queue as the rest of the game sees it: the scene's manager
// publishes itself in `instance`, and `isRunning` holds while a cinematic
// plays (pausing, the level timer and the controls wait on it). The queue
// itself sets both; with none in the scene nothing is ever running.
namespace bt {

class CinematicManager {
 public:
  static inline CinematicManager* instance = nullptr;
  bool isRunning = false;

  static bool Running() { return instance && instance->isRunning; }
};

}  // namespace bt
