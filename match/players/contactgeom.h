// Ground-plane geometry the passing, control-switch and pressure code share.
// x and z span the ground plane, y is height; headings are turns.
#pragma once

struct MatchPlayer;

// The cosine of the angle between u and v in the ground plane (y ignored);
// 0 when either has no planar length.
float MATH_cosAngleXZ(const float* u, const float* v);
// How much nearer the two players come in one tick: each moved by his body
// speed along his target heading, the present 3-D distance minus the moved
// one (positive when they close in).
float PLAYER_closingDistance(const MatchPlayer* a, const MatchPlayer* b);
// The foot of p on the line a -> b in the ground plane: t (0 at a, 1 at b,
// not clamped) and the planar distance from p to it. A segment of no length
// gives t = 0 and the distance from p to a.
void MATH_projectOntoSegmentXZ(const float* a, const float* b, const float* p, float* t, float* distance);
