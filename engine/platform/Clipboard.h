#pragma once
// The desktop's clipboard (SDL's, so it works under X11 and Wayland alike;
// the page's clipboard in the browser build). Without a window (headless
// runs, tests) nothing reaches a clipboard, but the text is still kept as
// the last one given, for whoever checks.
#include <string>

namespace bt::Clipboard {

// False when no clipboard took the text.
bool SetText(const std::string& text);
// The text last given to SetText in this run.
const std::string& LastText();

}  // namespace bt::Clipboard
