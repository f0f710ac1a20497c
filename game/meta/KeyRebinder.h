#pragma once
// One row of the controls page: shows the keys and pad buttons of a named
// input and, when clicked, takes the next key (or pad button) pressed as its
// new control. The engine keeps the change in the settings store. Escape
// cancels. A row without an input name resets every binding ("ResetAll").
#include <string>

#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "engine/input/Input.h"

namespace bt {

class Text;

class KeyRebinder : public Behaviour {
  BT_COMPONENT(KeyRebinder)
 public:
  std::string inputName;  // "Jump", "Attack", ...
  Ref<Text> label;

  void Start() override;
  void Update() override;
  void Listen();
  void ResetAll();
  void Refresh();

  bool listening() const { return listening_; }
  // "key:space" -> "Space", "pad:south" -> "Pad A".
  static std::string ControlName(const std::string& control);
  // The button prompt of a named input for the kind of device last used:
  // "[J]" for the keyboard, "(X)" for a pad, "" for touch (the on-screen
  // buttons are the prompt) or when nothing of that device is bound.
  static std::string Prompt(const std::string& inputName, DeviceKind device);
  // `text` with the prompt of `inputName` for the device last used in front:
  // "[J] Attack to read"; the text alone for touch.
  static std::string Prompted(const std::string& inputName, const std::string& text);

 private:
  bool listening_ = false;
  int listenFrame_ = 0;
};

}  // namespace bt
