// Ball flight and kick facts that the controllers read.
//
// Stand-in until the ball flight, prediction and kick issues land: the
// values come from BALL_flightStandin(), which tests set.
#pragma once

struct MatchPlayer;

// The larger of the ball's height and the height kept with its prediction.
float BALL_getHeightMeasure();
// The current kick's target point.
void BALL_getKickTarget(float* out);
// The player who kicked the ball last (null: none).
MatchPlayer* BALL_getLastKicker();
// The receiver value recorded for the current kick serial.
int BALL_getKickReceiverValue();
// Ticks since the last kick.
int BALL_ticksSinceKick();

struct BallFlightStandin {
  float heightMeasure = 0.0f;
  float kickTarget[3] = {0, 0, 0};
  MatchPlayer* lastKicker = nullptr;
  int receiverValue = 0;
  int ticksSinceKick = 1000;
};
BallFlightStandin& BALL_flightStandin();
void BALL_flightStandinReset();
