/*
 * Computes planar distances and headings, line, circle and cylinder intersections, and quaternion
 * arithmetic on plain float arrays. Results go out through pointers, and the routines that can
 * fail answer with a bool. Lengths are tested for zero before a division by them, and the
 * degenerate case gets its own result. The larger routines rest on the smaller ones: the ray test
 * takes its normals from MATH_cylinderNormal, and the quaternion blend ends in
 * MATH_normaliseQuaternion. No state is kept between calls.
 */
#include "match/core/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "anim/angle.h"
#include "platform/math.h"

namespace {

float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The result is built in locals first, so `out` may be the same array as `a` or `b`.
void Cross3(const float* a, const float* b, float* out) {
  const float x = a[1] * b[2] - a[2] * b[1];
  const float y = a[2] * b[0] - a[0] * b[2];
  const float z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

float Length3(const float* v) { return MATH_sqrt(Dot3(v, v)); }

// v / |v|; a zero vector stays zero.
void Unit3(const float* v, float* out) {
  const float length = Length3(v);
  if (length == 0.0f) {
    out[0] = out[1] = out[2] = 0.0f;
    return;
  }
  out[0] = v[0] / length;
  out[1] = v[1] / length;
  out[2] = v[2] / length;
}

// Avoids the square root. The result is not below the true length and at most about 12% above it:
// (3, 4) gives 4 + 1.5 = 5.5 instead of 5.
float ApproxLength(float dx, float dz) {
  const float ax = std::fabs(dx), az = std::fabs(dz);
  return std::max(ax, az) + std::min(ax, az) * 0.5f;
}

}  // namespace

void MATH_vectorAndDistanceXZ(const float* from, const float* to, float* out) {
  const float dx = to[0] - from[0], dz = to[2] - from[2];
  out[0] = MATH_sqrt(dx * dx + dz * dz);
  out[1] = dx;
  out[2] = dz;
}

void MATH_approxDistanceXZ(const float* from, const float* to, float* out) {
  const float dx = to[0] - from[0], dz = to[2] - from[2];
  out[0] = ApproxLength(dx, dz);
  out[1] = dx;
  out[2] = dz;
}

// `out` needs room for four floats; the heading is taken from the dx and dz the first call has
// just stored.
void MATH_approxDistanceAndHeadingXZ(const float* from, const float* to, float* out) {
  MATH_approxDistanceXZ(from, to, out);
  out[3] = MATH_atan2rev(out[1], out[2]);
}

void MATH_distanceAndHeadingXZ(const float* from, const float* to, float* distance, float* heading) {
  const float dx = to[0] - from[0], dz = to[2] - from[2];
  *distance = MATH_sqrt(dx * dx + dz * dz);
  *heading = MATH_atan2rev(dx, dz);
}

float MATH_headingDifference(const float* origin, const float* a, const float* b) {
  const float ha = MATH_atan2rev(a[0] - origin[0], a[2] - origin[2]);
  const float hb = MATH_atan2rev(b[0] - origin[0], b[2] - origin[2]);
  float d = hb - ha;
  // Subtracting the nearest whole turn brings the difference into [-0.5, 0.5). Headings 0.45 and
  // -0.45 give -0.9, and floor(-0.4) = -1 turns that into 0.1.
  d -= std::floor(d + 0.5f);
  return d;
}

// `s` is not limited, so values outside 0 to 1 run on past the end points.
void MATH_lerpXZ(const float* a, const float* b, float s, float* out) {
  out[0] = a[0] + s * (b[0] - a[0]);
  out[1] = 0.0f;
  out[2] = a[2] + s * (b[2] - a[2]);
}

void MATH_perpendicularXZ(const float* a, const float* b, float* out) {
  const float dx = b[0] - a[0], dz = b[2] - a[2];
  const float len = MATH_sqrt(dx * dx + dz * dz);
  out[1] = 0.0f;
  if (len <= 0.0f) {
    out[0] = out[2] = 0.0f;
    return;
  }
  // For a step of (0, 2) in x and z this gives (1, 0).
  out[0] = dz / len;
  out[2] = -dx / len;
}

// (3, 4) scaled to length 10 becomes (6, 8), and the answer is 5.
float MATH_scaleToLengthXZ(float* v, float length) {
  const float len = MATH_sqrt(v[0] * v[0] + v[2] * v[2]);
  if (len > 0.0f) {
    v[0] = v[0] * length / len;
    v[2] = v[2] * length / len;
  }
  return len;
}

// Squares |p + v t| = speed * t and solves for t. A runner at rest 10 away from a chaser of speed
// 5 gives a = -25, b = 0, c = 100, roots -2 and 2, so t = 2.
bool MATH_timeToReachRadius(const float* runner, const float* v, const float* from, float speed, float* t) {
  const float px = runner[0] - from[0], pz = runner[2] - from[2];
  const float a = v[0] * v[0] + v[2] * v[2] - speed * speed;
  const float b = 2.0f * (v[0] * px + v[2] * pz);
  const float c = px * px + pz * pz;
  // Both start at the same point, so they meet at once; the root search below accepts just t > 0
  // and would miss this.
  if (c == 0.0f) {
    *t = 0.0f;
    return true;
  }
  // Starting at 0 means a root the solver does not set fails the > 0 tests. On a false answer `t`
  // is left as it was.
  float r1 = 0.0f, r2 = 0.0f;
  const int n = MATH_solveQuadratic(a, b, c, &r1, &r2);
  if (n == 0) return false;
  const float lo = std::min(r1, r2), hi = std::max(r1, r2);
  if (lo > 0.0f) *t = lo;
  else if (hi > 0.0f) *t = hi;
  else return false;
  return true;
}

bool MATH_tangentPointsToCircle(const float* p, const float* centre, float r, float* out1, float* out2) {
  const float dx = p[0] - centre[0], dz = p[2] - centre[2];
  const float d = dx * dx + dz * dz;
  // A point at the centre of a circle of radius 0 has no tangent either.
  if (r * r > d || d == 0.0f) return false;
  // `a` is the share of the way from the centre to p where the chord between the touch points
  // crosses, `e` half that chord over the distance. With r = 3 and p 5 away along x: a = 0.36, e =
  // 0.48, points (1.8, -2.4) and (1.8, 2.4).
  const float a = r * r / d;
  const float e = MATH_sqrt(a * (1.0f - a));
  const float bx = centre[0] + a * dx, bz = centre[2] + a * dz;
  out1[0] = bx + dz * e;
  out1[1] = 0.0f;
  out1[2] = bz - dx * e;
  out2[0] = bx - dz * e;
  out2[1] = 0.0f;
  out2[2] = bz + dx * e;
  return true;
}

bool MATH_intersectLineCircle(const float* p, const float* q, const float* centre, float r, float* t1, float* t2) {
  const float dx = q[0] - p[0], dz = q[2] - p[2];
  const float vx = centre[0] - p[0], vz = centre[2] - p[2];
  const float f = dx * vx + dz * vz;
  const float l = dx * dx + dz * dz;
  // The quadratic in t with its factors of 2 cancelled. From x 0 to x 10 with the centre at 5 and
  // r = 3: f = 50, l = 100, disc = 900, so t is 0.2 and 0.8. The results are not limited to 0 to
  // 1.
  const float disc = f * f - l * (vx * vx + vz * vz - r * r);
  if (disc < 0.0f) return false;
  // `l` is a squared length, so this catches points closer than about 0.03 before the division.
  if (l < 0.001f) {
    *t1 = *t2 = 0.0f;
    return false;
  }
  const float root = MATH_sqrt(disc);
  *t1 = (f - root) / l;
  *t2 = (f + root) / l;
  return true;
}

bool MATH_intersectRayCylinder(const float* origin, const float* u, const float* axisPoint, const float* w, float r,
                               float* tIn, float* tOut, float* tMid, float* normalIn, float* normalOut) {
  const float rc[3] = {origin[0] - axisPoint[0], origin[1] - axisPoint[1], origin[2] - axisPoint[2]};
  float n[3];
  Cross3(u, w, n);
  const float ln = Length3(n);
  if (ln == 0.0f) {
    // Parallel to the axis: taking out the part of rc along w leaves the distance from the axis.
    // The outputs written here change even on a miss, unlike the miss further down.
    const float along = Dot3(rc, w);
    const float off[3] = {rc[0] - along * w[0], rc[1] - along * w[1], rc[2] - along * w[2]};
    const float d = Length3(off);
    for (int i = 0; i < 3; ++i) normalIn[i] = normalOut[i] = -u[i];
    *tIn = std::numeric_limits<float>::min();
    *tOut = std::numeric_limits<float>::max();
    return d <= r;
  }
  for (float& c : n) c /= ln;
  // `n` is the common perpendicular of ray and axis, so this is the least distance between the two
  // lines.
  const float d = std::fabs(Dot3(rc, n));
  if (d > r) return false;
  float o[3];
  Cross3(rc, w, o);
  const float t = -Dot3(o, n) / ln;
  float f[3];
  Cross3(n, w, o);
  Unit3(o, f);
  // Half the chord across the round section, divided by how fast the ray moves along it. The
  // absolute value keeps tIn at or below tOut. A ray from 5 before the axis, straight at it with r
  // = 3, has t = 5, s = 3, and hits at 2 and 8.
  const float s = std::fabs(MATH_sqrt(r * r - d * d) / Dot3(u, f));
  *tIn = t - s;
  *tOut = t + s;
  *tMid = t;
  const float eIn[3] = {origin[0] + *tIn * u[0], origin[1] + *tIn * u[1], origin[2] + *tIn * u[2]};
  const float eOut[3] = {origin[0] + *tOut * u[0], origin[1] + *tOut * u[1], origin[2] + *tOut * u[2]};
  MATH_cylinderNormal(axisPoint, w, r, eIn, normalIn);
  MATH_cylinderNormal(axisPoint, w, r, eOut, normalOut);
  return true;
}

void MATH_cylinderNormal(const float* axisPoint, const float* w, float r, const float* e, float* out) {
  const float v[3] = {e[0] - axisPoint[0], e[1] - axisPoint[1], e[2] - axisPoint[2]};
  // Pythagoras gives how far along the axis `e` lies. The clamp keeps rounding from putting a
  // negative number under the root, which has no sign and so fixes the side.
  const float s = MATH_sqrt(std::max(Dot3(v, v) - r * r, 0.0f));
  const float radial[3] = {e[0] - (axisPoint[0] + s * w[0]), e[1] - (axisPoint[1] + s * w[1]),
                           e[2] - (axisPoint[2] + s * w[2])};
  Unit3(radial, out);
}

// The axis must have unit length for a unit result. A quarter turn about y has half = 0.125 and
// gives about (0, 0.707, 0, 0.707).
void MATH_quaternionFromAxisAngle(const float* axis, float angle, float* out) {
  const float half = angle * 0.5f;
  const float s = MATH_sinrev(half);
  out[0] = axis[0] * s;
  out[1] = axis[1] * s;
  out[2] = axis[2] * s;
  out[3] = MATH_cosrev(half);
}

void MATH_multiplyQuaternion(const float* a, const float* b, float* out) {
  const float w = a[3] * b[3] - (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
  const float x = a[1] * b[2] - a[2] * b[1] + a[0] * b[3] + b[0] * a[3];
  const float y = a[1] * b[3] + a[3] * b[1] - (a[0] * b[2] - b[0] * a[2]);
  const float z = a[0] * b[1] - a[1] * b[0] + b[3] * a[2] + b[2] * a[3];
  out[0] = x;
  out[1] = y;
  out[2] = z;
  out[3] = w;
}

void MATH_normaliseQuaternion(float* q) {
  const float length = MATH_sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  if (length == 0.0f) return;
  for (int i = 0; i < 4; ++i) q[i] /= length;
}

void MATH_identityQuaternion(float* q) {
  q[0] = q[1] = q[2] = 0.0f;
  q[3] = 1.0f;
}

void MATH_slerpQuaternion(float t, const float* a, const float* b, float* out) {
  float sum = 0.0f, diff = 0.0f;
  for (int i = 0; i < 4; ++i) {
    sum += (a[i] + b[i]) * (a[i] + b[i]);
    diff += (a[i] - b[i]) * (a[i] - b[i]);
  }
  float q[4];
  // sum >= diff means the dot product is not negative. Otherwise the blend heads for -b, which is
  // the same rotation by the shorter way.
  if (sum >= diff) {
    for (int i = 0; i < 4; ++i) q[i] = a[i] + t * (b[i] - a[i]);
  } else {
    for (int i = 0; i < 4; ++i) q[i] = a[i] - t * (a[i] + b[i]);
  }
  // A straight blend of two unit quaternions falls short of length 1 in between, so it is scaled
  // back up.
  MATH_normaliseQuaternion(q);
  for (int i = 0; i < 4; ++i) out[i] = q[i];
}

// Holds for a unit quaternion. The rows are the turned x, y and z axes, the layout for row
// vectors: a quarter turn about z puts (0, 1, 0) in the first row.
void MATH_quaternionToMatrix(float* out, const float* q) {
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  const float m[16] = {1.0f - 2.0f * y * y - 2.0f * z * z,
                       2.0f * w * z + 2.0f * x * y,
                       2.0f * x * z - 2.0f * w * y,
                       0.0f,
                       2.0f * x * y - 2.0f * w * z,
                       1.0f - 2.0f * x * x - 2.0f * z * z,
                       2.0f * w * x + 2.0f * y * z,
                       0.0f,
                       2.0f * x * z + 2.0f * w * y,
                       2.0f * y * z - 2.0f * w * x,
                       1.0f - 2.0f * x * x - 2.0f * y * y,
                       0.0f,
                       0.0f,
                       0.0f,
                       0.0f,
                       1.0f};
  for (int i = 0; i < 16; ++i) out[i] = m[i];
}

float MATH_distanceXZ(const float* a, const float* b) {
  const float dx = a[0] - b[0], dz = a[2] - b[2];
  return MATH_sqrt(dx * dx + dz * dz);
}

float MATH_blendHeading(float a, float b, float f) {
  // Moves the smaller heading up a turn when the gap exceeds half a turn: from 0.45 to -0.45, b
  // becomes 0.55 and the halfway point is 0.5 before wrapping. One added turn suffices for
  // headings at most 1.5 turns apart.
  if (b - a > 0.5f)
    a += 1.0f;
  else if (a - b > 0.5f)
    b += 1.0f;
  return Animation::WrapTurn(a + (b - a) * f);
}
