// Penalties and shoot-out kicks: the planned result of a kick, the taker's
// side from the stick, the pressure kick, the kick animation's index among
// the 8 penalty kicks and the 64 shoot-out kicks, and the goalkeeper's
// 100-entry dive table that turns a taker side, keeper side and planned
// result into an outcome.
//
// Sides 0-4 run across the goal from the taker's left to his right as the
// keeper sees them: 0 and 1 one side, 2 the middle, 3 and 4 the other.
#pragma once

#include <cstdint>

struct MatchPlayer;

// Planned results: 0 a weak kick, 1 a good one, 2 a fine one, 3 off target.
// Outcome kinds: 1 saved, 2 off target, 3 goal.
constexpr int PENALTY_SAVED = 1, PENALTY_OFF_TARGET = 2, PENALTY_GOAL = 3;

struct PenaltyRecord {
  int32_t plannedResult;  // 0-3
  int32_t takerSide;      // 0-4, -1 unset
  int32_t keeperSide;     // 0-4
  int32_t outcome;        // PENALTY_SAVED / _OFF_TARGET / _GOAL, 0 none yet
  float target[3];
  int32_t contactTick;
  int32_t diveTick;
  int32_t leftFooted;  // the taker's preferred-foot flag
  int32_t keeperCommitted;
  int32_t diveIndex;  // -1 none
};
extern PenaltyRecord PENALTY_record;
void PENALTY_clearRecord();

// One entry of the dive table: the keeper's sequence, the outcome kind and
// the save parameter.
struct PenaltyDive {
  const char* sequence;
  int32_t outcome;
  int32_t saveParameter;
};
constexpr int PENALTY_DIVES = 100;
// The table's index for a taker side, keeper side and planned result; -1
// outside the ranges.
int PENALTY_diveIndex(int takerSide, int keeperSide, int plannedResult);
const PenaltyDive& PENALTY_dive(int index);

// The planned result from a uniform draw `r` (0-100), a second draw `v`
// (0-84), the attribute factors 13, 15 and 16 of a CPU taker.
int PENALTY_decideCpuResult(uint32_t r, uint32_t v, float f13, float f15, float f16);
// A human taker's planned result from his side's power-up level.
int PENALTY_decideHumanResult(float level, float f13, float f15, float f16);
// "PK_RESULT" when present, else the CPU's or the human's rule.
int PENALTY_decideResult(MatchPlayer* taker);

// The side a stick points to: heading in turns, magnitude 0-1; 2 (the
// middle) below half deflection or near straight ahead or back.
int PENALTY_stickSideFor(float heading, float magnitude);
int PENALTY_readStickSide(MatchPlayer* player);

// In the shoot-out when a goal wins or a miss loses; otherwise late in the
// first period or from the third on, with the taker's team level or a goal
// behind.
bool PENALTY_isPressureKick(const MatchPlayer* taker, int task, uint32_t shootoutFlags, int32_t period,
                            int32_t periodSeconds, int32_t periodLength, int32_t ownScore, int32_t otherScore);

// The kick animation's index: among the 8 penalty kicks foot + 2 x (side +
// 2 x soft); among the 64 shoot-out kicks (draw & 3) + 4 x (foot + 2 x
// (side + 2 x (soft + 2 x goal))).
int PENALTY_kickIndex(int foot, int side, bool soft);
int PENALTY_shootoutKickIndex(uint32_t draw, int foot, int side, bool soft, bool goal);
// The names of those kicks, into out (at least 32 bytes).
void PENALTY_kickName(int index, char* out);
void PENALTY_shootoutKickName(int index, char* out);
// The shoot-out kick's name for the foot, side and kind: drawn up to four
// times among the ones the bank holds, else the plain penalty kick of that
// side and foot (a bank without the 64 must not loop for ever).
void PENALTY_chooseShootoutKick(int foot, int side, bool soft, bool goal, char* out);

// Where the ball goes for the outcome: a goal inside the taker side's part
// of the goal (higher for sides 0 and 3), a save at the keeper's side on
// his line, off target past the post (over the bar for side 2). goalZ is
// the goal line's z.
void PENALTY_targetFor(int outcome, int takerSide, int plannedResult, float goalZ, uint32_t draw, float* out);

// Kicks and plans since the match began, by planned outcome.
struct PenaltyCounts {
  int32_t kicks, plannedGoals, plannedSaves, plannedOffTarget;
};
extern PenaltyCounts PENALTY_counts;
// A match start forgets the last match's record and counts.
void PENALTY_reset();

// The kick from the spot: the record cleared, the taker's side (the stick
// for a human, a draw for the CPU), the planned result, the keeper's chosen
// side (the goalkeeper module's), the dive table's outcome, and the ball
// kicked (kind 4) at that outcome's target. The keeper's dive itself is
// his own save.
void PENALTY_kickAtGoal(MatchPlayer* taker, const float* spot);
