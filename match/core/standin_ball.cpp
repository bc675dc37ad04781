#include "match/core/standin_ball.h"

namespace {

BallPossessionStandin g_possession;

}  // namespace

int BALL_getPossessingTeam() {
  ++g_possession.calls;
  return g_possession.team;
}

MatchPlayer* BALL_getOwner() { return g_possession.owner; }
MatchPlayer* BALL_getLastPlayer() { return g_possession.lastPlayer; }
MatchPlayer* BALL_getIntendedReceiver() { return g_possession.intendedReceiver; }
bool BALL_isInHands() { return g_possession.inHands; }
MatchPlayer* BALL_getTeamLastKicker(int team) {
  return team == 0 || team == 1 ? g_possession.teamLastKicker[team] : nullptr;
}

BallPossessionStandin& BALL_possessionStandin() { return g_possession; }
void BALL_possessionStandinReset() { g_possession = BallPossessionStandin{}; }
