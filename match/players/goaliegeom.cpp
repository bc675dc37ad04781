/*
 * Plane geometry on x and z, with y as height, plus lookups of animation events and sequences by
 * type or name. Points are three-float arrays, and results go to the caller's out array or come
 * back as a number. Headings are fractions of a full turn, so the difference of two must be
 * wrapped before it is compared, as the shot classification at the end does. Nothing here keeps
 * state between calls.
 */
#include "match/players/goaliegeom.h"

#include <cmath>

#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/geometry.h"
#include "match/core/matchteam.h"
#include "platform/math.h"

namespace {

// Truncate toward zero, then one step into [-0.5, 0.5).
float Wrap(float a) {
  // Leaves a in (-1, 1), so a single step is enough: 0.97 becomes -0.03, and 0.5 becomes -0.5.
  a -= std::trunc(a);
  if (a >= 0.5f) a -= 1.0f;
  if (a < -0.5f) a += 1.0f;
  return a;
}

// The first event of the type in stored order wins; with a null sequence or no match, out is null.
bool Find(const Animation::Bank::Sequence* s, int type, const Animation::SequenceEvent** out) {
  *out = nullptr;
  if (!s) return false;
  for (int i = 0; i < s->GetEventCount(); ++i) {
    if (s->GetEvent(i)->type == type) {
      *out = s->GetEvent(i);
      return true;
    }
  }
  return false;
}

}  // namespace

#define SEQUENCE_FINDER(n) \
  bool SEQUENCE_findEventType##n(const Animation::Bank::Sequence* s, const Animation::SequenceEvent** out) { return Find(s, n, out); }
SEQUENCE_FINDER(0)
SEQUENCE_FINDER(1)
SEQUENCE_FINDER(12)
SEQUENCE_FINDER(18)
SEQUENCE_FINDER(25)
SEQUENCE_FINDER(51)
SEQUENCE_FINDER(53)
SEQUENCE_FINDER(54)
#undef SEQUENCE_FINDER

int SEQUENCE_findIndexByName(const char* name) {
  int index = -1;
  return Animation::SequenceBank::FindByName(name, &index) ? index : -1;
}

float MATH_distanceSquared3D(const float* a, const float* b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

// Coincident points give heading 0, so a caller can't tell them from a true heading of 0.
float MATH_headingTo(const float* a, const float* b) {
  const float dx = b[0] - a[0], dz = b[2] - a[2];
  return dx == 0.0f && dz == 0.0f ? 0.0f : MATH_atan2rev(dx, dz);
}

// Mode 2 takes x as a percentage of the way to b, mode 1 as the distance to stop short of b, other
// modes as the distance from a. With b 50 away, mode 1 and x = 10 land 40 from a. Height stays
// a's. out must not be b, which is read after out is written.
void MATH_pointToward(const float* a, const float* b, float x, int mode, float* out) {
  out[0] = a[0];
  out[1] = a[1];
  out[2] = a[2];
  const float dx = b[0] - a[0], dz = b[2] - a[2];
  if (mode == 2) {
    out[0] = a[0] + dx * x * 0.01f;
    out[2] = a[2] + dz * x * 0.01f;
    return;
  }
  const float l = std::sqrt(dx * dx + dz * dz);
  if (mode == 1) x = l - x;
  if (l > 0.0f) {
    out[0] = a[0] + dx * x / l;
    out[2] = a[2] + dz * x / l;
  }
}

// Returns the foot's position along the line, 0 at a and 1 at b, unclamped, so values outside that
// range lie beyond the ends.
float MATH_projectOnLine(const float* a, const float* b, const float* p, float* out) {
  out[1] = 0.0f;
  if (a[0] == b[0] && a[2] == b[2]) {
    out[0] = a[0];
    out[2] = a[2];
    return 1.0f;
  }
  if (a[2] != b[2] && a[0] == b[0]) {
    out[0] = a[0];
    out[2] = p[2];
    return (p[2] - a[2]) / (b[2] - a[2]);
  }
  if (a[2] != b[2]) {
    const float k = (b[0] - a[0]) / (b[2] - a[2]);
    out[2] = (k * p[0] - k * a[0] + k * k * a[2] + p[2]) / (k * k + 1.0f);
    out[0] = k * (out[2] - a[2]) + a[0];
    // Divides by the longer axis for precision. With a (0, 0), b (10, 10) and p (10, 0), the foot
    // is (5, 5) and the result 0.5.
    return std::fabs(a[0] - b[0]) > std::fabs(a[2] - b[2]) ? (out[0] - a[0]) / (b[0] - a[0])
                                                           : (out[2] - a[2]) / (b[2] - a[2]);
  }
  out[0] = p[0];
  out[2] = a[2];
  return (p[0] - a[0]) / (b[0] - a[0]);
}

// Treats both as endless lines, so the crossing may lie outside the given points. Equal slopes,
// two vertical lines included, return false and leave out untouched.
bool GOALIE_intersectLines(const float* a, const float* b, const float* c, const float* d, float* out) {
  const float m1 = b[0] == a[0] ? 1e8f : (b[2] - a[2]) / (b[0] - a[0]);
  const float m2 = d[0] == c[0] ? 1e8f : (d[2] - c[2]) / (d[0] - c[0]);
  if (m1 == m2) return false;
  const float k = b[2] - b[0] * m1;
  const float x = (d[2] - d[0] * m2 - k) / (m1 - m2);
  out[0] = x;
  out[1] = 0.0f;
  out[2] = k + m1 * x;
  return true;
}

float PLAYER_getDistanceToTarget(const MatchPlayer* player) {
  const PlayerBody* body = player->body;
  const float dx = body->targetPosition[0] - body->GetPosition()[0],
              dy = body->targetPosition[1] - body->GetPosition()[1],
              dz = body->targetPosition[2] - body->GetPosition()[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

int GOALIE_classifyShotLine(const MatchPlayer* player) {
  const MatchPlayer* keeper = player && player->team && player->team->opponent ? player->team->opponent->goalkeeper : nullptr;
  if (!keeper || !keeper->body) return 1;
  float ahead[3];
  BALL_predictPosition(10, true, ahead);
  const float a = MATH_headingTo(BALL_state.position, ahead);
  const float b = MATH_headingTo(BALL_state.position, keeper->body->GetPosition());
  // Wrapping keeps headings 0.98 and 0.01 at 0.03 of a turn apart, about 11 degrees, which returns
  // 1.
  const float delta = std::fabs(Wrap(a - b));
  // Over 20 degrees off the keeper is 2, under 5 degrees is 0.
  if (delta > 1.0f / 18.0f) return 2;
  if (delta < 1.0f / 72.0f) return 0;
  return 1;
}
