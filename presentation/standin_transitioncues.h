// The in-match director's screen transitions at the match's big moments.
//
// Stand-in until match presentation is built: once a loop step (the
// director's update, outside the match tick) it watches the game state and
// the score and starts the render manager's transitions: the first period
// start fades the kick-off in from black (type 1), each later period start
// fades to black and holds it while the teams line up again (type 2, the
// half-time cue), the kick-off after it fades back in (type 14), and a goal
// plays the logo sweep (type 11). It only reads the match.
#pragma once

// Once a loop step.
void DIRECTOR_cueTransitions();
// Forgets what it has seen (the director's init and reset): the next
// period start is a match's first.
void DIRECTOR_resetTransitionCues();
