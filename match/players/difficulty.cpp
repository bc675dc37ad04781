/*
 * Loads a table of tuning values from the settings, then answers lookups from the row that the
 * current level and the human controllers select. DIFFICULTY_init clears everything, team factors
 * included, so it has to run before a factor is set or a value is read. DIFFICULTY_tick then does
 * the per-kick balancing and the periodic flag draw, both of which read their values through
 * DIFFICULTY_getValue. The goal checks at the end combine the drawn scheme with the running goal
 * count.
 */
#include "match/players/difficulty.h"

#include <cstdio>
#include <cstring>

#include "match/core/ballstate.h"
#include "match/core/ballwinner.h"
#include "match/core/matchstate.h"
#include "match/core/matchstats.h"
#include "match/core/hashstate.h"
#include "match/core/matchteam.h"
#include "match/core/simrand.h"
#include "match/players/playerquery.h"
#include "match/players/goaliestate.h"
#include "match/players/lookat.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerquery.h"
#include "platform/settings.h"

DifficultyTable DIFFICULTY_table;

namespace {

// Position is the row number: each USER row sits five after its CPU row, which the lookups rely on
// when they add 5.
constexpr const char* kSections[DIFFICULTY_ROWS] = {"CPUBG",  "CPUAM",  "CPUPR",  "CPUWC",  "CPUPF",
                                                    "USERBG", "USERAM", "USERPR", "USERWC", "USERPF"};
// Position is the value index that callers pass as a bare number (5, 6, 13, 14 and 17 in this
// file), so reordering a key changes what they read.
constexpr const char* kKeys[DIFFICULTY_VALUES] = {
    "CPU_GOALIE_SKILL",         "CPU_BAD_DRIBBLE_PERCENT",   "CPU_BAD_PASS_PERCENT",
    "CPU_BAD_SHOT_PERCENT",     "CPU_AVOID_TACKLE_PERCENT",  "CPU_SETPLAY_AGGRESSION",
    "CPU_SETPLAY_ACCURACY",     "CPU_TACKLE_DIST",           "CPU_BAD_TACKLE_PERCENT",
    "CPU_BAD_MARKBALL_PERCENT", "CPU_CLOSEDOWN_SPEED_SCALE", "CPU_CLOSEDOWN_TIME_SCALE",
    "CPU_NORMAL_SPRINT_PERCENT", "CPU_INTERCEPT_SKILL",      "CPU_GOOD_CLOSEDOWN_PERCENT",
    "HUMAN_GOALIE_SKILL",       "HUMAN_TACKLE_DIST",         "HUMAN_INTERCEPT_SKILL"};

constexpr int32_t kCloseDownPeriod = 2000;  // ticks between close-down redraws

int ClampInt(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
int TeamIndex(int team) { return team == 1 ? 1 : 0; }
bool BothHuman() { return AI_teams[0].humanControllers > 0 && AI_teams[1].humanControllers > 0; }
int Level() { return ClampInt(Settings_GetInt("OPTIONS/DIFFICULTY_LEVEL"), 0, 4); }
// A null player, or one whose team is not the second, counts as side 0.
int SideOf(const MatchPlayer* p) { return p && p->team == &AI_teams[1] ? 1 : 0; }
int GoalLead(int side) { return STATS_block.scores[side] - STATS_block.scores[1 - side]; }

float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// The table value in hundredths, cut by the lead's step for a side not
// behind (the last step holds for any larger lead).
float SetPlayFactor(const MatchPlayer* player, int index, const float (&cut)[5], float lo, float hi) {
  const int side = SideOf(player);
  float v = static_cast<float>(DIFFICULTY_getValue(index, side)) * 0.01f;
  const int g = GoalLead(side);
  // A level score already takes the first cut. With a table value of 80 and a lead of 2,
  // aggression is 0.8 * 0.8 = 0.64; accuracy at a lead of 4 is 0.8 * 0.05 = 0.04, which the clamp
  // then lifts to 0.2.
  if (g >= 0) v *= cut[g < 4 ? g : 4];
  return Clamp(v, lo, hi);
}

void SetLevels(int lead, int reaction) {
  INTERCEPT_setLeadLevel(lead);
  INTERCEPT_setReactionLevel(reaction);
}
void ResetLevels() {
  INTERCEPT_resetLeadLevel();
  INTERCEPT_resetReactionLevel();
}

}  // namespace

void DIFFICULTY_init() {
  std::memset(&DIFFICULTY_table, 0, sizeof DIFFICULTY_table);
  char key[100];
  for (int r = 0; r < DIFFICULTY_ROWS; ++r)
    for (int i = 0; i < DIFFICULTY_VALUES; ++i) {
      std::snprintf(key, sizeof key, "%s/%s", kSections[r], kKeys[i]);
      DIFFICULTY_table.rows[r][i] = Settings_GetInt(key);
    }
  DIFFICULTY_table.rowCount = DIFFICULTY_ROWS;
  // Drawn after the clear, which would otherwise wipe the scheme.
  DIFFICULTY_drawGoalQuota();
}

void DIFFICULTY_drawGoalQuota() {
  const uint32_t r = SIMRAND_range(0, 100);
  DIFFICULTY_table.goalQuotaScheme = r < 20 ? 2 : r >= 40 ? 1 : 0;
}

void DIFFICULTY_hashState(StateHasher& h) {
  h.Int(DIFFICULTY_table.goalQuotaScheme);
  h.Int(DIFFICULTY_table.lastBalancedKick);
  for (int t = 0; t < 2; ++t) {
    h.Float(DIFFICULTY_table.teamFactor[t]);
    h.Int(DIFFICULTY_table.goodCloseDown[t]);
  }
}

int DIFFICULTY_getValue(int index, int team) {
  index = ClampInt(index, 0, DIFFICULTY_VALUES - 1);
  int row = Level();
  if (BothHuman())
    row += 5;
  else if (Settings_GetInt("TEST_PERFECT_LEVEL") != 0)
    row = 4;
  const int32_t* here = DIFFICULTY_table.rows[row];
  // Rows 4 and 9 end their blocks: without this test row 4 would blend into the first USER row and
  // row 9 would read past the table.
  const int32_t step = row == 4 || row == 9 ? 0 : DIFFICULTY_table.rows[row + 1][index] - here[index];
  // With 40 here, 60 in the next row and a factor of 0.33 the sum is 46.6, returned as 46.
  return static_cast<int>(static_cast<float>(here[index]) +
                          static_cast<float>(step) * DIFFICULTY_table.teamFactor[TeamIndex(team)]);
}

int DIFFICULTY_getRowValue(int index) {
  return DIFFICULTY_table.rows[Level() + (BothHuman() ? 5 : 0)][ClampInt(index, 0, DIFFICULTY_VALUES - 1)];
}

void DIFFICULTY_setTeamFactor(int team, float factor) { DIFFICULTY_table.teamFactor[TeamIndex(team)] = factor; }

float DIFFICULTY_getSetPlayAggression(const MatchPlayer* player) {
  static constexpr float kCut[5] = {0.9f, 0.85f, 0.8f, 0.75f, 0.7f};
  return SetPlayFactor(player, 5, kCut, 0.2f, 0.95f);
}

float DIFFICULTY_getSetPlayAccuracy(const MatchPlayer* player) {
  static constexpr float kCut[5] = {0.75f, 0.5f, 0.3f, 0.15f, 0.05f};
  return SetPlayFactor(player, 6, kCut, 0.2f, 0.9f);
}

void DIFFICULTY_balanceInterception() {
  const int32_t serial = BALL_state.kickSerial;
  if (serial == DIFFICULTY_table.lastBalancedKick) return;
  const KickAnnotation& rec = CONTACT_kickAnnotation;
  MatchPlayer* kicker = BALL_state.lastKicker;
  // Leaves the serial unmarked, so a later tick tries this kick again once the annotation carries
  // its serial.
  if (!kicker || !rec.receiver || rec.serial != serial) return;

  const bool kps = rec.kind == 2 && PLAYER_getAttributeGrade(kicker, 12) == 3 &&
                   PLAYER_getAttributeGrade(rec.receiver, 15) == 3;
  // Lead and value difference are both taken from the receiver's side.
  const int t = SideOf(rec.receiver), o = 1 - t;
  const int dg = GoalLead(t);
  if (BothHuman()) {
    if (!kps || dg > 0)
      ResetLevels();
    else if (dg < 0)
      SetLevels(3, 3);
    else
      SetLevels(2, 2);
  } else {
    int v[2];
    for (int i = 0; i < 2; ++i) v[i] = DIFFICULTY_getValue(AI_teams[i].humanControllers > 0 ? 17 : 13, i);
    if (kps) v[t] += 1;
    const int dv = v[t] - v[o];
    // A positive product means the side with the higher value is also ahead, so nothing is
    // adjusted. Past this test a positive dv with a nonzero dg means the receiver's side trails:
    // values 3 against 1 give levels 3 when behind, 2 when level.
    if (dv == 0 || dg * dv > 0)
      ResetLevels();
    else if (dv < 0)
      SetLevels(0, 0);
    else if (dv == 1 && dg == 0)
      ResetLevels();
    else if (dv == 1)
      SetLevels(2, 2);
    else if (dg != 0)
      SetLevels(3, 3);
    else
      SetLevels(2, 2);
  }
  DIFFICULTY_table.lastBalancedKick = serial;
}

void DIFFICULTY_tick() {
  DIFFICULTY_balanceInterception();
  // Tick 0 passes too, so the flags are drawn at the start as well.
  if (AI_clock.matchTick % kCloseDownPeriod != 0) return;
  for (int team = 0; team < 2; ++team) {
    const int percent = DIFFICULTY_getValue(14, team);
    DIFFICULTY_table.goodCloseDown[team] = static_cast<int>(SIMRAND_range(0, 100)) < percent ? 1 : 0;
  }
}

bool DIFFICULTY_hasGoodCloseDown(int team) { return DIFFICULTY_table.goodCloseDown[TeamIndex(team)] != 0; }

bool DIFFICULTY_isGoalQuotaReached() {
  if (AI_state.practiceMode != 0) return false;
  static constexpr int32_t kQuota[3] = {1, 3, 5};
  return STATS_block.goalCount >= kQuota[ClampInt(DIFFICULTY_table.goalQuotaScheme, 0, 2)];
}

bool DIFFICULTY_isLateLowScoring() {
  if (DIFFICULTY_table.goalQuotaScheme != 2) return false;
  const float length = static_cast<float>(AI_clock.periodDurationSeconds) * 50.0f;
  // With 300-second periods the divisor is 30000 ticks; tick 18000 gives exactly 0.6 and does not
  // yet count as late.
  const float x = length > 0.0f ? static_cast<float>(AI_clock.matchTick) / (2.0f * length) : 0.0f;
  return x > 0.6f && STATS_block.goalCount <= 2;
}
