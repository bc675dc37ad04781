#include "match/core/standin_ball.h"

#include "match/core/standin_ai.h"
#include "match/core/standin_calls.h"

namespace {

BallPossessionStandin g_possession;

}  // namespace

int BALL_getPossessingTeam() {
  // The team is a field of its own, so setting or releasing the owner does not change this answer.
  ++g_possession.calls;
  return g_possession.team;
}

void BALL_init() { STANDINCALLS_note("BALL_init"); }
void BALL_resetForPeriod() { STANDINCALLS_note("BALL_resetForPeriod"); }

void BALL_place(const float position[3]) {
  STANDINCALLS_note("BALL_place");
  BallState& ball = AI_standin().ball;
  for (int i = 0; i < 3; ++i) ball.position[i] = position[i];
}

void BALL_tick() { STANDINCALLS_note("BALL_tick"); }
void BALL_advance(int32_t) { STANDINCALLS_note("BALL_advance"); }

void BALL_releasePossession() {
  STANDINCALLS_note("BALL_releasePossession");
  ++g_possession.releases;
  // Only the owner is cleared; the intended receiver, last player and hands flag keep their
  // values.
  g_possession.owner = nullptr;
}

MatchPlayer* BALL_getOwner() { return g_possession.owner; }
MatchPlayer* BALL_getLastPlayer() { return g_possession.lastPlayer; }
MatchPlayer* BALL_getIntendedReceiver() { return g_possession.intendedReceiver; }
bool BALL_isInHands() { return g_possession.inHands; }
int32_t BALL_ticksSinceLaunch() { return g_possession.ticksSinceLaunch; }
void BALL_setRestartDirection(float value) { g_possession.restartDirection = value; }

BallPossessionStandin& BALL_possessionStandin() { return g_possession; }
void BALL_possessionStandinReset() { g_possession = BallPossessionStandin{}; }
