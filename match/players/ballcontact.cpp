/*
 * Offers small operations on a player's contact with the ball, such as ending a reception,
 * striking to a receiver and reading his heading or closing speed. Calls that touch the reception
 * scratch first test that he is in the receive or trap task, since only then does it hold that
 * layout.
 */
#include "match/players/ballcontact.h"

#include "anim/body.h"
#include "anim/angle.h"
#include "match/core/ballstate.h"
#include "match/core/matchteam.h"
#include "match/players/firsttimekick.h"
#include "match/players/passmath.h"
#include "match/players/playertask.h"
#include "match/players/receive.h"
#include "match/players/receivescratch.h"
#include "match/core/geometry.h"
#include "platform/math.h"

namespace {

// Reads p unchecked, so callers test for null first.
bool Receiving(const MatchPlayer* p) { return p->task == TASK_RECEIVE || p->task == TASK_TRAP; }

}  // namespace

void CONTACT_cancelReception(MatchPlayer* player, int) {
  if (player && Receiving(player)) RECEIVE_end(player, false);
}

void CONTACT_kickToReceiver(MatchPlayer* kicker, const float* target, int32_t ticks, MatchPlayer* receiver,
                            int mode) {
  if (!kicker || !target) return;
  FirstTimeKick k{};
  for (int i = 0; i < 3; ++i) k.target[i] = target[i];
  k.heading = PASS_headingTo(BALL_state.position, target);
  // At least one tick, so zero or negative times become 1.
  k.ticks = ticks >= 1 ? ticks : 1;
  k.action = mode == 2 ? FIRSTACTION_PASS : FIRSTACTION_POINT;
  k.receiver = receiver;
  k.power = 1.0f;
  // The release has posted its own event and set its contact kind (30),
  // which the kick keeps.
  k.noKickEvent = true;
  // Read before the strike, which may set a kind of its own, and put back after it.
  const int contact = BALL_getContactType();
  FIRSTTIME_strike(kicker, &k);
  BALL_setContactType(contact);
}

float PLAYER_getStoredDribbleHeading(MatchPlayer* player) {
  if (!player) return 0.0f;
  if (Receiving(player)) return RECEIVE_scratch(player)->runHeading;
  return player->body ? player->body->GetHeading() : 0.0f;
}

void PLAYER_setPendingKickPower(MatchPlayer* player, float value) {
  if (!player || !Receiving(player)) return;
  ReceptionScratch* s = RECEIVE_scratch(player);
  if (s->kickRequested == 1) s->shotRoll = value;
}

float PASS_refineFirstTouchHeading(MatchPlayer*, const float*, float heading, float, float) { return heading; }

float PLAYER_getClosingSpeed(MatchPlayer* player, MatchPlayer* opponent) {
  if (!player || !opponent || !player->body || !opponent->body) return 0.0f;
  const PlayerBody* a = player->body;
  const PlayerBody* b = opponent->body;
  float na[3], nb[3];
  Animation::PointAtDistance(a->GetPosition(), a->speed, a->GetHeading(), na);
  Animation::PointAtDistance(b->GetPosition(), b->speed, b->GetHeading(), nb);
  // Two players 100 apart running straight at each other at 3 and 2 are 95 apart a tick later,
  // giving 5; moving apart gives a negative value.
  return MATH_distanceXZ(a->GetPosition(), b->GetPosition()) - MATH_distanceXZ(na, nb);
}

bool PLAYER_isInDribbleNode(MatchPlayer* player) {
  // The tests run left to right, so a player without a body gives false.
  return player && player->body && player->body->IsCurrentNodeType4();
}

void CONTACT_holdTask(MatchPlayer* player) {
  if (player && player->body) player->body->StopMovement();
}
