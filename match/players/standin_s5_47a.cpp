/*
 * Decides on each call whether a CPU player challenges for the ball. The refusals come first, then
 * a collision stumble is tried once he faces the ball, and last a random draw picks between
 * sliding in and running on. A tackle stamps the tick that the gap test reads on later calls.
 */
#include "match/players/standin_s5_47a.h"

#include <cmath>

#include "anim/body.h"
#include "anim/turn.h"
#include "match/core/ballstate.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/simrand.h"
#include "match/core/standin_ballcore.h"
#include "match/core/standin_calls.h"
#include "match/players/difficulty.h"
#include "match/players/playerquery.h"
#include "match/players/playertask.h"
#include "match/players/standin_contact.h"
#include "match/players/stumble.h"
#include "match/players/tackle.h"
#include "match/players/tacklestart.h"

namespace {
constexpr int kTackleDistanceValue = 7;  // the difficulty table's tackle distance
constexpr uint32_t kTackleOdds = 4;      // one eligible tick in this many
constexpr float kFacing = 0.25f;         // he runs at the ball within a quarter turn
}  // namespace

bool STANDIN_tryCpuTackle(MatchPlayer* player) {
  const MatchPlayer* owner = BALL_state.owner;
  if (AI_getGameState() != GAMESTATE_INPLAY || player->controller || player->positionIndex == 0 || !owner ||
      owner->team == player->team || owner->positionIndex == 0 || !player->team)
    return false;
  const int32_t now = AI_getCurrentTick();
  // With a gap of 25 and a last challenge at tick 100, tick 124 is refused and tick 125 passes.
  if (now - player->lastChallengeTick < CONTACT_STUMBLE_GAP) return false;
  const float reach = static_cast<float>(DIFFICULTY_getValue(kTackleDistanceValue, player->team->side));
  if (PLAYER_getDistanceToBall(player) > reach) return false;
  STANDINCALLS_note("STANDIN_tryCpuTackle");
  // Near the ball he goes for it: he runs at it until he faces it.
  const bool facing =
      std::fabs(Animation::WrapTurn(player->body->heading - PLAYER_getHeadingToBall(player))) < kFacing;
  if (facing) {
    STUMBLE_tryCollision(player);
    // Any task but positioning after the collision attempt ends the call here, so that no tackle
    // replaces it.
    if (player->task != TASK_POSITIONING) return true;
  }
  // The draw is made only when he faces the ball. Drawing before the facing test would use up
  // extra random numbers and shift what later callers of SIMRAND_next get.
  if (!facing || SIMRAND_next() % kTackleOdds != 0) {
    player->body->requestedSpeed = 0.0f;
    player->body->SetMoveTarget(BALL_state.position, 0);
    return true;
  }
  player->lastChallengeTick = now;
  player->challengeTarget = BALL_state.owner;
  PLAYER_setTask(player, TASK_TACKLE, 1, 0, 0);
  return true;
}
