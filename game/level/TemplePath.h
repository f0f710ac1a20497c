#pragma once
// The temple's invisible path: its pieces are always there to stand on but
// drawn clear. Standing on a temple button holds them fully shown; stepping
// off lets them fade out together over five seconds, so the player must
// remember the way.
#include "engine/core/Curve.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class AudioSource;
class Material;

class TemplePath : public Behaviour {
  BT_COMPONENT(TemplePath)
 public:
  FloatCurve opacityCurve;  // alpha over the fade's 0..1
  static inline float visibleTime = 5;
  // Game time of the last press; shared by every piece, so they fade as one.
  static float lastActivation;
  Material* mat = nullptr;      // this piece's own material copy
  Ref<AudioSource> source;

  static void Activate();
  void StartSound();
  void Start() override;
  void Update() override;
};

class TempleButton : public Behaviour {
  BT_COMPONENT(TempleButton)
 public:
  Ref<TemplePath> path;  // the piece whose sound a press starts
  void OnTriggerStay(Collider* other) override;
  void OnTriggerExit(Collider* other) override;
};

}  // namespace bt
