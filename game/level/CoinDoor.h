#pragma once
// The coin door of a level (the scene object "Coin Door"): shut until the bear
// reaches it with doorCondition coins of this visit. Its children: 0 the panel
// that slides down, 2 the 3D counter "n/60", "Help" the line that says what
// opening it does (shown near it, and for good once it opened). Until a level's door has been
// opened once (the save remembers it), that level's cages after the first are
// empty: their bears are hidden and they only show the help text. Once it has
// been opened, the door opens by itself at every load.
#include <cstdint>
#include <memory>

#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class AudioClip;
class TextMesh;

class CoinDoor : public Behaviour {
  BT_COMPONENT(CoinDoor)
 public:
  static inline uint8_t doorCondition = 60;
  // Opened during the current visit of the level (the cage ending then hides
  // its "Resume" button).
  static inline bool openedThisGame = false;

  Ref<TextMesh> doorDisplay;  // child 2
  Ref<Transform> door;        // child 0
  bool doorIsOpening = false;
  std::shared_ptr<AudioClip> openSound;

  // Seconds the panel takes to slide down, and its speed.
  static constexpr float kOpenTime = 3;
  static constexpr float kSlideSpeed = 2;
  // Within this squared distance the shut door says what opening it does.
  static constexpr float kHelpDistanceSqr = 144;

  void Start() override;
  void Update() override;
  void OnTriggerEnter(Collider* other) override;

  // The counter text after a coin: "37/60".
  void ShowCount(int coins);

  static void ResetStatics();

 private:
  Routine OpenDoor();
  // The help line (child "Help") after the door opened in this visit.
  void ShowOpened();
  bool opening_ = false;
};

}  // namespace bt
