/*
 * Holds the single global statistics block, sets it up for a match and folds it into a state hash.
 * Players' rows are pointed at directly from elsewhere, so the reset assigns the block in place
 * and those pointers stay valid. The reset must come before TEAM_startMatch, whose player ids and
 * on-pitch flags it would wipe.
 */
#include "match/core/matchstats.h"

#include <cstring>
#include <initializer_list>

#include "match/core/hashstate.h"
#include "shell/matchsetup.h"

MatchStatisticsBlock STATS_block;
bool STATS_sendingOffPending = false;

int STATS_getRowIndex(int team, int32_t playerId) {
  if (team != 0 && team != 1) return 0;
  const int slot = MatchSetup::Instance()->teams[team].FindPlayerIndex(playerId);
  // Row 0 also belongs to a real player, so the result alone doesn't tell an unknown id from slot
  // 0.
  return slot < 0 ? 0 : slot;
}

void STATS_reset() {
  STATS_block = MatchStatisticsBlock{};
  STATS_sendingOffPending = false;
  // Clearing leaves condition at 0, so all 16 slots are filled, bench included: fatigue 30 gives
  // 0.70. The match set-up must be filled in by now.
  for (int team = 0; team < 2; ++team)
    for (int slot = 0; slot < STATS_ROWS; ++slot)
      STATS_block.teams[team].players[slot].condition =
          1.0f - 0.01f * static_cast<float>(MatchSetup::Instance()->teams[team].players[slot].fatigue);
}

namespace {
// Copies the bit pattern, so even the smallest float difference changes the hash.
uint32_t Bits(float f) {
  uint32_t w;
  std::memcpy(&w, &f, sizeof w);
  return w;
}
}  // namespace

void STATS_hashState(StateHasher& h) {
  const MatchStatisticsBlock& b = STATS_block;
  const auto put = [&](std::initializer_list<uint32_t> ws) {
    for (uint32_t w : ws) h.Word(w);
  };
  // Widening first lets signed and unsigned fields share one path; -1 becomes 0xFFFFFFFF.
  const auto u = [](int64_t v) { return static_cast<uint32_t>(v); };
  put({u(b.scores[0]), u(b.scores[1]), u(b.goalCount), u(b.bookingCount), u(b.finalSeconds), u(b.finalPeriod),
       u(b.shotCount), u(b.injuryCount), u(b.kickCount), u(b.substitutionCount), STATS_sendingOffPending ? 1u : 0u});
  // The second bound keeps reads inside the array should the count exceed it.
  for (int i = 0; i < b.goalCount && i < STATS_GOALS; ++i) {
    const GoalRecord& g = b.goalList[i];
    // Both scores share a word: 3-1 packs as 3 + 256 = 259.
    put({g.flags, u(g.playerId), g.time, u(g.score[0] | g.score[1] << 8), Bits(g.position[0]), Bits(g.position[2])});
  }
  for (int i = 0; i < b.bookingCount && i < STATS_BOOKINGS; ++i)
    put({b.bookingList[i].flags, u(b.bookingList[i].playerId), b.bookingList[i].time});
  for (int i = 0; i < b.shotCount && i < STATS_SHOTS; ++i) {
    const ShotRecord& r = b.shotList[i];
    put({r.flags, u(r.playerId), r.time, Bits(r.position[0]), Bits(r.position[2])});
  }
  // The player pointer stays out, as an address is no match state.
  for (int i = 0; i < b.kickCount && i < STATS_KICKS; ++i)
    put({u(b.kickList[i].kind), Bits(b.kickList[i].position[0]), Bits(b.kickList[i].position[2])});
  for (int i = 0; i < b.substitutionCount && i < STATS_SUBSTITUTIONS; ++i)
    put({b.substitutionList[i].timeAndSide, u(b.substitutionList[i].playerOn), u(b.substitutionList[i].playerOff)});
  for (const TeamMatchStats& t : b.teams) {
    put({u(t.shotAttempts), u(t.saves), u(t.shotsOnGoal), u(t.corners), u(t.cards), u(t.fouls), u(t.offsides),
         u(t.possessionAttack), u(t.possessionMiddle), u(t.possessionDefence),
         u(t.passAttempts | t.passesCompleted << 16), t.tackles, u(t.forfeitFlags)});
    // Small counters are packed at separate bit offsets: flags 0x11, kind 1 and severity 2 give
    // 0x020111.
    for (const PlayerMatchStats& r : t.players)
      put({u(r.playerId), Bits(r.condition), u(r.flags | r.injuryKind << 8 | r.injurySeverity << 16),
           u(r.shotAttempts | r.shotsOnGoal << 8 | r.offsides << 16 | r.foulsCommitted << 24),
           u(r.foulsSuffered | r.goalsScored << 8 | r.ownGoals << 16), u(r.passAttempts | r.passesCompleted << 16),
           u(r.tackles | r.tackleAttempts << 16), u(r.ballsReceived | r.goalsConceded << 16), r.saves,
           u(r.possessionAttack), u(r.possessionMiddle), u(r.possessionDefence), u(r.leftPitchTime)});
  }
}
