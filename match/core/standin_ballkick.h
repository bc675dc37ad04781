// The kick the contact stand-in's strike frame asks for, until the kick
// solvers land: the kicker lets the ball go (events 52 and 28), becomes the
// last kicker and the ball flies straight to the target, arriving after the
// kick's ticks (25 when it names none). The stand-in's trap gives the ball
// through BALL_takePossession at the feet.
#pragma once

// Fills the contact stand-in's launch and possession hooks.
void BALL_installKickStandin();
