// A ball fact that the controllers read and the ball module does not give
// yet.
//
// Stand-in until the reception records carry the per-kick receiver value:
// it comes from BALL_flightStandin(), which tests set. (The ball's height
// measure is the ball state's own, match/core/ballstate.h.)
#pragma once

#include "match/core/ballstate.h"

// The receiver value recorded for the current kick serial.
int BALL_getKickReceiverValue();

struct BallFlightStandin {
  int receiverValue = 0;
};
BallFlightStandin& BALL_flightStandin();
void BALL_flightStandinReset();
