/*
 * Arithmetic on angles in turns, where every resulting heading goes through WrapTurn and so stays
 * in one half-open range.
 */
#include "anim/turn.h"

#include <cmath>

#include "platform/math.h"

namespace Animation {

float WrapTurn(float a) {
  // 0.75 gives 0.75 - floor(1.25) = -0.25.
  float w = a - std::floor(a + 0.5f);
  // Rounding can land exactly on +0.5; the range is half open.
  if (w >= 0.5f) w -= 1.0f;
  return w;
}

float TurnTowards(float from, float to, float step) {
  float d = WrapTurn(to - from);
  if (d > step) d = step;
  if (d < -step) d = -step;
  return WrapTurn(from + d);
}

void PointAtDistance(const float* origin, float distance, float heading, float* out) {
  // Both sums are taken before any write, so out may be origin itself.
  const float x = origin[0] + distance * MATH_sinrev(heading);
  const float z = origin[2] + distance * MATH_cosrev(heading);
  out[0] = x;
  out[1] = origin[1];
  out[2] = z;
}

}  // namespace Animation
