/*
 * Multiplies a difficulty value by factors for score, strength, attributes and situation into a
 * save skill, and rolls percentage tests on the match generator. The skill itself draws nothing.
 * The tests settle their clear cases before drawing, so moving a guard would change how many
 * numbers are drawn and shift later random results.
 */
#include "match/players/saveskill.h"

#include <cmath>

#include "anim/body.h"
#include "match/core/ballstate.h"
#include "match/core/matchstate.h"
#include "match/core/matchstats.h"
#include "match/core/matchteam.h"
#include "match/core/simrand.h"
#include "match/core/teamtactics.h"
#include "match/players/difficulty.h"
#include "match/players/goaliegeom.h"
#include "match/players/playerquery.h"
#include "match/players/shot.h"

namespace {

constexpr int kGoalkeeperSkillRow = 0;
constexpr int kHumanGoalkeeperSkillRow = 15;
constexpr int kFewGoals = 5;

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
bool Practice() { return AI_state.practiceMode != 0; }
// Bounded to the list's size, because the repeat test uses it as a loop limit over goalList.
int Goals() { return STATS_block.goalCount < 0 ? 0 : (STATS_block.goalCount > STATS_GOALS ? STATS_GOALS : STATS_block.goalCount); }

}  // namespace

float GOALIE_getSaveSkill(const MatchPlayer* keeper) {
  const MatchTeam* team = keeper->team;
  const int side = team ? team->side & 1 : 0;
  const float q = Clamp(TEAM_getStrengthRatio(side, 1 - side), 0.5f, 2.0f);
  float base;
  if (!team || team->humanControllers == 0) {
    base = static_cast<float>(DIFFICULTY_getRowValue(kGoalkeeperSkillRow)) + (q - 1.0f) * 20.0f;
  } else {
    base = static_cast<float>(DIFFICULTY_getRowValue(kHumanGoalkeeperSkillRow));
    const MatchTeam& other = AI_teams[1 - side];
    if (other.humanControllers == 0) {
      const float e = Clamp(static_cast<float>(STATS_block.scores[1 - side] - STATS_block.scores[side]), 0.0f, 4.0f);
      // Against a computer side the base shrinks unless he is losing: at equal strength, level
      // gives 0.4 and two goals behind gives 0.6.
      base *= q * e * 0.1f + 0.4f;
    }
  }
  float s = base * (1.15f - 0.003f * static_cast<float>(PLAYER_getAttribute(keeper, 13, false))) *
            (1.05f - 0.001f * static_cast<float>(PLAYER_getAttribute(keeper, 3, false)));
  const MatchPlayer* shooter = SHOT_state.shooter;
  if (!shooter) return s;
  s *= 1.2f - 0.003f * static_cast<float>(PLAYER_getAttribute(shooter, 15, false));
  const bool closeShot = SHOT_state.closeShot != 0;
  const int goals = Goals();
  // This stacks with the factors below: a goalless long shot gets 0.9 * 0.9 = 0.81, or 0.72 late
  // on.
  if (goals < kFewGoals || Practice()) s *= 0.9f;
  if (Practice()) {
    s *= 0.9f;
    if (closeShot) s *= 0.65f;
  } else if (keeper->body && MATH_distanceXZ(keeper->body->GetPosition(), BALL_state.position) > 800.0f) {
    if (closeShot) {
      s *= 0.65f;
    } else if (goals == 0) {
      s *= AI_clock.matchTick > AI_clock.periodDurationSeconds * 50 ? 0.8f : 0.9f;
    } else if (goals < kFewGoals) {
      s *= 0.9f;
    }
  } else if (closeShot) {
    s *= 0.65f;
  }
  return Clamp(s, 1.0f, 99.0f);
}

bool GOALIE_rollMissInTime(float S, float reach, float skill, float t, float cost, float bias) {
  if (reach < GOALIE_REACH_THRESHOLD || t > 50.0f || bias < 0.6f) return false;
  const float s = S > 0.0f ? S : 1.0f;
  // Reach 100, S 200, bias 0.8, skill 75, cost 10 and t 24 give 0.5 * 1 * 50 * 10 / 25, a 10
  // percent miss.
  float r = reach / s * (bias + 0.2f) * (125.0f - Clamp(skill, 0.0f, 100.0f)) * cost / (t + 1.0f);
  r = Clamp(r, 2.0f, 25.0f);
  if (DIFFICULTY_isGoalQuotaReached()) r *= 0.25f;
  return static_cast<float>(SIMRAND_range(0, 100)) < r;
}

bool GOALIE_rollLateReach(float, float reach, float t, float cost) {
  const float tt = t > 1.0f ? t : 1.0f;
  // Ground to cover per tick: above 15 is hopeless, below 2 on a short reach is certain.
  const float f = reach / tt;
  if (f > 15.0f) return false;
  if (f < 2.0f && reach < GOALIE_REACH_THRESHOLD) return true;
  const float e = std::fmin(tt / (cost + 1.0f), 1.0f);
  const float goals = static_cast<float>(Goals());
  // The fourth power punishes lateness: 20 ticks of 25 leave 0.41, so three goals give about 12
  // percent. Without goals the chance is 0 unless the quota adds its 10.
  float r = e * e * e * e * std::fmin(goals * 10.0f, 50.0f);
  if (DIFFICULTY_isGoalQuotaReached()) r += 10.0f;
  if (DIFFICULTY_isLateLowScoring()) r *= 0.25f;
  return static_cast<float>(SIMRAND_range(0, 100)) < r;
}

bool GOALIE_rollRepeatGoalSave() {
  if (Practice()) return false;
  int32_t seconds = 0, stoppage = 0;
  AI_getMatchTime(&seconds, &stoppage);
  const int period = AI_clock.currentPeriod >= 0 && AI_clock.currentPeriod < PERIOD_COUNT ? AI_clock.currentPeriod : 0;
  const int32_t recentSeconds = AI_periods[period].matchMinutes * 60;
  const float* ball = BALL_state.position;
  for (int i = 0; i < Goals(); ++i) {
    const GoalRecord& g = STATS_block.goalList[i];
    if (std::fabs(ball[0] - g.position[0]) < 144.0f &&
        std::fabs(std::fabs(ball[2]) - std::fabs(g.position[2])) < 240.0f) {
      if (seconds - static_cast<int32_t>(g.time) < recentSeconds) return true;
      // Each older match draws again, so several goals from one spot raise the chance.
      if (SIMRAND_range(0, 100) > 50) return true;
    }
  }
  return false;
}
