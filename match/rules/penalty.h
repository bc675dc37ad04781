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

#include "anim/seqfwd.h"

struct MatchPlayer;

// Planned results: 0 a weak kick, 1 a good one, 2 a fine one, 3 off target.
// Outcome kinds: 1 saved, 2 off target, 3 goal.
constexpr int PENALTY_SAVED = 1, PENALTY_OFF_TARGET = 2, PENALTY_GOAL = 3;

struct PenaltyRecord {
  int32_t plannedResult;  // 0-3
  int32_t takerSide;      // 0-4, -1 unset
  int32_t keeperSide;     // 0-4
  int32_t outcome;        // PENALTY_SAVED / _OFF_TARGET / _GOAL, 0 none yet
  float target[3];        // where the ball meets the keeper or the goal line
  int32_t contactTick;    // the tick it gets there (the dive's contact)
  int32_t diveTick;
  int32_t leftFooted;  // the taker's preferred-foot flag
  int32_t keeperCommitted;
  int32_t diveIndex;  // -1 none
  // A save: where his hands meet the ball and where they send it.
  float saveContact[3];
  float saveTarget[3];
  int32_t saveTicks;
  int32_t kickSerial;  // the ball's serial of the taker's strike, -1 before it
  int32_t reactionIndex;  // the shoot-out taker's follow-through (bank index), -1 none
};
extern PenaltyRecord PENALTY_record;
void PENALTY_clearRecord();
// The taker of the spot kick being taken (a match penalty or a shoot-out
// kick), null between kicks; the goalkeeper's positioning reads it.
MatchPlayer* PENALTY_getRecordedTaker();
// A human side's spot kicks are taken, and kept, by its humans in turn: a
// player of a side with human controllers but none of his own is given the
// one the shoot-out's kick number names.
void PENALTY_giveKickNumberController(MatchPlayer* player);
void PENALTY_setRecordedTaker(MatchPlayer* taker);
// The player the ball on the spot is waiting for: the recorded taker until
// his strike (he never owns it there), null otherwise.
MatchPlayer* PENALTY_getSpotHolder();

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
// The side a charged aim points to (x across the goal line, the x its
// target takes; y its height), for the goal at goalZ: 2 near the middle,
// else the pair on the aim's side of the goal, high above half the goal's
// height.
int PENALTY_aimSideFor(float x, float y, float goalZ);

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
// The names of those kicks, into out (at least 48 bytes). The bank holds
// the left-foot kicks only: the foot bit (bit 0 of either index) plays the
// same kick mirrored.
void PENALTY_kickName(int index, char* out);
void PENALTY_shootoutKickName(int index, char* out);
inline bool PENALTY_kickMirrored(int index) { return (index & 1) != 0; }
// The shoot-out kick's name for the foot, side and kind: drawn up to four
// times among the ones the bank holds, else the plain penalty kick of that
// side and foot (a bank without the 64 must not loop for ever).
void PENALTY_chooseShootoutKick(int foot, int side, bool soft, bool goal, char* out);

// Where the ball goes for the outcome: a goal inside the taker side's part
// of the goal (higher for sides 0 and 3), a save at the keeper's side on
// his line, off target past the post (over the bar for side 2). goalZ is
// the goal line's z.
void PENALTY_targetFor(int outcome, int takerSide, int plannedResult, float goalZ, uint32_t draw, float* out);

// Spot kicks since the match began: struck by the taker's task, by the
// outcome the dive table planned, dives the keeper's task played and saves
// it struck.
struct PenaltyCounts {
  int32_t kicks, plannedGoals, plannedSaves, plannedOffTarget;
  int32_t dives, saves;
};
extern PenaltyCounts PENALTY_counts;
// A match start forgets the last match's record, taker and counts.
void PENALTY_reset();

// The outcome the dive table gives the record's sides and plan (0 when a
// side is unset).
int PENALTY_plannedOutcome(const PenaltyRecord& r);
// A side without a goalkeeper faces the kick: the outcome's target from
// PENALTY_targetFor, reached 45 ticks from now.
constexpr int32_t PENALTY_NO_KEEPER_TICKS = 45;
void PENALTY_planWithoutKeeper(float goalZ);

// ---- the taker (tasks 11 and 12, penaltytaker.cpp) ---------------------------
constexpr int TASK_PENALTY_TAKER = 11;
constexpr int TASK_SHOOTOUT_TAKER = 12;
constexpr int EVENT_PENALTY_TAKER_READY = 166;
constexpr int EVENT_PENALTY_READY = 87;    // {taker}
constexpr int EVENT_PENALTY_STRUCK = 82;   // {taker, 0, kind 4, power 0-100}
constexpr int EVENT_PENALTY_KICK = 88;     // {taker}
constexpr int PENALTY_KICK_KIND = 4;
// The sequence whose offsets place every run-up before the kick is chosen.
constexpr const char* PENALTY_RUNUP_SEQUENCE = "PK_SOFT_LF_L";

// The taker's scratch: no pointers, so the state hash reads it as it is.
struct PenaltyTakerScratch {
  float runUp[3];         // where his run-up starts
  float contactPoint[3];  // where he stands at the strike
  int32_t contactTick;    // his strike
  int32_t deadline;       // a human's last tick to take it
  int32_t kickIndex;      // the kick played (its bank index), -1 none
  int32_t mirrored;
};
PenaltyTakerScratch* PENALTY_takerScratch(MatchPlayer* player);

// Where the run-up of a kick starts from the spot, for a taker attacking
// along `attackHeading`: behind the ball by the kick's walk to its strike
// (its event 28 frame at the run-up speed) and its contact distance (event
// 27), off the line by its event 21 angle, mirrored for the other foot. A
// missing sequence gives the shipped kick's run-up.
void PENALTY_getRunUpOffset(const Animation::Bank::Sequence* kick, bool mirrored, const float* spot, float attackHeading,
                            float* runUp, float* contactPoint);

// Task 11 (a penalty in the match) and 12 (a shoot-out kick): he stands at
// his run-up, waits for the teams (a human for his kick input or the time
// limit), chooses his side and the planned result, sends the keeper to his
// dive (task 25), plays the kick and strikes the ball at the dive's target
// to arrive at its contact tick; events 166, 87, 82, 46 (47 in the
// shoot-out) and 88.
void PENALTY_takerTask(MatchPlayer* player);
