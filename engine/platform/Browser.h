#pragma once
// Opens a web page in the desktop's browser (xdg-open, started directly, never
// through a shell). Only http and https addresses with no spaces or control
// characters are passed on; anything else is refused with a log line.
// Headless runs (tests, benchmarks) open nothing and log the address instead.
#include <functional>
#include <string>

namespace bt::Browser {

bool IsOpenableURL(const std::string& url);
// False when the address was refused or the opener could not be started.
bool OpenURL(const std::string& url);
// Replaces the opener (tests); empty restores the default.
void SetOpener(std::function<bool(const std::string&)> opener);

}  // namespace bt::Browser
