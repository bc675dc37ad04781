// Ground-plane distance and heading routines, the intersection routines of
// ball contact and run planning, and the quaternions of the ball's and the
// bodies' orientations. All pure functions of their arguments, in float.
//
// Positions are 3 floats (x, y, z) with y the height; the planar routines use
// x and z only. Headings are turns: atan2(dx, dz) / 2 pi, 0 along +z, 0.25
// along +x (not wrapped here). Quaternions are 4 floats x, y, z, w (w the
// scalar); matrices 16 floats in row order.
#pragma once

#include "platform/math.h"

// out = {exact planar length, dx, dz} with d = to - from.
void MATH_vectorAndDistanceXZ(const float* from, const float* to, float* out);
// out = {max(|dx|, |dz|) + min(|dx|, |dz|) / 2, dx, dz}.
void MATH_approxDistanceXZ(const float* from, const float* to, float* out);
// MATH_approxDistanceXZ, then out[3] = the heading of (dx, dz).
void MATH_approxDistanceAndHeadingXZ(const float* from, const float* to, float* out);
// Exact planar length and heading of to - from.
void MATH_distanceAndHeadingXZ(const float* from, const float* to, float* distance, float* heading);

// MATH_solveQuadratic lives with the platform's math (platform/math.h).
// The two points where the tangents from p touch the circle (centre, r) in
// the ground plane (y of the outputs 0); false when p lies inside the circle.
// A point on the circle gives itself twice.
bool MATH_tangentPointsToCircle(const float* p, const float* centre, float r, float* out1, float* out2);
// Parameters along p -> q (0 at p, 1 at q) where the line meets the circle,
// t1 <= t2; false when it misses, and false with both 0 when p and q
// (almost) coincide.
bool MATH_intersectLineCircle(const float* p, const float* q, const float* centre, float r, float* t1, float* t2);
// The wrapped difference (in turns) of the heading from origin to b minus
// the heading from origin to a.
float MATH_headingDifference(const float* origin, const float* a, const float* b);
// out = a + s (b - a) in x and z, y 0.
void MATH_lerpXZ(const float* a, const float* b, float s, float* out);
// The unit vector (dz, -dx, y 0) of a -> b; zero when they coincide.
void MATH_perpendicularXZ(const float* a, const float* b, float* out);
// Scales the vector's x and z to the length (y untouched) and answers the
// length before; a zero vector stays zero.
float MATH_scaleToLengthXZ(float* vector, float length);
// The distance of two points over the ground (x and z).
float MATH_distanceXZ(const float* a, const float* b);
// Heading a moved toward b by the fraction f along the shorter arc,
// wrapped to [-0.5, 0.5).
float MATH_blendHeading(float a, float b, float f);
// The first time t > 0 at which a chaser from `from` running at `speed`
// meets a runner leaving `runner` with the constant planar velocity: the
// smallest positive root of (|v|^2 - speed^2) t^2 + 2 v.(runner - from) t +
// |runner - from|^2 = 0. Equal speeds leave a linear equation, solved as
// such. False when no positive root exists.
bool MATH_timeToReachRadius(const float* runner, const float* velocity, const float* from, float speed, float* t);

// The ray origin + t u (u a unit vector) against the infinite cylinder of
// radius r about the line through axisPoint along the unit axis w. On a hit
// gives the entry and exit parameters, their middle and the outward normals
// there. A ray parallel to the axis hits when it runs within r of it, with
// t_in the smallest normal float, t_out the largest float, both normals -u
// and t_mid untouched.
bool MATH_intersectRayCylinder(const float* origin, const float* u, const float* axisPoint, const float* w, float r,
                               float* tIn, float* tOut, float* tMid, float* normalIn, float* normalOut);
// Outward unit normal of that cylinder at the point e, taking e to lie on the
// side of axisPoint toward which w points.
void MATH_cylinderNormal(const float* axisPoint, const float* w, float r, const float* e, float* out);

// Quaternions. The angle is in turns.
void MATH_quaternionFromAxisAngle(const float* axis, float angle, float* out);
// out = a b; out may be a or b.
void MATH_multiplyQuaternion(const float* a, const float* b, float* out);
// Divides by the length; a zero quaternion stays as it is.
void MATH_normaliseQuaternion(float* q);
void MATH_identityQuaternion(float* q);
// A normalised linear blend from a to b along the shorter arc.
void MATH_slerpQuaternion(float t, const float* a, const float* b, float* out);
// Rotation matrix of q, translation 0, element 15 = 1.
void MATH_quaternionToMatrix(float* out, const float* q);
