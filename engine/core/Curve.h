#pragma once
// Values that change over a normalised time, set in scene data: a curve of
// numbers (a fade's opacity) and a gradient of colours (a glow's cycle).
//   "opacityCurve": {"keys": [[0, 1], [0.8, 1], [1, 0]], "smooth": true}
//   "colors": {"colors": ["#FF6A00", "#FFD23F", "#FF6A00"]}   (evenly spaced)
//   "colors": {"colors": ["#000000", "#33CCFF"], "times": [0.2, 0.9]}
#include <vector>

#include "engine/core/Math.h"

namespace bt {

template <class S> class StructBuilder;

struct FloatCurve {
  std::vector<Vector2> keys;  // (time, value), in time order
  bool smooth = false;        // eased between keys instead of straight lines

  // Before the first key its value, after the last the last's; no keys: 0.
  float Evaluate(float time) const;
  static void Describe(StructBuilder<FloatCurve>& s);
};

struct Gradient {
  std::vector<Color> colors;
  std::vector<float> times;  // one per colour in 0..1; empty: evenly spread

  // Blends the two colours around `time` (clamped to 0..1); none: white.
  Color Evaluate(float time) const;
  static void Describe(StructBuilder<Gradient>& s);
};

}  // namespace bt
