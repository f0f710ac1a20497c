#include "game/meta/ControlHints.h"

#include "engine/core/Fields.h"
#include "engine/input/Input.h"
#include "engine/ui/Graphics.h"
#include "game/meta/KeyRebinder.h"
#include "game/text/LanguageManager.h"

namespace bt {

BT_REGISTER(ControlHints, Behaviour) {
  t.Field("inputs", &ControlHints::inputs);
  t.Field("labels", &ControlHints::labels);
  t.Field("label", &ControlHints::label);
}

std::string ControlHints::Line() const {
  std::string line;
  for (size_t i = 0; i < inputs.size(); ++i) {
    const std::string& name = inputs[i];
    std::string prompt = KeyRebinder::Prompt(name, Input::LastDeviceKind());
    if (prompt.empty()) continue;
    if (!line.empty()) line += "   ";
    const bool own = i < labels.size() && !labels[i].empty();
    line += prompt + " " + LanguageManager::GetText(own ? labels[i] : "ui_input_" + name);
  }
  return line;
}

// Rebuilt each frame it is shown (a few lookups), so a rebinding, a new
// device or a language switch shows at once.
void ControlHints::Update() {
  if (!Alive(label)) return;
  std::string line = Line();
  if (label->text != line) label->text = line;
}

}  // namespace bt
