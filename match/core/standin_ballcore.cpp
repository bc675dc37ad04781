/*
 * Keeps possession notices and the kick history in one record, and reads the tick and period type
 * from AI_clock. Player lookups go through the seats, which supply the side and the body position.
 */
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

// Returns null with a distance of 0 when the side has no seated player, so callers must test the
// player before trusting the distance.
MatchPlayer* TEAM_findNearestPlayer(int side, const float* point, float* distance) {
  MatchPlayer* best = nullptr;
  float bestD = 0;
  for (int i = 0; i < SEATS_PER_SIDE; ++i) {
    PlayerSeat* s = SEATS_at(side, i);
    if (!s || !s->player) continue;
    const float dx = s->body->position[0] - point[0], dz = s->body->position[2] - point[2];
    const float d = MATH_sqrt(dx * dx + dz * dz);
    // The strict comparison leaves a tie with the lower seat index.
    if (!best || d < bestD) best = s->player, bestD = d;
  }
  if (distance) *distance = bestD;
  return best;
}

void TEAM_notePossession(MatchPlayer* player, bool gained) {
  const PlayerSeat* s = SEATS_find(player);
  if (s) g_core.lastNotice[s->side] = gained ? 1 : -1;
}

void STATS_addKick(MatchPlayer* player, int kind, const float* position) {
  // Positions are compared byte for byte, and only against the newest entry.
  if (g_core.kickCount > 0) {
    const KickHistoryEntry& newest = g_core.kicks[g_core.kickCount - 1];
    if (std::memcmp(newest.position, position, sizeof newest.position) == 0) return;
  }
  // A full history drops its oldest entry, so index 0 is the oldest and kickCount - 1 the newest.
  if (g_core.kickCount == 5) {
    std::memmove(g_core.kicks, g_core.kicks + 1, 4 * sizeof(KickHistoryEntry));
    --g_core.kickCount;
  }
  KickHistoryEntry& e = g_core.kicks[g_core.kickCount++];
  e.player = player;
  e.kind = kind;
  std::memcpy(e.position, position, sizeof e.position);
}
