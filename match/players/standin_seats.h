// The kinematic bodies of the 22 players and the stand-in state the player
// and rules stand-ins keep per player, bound to the players' records.
//
// Stand-in until the players-and-teams records carry their bodies: the
// match frame binds each player record (an opaque MatchPlayer pointer) to
// a seat (side, line-up index, kick-off spot) and the stand-ins find the
// body through it. SEATS_tick runs each bound player's stand-in task and
// advances his body one tick. Fixed tables: nothing allocates.
#pragma once

#include "anim/body.h"

struct MatchPlayer;

constexpr int SEATS_COUNT = 22;
constexpr int SEATS_PER_SIDE = 11;

struct PlayerSeat {
  MatchPlayer* player = nullptr;  // null: the seat is free
  int side = 0;
  int index = 0;
  PlayerBody* body = nullptr;  // the player's body, or ownBody
  PlayerBody ownBody;
  int task = 0;        // the stand-in task the seat runs (0-3 rules, 28 trap, others hold)
  int syncedTask = 0;  // the task the seat and the player record last agreed on
  int taskStep = 0;
  int controller = -1;  // human controller index, -1 for the CPU
  float kickOffSpot[3] = {0, 0, 0};
  float target[3] = {0, 0, 0};  // the team-positioning target
  bool hasTarget = false;       // false: the kick-off spot serves
  int dribblingGrade = 1;  // 0 poor .. 3 excellent
};

// Binds a player record to seat (side, index) with his kick-off spot; null
// when side or index is out of range. With a body (the player record's) the
// seat moves that body and leaves it where it stands; without one it stands
// a body of its own at the spot.
PlayerSeat* SEATS_bind(MatchPlayer* player, int side, int index, const float* kickOffSpot,
                       PlayerBody* body = nullptr);
// The seat of a player record, its task word following a switch of the
// player's own that no stand-in has seen; a match player (with a body and a team) who
// is not bound yet is bound at his line-up seat, moving his own body; null
// for anybody else.
PlayerSeat* SEATS_find(const MatchPlayer* player);
PlayerSeat* SEATS_at(int side, int index);
// Frees every seat (match phase end) and stops every sequence.
void SEATS_reset();
// One tick of every bound seat in seat order: its task, its kick playback,
// then its body.
void SEATS_tick();
// The stand-in tasks of one side's bound seats (the match frame's per-team
// player update; the frame advances the bodies itself). Side 0 also counts
// the stand-ins' tick.
void SEATS_runTasks(int side);
// One tick of the positioning tasks 0 to 3 for a seat: a CPU player runs to
// his positioning target (his kick-off spot until the positioning writes
// targets), a human-controlled one toward his stick point.
void RULES_runMoveTask(PlayerSeat* seat);
// Whether a task is the rules' and holds the seat's body (4 to 12, 25, 26,
// 40-47).
bool RULES_isHoldTask(int task);
// The match tick the stand-ins count in (advanced by SEATS_tick).
int SEATS_tickCount();
