// Ground-plane geometry beside the Voronoi queries.
#include "match/core/voronoi_geometry.h"

#include <cmath>

#include "anim/angle.h"

namespace {

// Crosses lines and segments, projects points and cuts circles on the ground plane, computing from
// x and z alone. The line routines share one homogeneous crossing: the checked form divides it
// out, the unchecked form turns a failure into a marker in y, and the segment test narrows the
// checked result to both segments' extents. The circle routine solves a quadratic along its
// segment instead, and the last function turns a distance into a pace-based estimate.
struct H3 {
  float x, z, w;
};

H3 Cross(const H3& a, const H3& b) {
  return {a.z * b.w - a.w * b.z, a.w * b.x - a.x * b.w, a.x * b.z - a.z * b.x};
}

// The crossing in homogeneous form.
H3 Crossing(const MathVec3& a1, const MathVec3& a2, const MathVec3& b1, const MathVec3& b2) {
  // The cross product of two points with w = 1 is the line through them; that of two lines is
  // their common point.
  const H3 la = Cross({a1.x, a1.z, 1.0f}, {a2.x, a2.z, 1.0f});
  const H3 lb = Cross({b1.x, b1.z, 1.0f}, {b2.x, b2.z, 1.0f});
  return Cross(la, lb);
}

bool Between(float v, float e1, float e2) { return e1 <= e2 ? e1 <= v && v <= e2 : e2 <= v && v <= e1; }

// Truncation is toward zero, so -3.7 becomes -3 and the point can sit slightly off the segment.
MathVec3 WholePoint(const MathVec3& a, const MathVec3& b, float t) {
  return {std::trunc(a.x + (b.x - a.x) * t), 0.0f, std::trunc(a.z + (b.z - a.z) * t)};
}

}  // namespace

void MATH_intersectLinesXZ(MathVec3* out, const MathVec3& a1, const MathVec3& a2, const MathVec3& b1,
                           const MathVec3& b2) {
  if (MATH_intersectLinesXZChecked(a1, a2, b1, b2, out) == 0) *out = {0.0f, MATH_NO_INTERSECTION_Y, 0.0f};
}

int MATH_intersectLinesXZChecked(const MathVec3& a1, const MathVec3& a2, const MathVec3& b1, const MathVec3& b2,
                                 MathVec3* out) {
  const H3 p = Crossing(a1, a2, b1, b2);
  // w is zero for parallel or coincident lines, and when a pair's two points are equal; out is
  // then left untouched.
  if (p.w == 0.0f) return 0;
  *out = {p.x / p.w, 0.0f, p.z / p.w};
  return 1;
}

int MATH_intersectSegmentsOrdered(const MathVec3& a1, const MathVec3& a2, const MathVec3& b1, const MathVec3& b2,
                                  MathVec3* out) {
  // From here out holds the crossing of the full lines, even when the segments miss and the result
  // is 0.
  if (MATH_intersectLinesXZChecked(a1, a2, b1, b2, out) == 0) return 0;
  return Between(out->x, a1.x, a2.x) && Between(out->z, a1.z, a2.z) && Between(out->x, b1.x, b2.x) &&
                 Between(out->z, b1.z, b2.z)
             ? 1
             : 0;
}

void MATH_projectPointOnLine(MathVec3* out, const MathVec3& a, const MathVec3& b, const MathVec3& c) {
  const float dx = b.x - a.x, dz = b.z - a.z;
  // Too short to give a direction; this also keeps the division below away from zero length.
  if (std::fabs(dx) < 0.2f && std::fabs(dz) < 0.2f) {
    *out = a;
    return;
  }
  // Signed distance from the line: a (0, 0), b (0, 10), c (3, 5) gives 30 / 10 = 3. The sign lets
  // one heading serve both sides.
  const float d = ((c.x - b.x) * dz - dx * (c.z - b.z)) / MATH_sqrt(dx * dx + dz * dz);
  const float from[3] = {c.x, 0.0f, c.z};
  float foot[3];
  Animation::PointAtDistance(from, d, MATH_atan2rev(dx, dz) - 0.25f, foot);
  *out = {foot[0], 0.0f, foot[2]};
}

int MATH_intersectSegmentCircle(const MathVec3& a, const MathVec3& b, const MathVec3& centre, float radius,
                                MathVec3* out1, MathVec3* out2) {
  const float dx = b.x - a.x, dz = b.z - a.z;
  const float ox = a.x - centre.x, oz = a.z - centre.z;
  const float qa = dx * dx + dz * dz;
  if (qa == 0.0f) return 0;
  const float qb = 2.0f * (dx * ox + dz * oz);
  const float qc = ox * ox + oz * oz - radius * radius;
  const float disc = qb * qb - 4.0f * qa * qc;
  if (disc < 0.0f) return 0;
  if (disc == 0.0f) {
    *out1 = WholePoint(a, b, -qb / (2.0f * qa));
    return 1;
  }
  const float root = MATH_sqrt(disc);
  // qa is positive, so the larger t, nearer b, comes first. From x = 0 to 10 through a circle at 5
  // with radius 3, t is 0.8 then 0.2, giving 8 and 2.
  const float ts[2] = {(-qb + root) / (2.0f * qa), (-qb - root) / (2.0f * qa)};
  MathVec3* outs[2] = {out1, out2};
  int kept = 0;
  // A lone surviving crossing goes to out1, whichever root it was; out2 is then not written.
  for (float t : ts)
    if (t >= 0.0f && t <= 1.0f) *outs[kept++] = WholePoint(a, b, t);
  return kept;
}

float PLAYER_reachFromProjected(const MathVec3& position, const MathVec3& facing, float runningSpeed,
                                const MathVec3& point) {
  const float px = position.x + facing.x * 30.0f, pz = position.z + facing.z * 30.0f;
  const float dx = point.x - px, dz = point.z - pz;
  // Halfway between the running speed and 7: 9 gives 8, so a distance of 80 returns 20.
  float pace = (runningSpeed - 7.0f) * 0.5f + 7.0f;
  // Keeps the divisor positive; it takes effect only for speeds below -5.
  if (pace < 1.0f) pace = 1.0f;
  return MATH_sqrt(dx * dx + dz * dz) / pace + 10.0f;
}
