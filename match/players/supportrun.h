// Supporting runs, the second-stick flick and small player routines.
//
// A human on the ball can send a CPU teammate on a run (the call-for-run
// button), and the game sends one by itself now and then while a human
// holds the ball in the opponents' half: every tick he owns it a roll of
// 0.01 (deep: more than a sixth of the length in), 0.004 (elsewhere in that
// half) or 0.002 (in the far crossing zone), and on the third tick after
// his team's pass 0.1, 0.35 or 0.15. The runner is the pass's receiver or
// the aimed or stick teammate, else the teammate nearest the offside line
// but more than 240 from it. A first call sends him to the goal-side vertex
// of his Voronoi cell (kind 1), a second wide (kind 2), a third to the
// cell's forward-most vertex (kind 3); the target lies on the attacked
// goal line's z.
//
// The run words live in MatchPlayer::positioning (POSWORD_RUN_*,
// match/core/positioning.h). Draws come from the match generator in the
// order the routines name. Nothing allocates.
#pragma once

struct MatchPlayer;
#include "anim/bodyfwd.h"

void PLAYER_rollSupportRun(MatchPlayer* player, int afterKick);
void ACTION_callForRun(MatchPlayer* player, int argument);
MatchPlayer* PLAYER_findRunCandidate(MatchPlayer* player);
// Starts a CPU player's run to his run target: nothing for a human, an
// injured player, a busy countdown of 50 or more, task 7, outside play, or
// kind 4 already in task 2. Clears the run request in every case.
void PLAYER_startRun(MatchPlayer* player);
void PLAYER_flickAction(MatchPlayer* player, int argument);

// The body's requested speed, at most its maximum.
void PLAYER_setBodySpeed(PlayerBody* body, float speed);
void PLAYER_setTargetSpeed(MatchPlayer* player, float speed);
// A human player may challenge an opponent's pass: no goalkeeper holds the
// ball at his feet, none is in control, and the receiver is an opponent.
bool PLAYER_mayChallenge(MatchPlayer* player);
bool PLAYER_alwaysFalse(MatchPlayer* player);

// The run words (positioning) by name.
int PLAYER_getRunKind(const MatchPlayer* player);
void PLAYER_setRunKind(MatchPlayer* player, int kind);
