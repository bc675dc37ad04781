/*
 * Scans the opposing team for the player nearest the candidate point and returns that distance as
 * a whole number.
 */
#include "match/players/standin_s2_39.h"

#include <cmath>

#include "match/core/standin_calls.h"
#include "match/players/passmath.h"

int PASS_scoreOpenness(const float*, const float* to, int, const MatchPlayer* teammate, float) {
  STANDINCALLS_note("PASS_scoreOpenness");
  // Also the answer when the teammate, his team or its opponent is null. A nearest opponent 12.7
  // away gives 12.
  float best = 1000.0f;
  const MatchTeam* opp = teammate && teammate->team ? teammate->team->opponent : nullptr;
  for (int i = 0; opp && i < opp->playerCount && i < TEAM_PLAYERS; ++i)
    if (opp->players[i]) best = std::fmin(best, PASS_planar(PASS_pos(opp->players[i]), to));
  return static_cast<int>(best);
}
