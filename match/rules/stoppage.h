// Players' reactions while play is stopped (task 26).
//
// When play stops the team module and the goalkeeper code put their players
// in task 26. On its first tick the task plans a short list of actions from
// the kind of stoppage and the player's part in it: the fouling player turns
// to the referee, the scorer runs toward a corner flag and his teammates
// follow or cheer, the conceding side drops its heads, the shoot-out kicker
// and keeper react to the kick, players near a ball that went out appeal
// with a raised arm. Then the list runs action by action, several in one
// tick when they end at once, until the task is replaced. The list always
// ends in a settle without limit, so a plan never runs dry.
//
// The list (StoppageList) lives in the task scratch: six entries, the count,
// the current index, the ticks spent in it and which planner made the plan.
// Kinds of entry: 0 settle (glide to a stop, facing away from a run that
// turns too hard), 1 move to a point, 2 a reaction sequence of the bank,
// 3 slow down (with a reaction where the bank has one), 4 follow a player.
// An entry with a tick limit ends when it has run that many ticks.
//
// Reactions are the bank's sequences of kind 1, group 8, chosen by their
// category bits (every bit of the mask set); a low nibble of 0xF asks for
// the direction toward the look-at point (4 behind left, 1 left, 0 ahead,
// 2 right, 8 behind right). When nothing matches, the mask is relaxed by a
// fixed table of bit groups; when even that finds nothing, the reaction is
// skipped.
//
// Entries hold sequences and followed players as indices (bank index,
// player record index), so the task scratch hashes the same in every
// process. Everything runs inside the AI tick; nothing allocates; every
// draw is the match generator's.
#pragma once

#include <cstdint>

#include "anim/seqfwd.h"

struct MatchPlayer;

enum StoppageKind : int32_t {
  STOPPAGE_SETTLE = 0,
  STOPPAGE_MOVE = 1,
  STOPPAGE_REACTION = 2,
  STOPPAGE_SLOWDOWN = 3,
  STOPPAGE_FOLLOW = 4,
};

constexpr int STOPPAGE_MAXACTIONS = 6;

// Category bits of the reaction sequences (the masks the planners ask for).
constexpr uint32_t REACT_DIRECTION = 0x0000000F;  // 1 left, 2 right, 4 behind left, 8 behind right
constexpr uint32_t REACT_SLOWDOWN = 0x00000010;
constexpr uint32_t REACT_CHEER = 0x00000020;          // scorer after his run, nearby teammates
constexpr uint32_t REACT_OFF_PITCH = 0x00400000;      // the stop lies off the pitch
constexpr uint32_t REACT_GOALKICK_KICKER = 0x00020100;
constexpr uint32_t REACT_KEEPER_TO_MATE = 0x0120000F;
constexpr uint32_t REACT_OFFENDER = 0x0020100F;
constexpr uint32_t REACT_SHOOTOUT_MISS = 0x02100000;
constexpr uint32_t REACT_SHOOTOUT_MISS_DECIDED = 0x02000100;
constexpr uint32_t REACT_SHOOTOUT_SCORED = 0x02080000;
constexpr uint32_t REACT_SHOOTOUT_SCORED_DECIDED = 0x02000020;
constexpr uint32_t REACT_KEEPER_SAVED = 0x00480000;
constexpr uint32_t REACT_KEEPER_BEATEN = 0x00500000;
constexpr uint32_t REACT_OWN_GOAL_IN_AREA = 0x00420100;
constexpr uint32_t REACT_OWN_GOAL = 0x00020100;
constexpr uint32_t REACT_GOAL_FAR = 0x00080000;
constexpr uint32_t REACT_CONCEDED = 0x00100000;

// Where the reactions sit in the bank.
constexpr int STOPPAGE_REACTION_KIND = 1;
constexpr int STOPPAGE_REACTION_GROUP = 8;

struct StoppageAction {
  int32_t kind;  // StoppageKind
  uint32_t mask;
  float target[3];
  float lookAt[3];
  uint8_t raisedArm;
  uint8_t unused[3];
  int32_t sequence;  // bank index of the chosen sequence, -1 none
  int32_t followed;  // player record index (0-21), -1 none
  int32_t endTick;
  float speed;
  int32_t subStep;
  int32_t limit;  // ticks; 0 no limit
};

// Which planner made the plan.
enum StoppageOutcome : int32_t { STOPPAGE_PLAN_NONE = 0, STOPPAGE_PLAN_FIRST = 1, STOPPAGE_PLAN_FALLBACK = 2 };

struct StoppageList {
  StoppageAction entries[STOPPAGE_MAXACTIONS];
  int32_t count;
  int32_t index;
  int32_t ticks;  // in the current entry
  int32_t outcome;
};

// The player's list in his task scratch.
StoppageList* STOPPAGE_list(MatchPlayer* player);

// ---- the task ---------------------------------------------------------------
// Task 26. In game state 9, 3, 5 or 6 the player goes to task 3 (13 for a
// goalkeeper) and nothing else happens; a goalkeeper's planned save words
// are zeroed every tick. Step 0 (first tick) stops the body's gestures,
// glides on along the run, builds the list (in practice a drawn wait of 0
// to 9 ticks, which never ends when drawn 0, and a slow-down; in a match the
// wait of states 10, 11, 16 and 17 shortened by the time already spent in
// the state and left out at 0 or less, then the first planner, else the
// fallback) and ends it with a settle. Step 1 runs the entries; step 2 is
// idle.
void STOPPAGE_reactionTask(MatchPlayer* player);
// Leaving task 26: the walk group starts (blend 4), the body stops where it
// is and turns to the ball, the player's walk flag is set.
void STOPPAGE_reactionExit(MatchPlayer* player);

// The stoppage the planners react to: the game state; in state 8 (or with
// restart kind 6 outside state 12) the restart kind; once the result is
// decided (outside a shoot-out kick) 6 when the previous state was 7, else
// the match-end record's end state.
int STOPPAGE_effectiveState();

// ---- planners ---------------------------------------------------------------
// The first planner by the effective state: 1-3 the ball that went out
// (goal-kick kicker's dejection, the keeper toward a teammate more than 160
// away, appeals near the ball), 6 and 7 the shoot-out kicker and keeper,
// 10 and 11 the offender toward the referee (and at an offside the
// opposing keeper's raised arm), 13 the scorer. False: no plan.
bool STOPPAGE_planReaction(StoppageList* list, MatchPlayer* player);
// The second planner: always plans (shoot-out walk back, the goal's
// teammates and opponents by distance to the scorer, else a slow-down).
bool STOPPAGE_planFallback(StoppageList* list, MatchPlayer* player);

// ---- builders (false when the list is full: a seventh entry is refused) ----
void STOPPAGE_clearActions(StoppageList* list);
bool STOPPAGE_addWait(StoppageList* list, int32_t limit);
// Target and look-at both the point.
bool STOPPAGE_addMove(StoppageList* list, const float* point, float speed, bool raisedArm, int32_t limit);
// point null: no look-at point (left at 0).
bool STOPPAGE_addReaction(StoppageList* list, const float* point, uint32_t mask, int32_t limit);
bool STOPPAGE_addSlowDown(StoppageList* list, const float* point, bool raisedArm, int32_t limit);
bool STOPPAGE_addFollow(StoppageList* list, const MatchPlayer* followed);

// ---- runners: (entry, player, ticks in the entry) -> done -------------------
bool STOPPAGE_runSettle(StoppageAction* action, MatchPlayer* player, int32_t ticks);
bool STOPPAGE_runMove(StoppageAction* action, MatchPlayer* player, int32_t ticks);
bool STOPPAGE_runReaction(StoppageAction* action, MatchPlayer* player, int32_t ticks);
bool STOPPAGE_runSlowDown(StoppageAction* action, MatchPlayer* player, int32_t ticks);
bool STOPPAGE_runFollow(StoppageAction* action, MatchPlayer* player, int32_t ticks);

// ---- reaction choice and the body -------------------------------------------
// The reaction for the mask (see the top of this file): the bank's sequences
// whose own speed (negated for a sequence turning more than a quarter) lies
// within 0.5 of the best match to the body's speed (negated when he runs
// more than 0.3 of a turn away from his facing); uniform among them by the
// k-th-draw rule. For an off-pitch stop without direction bits the
// sequences that leave him facing within a quarter turn of the centre spot
// are preferred. Null when none is left after the relaxation table.
const Animation::Bank::Sequence* STOPPAGE_chooseReaction(uint32_t mask, MatchPlayer* player, const float* lookAt);
// The direction bits toward the point: d, the heading to it less the
// target heading (wrapped), below -0.375 gives 4, below -0.125 gives 1,
// above 0.375 gives 8, above 0.125 gives 2, else 0 (also without a point).
uint32_t STOPPAGE_directionBits(const MatchPlayer* player, const float* point);
// 1 when the body's stride phase matches the sequence's start phase (within
// 0.01 of a half turn), 2 when it is opposite (beyond 0.24), else 0: wait.
int STOPPAGE_comparePhase(const MatchPlayer* player, const Animation::Bank::Sequence* sequence);
// The body plays a sequence node that has not reached its end, or its busy
// flag is set.
bool STOPPAGE_isBusy(const MatchPlayer* player);
// The figure's heading; the target heading while he comes out of a
// reception on a move group.
float STOPPAGE_getFacing(const MatchPlayer* player);

// ---- counts for the match tools (not match state) ---------------------------
// Plans by the stoppage they answered (0 a goal, 1 a foul or offside, 2 any
// other) and entries by kind; appeals are entries with the raised arm;
// reactions played count the sequences a reaction or slow-down started.
enum StoppageCause : int32_t { STOPPAGE_AFTER_GOAL = 0, STOPPAGE_AFTER_FOUL = 1, STOPPAGE_AFTER_OTHER = 2 };
struct StoppageCounts {
  int32_t plans[3][3];    // [cause][StoppageOutcome]
  int32_t entries[3][5];  // [cause][StoppageKind], the closing settle left out
  int32_t appeals[3];
  int32_t reactionsPlayed;
};
StoppageCounts& STOPPAGE_counts();

// ---- timed player actions (PLAYER_setActionTimeout) -------------------------
// The raised arm; nothing in tasks 27 and 28 or off a move group.
void RULES_raiseArm(MatchPlayer* player);
// The appeal: the raised arm, lowered again after 20 to 39 ticks.
void RULES_appealArmUp(MatchPlayer* player);
// Back from the raised arm to the running move group.
void RULES_appealArmDown(MatchPlayer* player);
