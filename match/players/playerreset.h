// Per-player upkeep the match modules share: the player reset (match start,
// period starts, substitutes), the restart clearance that keeps players out
// of the ring around a restart spot (and out of the penalty area at a
// goalkeeper restart or a penalty), the idle move groups that keep a body's
// standing animation in line with the player's state (the injured limp, a
// goalkeeper stands alert with or without the ball), and the binding at AI
// init of the grade thresholds and the twelve move groups by name.
#pragma once

#include <cstdint>

struct MatchPlayer;

// The move groups resolved by name at AI init, by index in this order.
enum MoveGroupId {
  MG_INJURY_LOWER,         // "PLAYER_INJURY_LOWER_MG"
  MG_INJURY_UPPER,         // "PLAYER_INJURY_UPPER_MG"
  MG_WALK,                 // "PLAYER_WALK_MG"
  MG_PHASE,                // "PHASE_MOVEGROUP"
  MG_KEEPER_WITH_BALL,     // "KEEPER_WITH_BALL2_01_05"
  MG_KEEPER_NO_BALL,       // "KEEPER_NO_BALL3_01_05"
  MG_KEEPER_ANTICIPATION,  // "KEEPER_NO_BALL_ANTICIPATION01_05"
  MG_ARM_UP,               // "PLAYER_ARM_UP_MG"
  MG_PHASE_MARKING,        // "PHASE_MARKING_05"
  MG_JOSTLE_TEST,          // "JOSTLE_TEST_MG"
  MG_FREEKICK,             // "FREEKICK_MG"
  MG_DRIBBLE,              // "DRIBBLE_MOVEGROUP_05"
  MG_COUNT
};
extern const char* const PLAYER_MOVEGROUP_NAMES[MG_COUNT];
// Bank indices; -1 for a group the bank lacks.
extern int32_t PLAYER_moveGroups[MG_COUNT];

// Back on the pitch with clean state: at the spot (or, without one, at his
// formation home for the situation type), facing the ball, energy 1, task
// 0. refresh 1 also heals him and refreshes his maximum speed; in the first
// period condition and recovery rate are loaded as well. Null: nothing.
void PLAYER_reset(MatchPlayer* player, const float* spot, int type, int refresh);
void PLAYER_refreshFromSetup(MatchPlayer* player);
// The restart clearance, every tick outside open play. A player inside the
// ring walks out to 48 beyond it at speed 3; one whose walk would cross it
// stops on it. A player exactly on the spot walks out along +x.
void PLAYER_faceRestart(MatchPlayer* player);
// The grade thresholds bound, the move groups resolved, and the idle move
// groups of free play built from them (match/rules/idlemoves.h).
void PLAYER_bindAttributeThresholds();
// The move groups and idle move groups looked up again in the bank the match
// plays on: a bank loaded after AI_init (or a failed load that left the last
// match's bank) must not leave ids of another bank behind.
void PLAYER_resolveMoveGroups();
// The CPU decision-record count and the goal-line positioning countdown.
struct RestartCounters {
  int32_t decisionRecords;
  int32_t goalLineCountdown;
};
extern RestartCounters PLAYER_restartCounters;
void PLAYER_resetRestartCounters();
// Per tick after the look-at update: the limp of the injured, the walk of
// the healed, a goalkeeper's idle, then the body's frame. Null: the
// referee's body, while he takes part.
void PLAYER_updateIdleMoveGroup(MatchPlayer* player);

// The move group the body plays (-1 when it plays no sequence group).
int PLAYER_getBodyMoveGroup(const MatchPlayer* player);
// Starts a move group on the body from the controller pool (none when the
// pool is empty); the blend is passed to the body.
void PLAYER_startMoveGroup(MatchPlayer* player, int group, float blend);
// The same from a phase of the group (0 to 1 of its duration).
void PLAYER_startMoveGroupAt(MatchPlayer* player, int group, float blend, float phase);

// Goalkeeper idles.
bool PLAYER_isInNoBallIdle(const MatchPlayer* player);
int PLAYER_getNoBallIdleLevel(const MatchPlayer* player);
bool PLAYER_isInWithBallIdle(const MatchPlayer* player);
bool PLAYER_isInAlertIdle(const MatchPlayer* player);
void PLAYER_startNoBallIdle(MatchPlayer* player, bool alert);
void PLAYER_startWithBallIdle(MatchPlayer* player, bool alert);
void PLAYER_startAlertIdle(MatchPlayer* player, bool alert);
