// Ball facts that the controllers read and the ball module does not give yet.
//
// Stand-in until the ball's height measure and the per-kick receiver value
// are served by the ball modules: both come from BALL_flightStandin(), which
// tests set.
#pragma once

// The larger of the ball's height and the height kept with its prediction.
float BALL_getHeightMeasure();
// The receiver value recorded for the current kick serial.
int BALL_getKickReceiverValue();

struct BallFlightStandin {
  float heightMeasure = 0.0f;
  int receiverValue = 0;
};
BallFlightStandin& BALL_flightStandin();
void BALL_flightStandinReset();
