// The frame-rate cap of the windowed loop, on a simulated clock.
#include <gtest/gtest.h>

#include "engine/platform/Display.h"

namespace bt::testing {
namespace {

// Runs `frames` frames that each take `work` seconds; returns the time taken.
double RunFrames(FramePacer& p, double& now, int frames, double work, int fps) {
  double start = now;
  for (int i = 0; i < frames; ++i) {
    now += work;
    now += p.WaitFor(now, fps);
    p.Shown(now, fps);
  }
  return now - start;
}

TEST(FramePacerTest, CapHoldsTheRateAndAHitchIsNotMadeUpWithABurst) {
  struct Case {
    int fps;
    double work, perFrame;  // expected seconds per frame
  } cases[] = {{60, 0.005, 1.0 / 60}, {30, 0.010, 1.0 / 30}, {15, 0.001, 1.0 / 15},
               {30, 0.050, 0.050},  // slower than the cap: no waiting at all
               {0, 0.004, 0.004},   {-1, 0.004, 0.004}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.fps << " fps, " << c.work << " s of work");
    FramePacer p;
    double now = 10;
    p.frameStart = now;
    EXPECT_NEAR(RunFrames(p, now, 120, c.work, c.fps), 120 * c.perFrame, 1e-6);
  }
  // After a 0.2 s hitch at 60 fps, at most one frame comes early.
  FramePacer p;
  double now = 0;
  RunFrames(p, now, 10, 0.005, 60);
  RunFrames(p, now, 1, 0.2, 60);
  EXPECT_GE(RunFrames(p, now, 10, 0.005, 60), 9.0 / 60 - 1e-6);
}

}  // namespace
}  // namespace bt::testing
