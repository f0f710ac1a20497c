/*
 * Evaluates number curves and colour gradients by finding the first neighbouring pair whose end
 * reaches the time and blending across it.
 */
#include "engine/core/Curve.h"

#include <algorithm>

#include "engine/core/Fields.h"

namespace bt {

void FloatCurve::Describe(StructBuilder<FloatCurve>& s) {
  s.Field("keys", &FloatCurve::keys).Field("smooth", &FloatCurve::smooth);
}

void Gradient::Describe(StructBuilder<Gradient>& s) { s.Field("colors", &Gradient::colors).Field("times", &Gradient::times); }

float FloatCurve::Evaluate(float time) const {
  if (keys.empty()) return 0;
  if (time <= keys.front().x) return keys.front().y;
  // Keys (0, 1), (0.8, 1), (1, 0) at time 0.9: halfway through the last pair, so 0.5, smooth or
  // not. Two keys at one time make a jump.
  for (size_t i = 1; i < keys.size(); ++i) {
    const Vector2 a = keys[i - 1], b = keys[i];
    if (time > b.x) continue;
    float t = b.x > a.x ? (time - a.x) / (b.x - a.x) : 1;
    if (smooth) t = t * t * (3 - 2 * t);
    return a.y + (b.y - a.y) * t;
  }
  return keys.back().y;
}

Color Gradient::Evaluate(float time) const {
  const size_t n = colors.size();
  if (n == 0) return Color::white();
  if (n == 1) return colors[0];
  time = std::clamp(time, 0.0f, 1.0f);
  // A times list of another length than the colours is ignored: three colours then sit at 0, 0.5
  // and 1.
  auto at = [&](size_t i) { return times.size() == n ? times[i] : (float)i / (float)(n - 1); };
  if (time <= at(0)) return colors[0];
  for (size_t i = 1; i < n; ++i) {
    const float t0 = at(i - 1), t1 = at(i);
    if (time > t1) continue;
    return Color::Lerp(colors[i - 1], colors[i], t1 > t0 ? (time - t0) / (t1 - t0) : 1);
  }
  return colors[n - 1];
}

}  // namespace bt
