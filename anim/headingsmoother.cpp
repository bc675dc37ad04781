/*
 * Two per-frame filters over wrapped headings; both carry state between calls, so one Update
 * stands for one frame.
 */
#include "anim/headingsmoother.h"

#include <algorithm>
#include <cmath>

#include "anim/angle.h"

namespace Animation {

float HeadingSmoother::Update(float current, float target, float limit) {
  const float e = WrapTurn(target - current);
  // Moves a fifth of the way to the error: from zero with e held at 0.1 it gives 0.02, then 0.036.
  smoothed = WrapTurn((4.0f * smoothed + e) * 0.2f);
  change = WrapTurn(e - previous);
  previous = e;
  float out = w0 * e + w1 * smoothed + w2 * change;
  out = std::clamp(out, -limit, limit);
  return WrapTurn(out);
}

void Triple::Set(HeadingSmoother* s, float w0, float w1, float w2) {
  s->w0 = w0;
  s->w1 = w1;
  s->w2 = w2;
}

void SmootherReset(HeadingSmoother* s) {
  s->smoothed = 0.0f;
  s->change = 0.0f;
  s->previous = 0.0f;
}

bool HeadingDebouncer::Update(float v) {
  shortCount = std::max(shortCount - 1, 0);
  longCount = std::max(longCount - 1, 0);
  const bool small = std::fabs(WrapTurn(v - last)) < 0.027777778f;
  // From a reset, a heading held at 0 is refused once, then passes when shortCount reaches 0.
  const bool pass = small ? (shortCount == 0 || longCount == 0) : longCount == 0;
  last = v;
  result = pass ? 1 : 0;
  if (!pass) {
    if (small)
      longCount = 5;
    else
      shortCount = 2;
  }
  return pass;
}

}  // namespace Animation
