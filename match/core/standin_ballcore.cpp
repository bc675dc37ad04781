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

void STATS_addKick(MatchPlayer* player, int kind, const float* position) {
  if (g_core.kickCount > 0) {
    const KickHistoryEntry& newest = g_core.kicks[g_core.kickCount - 1];
    if (std::memcmp(newest.position, position, sizeof newest.position) == 0) return;
  }
  if (g_core.kickCount == 5) {
    std::memmove(g_core.kicks, g_core.kicks + 1, 4 * sizeof(KickHistoryEntry));
    --g_core.kickCount;
  }
  KickHistoryEntry& e = g_core.kicks[g_core.kickCount++];
  e.player = player;
  e.kind = kind;
  std::memcpy(e.position, position, sizeof e.position);
}
