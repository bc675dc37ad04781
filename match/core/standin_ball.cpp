#include "match/core/standin_ball.h"

namespace {

BallPossessionStandin g_possession;

}  // namespace

int BALL_getPossessingTeam() {
  ++g_possession.calls;
  return g_possession.team;
}

BallPossessionStandin& BALL_possessionStandin() { return g_possession; }
void BALL_possessionStandinReset() { g_possession = BallPossessionStandin{}; }
