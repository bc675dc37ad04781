/*
 * Does stateless vector arithmetic on float triples, in the plane for two of the functions and in
 * full 3-D for the closing distance.
 */
#include "match/players/contactgeom.h"

#include "anim/body.h"
#include "anim/angle.h"
#include "match/core/matchteam.h"
#include "platform/math.h"

float MATH_cosAngleXZ(const float* u, const float* v) {
  const float lu = MATH_sqrt(u[0] * u[0] + u[2] * u[2]);
  const float lv = MATH_sqrt(v[0] * v[0] + v[2] * v[2]);
  // Avoids dividing by zero.
  if (lu == 0.0f || lv == 0.0f) return 0.0f;
  return (u[0] * v[0] + u[2] * v[2]) / (lu * lv);
}

namespace {

float Distance3(const float* a, const float* b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return MATH_sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

float PLAYER_closingDistance(const MatchPlayer* a, const MatchPlayer* b) {
  float na[3], nb[3];
  Animation::PointAtDistance(a->body->GetPosition(), a->body->speed, a->body->GetTargetHeading(), na);
  Animation::PointAtDistance(b->body->GetPosition(), b->body->speed, b->body->GetTargetHeading(), nb);
  // Players 10 apart running at each other at speed 1 end up 8 apart, giving 2. Both must have a
  // body.
  return Distance3(a->body->GetPosition(), b->body->GetPosition()) - Distance3(na, nb);
}

void MATH_projectOntoSegmentXZ(const float* a, const float* b, const float* p, float* t, float* distance) {
  const float ex = b[0] - a[0], ez = b[2] - a[2];
  const float px = p[0] - a[0], pz = p[2] - a[2];
  // Left squared, so the division below yields a fraction of the segment without a root.
  const float length2 = ex * ex + ez * ez;
  // A point has no direction to project onto: its foot is a itself.
  const float u = length2 > 0.0f ? (ex * px + ez * pz) / length2 : 0.0f;
  // With a (0, 0), b (10, 0) and p (15, 3), u is 1.5 and the distance 3, measured to the line
  // beyond b.
  const float dx = a[0] + u * ex - p[0], dz = a[2] + u * ez - p[2];
  *t = u;
  *distance = MATH_sqrt(dx * dx + dz * dz);
}
