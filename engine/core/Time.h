#pragma once
// Game clock. During FixedUpdate, deltaTime reads the fixed step, as game code
// expects. Headless runs take all time from the frame count.
namespace bt {

struct Time {
  static inline float time = 0;               // scaled game time at this frame (fixed time inside a step)
  static inline float deltaTime = 0;          // scaled; equals fixedDeltaTime inside a fixed step
  static inline float unscaledTime = 0;
  static inline float unscaledDeltaTime = 0;
  static inline float fixedTime = 0;
  static inline float fixedDeltaTime = 0.02f;
  static inline float timeScale = 1;
  static inline float maximumDeltaTime = 0.3333333f;  // a long hitch runs at most this much game time
  static inline int maxFixedStepsPerFrame = 8;
  static inline int frameCount = 0;  // counts the current frame: 1 during the first
  static inline float realtimeSinceStartup = 0;  // the unscaled clock
  static inline bool inFixedStep = false;
  static void Reset();
};

}  // namespace bt
