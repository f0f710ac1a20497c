#pragma once
// Shows the localized text of `key` on the UI text (or the 3D text) of its
// own object each time it is enabled.
#include <string>

#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class Text;

class TranslateUI : public Behaviour {
  BT_COMPONENT(TranslateUI)
 public:
  std::string key;
  Ref<Text> text;  // found at each update

  void OnEnable() override;
  void UpdateText();
};

}  // namespace bt
