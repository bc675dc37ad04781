#include "match/players/standin_s6_55.h"

#include <cmath>

#include "anim/body.h"
#include "anim/turn.h"
#include "match/core/ballstate.h"
#include "match/core/standin_calls.h"
#include "match/players/controller.h"
#include "match/players/playerquery.h"
#include "match/players/receivescratch.h"
#include "match/players/standin_contact.h"

namespace {
constexpr float kRunSpeed = 7.0f;
constexpr float kFacingBall = 0.125f;
}  // namespace

bool AERIAL_tryReception(MatchPlayer*) {
  STANDINCALLS_note("AERIAL_tryReception");
  return false;
}
bool AERIAL_tryRequested(MatchPlayer*) {
  STANDINCALLS_note("AERIAL_tryRequested");
  return false;
}
bool RECEIVE_trySlidingPass(MatchPlayer*) {
  STANDINCALLS_note("RECEIVE_trySlidingPass");
  return false;
}
bool JOSTLE_isInFrontOf(MatchPlayer*, MatchPlayer*) {
  STANDINCALLS_note("JOSTLE_isInFrontOf");
  return false;
}
void JOSTLE_startSideTask(MatchPlayer*, MatchPlayer*) { STANDINCALLS_note("JOSTLE_startSideTask"); }
void BODY_clearMoveOffset(MatchPlayer*) { STANDINCALLS_note("BODY_clearMoveOffset"); }
void GESTURE_recordTick(MatchPlayer*) { STANDINCALLS_note("GESTURE_recordTick"); }
bool PLAYER_hasFakeShotFlag(const MatchPlayer*) { return false; }

bool RECEIVE_tick(MatchPlayer* player) {
  STANDINCALLS_note("RECEIVE_tick");
  // Somebody else has the ball: this reception is over.
  if (BALL_state.owner && BALL_state.owner != player) {
    RECEIVE_end(player, false);
    return false;
  }
  ReceptionScratch* s = RECEIVE_scratch(player);
  float heading = player->body->heading;
  float magnitude = 0.0f;
  if (player->controller && CONTROLLER_getStickHeading(player->controller, &heading))
    magnitude = CONTROLLER_getStickMagnitude(player->controller);
  s->runHeading = heading;
  s->runSpeed = player->controller ? (magnitude < 0.5f ? 0.0f : kRunSpeed) : kRunSpeed;
  if (player->controller)
    s->facingBall = magnitude > 0.5f &&
                    std::fabs(Animation::WrapTurn(PLAYER_getHeadingToBall(player) - heading)) < kFacingBall;
  return true;
}
void RECEIVE_setWaitTick(MatchPlayer*) { STANDINCALLS_note("RECEIVE_setWaitTick"); }
void RECEIVE_exitTask(MatchPlayer*) { STANDINCALLS_note("RECEIVE_exitTask"); }
void RECEIVE_resetChallengerAnimation(MatchPlayer*) { STANDINCALLS_note("RECEIVE_resetChallengerAnimation"); }
bool CONTEST_winsAgainstChallenger(MatchPlayer*) {
  STANDINCALLS_note("CONTEST_winsAgainstChallenger");
  return false;
}
