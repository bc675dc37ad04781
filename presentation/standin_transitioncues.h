// The in-match director's screen transitions at the match's big moments.
//
// Stand-in until match presentation is built: once a loop step (the
// director's update, outside the match tick) it watches the game state and
// the score and starts the render manager's transitions: the first period
// start fades the kick-off in from black (type 1), each later period start
// fades to black and holds it while the teams line up again (type 2, the
// half-time cue), the kick-off after it fades back in (type 14), and a goal
// plays the logo sweep (type 11) as the cut to its replay, the replay's delay
// (REPLAY_GOALDELAYTICKS match ticks) after the goal, whether a replay then
// plays or not: swept at the goal itself, it covered the ball in the net. It
// only reads the match.
#pragma once

#include <cstdint>

// Once a loop step.
void DIRECTOR_cueTransitions();
// Forgets what it has seen (the director's init and reset): the next
// period start is a match's first.
void DIRECTOR_resetTransitionCues();
// Ours, for tests: the goal sweeps cued since the reset and the match tick of
// the last (-1 before any).
int DIRECTOR_goalSweepsCued(int32_t* lastTick);
