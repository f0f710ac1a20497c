#pragma once
// What drives the bear: one controller produces the bear's commands for each
// physics step, for whatever the bear is driving (its own feet, or a
// vehicle). The player's input is the default; a recorded list of commands
// (a replay, later a ghost) is another. Programs that play like a player
// (the arcade's autopilot, an --input file) go through the input side
// (`Input::SetSource`), so they reach the bear as the player's input does.
#include <cstddef>
#include <utility>
#include <vector>

#include "engine/core/Math.h"

namespace bt {

enum class BearDrives : int { OnFoot = 0, Vehicle = 1 };

struct BearCommands {
  Vector2 move;          // x right, y forward, length <= 1 (on foot)
  bool jump = false;     // a press, held until the step that uses it
  bool attack = false;   // a press, held until the step that uses it (in a vehicle: get out)
  Vector2 cameraDrag;    // degrees this frame
  bool cameraCentre = false;
  Vector2 drive;         // x steering, y throttle, each -1..1 (in a vehicle)
};

class BearController {
 public:
  virtual ~BearController() = default;
  // This step's commands; asking twice in one step gives the same answer.
  virtual BearCommands Commands(BearDrives what) const = 0;
  // The step has used its presses: the next step needs new ones.
  virtual void Consumed() = 0;
};

// The player's hands: the on-screen stick and buttons and the keys and pads
// behind them (and whatever plays through the input side).
class PlayerInput : public BearController {
 public:
  BearCommands Commands(BearDrives what) const override;
  void Consumed() override;
};

// Commands recorded per physics step, played back one per step; nothing is
// pressed after the last.
class CommandReplay : public BearController {
 public:
  explicit CommandReplay(std::vector<BearCommands> steps) : steps_(std::move(steps)) {}
  BearCommands Commands(BearDrives what) const override;
  void Consumed() override;
  bool finished() const { return next_ >= steps_.size(); }

 private:
  std::vector<BearCommands> steps_;
  size_t next_ = 0;
};

}  // namespace bt
