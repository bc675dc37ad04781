/*
 * Turns distance, heading and speed into ticks, then uses those times to find where a player and a
 * moving target come together. Both reach estimates end in PLAYER_ticksToCover and differ in how
 * they charge for turning. IterateMeeting sees its target through an OffsetFn, so the predicted
 * ball and the straight path share one loop. The ball search alone goes on to
 * PASS_refineInterceptTick, which starts from the tick the loop settled on. Nothing is kept
 * between calls: the ball searches read BALL_state and the prediction as they stand at that
 * moment.
 */
#include "match/players/intercept.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "anim/body.h"
#include "anim/angle.h"
#include "match/core/aiaccess.h"
#include "match/core/ballflight.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/matchteam.h"
#include "platform/math.h"

namespace {

constexpr float kTurnFree = 1.0f / 12.0f;   // turns below this cost nothing
constexpr float kStandingSpeed = 1.6f;      // below it a turn costs the angle itself
constexpr float kRunningTurnRate = 0.01f;   // turns a tick at a run
constexpr float kPenaltyCone = 0.125f;
constexpr float kPenaltyDistance = 96.0f;
constexpr float kPenaltyTicks = 15.0f;
constexpr float kRestartSpeed = 4.0f;
constexpr int kIterations = 24;
constexpr float kEarly = 2.0f, kLate = 0.1f;  // the meeting window
constexpr float kRelaxation = 0.25f;
constexpr float kStepLimit = 8.0f;
constexpr float kLowBall = 16.0f;      // no refinement below this height
constexpr float kBouncedHeight = 80.0f;  // playable height once the ball has bounced
constexpr int kCoarseStep = 5;

// A player without a body counts as heading 0, here and in Facing, so the estimates still give a
// number for him.
float TargetHeading(const MatchPlayer* p) { return p->body ? p->body->GetTargetHeading() : 0.0f; }
float Facing(const MatchPlayer* p) { return p->body ? p->body->GetHeading() : 0.0f; }

float HeadingBetween(const float* from, const float* to, float* distance) {
  const float dx = to[0] - from[0], dz = to[2] - from[2];
  *distance = MATH_sqrt(dx * dx + dz * dz);
  // Coincident points have no direction, so heading 0 stands in for the arctangent of two zeros.
  return dx == 0.0f && dz == 0.0f ? 0.0f : MATH_atan2rev(dx, dz);
}

// A tick the ring can be asked for: 0 to 480 (inf and NaN give the ring's end).
int RingTick(float t) {
  if (!(t > 0.0f)) return 0;
  return t < static_cast<float>(BALL_RING) ? static_cast<int>(t) : BALL_RING;
}

float Reach(const MatchPlayer* p, float d, float h, float vmax, bool usePenalty) {
  return usePenalty ? PLAYER_estimateReachTicksByPenalty(p, d, h, vmax) : PLAYER_estimateReachTicks(p, d, h, vmax);
}

// The next meeting tick: a quarter of the way toward the reach time, at
// most 8 ticks from the last (an infinite reach moves it 8).
float Relax(float t, float r) {
  float next = t + (r - t) * kRelaxation;
  // Written as a negated test so that an infinite or NaN step also ends at the cap. From t = 10, a
  // reach of 30 gives 15, while a reach of 60 would give 22.5 and is cut to 18.
  if (!(next <= t + kStepLimit)) next = t + kStepLimit;
  if (next < t - kStepLimit) next = t - kStepLimit;
  return next;
}

// The window is lopsided: at t = 20 a reach of 18.5 is a meeting (1.5 early), a reach of 20.2 is
// not (0.2 late).
bool Met(float t, float r) { return -kLate < t - r && t - r < kEarly; }

// Where the target is at tick t, with the distance and heading to it.
using OffsetFn = void (*)(const void* context, const float* at, float t, float* d, float* h, float* point);

// The meeting-tick iteration both searches share: the final tick, and in
// `point` where the target is then (the best tick he beat when it is
// earlier than the last one tried).
float IterateMeeting(const MatchPlayer* player, OffsetFn offset, const void* context, float vmax, bool usePenalty,
                     float* point) {
  const float* at = AI_getPlayerPosition(player);
  float t = 0.0f, bestReach = FLT_MAX, bestTick = FLT_MAX;
  float best[3] = {0, 0, 0};
  for (int i = 0; i < kIterations; ++i) {
    float d, h;
    offset(context, at, t, &d, &h, point);
    const float r = Reach(player, d, h, vmax, usePenalty);
    // The strict comparison keeps an infinite reach out of the best record. If he never beats the
    // target, bestTick stays at FLT_MAX and the last tick tried is the answer.
    if (r < t && r < bestReach) {
      bestReach = r;
      bestTick = t;
      std::memcpy(best, point, sizeof best);
    }
    if (Met(t, r)) break;
    t = Relax(t, r);
  }
  if (bestTick < t) {
    t = bestTick;
    std::memcpy(point, best, sizeof best);
  }
  return t;
}

void BallOffset(const void*, const float* at, float t, float* d, float* h, float* point) {
  PASS_ballOffsetAtTick(at, t, d, h, point);
}

// Borrows both vectors; it lives on the stack of PASS_findPathIntercept for the length of one
// search.
struct Path {
  const float* start;
  const float* velocity;
};

void PathOffset(const void* context, const float* at, float t, float* d, float* h, float* point) {
  const Path* path = static_cast<const Path*>(context);
  PASS_pathOffsetAtTick(path->start, path->velocity, at, t, d, h, point);
}

}  // namespace

float PLAYER_ticksToCover(float u, float d, float vmax) {
  if (!(d > 0.0f)) return 0.0f;
  if (vmax < 0.0f) vmax = 0.0f;
  // The sign follows the direction of the speed change, so tv comes out positive when slowing down
  // too.
  const float a = vmax < u ? -PLAYER_RUN_ACCELERATION : PLAYER_RUN_ACCELERATION;
  const float tv = (vmax - u) / a;
  // Distance covered while the speed changes. From rest to 4, tv is 10 ticks and dv is 20 units,
  // so 100 units take 10 + 80 / 4 = 30 ticks.
  const float dv = (u + vmax) * tv / 2.0f;
  // He arrives before reaching vmax, so the time solves d = ut + at²/2: 5 units from rest give
  // (sqrt(4) - 0) / 0.4 = 5 ticks.
  if (dv > d) {
    const float root = u * u + 2.0f * a * d;
    return (MATH_sqrt(root > 0.0f ? root : 0.0f) - u) / a;
  }
  // He has come to a stop short of the target; this must precede the division by vmax.
  if (vmax == 0.0f) return std::numeric_limits<float>::infinity();
  return tv + (d - dv) / vmax;
}

float PLAYER_estimateReachTicks(const MatchPlayer* player, float distance, float heading, float vmax) {
  const float e = std::fabs(Animation::WrapTurn(heading - TargetHeading(player)));
  const float s = AI_getPlayerSpeed(player);
  float turn = 0.0f;
  // A quarter turn costs 0.25 ticks from a stand but 25 ticks at a run.
  if (e > kTurnFree) turn = s < kStandingSpeed ? e : e / kRunningTurnRate;
  const float d = distance > 0.0f ? distance : 0.0f;
  const float a = vmax < s ? -PLAYER_RUN_ACCELERATION : PLAYER_RUN_ACCELERATION;
  // If top speed is reached before the turn ends, the run starts at vmax. With s = 2, vmax = 6 and
  // a 25 tick turn, the change needs 10 ticks, so u is 6.
  const float u = (vmax - s) / a > turn ? s + a * turn : vmax;
  return turn + PLAYER_ticksToCover(u, d, vmax);
}

float PLAYER_estimateReachTicksByPenalty(const MatchPlayer* player, float distance, float heading, float vmax) {
  const float d = distance > 0.0f ? distance : 0.0f;
  const float f = Animation::WrapTurn(heading - TargetHeading(player));
  const float s = AI_getPlayerSpeed(player);
  float penalty = 0.0f, u = s;
  if (std::fabs(f) > kPenaltyCone) {
    if (s > 1.0f) penalty = 2.5f * s;
    if (d > kPenaltyDistance) penalty += kPenaltyTicks;
    // The restart speed applies only when something was charged: a slow player near the target
    // turns for nothing and keeps his own speed. At speed 5 and 100 units, the charge is 12.5 + 15
    // = 27.5 ticks.
    if (penalty != 0.0f) u = kRestartSpeed;
  } else if (s < 1.0f && std::fabs(Animation::WrapTurn(Facing(player) - heading)) > kPenaltyCone &&
             d > kPenaltyDistance) {
    penalty = kPenaltyTicks;
    u = kRestartSpeed;
  }
  return PLAYER_ticksToCover(u, d, vmax) + penalty;
}

void PASS_ballOffsetAtTick(const float* position, float tick, float* outDistance, float* outHeading,
                           float* outBall) {
  float ball[3];
  BALL_predictPosition(RingTick(tick), true, ball);
  float d;
  const float h = HeadingBetween(position, ball, &d);
  d -= PASS_REACH_ALLOWANCE;
  if (outDistance) *outDistance = d > 0.0f ? d : 0.0f;
  if (outHeading) *outHeading = h;
  if (outBall) std::memcpy(outBall, ball, sizeof ball);
}

void PASS_findPlayerIntercept(const MatchPlayer* player, float vmax, float playableHeight, float* outPosition,
                              float* outTick, float* outReach, bool usePenalty) {
  float ball[3] = {0, 0, 0};
  // usePenalty steers this first search only; the refinement uses the main estimate. When the
  // refinement declines, tick and reach both stay at t.
  const float t = IterateMeeting(player, BallOffset, nullptr, vmax, usePenalty, ball);
  float reach = t, tick = t;
  PASS_refineInterceptTick(player, vmax, playableHeight, &reach, &tick, ball);
  if (outPosition) std::memcpy(outPosition, ball, sizeof ball);
  if (outTick) *outTick = tick;
  if (outReach) *outReach = reach;
}

bool PASS_refineInterceptTick(const MatchPlayer* player, float vmax, float playableHeight, float* reach,
                              float* tick, float* ballPosition) {
  if (BALL_state.holder != nullptr || AI_getMaxOfPair() < kLowBall) return false;
  const float* at = AI_getPlayerPosition(player);
  int n = RingTick(*reach), step = 1;
  float r = *reach;
  for (;;) {
    float ball[3];
    uint32_t flags = 0;
    if (BALL_predictPositionAndTime(n, true, ball, &flags) != 2 || (flags & BFL_GROUND)) break;
    // Copied before the height test, so a scan that runs out still leaves the last airborne sample
    // here.
    std::memcpy(ballPosition, ball, sizeof ball);
    const float limit = BALL_countBouncesBefore(n) > 0 ? kBouncedHeight : playableHeight;
    if (ball[1] <= limit) {
      float d;
      const float h = HeadingBetween(at, ball, &d);
      d -= PASS_REACH_ALLOWANCE;
      r = PLAYER_estimateReachTicks(player, d > 0.0f ? d : 0.0f, h, vmax);
      if (r < static_cast<float>(n)) break;
      // Once a playable tick has been seen the step stays at 5, even if a later sample is too high
      // again.
      step = kCoarseStep;
    }
    n += step;
  }
  *tick = static_cast<float>(n);
  *reach = r < *tick ? r : *tick;
  return true;
}

void PASS_pathOffsetAtTick(const float* start, const float* velocity, const float* position, float tick,
                           float* outDistance, float* outHeading, float* outPoint) {
  // Beyond the limit the target stands still at the end of its run: at 2 units a tick, tick 60
  // gives a point 90 units from the start.
  float k = tick < static_cast<float>(PASS_PATH_TICKS) ? tick : static_cast<float>(PASS_PATH_TICKS);
  if (k < 0.0f) k = 0.0f;
  const float point[3] = {start[0] + velocity[0] * k, start[1], start[2] + velocity[2] * k};
  float d;
  const float h = HeadingBetween(position, point, &d);
  if (outDistance) *outDistance = d;
  if (outHeading) *outHeading = h;
  if (outPoint) std::memcpy(outPoint, point, sizeof point);
}

void PASS_findPathIntercept(const MatchPlayer* player, const float* start, const float* velocity, float vmax,
                            float* outPoint, float* outTick) {
  const Path path{start, velocity};
  float point[3] = {0, 0, 0};
  const float t = IterateMeeting(player, PathOffset, &path, vmax, false, point);
  if (outPoint) std::memcpy(outPoint, point, sizeof point);
  if (outTick) *outTick = t;
}
