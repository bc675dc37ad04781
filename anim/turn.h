// Angles in turns (one turn = 2 pi radians), as the match and the bodies use
// them: headings wrapped to [-0.5, 0.5), 0 along +z and 0.25 along +x.
#pragma once

namespace Animation {

// a wrapped to [-0.5, 0.5).
float WrapTurn(float a);
// from plus the wrapped difference (to - from) clamped to [-step, +step],
// wrapped.
float TurnTowards(float from, float to, float step);
// origin plus distance along the heading in x and z; the height is copied.
void PointAtDistance(const float* origin, float distance, float heading, float* out);

}  // namespace Animation
