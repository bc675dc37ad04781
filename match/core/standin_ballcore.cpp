#include "match/core/standin_ballcore.h"

#include <cstring>

#include "match/core/matchstate.h"
#include "match/core/standin_ai.h"
#include "match/players/standin_seats.h"
#include "platform/math.h"

namespace {
BallCoreStandin g_core;
}

BallCoreStandin& BALLCORE_standin() { return g_core; }
void BALLCORE_standinReset() { g_core = BallCoreStandin{}; }

int AI_getCurrentTick() { return AI_clock.matchTick; }
int AI_getPeriodType() { return AI_clock.periodType; }

void TEAM_notePossession(MatchPlayer* player, bool gained) {
  const PlayerSeat* s = SEATS_find(player);
  if (s) g_core.lastNotice[s->side] = gained ? 1 : -1;
}

