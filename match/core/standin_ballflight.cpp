/*
 * Hands out a single settable value, which is 0 until someone writes it.
 */
#include "match/core/standin_ballflight.h"

namespace {
BallFlightStandin g_flight;
}

int BALL_getKickReceiverValue() { return g_flight.receiverValue; }

BallFlightStandin& BALL_flightStandin() { return g_flight; }
void BALL_flightStandinReset() { g_flight = BallFlightStandin{}; }
