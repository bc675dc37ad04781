// Task updates of modules not built yet. Each runs over the player's seat
// of the rules and ball-contact stand-ins (match/players/standin_seats.h),
// bound to his body on first use: the hold task (35) keeps the body where
// it stands, and the trap task's owner play hands the trapped ball to the
// seat's owner. Under each of them the seat's kick playback goes on, and a
// task switch the seat makes switches the player. (The positioning tasks
// 0-3 are the rules' own, which know nothing of seats: a kick started there
// plays out in the hold row of task 35. The trap task 28 is its own module.)
//
// Stand-in until the ball-contact modules land; each replaces its rows of
// PLAYER_TASKS and its answer here.
#pragma once

#include "match/players/goaliestate.h"

struct MatchPlayer;

// The trap task's owner: after the trap gave him the ball the seat's owner
// play runs (and his kick's playback); true while it does (the trap's own
// steps then wait).
bool STANDIN_trapOwnerPlay(MatchPlayer* player);
// The trap's contact gave him the ball: the seat's owner takes it.
void STANDIN_trapBallTaken(MatchPlayer* player);
void STANDIN_taskHold(MatchPlayer* player);
