/*
 * Decides whether a goalkeeper saves a shot and rates its threat from 0 to 100. The evaluation
 * turns his skill into speeds, follows the predicted flight to its closest approach, and estimates
 * the ticks he needs to get there. Comparing these with the ball's ticks picks the roll that
 * settles the save. On the way the threat feeds the shot class, which stays set until another
 * class replaces it or it is cleared.
 */
#include "match/core/shotthreat.h"

#include <cmath>

#include "anim/body.h"
#include "anim/angle.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/geometry.h"
#include "match/core/hashstate.h"
#include "match/core/matchstats.h"
#include "match/core/matchteam.h"
#include "match/core/simrand.h"
#include "match/players/difficulty.h"
#include "match/players/playerquery.h"
#include "match/players/saveskill.h"
#include "platform/settings.h"

namespace {

constexpr int kChargeTask = 21;
constexpr float kReachBand = 160.0f;     // beyond his line the walk stops
constexpr float kHighBall = 160.0f;      // from here he waits for the ball to drop
constexpr float kStandingReach = 32.0f;  // planar distance he covers without moving
constexpr float kHeadHeight = 112.0f;
constexpr float kChestHeight = 56.0f;
constexpr float kThreatScale = 0.6666667f;
constexpr float kWideMargin = 200.0f;
constexpr float kPostMargin = 16.0f;
constexpr float kRepeatGoalDistance = 720.0f;

int g_shotClass = SHOTCLASS_NONE;
int32_t g_evaluations = 0;

int DifficultyLevel() { return SettingsStore::Instance()->GetInt("OPTIONS/DIFFICULTY_LEVEL", 0); }

float Distance3(const float* a, const float* b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

float DistanceSquared3(const float* a, const float* b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

bool EventStillPredicted() {
  const BallPrediction& r = BALL_state.prediction;
  if (r.firstEventTick < 0) return false;
  // 1-based flight tick; the entry lies (tick - 1 - ticks since launch) after the head.
  const int d = r.firstEventTick - 1 - BALL_state.ticksSinceLaunch;
  // With the event on tick 30 and 10 ticks flown, d is 19, so at least 20 entries must remain.
  // Once 30 ticks have passed d is negative and the event is over.
  return d >= 0 && d < r.count;
}

}  // namespace

// At difficulty level 0 it returns before the draw, so no random number is used up.
bool CPU_rollRushSave(const MatchPlayer* keeper, float skill) {
  if (DifficultyLevel() == 0) return false;
  const int own = keeper->team ? keeper->team->side : 0;
  const int lead = STATS_block.scores[1 - own] - STATS_block.scores[own];
  // Trailing by up to two goals adds nothing; each further goal adds 20. Skill 80 and three goals
  // behind give 20 + 20 = 40.
  int chance = static_cast<int>(skill) / 4 + ((lead > 2 ? lead : 2) * 5 - 10) * 4;
  chance = chance < 10 ? 10 : (chance > 80 ? 80 : chance);
  return static_cast<int>(SIMRAND_range(0, 100)) < chance;
}

// The first matching case wins. When none matches, the earlier class stays in place, so this does
// not reset it.
void CPU_setShotClass(float p, int32_t threat, bool check) {
  const float half = FIELD_pitch.goalWidth * 0.5f;
  const float size = std::fabs(p);
  if (size > half + kWideMargin) {
    g_shotClass = SHOTCLASS_WIDE;
  } else if (EventStillPredicted()) {
    g_shotClass = SHOTCLASS_EVENT_PENDING;
  } else if (!check && threat > 40) {
    g_shotClass = size < half - kPostMargin ? SHOTCLASS_ON_TARGET : SHOTCLASS_NONE;
  }
}

// Returns true for a save. A successful rush roll returns early, with the threat still 0 and the
// shot class untouched.
bool CPU_evaluateShotThreat(MatchPlayer* keeper, float p, int32_t* threat, float reachLimit, float skillFactor) {
  *threat = 0;
  ++g_evaluations;
  const PlayerBody* body = keeper->body;
  float A = GOALIE_getSaveSkill(keeper) * skillFactor;
  if (DIFFICULTY_isGoalQuotaReached()) A += 20.0f;
  if (DIFFICULTY_isLateLowScoring()) A *= 0.5f;
  // These are units per tick: skill 50 gives 8 here, 9 for speed3 and a top running speed R0 of
  // 9.5.
  const float speed1 = (A + 50.0f) * 0.08f, speed2 = speed1;
  const float speed3 = (A + 50.0f) * 0.09f;
  const float R0 = A * 0.05f + 7.0f;
  float turnCost = 50.0f / (A + 20.0f) * 4.0f;
  if (keeper->team && keeper->team->humanControllers == 0 && DifficultyLevel() == 0) turnCost += 5.0f;

  if (keeper->task == kChargeTask && CPU_rollRushSave(keeper, A)) return true;

  // Closest approach of the predicted ball to him (his ground position).
  const float K[3] = {body->GetPosition()[0], 0.0f, body->GetPosition()[2]};
  const float line = std::fabs(K[2]) + kReachBand;
  float closest[3] = {BALL_state.position[0], BALL_state.position[1], BALL_state.position[2]};
  float best = 3.4e38f, last = 0.0f;
  int t = 0, n = 1;
  // If no step can be used, t stays 0 and the closest point is the ball's present position. On
  // equal distances the earlier tick is kept.
  for (; n <= BALL_RING; ++n) {
    float at[3];
    if (BALL_predictPosition(n, true, at) != 2) break;
    const float z = std::fabs(at[2]);
    if (!(z < line && z < FIELD_pitch.halfLength)) break;
    const float d2 = DistanceSquared3(at, K);
    last = d2;
    if (d2 < best) {
      best = d2;
      t = n;
      closest[0] = at[0], closest[1] = at[1], closest[2] = at[2];
    } else if (d2 > best + line) {
      break;
    }
  }

  const float dp = MATH_distanceXZ(K, closest);
  const float y = closest[1];
  const float ft = static_cast<float>(t);
  // His average running speed over ft ticks if he gains 1 unit per tick up to R0. With R0 9.5 and
  // 19 ticks that is 9.5 - 90.25 / 38 = 7.125. Both branches meet at R0 / 2, and the floor of 1
  // keeps the divisions below finite.
  float T0 = ft <= R0 ? ft / 2.0f : R0 - R0 * R0 / (2.0f * ft);
  if (T0 < 1.0f) T0 = 1.0f;
  // C collects the ticks he needs to reach the ball, to be compared with ft.
  float C = 0.0f;
  if (dp > kStandingReach || y > kHeadHeight)
    C = 8.0f * std::fabs(Animation::WrapTurn(PLAYER_getHeadingToBall(keeper) - body->GetHeading())) +
        turnCost;
  if (y < kHighBall) {
    const float dist = Distance3(closest, K);
    // For a far ball this replaces the turning cost instead of adding to it.
    if (dist > kHighBall) C = (dist - 192.0f) / T0 + kHighBall / speed1;
    else if (dp > kStandingReach) C += (dp - kStandingReach) / speed1;
    if (y > kChestHeight) C += (y - kChestHeight) / speed2;
    else if (y < kChestHeight) C += (kChestHeight - y) / speed3;
  } else {
    // Follows the flight past the closest point until the ball has dropped to 160 or the
    // prediction ends, then times him to that spot.
    float drop[3] = {closest[0], closest[1], closest[2]};
    for (int m = t + 1; m <= BALL_RING && drop[1] > kHighBall; ++m)
      if (BALL_predictPosition(m, true, drop) != 2) break;
    C = (drop[1] - kHeadHeight) / speed2 + MATH_distanceXZ(K, drop) / T0;
  }

  // Uses the last distance examined, not the smallest. A squared distance of 36000 at tick 20
  // gives 90 * 2/3 = 60. The test for t == 0 also avoids dividing by zero.
  float value = t == 0 ? 100.0f : last / ft / ft * kThreatScale;
  value = value < 0.0f ? 0.0f : (value > 100.0f ? 100.0f : value);
  *threat = static_cast<int32_t>(value);
  CPU_setShotClass(p, *threat, false);

  // A limit of 1 or more means a certain save without a roll, but threat and class have been set
  // by now.
  if (reachLimit >= 1.0f) return true;
  const float S = MATH_distanceXZ(K, BALL_state.position);
  const float reach = std::sqrt((y - kChestHeight) * (y - kChestHeight) + dp * dp);
  // In time, he saves unless the miss roll fails him; too late, he saves only if the late-reach
  // roll succeeds.
  bool save = C <= ft ? !GOALIE_rollMissInTime(S, reach, A, ft, C, reachLimit) : GOALIE_rollLateReach(S, reach, ft, C);
  // From farther than 720 units this roll can turn a miss into a save, never the reverse. It is
  // made even when the save already stands.
  if (S > kRepeatGoalDistance && GOALIE_rollRepeatGoalSave()) save = true;
  return save;
}

int CPU_getShotClass() { return g_shotClass; }
void CPU_clearShotClass() { g_shotClass = SHOTCLASS_NONE; }
int32_t CPU_getShotThreatEvaluations() { return g_evaluations; }
void CPU_resetShotThreat() {
  g_shotClass = SHOTCLASS_NONE;
  g_evaluations = 0;
}
// The evaluation count is left out, so it does not affect the hash.
void CPU_hashShotThreat(StateHasher& h) { h.Int(g_shotClass); }
