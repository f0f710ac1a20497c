#pragma once
// A line of button prompts ("[Space] Jump   [J] Attack ...") for keyboard and
// pad players, who never see the on-screen controls. It follows the device
// last used and the language, and hides itself while the player uses touch.
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class Text;

class ControlHints : public Behaviour {
  BT_COMPONENT(ControlHints)
 public:
  std::vector<std::string> inputs;  // named inputs, in the order shown
  // Language keys of what each input does here, where it is not its usual
  // name (the companion's "Attack" swipes); missing or empty: the input's name.
  std::vector<std::string> labels;
  Ref<Text> label;

  void Update() override;
  // The line for the device last used; empty for touch.
  std::string Line() const;
};

}  // namespace bt
