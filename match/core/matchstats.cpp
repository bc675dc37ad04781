#include "match/core/matchstats.h"

#include "shell/matchsetup.h"

MatchStatisticsBlock STATS_block;

int STATS_getRowIndex(int team, int32_t playerId) {
  if (team != 0 && team != 1) return 0;
  const int slot = MatchSetup::Instance()->teams[team].FindPlayerIndex(playerId);
  return slot < 0 ? 0 : slot;
}

void STATS_reset() {
  STATS_block = MatchStatisticsBlock{};
  for (int team = 0; team < 2; ++team)
    for (int slot = 0; slot < STATS_ROWS; ++slot)
      STATS_block.teams[team].players[slot].condition =
          1.0f - 0.01f * static_cast<float>(MatchSetup::Instance()->teams[team].players[slot].fatigue);
}
