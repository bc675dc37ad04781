// Task updates of modules not built yet, so that a match on the stand-ins
// moves its players. Each runs over the player's seat of the rules and
// ball-contact stand-ins (match/players/standin_seats.h), bound to his body
// on first use: the dead-ball positioning tasks (0-3) give the seat his
// formation place from the team positioning (TEAM_targets; kept onside at
// a dead ball, 48 inside the pitch) and run the rules' move task (a CPU
// player walks there, a human one toward his stick point); every other
// task holds the body
// where it stands. Under every task the seat's kick playback goes on, and a task
// switch the seat makes switches the player.
//
// Stand-in until the rules and set plays, goalkeeping, ball-contact,
// stumble and goalkeeper modules land; each replaces its rows of PLAYER_TASKS
// and its answer here.
#pragma once

#include "match/players/goaliestate.h"

struct MatchPlayer;

void STANDIN_taskPositioning(MatchPlayer* player);
// The trap task's owner: after the trap gave him the ball the seat's owner
// play runs (and his kick's playback); true while it does (the trap's own
// steps then wait).
bool STANDIN_trapOwnerPlay(MatchPlayer* player);
// The trap's contact gave him the ball: the seat's owner takes it.
void STANDIN_trapBallTaken(MatchPlayer* player);
void STANDIN_taskHold(MatchPlayer* player);
// Exit of the tasks that have one (27, 28, 31, 37, 44): nothing to undo.
void STANDIN_taskExit(MatchPlayer* player);
