// Difficulty: one table of 18 integer values per level and kind of match,
// the per-team pull toward the next level, the good close-down flags, the
// goal-quota scheme of the match and the interception balancing after each
// received pass.
//
// Rows 0-4 are the CPU rows of levels 0-4 ("CPUBG" to "CPUPF"), read
// whenever at least one side has no human controller; rows 5-9 the USER rows
// ("USERBG" to "USERPF"), read when both sides have one. Value indices:
//   0 goalkeeper skill      6 set-play accuracy      12 normal sprint %
//   1 bad dribble %         7 tackle distance        13 intercept skill
//   2 bad pass %            8 bad tackle %           14 good close-down %
//   3 bad shot %            9 bad mark-ball %        15 human goalkeeper skill
//   4 avoid tackle %       10 close-down speed scale 16 human tackle distance
//   5 set-play aggression  11 close-down time scale  17 human intercept skill
// The level is "OPTIONS/DIFFICULTY_LEVEL", clamped to 0..4; an index outside
// 0..17 reads as the nearest one and a team index other than 1 as team 0, so
// no caller reaches outside the table. The per-team row MatchTeam keeps is not
// read here. Everything runs on the match thread and allocates nothing.
#pragma once

#include <cstdint>

struct MatchPlayer;
struct StateHasher;

constexpr int DIFFICULTY_VALUES = 18;
constexpr int DIFFICULTY_ROWS = 10;

struct DifficultyTable {
  int32_t rowCount;  // 10 after loading
  float teamFactor[2];
  int32_t rows[DIFFICULTY_ROWS][DIFFICULTY_VALUES];
  uint8_t goodCloseDown[2];
  int32_t goalQuotaScheme;  // 0, 1 or 2
  int32_t lastBalancedKick;
};
extern DifficultyTable DIFFICULTY_table;

// Clears the table, reads the ten sections, and draws the goal-quota scheme.
void DIFFICULTY_init();
// The goal-quota scheme from one SIMRAND draw: below 20 scheme 2, 40 or more
// scheme 1, else 0. The match's seed command draws it again right after
// seeding: the init's draw takes whatever the generator was left at (the last
// match in this process, or nothing), so only the seed's own draw lets a seed
// play the same match alone, after others, and in a replay.
void DIFFICULTY_drawGoalQuota();
// The scheme, the team factors, the close-down flags and the last balanced kick.
void DIFFICULTY_hashState(StateHasher& h);
// The value of the current row pulled toward the next level's by the team's
// factor (no pull at the top level), truncated toward zero. With
// "TEST_PERFECT_LEVEL" set a match without two human sides reads row 4.
int DIFFICULTY_getValue(int index, int team);
// The current row's raw value: no pull, no test level.
int DIFFICULTY_getRowValue(int index);
// Stores the factor (the team module clamps it to 0..1).
void DIFFICULTY_setTeamFactor(int team, float factor);
// The set-play factors of the player's team, cut for a team that is level or
// ahead: aggression in [0.2, 0.95], accuracy in [0.2, 0.9].
float DIFFICULTY_getSetPlayAggression(const MatchPlayer* player);
float DIFFICULTY_getSetPlayAccuracy(const MatchPlayer* player);
// The interception levels, once per kick serial (a call before the kick's
// reception is known does not count as its turn).
void DIFFICULTY_balanceInterception();
// Balancing, then at every 2000th match tick the close-down flags redrawn
// (team 0, then team 1: one draw each).
void DIFFICULTY_tick();
bool DIFFICULTY_hasGoodCloseDown(int team);
// Never in practice; else at least 5, 3 or 1 goals under schemes 2, 1, 0.
bool DIFFICULTY_isGoalQuotaReached();
// Scheme 2 only: past 0.6 of the two periods with at most 2 goals. A zero
// period length counts as the start of the match.
bool DIFFICULTY_isLateLowScoring();
