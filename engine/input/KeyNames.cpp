// Key names, and the mapping between our key codes and SDL scancodes.
#include <SDL2/SDL_gamecontroller.h>
#include <SDL2/SDL_scancode.h>

#include <cctype>
#include <string>

#include "engine/input/InputInternal.h"

namespace bt {

namespace {
// Translates between key codes, the names used in text such as replay files, and SDL's own codes.
// One constant table holds a row per key, and the lookups by name, key or scancode walk it from
// the top and stop at the first match. A key without a row therefore has neither a name nor a
// scancode here. Alternative spellings sit in a second list that is read only from name to key.
// Pad buttons go from SDL index to key code through a separate switch. Nothing here changes at run
// time, so the calls need no particular order.
struct KeyInfo {
  KeyCode key;
  // Must be lower case: KeyFromName folds its input before comparing, so a capital letter here
  // could not match.
  const char* name;
  // A scancode is a physical key position, not the character the layout prints there. Mouse and
  // pad rows hold -1 because they have no keyboard position.
  int scancode;
};

// Row order would matter only where two rows share a value, since searches stop at the first hit.
// The repeated -1 is the one such value, and KeyFromScancode screens it out.
const KeyInfo kKeys[] = {
    {KeyCode::A, "a", SDL_SCANCODE_A}, {KeyCode::B, "b", SDL_SCANCODE_B}, {KeyCode::C, "c", SDL_SCANCODE_C},
    {KeyCode::D, "d", SDL_SCANCODE_D}, {KeyCode::E, "e", SDL_SCANCODE_E}, {KeyCode::F, "f", SDL_SCANCODE_F},
    {KeyCode::G, "g", SDL_SCANCODE_G}, {KeyCode::H, "h", SDL_SCANCODE_H}, {KeyCode::I, "i", SDL_SCANCODE_I},
    {KeyCode::J, "j", SDL_SCANCODE_J}, {KeyCode::K, "k", SDL_SCANCODE_K}, {KeyCode::L, "l", SDL_SCANCODE_L},
    {KeyCode::M, "m", SDL_SCANCODE_M}, {KeyCode::N, "n", SDL_SCANCODE_N}, {KeyCode::O, "o", SDL_SCANCODE_O},
    {KeyCode::P, "p", SDL_SCANCODE_P}, {KeyCode::Q, "q", SDL_SCANCODE_Q}, {KeyCode::R, "r", SDL_SCANCODE_R},
    {KeyCode::S, "s", SDL_SCANCODE_S}, {KeyCode::T, "t", SDL_SCANCODE_T}, {KeyCode::U, "u", SDL_SCANCODE_U},
    {KeyCode::V, "v", SDL_SCANCODE_V}, {KeyCode::W, "w", SDL_SCANCODE_W}, {KeyCode::X, "x", SDL_SCANCODE_X},
    {KeyCode::Y, "y", SDL_SCANCODE_Y}, {KeyCode::Z, "z", SDL_SCANCODE_Z},
    {KeyCode::Alpha0, "0", SDL_SCANCODE_0}, {KeyCode::Alpha1, "1", SDL_SCANCODE_1},
    {KeyCode::Alpha2, "2", SDL_SCANCODE_2}, {KeyCode::Alpha3, "3", SDL_SCANCODE_3},
    {KeyCode::Alpha4, "4", SDL_SCANCODE_4}, {KeyCode::Alpha5, "5", SDL_SCANCODE_5},
    {KeyCode::Alpha6, "6", SDL_SCANCODE_6}, {KeyCode::Alpha7, "7", SDL_SCANCODE_7},
    {KeyCode::Alpha8, "8", SDL_SCANCODE_8}, {KeyCode::Alpha9, "9", SDL_SCANCODE_9},
    {KeyCode::Space, "space", SDL_SCANCODE_SPACE}, {KeyCode::Return, "return", SDL_SCANCODE_RETURN},
    {KeyCode::Escape, "escape", SDL_SCANCODE_ESCAPE}, {KeyCode::Tab, "tab", SDL_SCANCODE_TAB},
    {KeyCode::Backspace, "backspace", SDL_SCANCODE_BACKSPACE}, {KeyCode::Delete, "delete", SDL_SCANCODE_DELETE},
    {KeyCode::Insert, "insert", SDL_SCANCODE_INSERT}, {KeyCode::Home, "home", SDL_SCANCODE_HOME},
    {KeyCode::End, "end", SDL_SCANCODE_END}, {KeyCode::PageUp, "page up", SDL_SCANCODE_PAGEUP},
    {KeyCode::PageDown, "page down", SDL_SCANCODE_PAGEDOWN},
    {KeyCode::LeftShift, "left shift", SDL_SCANCODE_LSHIFT}, {KeyCode::RightShift, "right shift", SDL_SCANCODE_RSHIFT},
    {KeyCode::LeftControl, "left ctrl", SDL_SCANCODE_LCTRL}, {KeyCode::RightControl, "right ctrl", SDL_SCANCODE_RCTRL},
    {KeyCode::LeftAlt, "left alt", SDL_SCANCODE_LALT}, {KeyCode::RightAlt, "right alt", SDL_SCANCODE_RALT},
    {KeyCode::UpArrow, "up", SDL_SCANCODE_UP}, {KeyCode::DownArrow, "down", SDL_SCANCODE_DOWN},
    {KeyCode::LeftArrow, "left", SDL_SCANCODE_LEFT}, {KeyCode::RightArrow, "right", SDL_SCANCODE_RIGHT},
    {KeyCode::F1, "f1", SDL_SCANCODE_F1}, {KeyCode::F2, "f2", SDL_SCANCODE_F2}, {KeyCode::F3, "f3", SDL_SCANCODE_F3},
    {KeyCode::F4, "f4", SDL_SCANCODE_F4}, {KeyCode::F5, "f5", SDL_SCANCODE_F5}, {KeyCode::F6, "f6", SDL_SCANCODE_F6},
    {KeyCode::F7, "f7", SDL_SCANCODE_F7}, {KeyCode::F8, "f8", SDL_SCANCODE_F8}, {KeyCode::F9, "f9", SDL_SCANCODE_F9},
    {KeyCode::F10, "f10", SDL_SCANCODE_F10}, {KeyCode::F11, "f11", SDL_SCANCODE_F11},
    {KeyCode::F12, "f12", SDL_SCANCODE_F12},
    {KeyCode::Minus, "-", SDL_SCANCODE_MINUS}, {KeyCode::Equals, "=", SDL_SCANCODE_EQUALS},
    {KeyCode::Comma, ",", SDL_SCANCODE_COMMA}, {KeyCode::Period, ".", SDL_SCANCODE_PERIOD},
    {KeyCode::Slash, "/", SDL_SCANCODE_SLASH}, {KeyCode::Semicolon, ";", SDL_SCANCODE_SEMICOLON},
    {KeyCode::Quote, "'", SDL_SCANCODE_APOSTROPHE}, {KeyCode::LeftBracket, "[", SDL_SCANCODE_LEFTBRACKET},
    {KeyCode::RightBracket, "]", SDL_SCANCODE_RIGHTBRACKET}, {KeyCode::Backslash, "\\", SDL_SCANCODE_BACKSLASH},
    {KeyCode::BackQuote, "`", SDL_SCANCODE_GRAVE},
    {KeyCode::Keypad0, "keypad 0", SDL_SCANCODE_KP_0}, {KeyCode::Keypad1, "keypad 1", SDL_SCANCODE_KP_1},
    {KeyCode::Keypad2, "keypad 2", SDL_SCANCODE_KP_2}, {KeyCode::Keypad3, "keypad 3", SDL_SCANCODE_KP_3},
    {KeyCode::Keypad4, "keypad 4", SDL_SCANCODE_KP_4}, {KeyCode::Keypad5, "keypad 5", SDL_SCANCODE_KP_5},
    {KeyCode::Keypad6, "keypad 6", SDL_SCANCODE_KP_6}, {KeyCode::Keypad7, "keypad 7", SDL_SCANCODE_KP_7},
    {KeyCode::Keypad8, "keypad 8", SDL_SCANCODE_KP_8}, {KeyCode::Keypad9, "keypad 9", SDL_SCANCODE_KP_9},
    {KeyCode::KeypadEnter, "keypad enter", SDL_SCANCODE_KP_ENTER},
    {KeyCode::Mouse0, "mouse 0", -1}, {KeyCode::Mouse1, "mouse 1", -1}, {KeyCode::Mouse2, "mouse 2", -1},
    {KeyCode::PadSouth, "pad south", -1}, {KeyCode::PadEast, "pad east", -1}, {KeyCode::PadWest, "pad west", -1},
    {KeyCode::PadNorth, "pad north", -1}, {KeyCode::PadBack, "pad back", -1}, {KeyCode::PadGuide, "pad guide", -1},
    {KeyCode::PadStart, "pad start", -1}, {KeyCode::PadLeftStick, "pad leftstick", -1},
    {KeyCode::PadRightStick, "pad rightstick", -1}, {KeyCode::PadLeftShoulder, "pad leftshoulder", -1},
    {KeyCode::PadRightShoulder, "pad rightshoulder", -1}, {KeyCode::PadDpadUp, "pad dpup", -1},
    {KeyCode::PadDpadDown, "pad dpdown", -1}, {KeyCode::PadDpadLeft, "pad dpleft", -1},
    {KeyCode::PadDpadRight, "pad dpright", -1},
};

// Other spellings players and older files use.
struct Alias {
  const char* name;
  // KeyName gives the spelling from kKeys, not the alias: "esc" reads as Escape and is written
  // back as "escape".
  KeyCode key;
};
// Plain "enter" is the main Return key, while "[enter]" in brackets is the one on the keypad.
const Alias kAliases[] = {
    {"enter", KeyCode::Return},       {"esc", KeyCode::Escape},        {"lctrl", KeyCode::LeftControl},
    {"rctrl", KeyCode::RightControl}, {"lshift", KeyCode::LeftShift},  {"rshift", KeyCode::RightShift},
    {"lalt", KeyCode::LeftAlt},       {"ralt", KeyCode::RightAlt},     {"up arrow", KeyCode::UpArrow},
    {"down arrow", KeyCode::DownArrow}, {"left arrow", KeyCode::LeftArrow}, {"right arrow", KeyCode::RightArrow},
    {"[enter]", KeyCode::KeypadEnter}, {"joystick button 10", KeyCode::PadStart},
};

// The pointer refers into the static table, so it stays valid and the caller does not own it.
const KeyInfo* Find(KeyCode k) {
  for (auto& i : kKeys)
    if (i.key == k) return &i;
  // Both callers test for this null and turn it into "none" or -1.
  return nullptr;
}
}  // namespace

// Matches whole names without regard to case, but does not trim spaces. "Enter" becomes "enter",
// misses kKeys, then matches the alias for Return.
KeyCode KeyFromName(std::string_view name) {
  std::string n;
  // The cast matters because tolower is undefined for negative values, which a plain char above
  // 127 can be.
  for (char c : name) n.push_back((char)std::tolower((unsigned char)c));
  for (auto& i : kKeys)
    if (n == i.name) return i.key;
  for (auto& a : kAliases)
    if (n == a.name) return a.key;
  // None is the failure result; ParseEvent in the replay reader rejects a key event on it.
  return KeyCode::None;
}

// The text is static and never null. "none" is in neither list, so reading it back through
// KeyFromName gives KeyCode::None.
const char* KeyName(KeyCode key) {
  auto* i = Find(key);
  return i ? i->name : "none";
}

namespace input {

// -1 covers two cases: a key without a row, and a mouse or pad key that has no scancode.
int ScancodeOf(KeyCode k) {
  auto* i = Find(k);
  return i ? i->scancode : -1;
}

KeyCode KeyFromScancode(int scancode) {
  // Without this test, -1 would match the first row that holds -1 and come back as Mouse0.
  if (scancode < 0) return KeyCode::None;
  for (auto& i : kKeys)
    if (i.scancode == scancode) return i.key;
  // Keys outside the table end here, and InputSystem::OnEvent then drops the event.
  return KeyCode::None;
}

// Takes SDL's button index, the same number OnEvent stores in a pad event's code. EnqueueReplay
// runs it over the pad button indices to find the one for a given key.
int PadButtonKey(int b) {
  switch (b) {
    case SDL_CONTROLLER_BUTTON_A: return (int)KeyCode::PadSouth;
    case SDL_CONTROLLER_BUTTON_B: return (int)KeyCode::PadEast;
    case SDL_CONTROLLER_BUTTON_X: return (int)KeyCode::PadWest;
    case SDL_CONTROLLER_BUTTON_Y: return (int)KeyCode::PadNorth;
    case SDL_CONTROLLER_BUTTON_BACK: return (int)KeyCode::PadBack;
    case SDL_CONTROLLER_BUTTON_GUIDE: return (int)KeyCode::PadGuide;
    case SDL_CONTROLLER_BUTTON_START: return (int)KeyCode::PadStart;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return (int)KeyCode::PadLeftStick;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return (int)KeyCode::PadRightStick;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return (int)KeyCode::PadLeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return (int)KeyCode::PadRightShoulder;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return (int)KeyCode::PadDpadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return (int)KeyCode::PadDpadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return (int)KeyCode::PadDpadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return (int)KeyCode::PadDpadRight;
    // An index outside the list gives 0 rather than an error, so a loop may pass indices that have
    // no key.
    default: return 0;
  }
}

}  // namespace input
}  // namespace bt
