#include "match/core/matchstats.h"

#include "shell/matchsetup.h"

MatchStatisticsBlock STATS_block;

int STATS_getRowIndex(int team, int32_t playerId) {
  if (team != 0 && team != 1) return 0;
  const int slot = MatchSetup::Instance()->teams[team].FindPlayerIndex(playerId);
  return slot < 0 ? 0 : slot;
}
