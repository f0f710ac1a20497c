#pragma once
// Menu button sounds: a bright blip when the button takes focus, a lower one
// when it is clicked. Both go through the game manager's 2D sound maker.
#include <memory>

#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "engine/ui/UIEvents.h"

namespace bt {

class AudioClip;

class ButtonFX : public Behaviour, public ISelectHandler, public IPointerClickHandler, public ISubmitHandler {
  BT_COMPONENT(ButtonFX)
 public:
  std::shared_ptr<AudioClip> sound;

  void OnSelect(BaseEventData& e) override { Highlighted(); }
  void OnPointerClick(PointerEventData& e) override { Clicked(); }
  void OnSubmit(BaseEventData& e) override { Clicked(); }

  void Highlighted();
  void Clicked();
};

}  // namespace bt
