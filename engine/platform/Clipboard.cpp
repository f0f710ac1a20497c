#include "engine/platform/Clipboard.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#else
#include <SDL2/SDL.h>
#endif

#include "engine/core/Log.h"
#include "engine/core/StaticReset.h"

namespace bt::Clipboard {

namespace {
std::string& Last() {
  static std::string s;
  return s;
}
[[maybe_unused]] const bool kReset = (StaticReset::Add([] { Last().clear(); }), true);

#ifdef __EMSCRIPTEN__
// The page's clipboard; the browser may refuse it outside a click, which
// only loses the copy, never the picture.
bool ToSystem(const std::string& text) {
  return EM_ASM_INT({
    if (!navigator.clipboard || !navigator.clipboard.writeText) return 0;
    navigator.clipboard.writeText(UTF8ToString($0)).catch(function() {});
    return 1;
  }, text.c_str()) != 0;
}
#else
bool ToSystem(const std::string& text) {
  // The clipboard belongs to the video subsystem: no window, no clipboard.
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
  if (SDL_SetClipboardText(text.c_str()) != 0) {
    Log::Once(LogLevel::Warning, "clipboard", Cat("clipboard: ", SDL_GetError()));
    return false;
  }
  return true;
}
#endif
}  // namespace

bool SetText(const std::string& text) {
  Last() = text;
  return ToSystem(text);
}

const std::string& LastText() { return Last(); }

}  // namespace bt::Clipboard
