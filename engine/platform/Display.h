#pragma once
// Window settings the game changes at run time: full screen, frame-rate cap,
// vsync. Values take effect on the next frame of the windowed loop.
#include <string>

namespace bt {

struct Display {
  // Frames per second the loop waits for; <= 0 runs as fast as vsync allows.
  static inline int targetFrameRate = -1;
  static inline bool vSync = true;
  // Key that saves a screenshot into the pictures folder, by SDL key name
  // ("PrintScreen", "F10", ...); empty switches it off.
  static inline std::string screenshotKey = "PrintScreen";
  // Drawable pixels per window point (2 on a high-DPI screen): SDL mouse and
  // touch positions come in points, Screen::width/height in pixels.
  static inline float pixelsPerPoint = 1;
  // Asks for full screen (desktop resolution) or a window.
  static void SetFullScreen(bool on);
  static bool IsFullScreen();
};

}  // namespace bt
