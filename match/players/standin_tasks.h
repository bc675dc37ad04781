// Task updates of modules not built yet, so that a match on the stand-ins
// moves its players. Each runs over the player's seat of the rules and
// ball-contact stand-ins (match/players/standin_seats.h), bound to his body
// on first use: the kick-off pair's tasks (8, 9) give the seat his place
// from the team positioning (TEAM_targets; kept onside, 48 inside the
// pitch) and run the rules' move task (a CPU player walks there, a human
// one toward his stick point); every other task holds the body where it
// stands. Under each of them the seat's kick playback goes on, and a task
// switch the seat makes switches the player. (The positioning tasks 0-3 are
// the rules' own, which know nothing of seats: a kick started there plays
// out in the hold row of task 35. The trap task 28 is its own module.)
//
// Stand-in until the rules and set plays and the ball-contact modules land;
// each replaces its rows of PLAYER_TASKS and its answer here.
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
