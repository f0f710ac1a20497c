#pragma once
// A heart (tag "Heart") the bear takes by touch to win one health back.
#include <memory>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class AudioClip;

// A heart (tag "Heart"): gives the bear one health back, then regrows.
class Heart : public Behaviour {
  BT_COMPONENT(Heart)
 public:
  // Scene-set.
  std::shared_ptr<AudioClip> collectSound;
  Ref<GameObject> collectFX;

  // Seconds until a taken heart is full size, and until it can be taken again.
  static constexpr int kRegrowSteps = 30;

  void Start() override;
  // Called by the bear only when it is missing health; the bear adds the
  // health itself.
  void Collect();

  bool available() const { return available_; }

 private:
  Routine HeartAnimation();
  void SetColor(const Color& c);

  bool available_ = true;
  float baseScale_ = 1;  // the heart's scale as placed; regrowth scales by it
};

}  // namespace bt
