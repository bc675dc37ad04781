/*
 * Keeps each team's listed ids and finds a player's slot by searching them in order.
 */
#include "render/standin_players.h"

namespace {
int32_t g_ids[2][11];
int g_counts[2];
}  // namespace

void RM_setMatchPlayers(int team, const int32_t* playerIds, int count) {
  if (team != 0 && team != 1) return;
  if (count < 0) count = 0;
  if (count > 11) count = 11;
  for (int n = 0; n < count; ++n) g_ids[team][n] = playerIds[n];
  g_counts[team] = count;
}

int RM_getPlayerSlot(int team, int32_t playerId) {
  if (team != 0 && team != 1) return -1;
  // Ids past the count may be left from a longer list, so the search stops at g_counts. For team
  // 1, n = 2 gives slot 13.
  for (int n = 0; n < g_counts[team]; ++n)
    if (g_ids[team][n] == playerId) return team * 11 + n;
  return -1;
}
