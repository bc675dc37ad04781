/*
 * Wraps, compares and steps angles held in turns, does small vector arithmetic on bare float
 * arrays, and sorts or fades scalar values. The functions keep no state between calls except the
 * sampled blend curves, which are built on first use and only read afterwards. Vector arguments
 * belong to the caller, and several functions change them in place.
 */
#include "anim/angle.h"

#include <cmath>

#include "platform/math.h"

namespace Animation {

namespace {

constexpr int kBlendSamples = 20;

// The three sampled blend curves, s(i) at x = i / 20, with s(20) = 0 so the
// last stretch runs down to nothing.
struct BlendTables {
  float s[3][kBlendSamples + 1];
  BlendTables() {
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < kBlendSamples; ++i) {
      s[0][i] = static_cast<float>(std::cos(i * pi / 40.0));
      // This curve starts just under 1, not at it: i = 0 gives 0.982, i = 10 gives 0.5, and i = 19
      // gives 0.027 before the closing 0.
      s[1][i] = static_cast<float>(1.0 / (1.0 + std::exp(8.0 * i / 20.0 - 4.0)));
      s[2][i] = static_cast<float>(1.0 - std::sin(i * pi / 40.0));
    }
    for (auto& curve : s) curve[kBlendSamples] = 0.0f;
  }
};

// The local static is filled on the first call, so other static initialisers may use the curves
// without depending on construction order.
const BlendTables& Tables() {
  static const BlendTables tables;
  return tables;
}

}  // namespace

float WrapHalfTurn(float a) {
  // Twice the angle, truncated, counts its half turns: 0.7 counts one and leaves 0.2. For 0.4 none
  // is counted, and the next line brings it to -0.1.
  float r = a - std::trunc(2.0f * a) * 0.5f;
  if (r >= 0.25f) r -= 0.5f;
  if (r < -0.25f) r += 0.5f;
  return r;
}

float HalfTurnDifference(float a, float b) { return WrapHalfTurn(WrapHalfTurn(a) - WrapHalfTurn(b)); }

float WrapPhase(float a) {
  float f = a - std::trunc(a);
  if (f < 0.0f) f += 1.0f;
  // Adding 1 to a tiny negative can round to exactly 1.0, which is outside the range; folding the
  // last sliver to 0 prevents that.
  return f > 0.9999f ? 0.0f : f;
}

float TurnTowards(float current, float target, float step) {
  float d = WrapTurn(target - current);
  if (d > step) d = step;
  if (d < -step) d = -step;
  return WrapTurn(current + d);
}

int PhaseToOctant(float a) {
  const float p = WrapPhase(a);
  // A phase that is not a number reads as sector 0 rather than an undefined
  // conversion.
  if (!(p >= 0.0f)) return 0;
  // The added sixteenth centres the sectors, and the modulo closes the circle: 0.95 becomes 8.1,
  // so 8, so sector 0.
  return static_cast<int>((p + 0.0625f) * 8.0f) % 8;
}

float OctantToHeading(int n) { return WrapTurn(static_cast<float>(n) * 0.125f); }

float HeadingBetween(const float* from, const float* to) {
  return MATH_atan2rev(to[0] - from[0], to[2] - from[2]);
}

void PointAtDistance(const float* origin, float distance, float heading, float* out) {
  const float x = origin[0] + MATH_sinrev(heading) * distance;
  const float z = origin[2] + MATH_cosrev(heading) * distance;
  out[0] = x;
  out[1] = origin[1];
  out[2] = z;
}

void RotateVectorY(float* v, float angle) {
  const float c = MATH_cosrev(angle), s = MATH_sinrev(angle);
  // Both results need the old v[0] and v[2], so neither is written back until both are known.
  const float x = c * v[0] - s * v[2];
  const float z = s * v[0] + c * v[2];
  v[0] = x;
  v[2] = z;
}

float Length2D(float a, float b) { return MATH_sqrt(a * a + b * b); }

float Vector3Length(const float* v) { return MATH_sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

void Vector3DivideBy(float* v, float d) {
  const float k = d == 0.0f ? 0.0f : 1.0f / d;
  for (int i = 0; i < 3; ++i) v[i] *= k;
}

void Vector3SetLength(float* v, float length) {
  const float l = Vector3Length(v);
  if (l == 0.0f) return;
  const float k = length / l;
  for (int i = 0; i < 3; ++i) v[i] *= k;
}

void Vector3Scaled(float* out, const float* v, float factor) {
  for (int i = 0; i < 3; ++i) out[i] = v[i] * factor;
}

void Vector3ClampLength(float* v, float limit) {
  const float l = Vector3Length(v);
  if (!(l > 0.0f)) return;
  // The length ends at no more than limit / 16: limit 32 turns length 4 into 2, while length 1
  // stays.
  float f = limit / (16.0f * l);
  if (f < 0.0f) f = 0.0f;
  if (f > 1.0f) f = 1.0f;
  for (int i = 0; i < 3; ++i) v[i] *= f;
}

float MoveTowards(float a, float b, float step) {
  float d = b - a;
  if (d > step) d = step;
  if (d < -step) d = -step;
  return a + d;
}

float RoundToMultiple(float a, float step) {
  const float sign = a > 0.0f ? 1.0f : a < 0.0f ? -1.0f : 0.0f;
  // With step 5, 7 gives trunc(1.9) = 1 and so 5, while -7.5 gives -10.
  return sign * std::trunc(std::fabs(a) / step + 0.5f) * step;
}

bool IsNear(float a, float b, float tolerance) { return std::fabs(a - b) < tolerance; }

bool IsBeyond(float a, float b, float margin) { return b - margin > a; }

bool IsBeyondOrNear(float a, float b, float margin) { return IsBeyond(a, b, margin) || IsNear(a, b, margin); }

int SpeedClass(float speed) {
  if (speed > 8.0f) return 3;
  if (speed > 5.0f) return 2;
  if (speed >= 2.0f) return 1;
  return 0;
}

int SpeedBand(float speed) {
  if (speed >= 7.5f) return 2;
  if (speed > 3.0f) return 1;
  return 0;
}

float BlendCurve(int curve, float x) {
  if (x >= 1.0f) return 0.0f;
  // Below 0 (or not a number) the fade has not begun: the table would be
  // read before its start.
  if (!(x > 0.0f)) x = 0.0f;
  if (curve < 0 || curve > 2) return 1.0f - x;
  const float* s = Tables().s[curve];
  const float t = x * static_cast<float>(kBlendSamples);
  const int k = static_cast<int>(t);
  // k has to stay below 20 because s[k + 1] is read below. For x = 0.52, t is 10.4 and samples 10
  // and 11 mix 0.6 to 0.4.
  if (k >= kBlendSamples) return 0.0f;
  float f = t - static_cast<float>(k);
  if (f < 0.0f) f = 0.0f;
  if (f > 1.0f) f = 1.0f;
  return s[k] * (1.0f - f) + s[k + 1] * f;
}

}  // namespace Animation
