/*
 * Lets the player change the controls of one named input per row. A click calls Listen, and Update
 * then waits for the next press, swaps it into the binding held by Input and redraws the label.
 * Bindings are lists of strings such as "key:space" or "pad:south", and the part up to the colon
 * decides which device a control belongs to. The static Prompt and Prompted read the same bindings
 * to put button hints in front of other texts.
 */
#include "game/meta/KeyRebinder.h"

#include <cctype>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/ui/Graphics.h"
#include "game/text/LanguageManager.h"

namespace bt {

BT_REGISTER(KeyRebinder, Behaviour) {
  t.Field("inputName", &KeyRebinder::inputName);
  t.Field("label", &KeyRebinder::label);
  t.Action("Listen", &KeyRebinder::Listen);
  t.Action("ResetAll", &KeyRebinder::ResetAll);
}

namespace {
// Pad buttons by position, as the common pads print them.
const char* PadLabel(const std::string& b) {
  // A name not listed here gives null, and the callers then show the raw name.
  if (b == "south") return "A";
  if (b == "east") return "B";
  if (b == "west") return "X";
  if (b == "north") return "Y";
  if (b == "start") return "Start";
  if (b == "back") return "Back";
  if (b == "leftshoulder") return "LB";
  if (b == "rightshoulder") return "RB";
  if (b == "leftstick") return "L3";
  if (b == "rightstick") return "R3";
  return nullptr;
}

// The control string of a key or pad button that went down this frame.
std::string PressedControl() {
  static const std::pair<KeyCode, const char*> kPad[] = {
      {KeyCode::PadSouth, "south"}, {KeyCode::PadEast, "east"}, {KeyCode::PadWest, "west"},
      {KeyCode::PadNorth, "north"}, {KeyCode::PadBack, "back"}, {KeyCode::PadStart, "start"},
      {KeyCode::PadLeftStick, "leftstick"}, {KeyCode::PadRightStick, "rightstick"},
      {KeyCode::PadLeftShoulder, "leftshoulder"}, {KeyCode::PadRightShoulder, "rightshoulder"}};
  // Pad buttons are tried before keys, so a pad button wins if both go down in the same frame.
  for (auto& p : kPad)
    if (Input::GetKeyDown(p.first)) return std::string("pad:") + p.second;
  // The range stops before Mouse0, so that button cannot become a control here.
  for (int k = (int)KeyCode::A; k < (int)KeyCode::Mouse0; ++k)
    if (Input::GetKeyDown((KeyCode)k)) return std::string("key:") + KeyName((KeyCode)k);
  return {};
}
}  // namespace

// Named keys ("space", "left ctrl") and the mouse buttons read in the game's
// language ("key_space", "key_left_ctrl", "key_mouse_1"); a letter or a key
// without a text shows its name with a capital.
std::string KeyRebinder::ControlName(const std::string& control) {
  auto translated = [](std::string name) -> std::string {
    std::string key = "key_" + name;
    for (char& c : key)
      if (c == ' ') c = '_';
    std::string text = LanguageManager::GetText(key);
    // A text equal to its key means the language has no entry. "left ctrl" is looked up as
    // "key_left_ctrl" and, without an entry, is shown as "Left ctrl".
    if (text != key) return text;
    // The cast matters because toupper is undefined for negative values, which a plain char can
    // hold.
    if (!name.empty()) name[0] = (char)std::toupper((unsigned char)name[0]);
    return name;
  };
  if (control.rfind("key:", 0) == 0) return translated(control.substr(4));
  if (control.rfind("pad:", 0) == 0) {
    const char* l = PadLabel(control.substr(4));
    return LanguageManager::GetText("key_pad") + " " + (l ? l : control.substr(4).c_str());
  }
  if (control.rfind("mouse:", 0) == 0) return translated("mouse " + control.substr(6));
  return control;
}

std::string KeyRebinder::Prompt(const std::string& inputName, DeviceKind device) {
  if (device == DeviceKind::Touch) return {};
  const char* prefix = device == DeviceKind::Gamepad ? "pad:" : "key:";
  // The first control of the right device wins. Update puts a newly chosen control at the front,
  // so the prompt shows the latest choice. Mouse controls match neither prefix and are passed
  // over.
  for (const std::string& c : Input::GetBinding(inputName).positive) {
    if (c.rfind(prefix, 0) != 0) continue;
    if (device == DeviceKind::Gamepad) {
      const char* l = PadLabel(c.substr(4));
      return std::string("(") + (l ? l : c.substr(4).c_str()) + ")";
    }
    return "[" + ControlName(c) + "]";
  }
  return {};
}

std::string KeyRebinder::Prompted(const std::string& inputName, const std::string& text) {
  std::string button = Prompt(inputName, Input::LastDeviceKind());
  return button.empty() ? text : button + " " + text;
}

void KeyRebinder::Start() { Refresh(); }

// Rebuilds the whole label from the current state, so it can be called after any change. A row
// without an input name is the reset button, and a listening row asks for a key in place of its
// controls.
void KeyRebinder::Refresh() {
  if (!Alive(label)) return;
  if (inputName.empty()) {
    label->text = LanguageManager::GetText("ui_reset_controls");
    return;
  }
  std::string text = LanguageManager::GetText("ui_input_" + inputName) + " : ";
  if (listening_) {
    label->text = text + LanguageManager::GetText("ui_press_key");
    return;
  }
  const InputBinding b = Input::GetBinding(inputName);
  bool first = true;
  for (const std::string& c : b.positive) {
    text += (first ? "" : ", ") + ControlName(c);
    first = false;
  }
  label->text = text;
}

void KeyRebinder::Listen() {
  if (inputName.empty()) return;
  listening_ = true;
  // The press that opened the row is not its new control.
  listenFrame_ = Time::frameCount;
  Refresh();
}

void KeyRebinder::ResetAll() {
  Input::ResetAllBindings();
  // A reset changes the bindings of all inputs, so the other rows must be redrawn too, not just
  // this one.
  if (Scene* s = gameObject()->scene())
    for (KeyRebinder* r : s->FindObjectsOfType<KeyRebinder>(true)) r->Refresh();
}

void KeyRebinder::Update() {
  if (!listening_ || Time::frameCount == listenFrame_) return;
  const std::string control = PressedControl();
  if (control.empty()) return;
  // Cleared before the final Refresh, which would otherwise keep asking for a key. Escape also
  // gets this far, so cancelling brings back the old controls.
  listening_ = false;
  if (control != "key:escape") {
    InputBinding b = Input::GetBinding(inputName);
    // A key replaces the row's keys, a pad button its pad buttons; the other
    // device keeps its controls.
    const std::string kind = control.substr(0, control.find(':') + 1);
    std::vector<std::string> kept;
    for (const std::string& c : b.positive)
      if (c.rfind(kind, 0) != 0) kept.push_back(c);
    // With "key:space" and "pad:south" bound, pressing the pad's west button drops "pad:south" and
    // gives "pad:west", "key:space".
    kept.insert(kept.begin(), control);
    b.positive = kept;
    std::string error;
    // If the binding is refused, only a warning is logged; Refresh reads the binding back from
    // Input, so the label shows what is really in force.
    if (!Input::SetBinding(b, &error)) Log::Warn(Cat("KeyRebinder: ", error));
  }
  Refresh();
}

}  // namespace bt
