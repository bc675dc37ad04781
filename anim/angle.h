// Angles and ground vectors as the animation system and the match use them.
// Angles are in turns (1.0 = 360 degrees); a heading h points along
// (sin 2 pi h, 0, cos 2 pi h): 0 is +z, 0.25 is +x, -0.5 is -z. Positions
// and vectors are three floats x, y, z with y the height. "trunc" cuts
// toward zero.
#pragma once

#include <cmath>

namespace Animation {

// a - trunc(a), moved into [-0.5, 0.5): 0.5, 1.5 and -0.5 all give -0.5.
// Inline: the bodies' steering and blending call it tens of times a body
// each tick, and the call cost as much as the wrap.
inline float WrapTurn(float a) {
  float f = a - std::trunc(a);
  if (f >= 0.5f) return f - 1.0f;
  if (f < -0.5f) return f + 1.0f;
  return f;
}
// a modulo a half turn, in [-0.25, 0.25): 0.25 gives -0.25.
float WrapHalfTurn(float a);
// WrapHalfTurn(WrapHalfTurn(a) - WrapHalfTurn(b)).
float HalfTurnDifference(float a, float b);
// a - trunc(a), plus 1 when negative, in [0, 1); above 0.9999 gives 0.
float WrapPhase(float a);
// current plus the wrapped difference (target - current) clamped to
// [-step, +step], wrapped: turns the short way, across +-0.5.
float TurnTowards(float current, float target, float step);
// The eighth of a turn an angle or phase lies in, 0..7; sector n is centred
// on n / 8 (sector 0 covers [-1/16, 1/16)).
int PhaseToOctant(float a);
// WrapTurn(n / 8).
float OctantToHeading(int n);
// The heading from one position to another.
float HeadingBetween(const float* from, const float* to);
// origin plus distance along the heading in x and z; the height is copied.
// out may be origin.
void PointAtDistance(const float* origin, float distance, float heading, float* out);
// Turns a vector about the y axis: x' = c x - s z, z' = s x + c z (on
// headings this subtracts the angle).
void RotateVectorY(float* v, float angle);
float Length2D(float a, float b);
float Vector3Length(const float* v);
// v / d; a divisor of 0 gives (0, 0, 0).
void Vector3DivideBy(float* v, float d);
// Scales v to the length; a zero vector stays as it is.
void Vector3SetLength(float* v, float length);
void Vector3Scaled(float* out, const float* v, float factor);
// Scales v by limit / (16 x its length), at most 1; a zero vector stays.
void Vector3ClampLength(float* v, float limit);
// a + clamp(b - a, -step, step), not wrapped.
float MoveTowards(float a, float b, float step);
// a rounded half away from zero to a multiple of step.
float RoundToMultiple(float a, float step);
bool IsNear(float a, float b, float tolerance);
// b - margin > a.
bool IsBeyond(float a, float b, float margin);
bool IsBeyondOrNear(float a, float b, float margin);
// 3 above 8, 2 above 5, 1 from 2, else 0 (units a tick).
int SpeedClass(float speed);
// 2 from 7.5, 1 above 3, else 0.
int SpeedBand(float speed);
// The weight of a cross-fade at progress x: curve 3 is 1 - x; curves 0 to 2
// interpolate 20 samples (a cosine quarter, a logistic step, one minus a
// sine quarter). 0 from x = 1 on; progress below 0 reads as 0.
float BlendCurve(int curve, float x);
// The straight way a run of length `run` covers while its heading turns
// evenly through 2 x `half` radians: its arc's chord, run sin(half) / half
// (the run itself when it hardly turns). The bank's motion model and the
// clip kit that writes its root tracks both run such arcs.
inline float ArcChord(float run, float half) {
  return std::fabs(half) < 1e-4f ? run : run * std::sin(half) / half;
}

}  // namespace Animation
