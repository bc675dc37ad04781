// Plain ground-plane geometry of the match AI that sits beside the Voronoi
// queries: line and segment intersections, the projection of a point on a
// line, a segment against a circle, and a player's reach estimate. Points
// are match positions; y is ignored and written as 0. Single-precision
// arithmetic throughout.
#pragma once

#include "platform/math.h"

// The y of MATH_intersectLinesXZ's result when the lines are parallel.
constexpr float MATH_NO_INTERSECTION_Y = 666.0f;

// The crossing of the lines through (a1, a2) and (b1, b2), from their
// homogeneous forms (each point (x, z, 1), a line the cross product of its
// points, the crossing the cross product of the lines). Parallel lines (a
// zero third component) give (0, 666, 0).
void MATH_intersectLinesXZ(MathVec3* out, const MathVec3& a1, const MathVec3& a2, const MathVec3& b1,
                           const MathVec3& b2);
// The same; 0 when parallel (out untouched), else 1 and the crossing.
int MATH_intersectLinesXZChecked(const MathVec3& a1, const MathVec3& a2, const MathVec3& b1, const MathVec3& b2,
                                 MathVec3* out);
// The lines' crossing written to out (untouched and 0 when parallel); 1 only
// when it lies within both segments' x and z ranges, ends included.
int MATH_intersectSegmentsOrdered(const MathVec3& a1, const MathVec3& a2, const MathVec3& b1, const MathVec3& b2,
                                  MathVec3* out);
// The foot of the perpendicular from c to the line a-b; a itself when a and b
// lie within 0.2 of each other in both x and z.
void MATH_projectPointOnLine(MathVec3* out, const MathVec3& a, const MathVec3& b, const MathVec3& c);
// Where the segment a-b meets the circle: 0, 1 (tangent) or 2 crossings, the
// larger segment parameter first, each kept only within the segment; points
// truncated to whole units. The first kept point goes to out1, the second to
// out2. A segment without length meets nothing.
int MATH_intersectSegmentCircle(const MathVec3& a, const MathVec3& b, const MathVec3& centre, float radius,
                                MathVec3* out1, MathVec3* out2);

// A player's reach estimate in ticks: the distance from `point` to where he
// will be after 30 ticks along `facing` (his facing direction scaled by his
// speed), divided by (runningSpeed - 7) x 0.5 + 7 (at least 1), plus 10.
float PLAYER_reachFromProjected(const MathVec3& position, const MathVec3& facing, float runningSpeed,
                                const MathVec3& point);
