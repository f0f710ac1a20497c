#pragma once
// Opens a web page in the desktop's browser (or a page the game ships, by
// its file:// address), or a file of the game's (a shared picture) in the
// desktop's viewer for it: xdg-open, started directly
// with the address or path as its one argument, never through a shell. Only
// http and https addresses with no spaces or control characters, and
// absolute paths of regular files with no control characters, are passed on;
// anything else is refused with a log line. In the browser build a page opens
// in a new tab and a file is offered as a download. Headless runs (tests,
// benchmarks) open nothing and log the address or path instead.
#include <functional>
#include <string>

namespace bt::Browser {

bool IsOpenableURL(const std::string& url);
// False when the address was refused or the opener could not be started.
bool OpenURL(const std::string& url);
// Replaces the opener (tests); empty restores the default.
void SetOpener(std::function<bool(const std::string&)> opener);

bool IsOpenableFile(const std::string& path);
// The file:// address of a file that passes IsOpenableFile, every byte but
// letters, digits and "/-_.~" percent-encoded (so it holds no space); empty
// for any other path.
std::string FileURL(const std::string& path);
// Opens a page the game ships (an HTML file of its data) in the browser, by
// its file:// address through the same opener as OpenURL. False when the
// path was refused or the opener could not be started.
bool OpenPage(const std::string& path);
// False when the path was refused or the opener could not be started.
bool OpenFile(const std::string& path);
// Replaces the file opener (tests); empty restores the default.
void SetFileOpener(std::function<bool(const std::string&)> opener);

}  // namespace bt::Browser
