#include "match/core/matchstats.h"

#include <cstring>
#include <initializer_list>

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

void STATS_hashState(void (*word)(void* context, uint32_t w), void* context) {
  const MatchStatisticsBlock& b = STATS_block;
  for (int32_t v : {b.scores[0], b.scores[1], b.goalCount, b.bookingCount, b.shotCount, b.injuryCount,
                    b.kickCount, b.substitutionCount})
    word(context, static_cast<uint32_t>(v));
  for (const TeamMatchStats& t : b.teams)
    for (const PlayerMatchStats& r : t.players) {
      uint32_t condition;
      std::memcpy(&condition, &r.condition, sizeof condition);
      for (uint32_t w : {static_cast<uint32_t>(r.playerId), condition,
                         static_cast<uint32_t>(r.flags | r.injuryKind << 8 | r.injurySeverity << 16),
                         static_cast<uint32_t>(r.passAttempts | r.passesCompleted << 16)})
        word(context, w);
    }
}
