// The player task table and the task switch.
//
// Every player runs one task at a time: a small state machine whose update
// runs once a tick, with an optional exit that runs when the task is left,
// and a flag word that tells the rest of the match how a player in the task
// behaves. The 48 tasks are rows of one constant table, PLAYER_TASKS; each
// row's update belongs to the module that owns the task (rules and set plays,
// goalkeeping, ball contact, tackles).
//
// A task ends only through the next PLAYER_setTask, which runs the old exit
// first, so an exit still sees its own task id, step and scratch. Main
// thread only, inside the AI tick.
#pragma once

#include <cstdint>

#include "match/core/matchteam.h"

// Task flags (no other bit is read).
constexpr uint32_t TASKF_NO_CHALLENGE = 0x001;   // may not challenge for the ball
constexpr uint32_t TASKF_BALL_PASSES = 0x002;    // the ball passes through his body
constexpr uint32_t TASKF_OWN_LOOK = 0x004;       // the look-at update leaves his target alone
constexpr uint32_t TASKF_OWN_ACCEL = 0x008;      // the task step leaves the acceleration limit
constexpr uint32_t TASKF_NOT_NEAREST = 0x020;    // skipped by the nearest-available query
constexpr uint32_t TASKF_SEPARATE = 0x080;       // pushes and is pushed by other bodies
constexpr uint32_t TASKF_KEEP_SEPARATE = 0x100;  // the switch keeps the separation flag
constexpr uint32_t TASKF_NO_TRANSITIONS = 0x200;
constexpr uint32_t TASKF_NO_TRANSITION_VARIANT = 0x400;
constexpr uint32_t TASKF_NO_IDLE = 0x800;
constexpr uint32_t TASKF_LOOK_AT_BALL = 0x1000;
constexpr uint32_t TASKF_LOOK_FLAG = 0x2000;

constexpr int TASK_COUNT = 48;
constexpr int TASK_DEADBALL = 0;
constexpr int TASK_RUNTO = 2;
constexpr int TASK_POSITIONING = 3;
constexpr int TASK_KEEPER_POSITIONING = 13;
constexpr int TASK_RECEIVE = 27;
constexpr int TASK_TRAP = 28;
constexpr int TASK_JOSTLE_FIRSTTIME = 37;
constexpr int TASK_SHIELD_SECOND = 39;
constexpr int TASK_SETPLAY_TAKER = 41;
constexpr int TASK_SETPLAY_WALL = 44;
constexpr int TASK_SETPLAY_POSITIONING = 45;
constexpr int TASK_SETPLAY_ROLE = 46;
constexpr int TASK_SETPLAY_BOX = 47;

struct PlayerTask {
  PlayerTaskFn update;  // never null
  PlayerTaskFn exit;    // may be null
  uint32_t flags;       // TASKF_*
};

extern const PlayerTask PLAYER_TASKS[TASK_COUNT];

// The flags of the task the player is in.
inline uint32_t PLAYER_taskFlags(const MatchPlayer* player) { return PLAYER_TASKS[player->task].flags; }

// Switches the player to a task (0..47, not range-tested): the old exit, a
// clean scratch, the new entry's operations and flag copies; a goalkeeper
// sent to task 3 gets 13. With runNow the new update runs once at once.
void PLAYER_setTask(MatchPlayer* player, int task, uint8_t runNow, intptr_t param1, intptr_t param2);
// The first half of the switch: the old exit and the clean scratch.
void PLAYER_leaveTask(MatchPlayer* player);
// The per-tick task step: the update (not while the AI ticks during a
// suspension), a due callback, the acceleration limit, the restart facing.
void PLAYER_stepTask(MatchPlayer* player);
// The per-tick step of an outfield player: the debug and practice set-ups,
// then the task step and the energy update.
void PLAYER_tick(MatchPlayer* player);
// The goalkeeper's per-tick step ends with it.
void PLAYER_stepTaskAndEnergy(MatchPlayer* player);
// Puts the body off the pitch beside the penalty area of the end his team
// defends when its flag is clear, and drops his body separation.
void PLAYER_parkOffPitch(MatchPlayer* player);
