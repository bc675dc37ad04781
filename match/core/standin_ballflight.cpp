#include "match/core/standin_ballflight.h"

namespace {
BallFlightStandin g_flight;
}

float BALL_getHeightMeasure() { return g_flight.heightMeasure; }
void BALL_getKickTarget(float* out) {
  for (int i = 0; i < 3; ++i) out[i] = g_flight.kickTarget[i];
}
MatchPlayer* BALL_getLastKicker() { return g_flight.lastKicker; }
int BALL_getKickReceiverValue() { return g_flight.receiverValue; }
int BALL_ticksSinceKick() { return g_flight.ticksSinceKick; }

BallFlightStandin& BALL_flightStandin() { return g_flight; }
void BALL_flightStandinReset() { g_flight = BallFlightStandin{}; }
