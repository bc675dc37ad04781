// The match's answers to the dribble controller (anim/dribblectrl.h): the
// ball's prediction, velocity and kicks, possession, the owner's reception,
// graded tunings and his body's slide and fade, over the match core and the
// player-action code. The animation library does not link the match, so
// the match installs them before a dribble is played.
// Main thread only.
#pragma once

// Installs the match's table (kept for the process; installing again is
// harmless).
void DRIBBLE_installServices();
