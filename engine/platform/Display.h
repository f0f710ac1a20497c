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
  // How long the last Present waited for the frame-rate cap, in ms: the
  // rest of the frame was work.
  static inline double lastPresentWaitMs = 0;
  // In the browser the frame is drawn after the game's part of it, outside
  // it: the time between animation frames when the page falls behind the
  // screen (0 while it keeps up, and always on the desktop). The frame's
  // cost is then at least this.
  static inline double browserFrameMs = 0;
  // Asks for full screen (desktop resolution) or a window.
  static void SetFullScreen(bool on);
  static bool IsFullScreen();
};

// Pacing of the windowed loop under a frame-rate cap (times in seconds).
// A frame that ran long is not made up for with a burst of quick ones.
struct FramePacer {
  double frameStart = 0;  // when the current frame's share of a second began
  // How long to wait, at `now`, before the frame may be shown; 0 without a cap.
  double WaitFor(double now, int fps) const {
    if (fps <= 0) return 0;
    double target = frameStart + 1.0 / fps;
    return target > now ? target - now : 0;
  }
  // Call once the frame has been shown (after any wait).
  void Shown(double now, int fps) {
    if (fps <= 0) {
      frameStart = now;
      return;
    }
    double target = frameStart + 1.0 / fps;
    frameStart = target > now - 1.0 / fps ? target : now - 1.0 / fps;
  }
};

}  // namespace bt
