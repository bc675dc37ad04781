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
namespace Animation {
class AnimationController;
namespace Bank {
class Sequence;
class AnimationControllerType9;
}
}  // namespace Animation

// The move groups resolved by name at AI init, by index in this order: the
// locomotion (direction blend sets) a body plays while the match steers it.
enum MoveGroupId {
  MG_INJURY_LOWER,         // "LOCO_INJURY_LOWER_DS", the limp
  MG_INJURY_UPPER,         // "LOCO_INJURY_UPPER_DS"
  MG_WALK,                 // "LOCO_WALK_DS"
  MG_PHASE,                // "LOCO_PHASE_DS", the run in any direction
  MG_KEEPER_WITH_BALL,     // "LOCO_KEEPER_BALL_DS"
  MG_KEEPER_NO_BALL,       // "LOCO_KEEPER_IDLE_DS"
  MG_KEEPER_ANTICIPATION,  // "LOCO_KEEPER_ALERT_DS"
  MG_ARM_UP,               // "LOCO_ARM_UP_DS"
  MG_PHASE_MARKING,        // "LOCO_MARKING_DS"
  MG_JOSTLE_TEST,          // "LOCO_JOSTLE_DS"
  MG_FREEKICK,             // "LOCO_FREEKICK_DS"
  MG_DRIBBLE,              // "LOCO_DRIBBLE_DS"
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

// The move group (the bank index of the direction set) the body's
// locomotion node plays; -1 when it plays none.
int PLAYER_getBodyMoveGroup(const MatchPlayer* player);
// A locomotion node from the controller pool on a move group's direction
// set (by entry or by name), its reference not yet taken; null when the
// entry is no direction set or the pool is empty.
Animation::AnimationController* PLAYER_makeMoveGroup(const Animation::Bank::Sequence* group, float turnOffset,
                                                     float speed, float phase);
Animation::AnimationController* PLAYER_makeMoveGroupNamed(const char* name, float turnOffset, float speed,
                                                          float phase);
// An in-place facing controller (anim/facingctrl.h) on the jostle move
// group's set ("LOCO_JOSTLE_DS"), with the facing and speed it restores at
// its start, its reference not yet taken; null when the bank lacks the set
// or the pool is empty.
Animation::Bank::AnimationControllerType9* PLAYER_makeContest(float facing, float speed);
// The body's current controller when it is an in-place facing controller,
// else null.
Animation::Bank::AnimationControllerType9* PLAYER_getContest(const MatchPlayer* player);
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
