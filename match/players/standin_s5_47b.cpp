/*
 * Wraps the heading difference before the comparison, so the seam of the turn does no harm: 0.98
 * against 0.02 is 0.04 apart and counts as facing.
 */
#include "match/players/standin_s5_47b.h"

#include <cmath>

#include "anim/body.h"
#include "anim/turn.h"
#include "match/core/matchteam.h"
#include "match/core/standin_calls.h"
#include "match/players/playerquery.h"

bool TACKLE_isFacingBall(MatchPlayer* player) {
  STANDINCALLS_note("TACKLE_isFacingBall");
  return std::fabs(Animation::WrapTurn(player->body->heading - PLAYER_getHeadingToBall(player))) < 0.083333336f;
}
