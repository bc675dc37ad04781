/*
 * Works out where a pass to each teammate should aim and, when the ball is played, which point
 * near a receiver it should go to. The first stage turns the headings and distances of the
 * situation arrays into a free lane, an aim point and marking measures for each candidate, so
 * those arrays must be filled beforehand. The second stage picks a teammate from the aim it is
 * given, spreads nine points around him and tests them in order against the opponents. Both stages
 * keep their points inside the pitch, and the second leaves the caller's aim in place when it
 * finds nothing.
 */
#include "match/core/passtarget.h"

#include <cmath>

#include "match/core/cpuchoice.h"
#include "match/core/cpupass_internal.h"
#include "match/core/cpusupport.h"
#include "match/core/field.h"
#include "match/core/matchteam.h"
#include "match/players/passaction.h"
#include "match/players/passmath.h"
#include "platform/math.h"
#include "platform/sort.h"

using cpupass::ApproxDistance;

namespace {

// Stands in for the distance when nobody marks the receiver, so that he measures as very far from
// a marker.
constexpr float kNoMarker = 100000.0f;
constexpr int kAroundCount = 9;

// Narrows the free lane [neg, pos] around `toward` by one opponent bearing.
void Narrow(float bearing, float toward, float* pos, float* neg) {
  // Signed angle from the direction to the opponent: bearing 0.30 against 0.25 gives 0.05 and cuts
  // pos from 1/6 to 0.05. An opponent exactly in line gives 0 and closes the lane.
  const float x = MATH_wrapTurn(bearing - toward);
  if (x >= 0.0f && x < *pos) *pos = x;
  if (x < 0.0f && x > *neg) *neg = x;
}

float GoalLineZ(const MatchPlayer* p) { return PASS_attackedGoalLine(p->team); }

}  // namespace

void PASS_buildCandidates(const MatchPlayer* p, PassCandidate* candidates, int count,
                          const CpuSituationEntry* teammates, const CpuSituationEntry* opponents,
                          const CpuSituationEntry* projected) {
  const float hw = FIELD_pitch.halfWidth, hl = FIELD_pitch.halfLength;
  const int opponentCount = p->team->opponent->playerCount;
  for (int i = 0; i < count; ++i) {
    PassCandidate& c = candidates[i];
    const MatchPlayer* r = c.receiver;
    const CpuSituationEntry& mate = teammates[cpupass::Slot(r)];
    // The lane starts at 1/6 turn on each side, which also caps laneAngle.
    float pos = 1.0f / 6.0f, neg = -1.0f / 6.0f;
    for (int k = 0; k < opponentCount && k < TEAM_PLAYERS; ++k) {
      // An opponent more than 100 units beyond the teammate is ignored, along with his projected
      // position, since the test uses his present distance.
      if (!(opponents[k].distance < mate.distance + 100.0f)) continue;
      Narrow(opponents[k].heading, mate.heading, &pos, &neg);
      Narrow(projected[k].heading, mate.heading, &pos, &neg);
    }
    // The tighter side counts: pos 0.10 and neg -0.04 give 0.04, which is not wide.
    c.laneAngle = std::fmin(std::fabs(pos), std::fabs(neg));
    c.laneWide = c.laneAngle > 0.083333336f ? 1 : 0;
    // For that lane the middle is 0.03 turn, held to 1/36 (about 0.028).
    const float centre = std::fmax(-1.0f / 36.0f, std::fmin(1.0f / 36.0f, (pos + neg) / 2.0f));
    const float heading = MATH_wrapTurn(mate.heading + centre);
    // The cosine takes the middle before it is limited: at 0.03 turn a distance of 1000 becomes
    // about 982.
    const float reach = mate.distance * MATH_cosrev(std::fabs(pos + neg) / 2.0f);
    const float* from = PASS_pos(p);
    // Keeps the aim 200 units inside the lines, whatever the lane asks for.
    c.targetX = std::fmax(200.0f - hw, std::fmin(hw - 200.0f, from[0] + reach * MATH_sinrev(heading)));
    c.targetZ = std::fmax(200.0f - hl, std::fmin(hl - 200.0f, from[2] + reach * MATH_cosrev(heading)));
    const float target[3] = {c.targetX, 0.0f, c.targetZ};
    c.receiverGap = PLAYER_distanceFromProjected(r, target);
    c.marker = cpupass::PositionOwner(r);
    c.markerDistance = c.marker ? PLAYER_distanceBetween(r, c.marker) : kNoMarker;
    const float x = PASS_pos(r)[0];
    c.touchlineDistance = std::fmin(std::fabs(hw - x), std::fabs(-hw - x));
    c.distance = PASS_planar(from, target);
  }
}

int PASS_fillCandidates(const MatchPlayer* p, PassCandidate* candidates, int count) {
  PASS_buildCandidates(p, candidates, count, CPU_situation.team, CPU_situation.opponents, CPU_situation.projected);
  return count;
}

void PASS_buildTargetsAroundReceiver(const MatchPlayer* p, const MatchPlayer* r, float speed, float (*out)[3]) {
  struct Offset {
    float turn, share;
  };
  // Turns count from the direction back to the passer: a quarter is square to it, 0.375 slants
  // away from him, and the last point comes a short way toward him.
  static constexpr Offset kOffsets[kAroundCount] = {{0.25f, 1.0f},   {0.25f, 0.5f},   {-0.25f, 1.0f},
                                                    {-0.25f, 0.5f},  {0.375f, 1.0f},  {0.375f, 0.5f},
                                                    {-0.375f, 1.0f}, {-0.375f, 0.5f}, {0.0f, 0.25f}};
  const float hw = FIELD_pitch.halfWidth, hl = FIELD_pitch.halfLength;
  const float* at = PASS_pos(r);
  const float gap = ApproxDistance(at, PASS_pos(p));
  const float back = PASS_headingTo(at, PASS_pos(p));
  // Ticks the ball needs to reach him, less 5 and at least 1; speed must not be zero.
  const float n = std::fmax(1.0f, gap / speed - 5.0f);
  const float rspeed = r->body ? r->body->speed : 0.0f;
  // Half the ground he could cover at his speed plus 7, held to 50..300. A gap of 600 at ball
  // speed 20 gives n = 25, and at his speed 5 a radius of 12 * 25 * 0.5 = 150.
  const float e = std::fmax(50.0f, std::fmin(300.0f, (rspeed + 7.0f) * n * 0.5f));
  const float g = GoalLineZ(r);
  const float goal[3] = {0.0f, 0.0f, g};
  const bool ownHalf = CPU_attackDepth(r, at[2]) < 0.0f;
  const bool attackingThird = CPU_attackDepth(r, at[2]) > FIELD_pitch.length / 6.0f;
  float points[kAroundCount][3];
  int keys[kAroundCount], order[kAroundCount];
  for (int i = 0; i < kAroundCount; ++i) {
    const float h = MATH_wrapTurn(back + kOffsets[i].turn);
    const float d = e * kOffsets[i].share;
    float x = std::fmax(800.0f - hw, std::fmin(hw - 800.0f, at[0] + d * MATH_sinrev(h)));
    float z = std::fmax(800.0f - hl, std::fmin(hl - 800.0f, at[2] + d * MATH_cosrev(h)));
    // A point that would take him back from the goal is drawn in toward him.
    if (std::fabs(z - g) > std::fabs(at[2] - g)) z = ownHalf ? at[2] + (z - at[2]) / 2.0f : at[2];
    points[i][0] = x, points[i][1] = 0.0f, points[i][2] = z;
    // The pair sort puts the largest key first, so the negated distance brings the nearest point
    // to the front.
    keys[i] = -static_cast<int>(ApproxDistance(points[i], attackingThird ? goal : at));
    order[i] = i;
  }
  SORT_shellsortpairs(kAroundCount, keys, order);
  for (int i = 0; i < kAroundCount; ++i)
    for (int k = 0; k < 3; ++k) out[i][k] = points[order[i]][k];
}

MatchPlayer* PASS_findTarget(const MatchPlayer* p, MatchPlayer* intended, float tolerance, float heading, float spread,
                             float speed, float* target, float* ticks) {
  // Rolled once per call, so all nine points are judged by the same outcome.
  const bool spoiled = CPU_rollBadPass(p);
  target[1] = 0.0f;
  int keys[TEAM_PLAYERS], order[TEAM_PLAYERS], n = 0;
  for (int i = 0; i < p->team->playerCount && i < TEAM_PLAYERS; ++i) {
    const MatchPlayer* q = p->team->players[i];
    if (q == p || !PLAYER_isHeadingWithin(p, PASS_pos(q), 2.0f * tolerance, heading, nullptr)) continue;
    // Reads the aim the caller passed in, so target must hold a point on entry.
    keys[n] = -static_cast<int>(PASS_planar(PASS_pos(q), target));
    order[n++] = i;
  }
  if (n == 0) return intended;
  SORT_shellsortpairs(n, keys, order);
  MatchPlayer* r = p->team->players[order[0]];
  float around[kAroundCount][3];
  PASS_buildTargetsAroundReceiver(p, r, speed, around);
  const float ballSpeed = speed + spread;
  bool within[kAroundCount];
  for (int i = 0; i < kAroundCount; ++i) {
    // Kept for the fallback below, which runs only after all nine entries are set.
    within[i] = std::fabs(MATH_wrapTurn(PASS_headingTo(PASS_pos(p), around[i]) - heading)) < tolerance;
    float t = 0.0f;
    if (within[i] && PASS_evaluateTarget(p, r, around[i], ballSpeed, &t, spoiled)) {
      target[0] = around[i][0], target[2] = around[i][2];
      *ticks = t;
      return r;
    }
  }
  // A spoiled pass that finds no bad point keeps the caller's aim instead of taking the widest
  // lane.
  if (spoiled) return intended;
  int best = -1;
  float bestValue = -1.0f;
  for (int i = 0; i < kAroundCount; ++i) {
    if (!within[i]) continue;
    const float v = PASS_laneAngleValue(p, r, around[i]);
    // A tie keeps the earlier point, which is the nearer one in the sorted order.
    if (v > bestValue) bestValue = v, best = i;
  }
  if (best < 0) return intended;
  // The ticks are the longer of the receiver's run and the ball's travel, so neither is expected
  // before it can be there.
  target[0] = around[best][0], target[2] = around[best][2];
  *ticks = std::fmax(PLAYER_estimateTicksTo(r, around[best]), PASS_planar(PASS_pos(p), around[best]) / ballSpeed);
  return r;
}
