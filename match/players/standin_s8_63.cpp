/*
 * Runs through a chain of refusals, from missing bodies, speeds and distance to headings, and
 * answers true only when none applies. Headings are in turns, and their differences are wrapped
 * before they are compared.
 */
#include "match/players/standin_s8_63.h"

#include <cmath>

#include "anim/body.h"
#include "anim/turn.h"
#include "match/core/ballstate.h"
#include "match/core/geometry.h"
#include "match/core/matchteam.h"
#include "match/core/standin_calls.h"
#include "match/players/controller.h"
#include "match/players/playerquery.h"

bool JOSTLE_isBehindOwner(const MatchPlayer* player, const MatchPlayer* owner) {
  STANDINCALLS_note("JOSTLE_isBehindOwner");
  if (!player || !owner || !player->body || !owner->body) return false;
  if (player->body->speed > 4.0f || BALL_state.horizontalSpeed > 1.0f) return false;
  if (MATH_distanceXZ(player->body->position, owner->body->position) > 62.0f) return false;
  // With the owner facing 0, a player at heading 0.5 from him passes as behind, while one at 0.2
  // is refused.
  const float fromOwner = PLAYER_getHeadingTo(owner, player->body->position);
  if (std::fabs(Animation::WrapTurn(fromOwner - owner->body->heading)) <= 0.25f) return false;
  if (HumanController* c = player->controller) {
    float h = 0.0f;
    // A centred stick gives no heading, so a human who is not pushing is refused; a player without
    // a controller skips both stick tests.
    if (!CONTROLLER_getStickHeading(c, &h)) return false;
    if (std::fabs(Animation::WrapTurn(h - PLAYER_getHeadingTo(player, owner->body->position))) > 0.25f) return false;
  }
  return true;
}
