#pragma once
// What the bear asks of a boss: whether its fight is on. The bear's death
// pauses the fight that is on ("PauseBoss") and its revive resumes it
// ("ResumeBoss"). Each boss behaviour derives from this beside Behaviour.
namespace bt {

class BossFight {
 public:
  virtual ~BossFight() = default;
  virtual bool FightActive() const = 0;
};

}  // namespace bt
